#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails on any finding of clang-tidy (.clang-tidy: the bugprone and performance checks) in the
# program's own sources, read through the compile commands of a configured build (default
# build/release). The tests, benchmarks and fuzz targets are not checked.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [[ ! -f $build/compile_commands.json ]]; then
    echo "check-tidy: no $build/compile_commands.json; configure first (cmake --preset ci)" >&2
    exit 2
fi
root=$(pwd -P)
# Moc and resource files are generated: only the sources under src/ and tools/ count.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! run-clang-tidy-14 -p "$build" -quiet -j "$(nproc)" \
        -header-filter="^$root/(src|tools)/" "^$root/(src|tools)/.*\.cpp$" >"$log" 2>&1; then
    grep -E "(warning|error):" "$log" | sort -u >&2 || cat "$log" >&2
    echo "check-tidy: clang-tidy found the above (see .clang-tidy)" >&2
    exit 1
fi
if grep -qE "(warning|error):" "$log"; then
    grep -E "(warning|error):" "$log" | sort -u >&2
    echo "check-tidy: clang-tidy found the above (see .clang-tidy)" >&2
    exit 1
fi
echo "check-tidy: no findings"

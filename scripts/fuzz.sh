#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets of fuzz/ with clang (the fuzz preset, build/fuzz) and runs each for
# FUZZ_SECONDS seconds (60 by default) from its seeds in fuzz/corpus/<target>. What a run learns
# collects in build/fuzz/corpus/<target>, never in the tree; a crash, a sanitizer report or a
# broken check stops with the input saved in build/fuzz/artifacts/. Skipped without clang.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" || true
if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: no clang++, fuzzing skipped"
    exit 0
fi

seconds=${FUZZ_SECONDS:-60}
cmake --preset fuzz
cmake --build --preset fuzz

# Every target named fuzz/fuzz_<target>.cpp with seeds in fuzz/corpus/<target>.
mkdir -p build/fuzz/artifacts
status=0
for source in fuzz/fuzz_*.cpp; do
    target=$(basename "$source" .cpp)
    target=${target#fuzz_}
    work=build/fuzz/corpus/$target
    mkdir -p "$work"
    echo "fuzz.sh: $target for ${seconds} s"
    asan=halt_on_error=1:abort_on_error=1:quarantine_size_mb=16
    # A stored settings list claims its length and Qt's decoder asks for all of it at once (2^32
    # strings: 96 GiB); it copes with a refusal. Refusing what no settings file needs keeps that
    # Qt's case, not a finding of libFuzzer's allocation limit.
    [ "$target" = user_settings ] && asan=$asan:allocator_may_return_null=1:max_allocation_size_mb=1024
    if ! ASAN_OPTIONS=$asan \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "build/fuzz/bin/fuzz_$target" -max_total_time="$seconds" -max_len=16384 \
        -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$target-" \
        "$work" "fuzz/corpus/$target" >"build/fuzz/$target.log" 2>&1; then
        echo "fuzz.sh: $target FAILED; see build/fuzz/$target.log and build/fuzz/artifacts/"
        tail -n 40 "build/fuzz/$target.log"
        status=1
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' \
        "build/fuzz/$target.log" | sed "s/^/fuzz.sh: $target /"
done
exit $status

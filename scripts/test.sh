#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, checks the formatting, builds everything (tests and benchmarks too,
# warnings as errors), runs clang-tidy over the program's sources, runs every test, then
# checks the installed tree and the Debian package; then runs the whole suite again under the
# sanitizers (asan.sh) and each fuzz target for a minute (fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
bash scripts/check-format.sh
cmake --preset ci
cmake --build --preset ci
bash scripts/check-tidy.sh build/release
ctest --preset ci "$@"
bash scripts/check-install.sh
bash scripts/asan.sh
bash scripts/fuzz.sh

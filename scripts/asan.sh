#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything but the benchmarks with AddressSanitizer and UndefinedBehaviorSanitizer (the
# asan preset, its own build folder build/asan) and runs the whole test suite under them; the
# first error a sanitizer finds ends its test as a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan "$@"

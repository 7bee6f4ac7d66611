#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds everything (tests and benchmarks too), runs every test, then
# checks the installed tree and the Debian package; then runs the whole suite again under the
# sanitizers (asan.sh) and each fuzz target for a minute (fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cmake --preset default -DTORVEN_BUILD_TESTS=ON -DTORVEN_BUILD_BENCH=ON
cmake --build --preset default
ctest --preset default "$@"
bash scripts/check-install.sh
bash scripts/asan.sh
bash scripts/fuzz.sh

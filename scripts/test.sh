#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds everything (tests and benchmarks too), runs every test, then
# checks the installed tree and the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cmake --preset default -DTORVEN_BUILD_TESTS=ON -DTORVEN_BUILD_BENCH=ON
cmake --build --preset default
ctest --preset default "$@"
bash scripts/check-install.sh

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the release preset and starts the decoder's window.
# Open examples/sample.kss with "File > Open Kissfile" to see it at work.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}"
cmake --preset default -DTORVEN_BUILD_TESTS=OFF -DTORVEN_BUILD_BENCH=OFF
cmake --build --preset default
exec build/release/bin/torven1

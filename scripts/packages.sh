# SPDX-License-Identifier: GPL-3.0-or-later
# Debian 12 packages the build needs; sourced by run.sh, test.sh and check-install.sh.
BUILD_PACKAGES=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-serialport-dev libqcustomplot-dev libimagequant-dev
    libqt6sql6-sqlite ca-certificates
    fontconfig fonts-dejavu-core fonts-liberation2
)
TEST_PACKAGES=(
    libbenchmark-dev
    clang-format
    clang-tidy
    strace
)
# Checking the installed tree and the Debian package (check-install.sh).
INSTALL_CHECK_PACKAGES=(
    desktop-file-utils appstream shared-mime-info man-db dpkg-dev
)
# The fuzz targets: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(
    clang libclang-rt-14-dev
)

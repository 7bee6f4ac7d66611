# SPDX-License-Identifier: GPL-3.0-or-later
# `cpack -G DEB` in the build folder: a Debian package of everything `cmake --install` puts in
# place, under /usr, its library dependencies worked out by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_PACKAGE_NAME torven1)
set(CPACK_PACKAGE_VENDOR "The TORVEN-1 ground team")
set(CPACK_PACKAGE_CONTACT "The TORVEN-1 ground team <qx9zz@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "TORVEN-1 telemetry beacon decoder")
set(CPACK_PACKAGE_DESCRIPTION
    "Decodes the telemetry beacons of the small satellite TORVEN-1 from the KISS log files a\n\
ground station writes: a window to browse the beacons, chart any value and export CSV, text\n\
reports and screenshots, and torven1-decode, the same decoder on the command line.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # torven1_0.1_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://torven1.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no library dependency names them: the outbox's SQLite driver and the
# certificates HTTPS is checked against.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

include(CPack)

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the release build into a staging folder and checks it as a distribution would: the
# installed file list, the desktop file, the AppStream metainfo, the MIME type, the manual pages,
# the bash completion, and a Debian package made with CPack. Fails on the first error.
# Run after scripts/test.sh has built the release preset.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
bash scripts/ensure-packages.sh "${INSTALL_CHECK_PACKAGES[@]}"

build=build/release
if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "check-install: build the release preset first (bash scripts/test.sh)" >&2
    exit 1
fi
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=$stage/usr
share=$prefix/share
app=org.torven1.Decoder

fail() {
    echo "check-install: $*" >&2
    exit 1
}

echo "== installed files"
cmake -DBUILD_DIR="$build" -DPREFIX="$prefix" -DEXPECTED=tests/packaging/installed-files.txt \
    -P tests/packaging/CheckInstalledFiles.cmake

echo "== desktop file"
# Errors fail by the exit status; warnings count as errors too. Hints pass.
out=$(desktop-file-validate "$share/applications/$app.desktop") || fail "$out"
if grep -Eq "(error|warning):" <<<"$out"; then fail "$out"; fi
[ -z "$out" ] || echo "$out"
grep -q '^Exec=torven1 %F$' "$share/applications/$app.desktop" || fail "the desktop file opens no files"

echo "== AppStream metainfo"
appstreamcli validate --no-net "$share/metainfo/$app.metainfo.xml"

echo "== MIME type"
cp -r "$share/mime" "$stage/mime"
update-mime-database "$stage/mime" >/dev/null 2>&1 || fail "update-mime-database refused $app.xml"
grep -q '^application/x-kiss-log:\*\.kss$' "$stage/mime/globs" || fail "*.kss is not application/x-kiss-log"

echo "== manual pages"
for page in "$share"/man/man1/*.1.gz; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "$page: $out"
    [ -z "$out" ] || fail "$page: $out"
done

echo "== bash completion"
bash -n "$share/bash-completion/completions/torven1-decode"
# shellcheck disable=SC1091
reply=$(bash -c 'source "$1"; compopt() { :; }; COMP_WORDS=(torven1-decode --fr); COMP_CWORD=1;
                 _torven1_decode; echo "${COMPREPLY[*]}"' _ "$share/bash-completion/completions/torven1-decode")
[ "$reply" = "--frames" ] || fail "completion of --fr gave '$reply'"

echo "== Debian package"
(cd "$build" && cpack -G DEB -B "$stage/deb" >/dev/null 2>&1) || fail "cpack -G DEB failed"
deb=$(ls "$stage"/deb/torven1_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6core6 libqt6serialport6 libqt6sql6-sqlite libqt6network6 ca-certificates libqcustomplot2.1-qt6 libimagequant0; do
    grep -q "$lib" <<<"$depends" || fail "$(basename "$deb") does not depend on $lib: $depends"
done
contents=$(dpkg-deb -c "$deb")
for file in usr/bin/torven1 usr/bin/torven1-decode usr/libexec/torven1/torven1-imgconv \
    usr/share/applications/$app.desktop; do
    grep -q " \./$file\$" <<<"$contents" || fail "$(basename "$deb") lacks /$file"
done
echo "$(basename "$deb"): Depends: $depends"
echo "check-install: all good"

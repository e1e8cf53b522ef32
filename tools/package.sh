#!/usr/bin/env bash
# Builds the Debian package build-pkg/phcom_VERSION_ARCH.deb: a release build installed under
# /usr, packed by CPack, its library dependencies computed by dpkg-shlibdeps. The desktop
# entry and the AppStream metainfo are validated first. Install it with
#   sudo apt-get install ./build-pkg/phcom_*.deb
# PHCOM_PACKAGE_TESTS=ON builds the tests too in build-pkg (they are not packaged), so that
# tools/test.sh can run them there (PHCOM_BUILD_DIR=build-pkg), as .ci/run does.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh package
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING="${PHCOM_PACKAGE_TESTS:-OFF}" >/dev/null
cmake --build build-pkg -j2
desktop-file-validate build-pkg/packaging/*.desktop
appstreamcli validate --no-net build-pkg/packaging/*.metainfo.xml
rm -f build-pkg/phcom_*.deb
(cd build-pkg && cpack -G DEB >/dev/null)
deb=$(echo build-pkg/phcom_*.deb)
dpkg-deb --field "$deb" Package Version Architecture Depends
echo "package: $deb"

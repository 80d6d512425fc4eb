#!/usr/bin/env bash
# Builds the Debian package from the build tree (CPack; Depends from dpkg-shlibdeps) into
# build/cmake/package/, then checks the desktop entry, the metainfo and the package with their own
# tools. Tags lintian may still print are explained in packaging/lintian-overrides.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/cmake/package
rm -rf "$out"
(cd build/cmake && cpack -G DEB --config CPackConfig.cmake >/dev/null)
deb=$(ls "$out"/nuvora_*.deb)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Depends | sed 's/^/  /'

desktop-file-validate packaging/com.nuvorahq.studio.desktop
appstreamcli validate --no-net --explain build/cmake/packaging/com.nuvorahq.studio.metainfo.xml
lintian --fail-on warning --info "$deb"
echo "package: desktop entry, metainfo and lintian checks passed"

#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh and checks it with dpkg-deb:
#   package_test.sh SOURCE_DIR APP_ID VERSION ICON_SIZE...
# the version, the architecture in the file name, the section, a Depends with the libraries the
# binary links and the X11 libraries JUCE opens at run time, a Suggests (not a Recommends) of the
# desktop's file dialogs, a copyright file that carries its licences' texts itself, and every
# installed file listed.
# It needs a Release build of its own, so it runs only when ZENDREL_TEST_PACKAGE=1 and otherwise
# reports itself skipped (exit code 77).
set -euo pipefail

if [ "${ZENDREL_TEST_PACKAGE:-}" != 1 ]; then
    echo "package test skipped: set ZENDREL_TEST_PACKAGE=1 to build and check the package"
    exit 77
fi

source_dir="$1" id="$2" version="$3"
shift 3
sizes=("$@")

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

deb="$("$source_dir/scripts/package.sh" | tail -n 1)"
arch="$(dpkg --print-architecture)"
[ "$(basename "$deb")" = "zendrel_${version}_${arch}.deb" ] || fail "the package file is $(basename "$deb")"

dpkg-deb --info "$deb"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = zendrel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = sound ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

# Depends as a list of package names, without versions.
depends="$(field Depends | tr ',' '\n' | sed 's/(.*)//; s/ //g')"
needs() { grep -qx "$1" <<<"$depends" || fail "Depends lacks $1 ($2)"; }
for library in libx11-6 libxext6 libxrandr2 libxinerama1 libxcursor1; do
    needs "$library" "opened by JUCE at run time"
done
needs libfreetype6 "linked"
needs libcurl4 "linked"
needs libc6 "linked"

# The desktop's own file dialogs, which JUCE uses when one of them is installed: suggested only,
# since JUCE has a browser of its own and zenity would pull a whole toolkit into a minimal system.
[ "$(field Suggests)" = "zenity | kdialog" ] || fail "Suggests is '$(field Suggests)', not 'zenity | kdialog'"
[ -z "$(field Recommends)" ] || fail "Recommends is '$(field Recommends)', not empty"

# Every library the packaged binary links comes from a package it depends on.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
for library in $(readelf -d "$scratch/usr/bin/zendrel" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
    owner="$(dpkg -S "*/$multiarch/$library" 2>/dev/null | head -n 1 | cut -d: -f1)"
    if [ -n "$owner" ]; then needs "$owner" "links $library"; else fail "no installed package has $library"; fi
done

contents="$(dpkg-deb --contents "$deb" | awk '{ print $6 }')"
echo "$contents"
expected=(./usr/bin/zendrel "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml"
          ./usr/share/man/man1/zendrel.1.gz ./usr/share/doc/zendrel/copyright ./usr/share/doc/zendrel/changelog.gz
          "./usr/share/icons/hicolor/scalable/apps/$id.svg" "./usr/share/mime/packages/$id.xml")
for size in "${sizes[@]}"; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for file in "${expected[@]}"; do
    grep -qx "$file" <<<"$contents" || fail "the package lacks $file"
done

# The copyright file carries JUCE's ISC notice itself: a user's machine has no JUCE sources.
copyright="$scratch/usr/share/doc/zendrel/copyright"
grep -q "ISC license" "$copyright" || fail "the copyright file lacks JUCE's ISC notice"
grep -q "without fee is hereby granted" "$copyright" || fail "the copyright file lacks the ISC permission"
if grep -q "juce-modules-source/copyright" "$copyright"; then
    fail "the copyright file points to juce-modules-source's, which a user's machine lacks"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures package check(s) failed" >&2
    exit 1
fi
echo "package checks passed: $(basename "$deb")"

#!/usr/bin/env bash
# Builds a Release and packs it into a Debian package with CPack; prints the package's path.
#   scripts/package.sh                                 the update check at its normal address
#   scripts/package.sh -DZENDREL_RELEASE_INFO_URL=     a program that never checks (for
#                                                      distributions that ship their own updates)
# Further -D arguments go to CMake. The package lands in build/package/zendrel_<version>_<arch>.deb.
set -euo pipefail
source "$(dirname "$0")/common.sh"

settings=()
for arg in "$@"; do
    case "$arg" in
        -D*) settings+=("$arg") ;;
        *) echo "package.sh: takes only -DNAME=VALUE settings, not $arg" >&2; exit 2 ;;
    esac
done

"$root/scripts/install-deps.sh" --package
build="$build_root/package"

# Debian's hardening flags, as a package built by Debian's own tools would get them.
cd "$root"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

# The release-information address starts from its default at every run unless given again, so an
# earlier package built for a distribution does not leave its empty address behind.
configure "$build" -DCMAKE_BUILD_TYPE=Release -DZENDREL_BUILD_TESTS=OFF -DZENDREL_DEBIAN_LAYOUT=ON \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -UZENDREL_RELEASE_INFO_URL "${settings[@]}"
cmake --build "$build" -j "$jobs"

rm -f "$build"/zendrel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/zendrel_*.deb

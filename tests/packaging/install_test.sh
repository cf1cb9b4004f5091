#!/usr/bin/env bash
# Installs a build into a scratch DESTDIR and checks what a desktop needs of it:
#   install_test.sh BUILD_DIR APP_ID VERSION ICON_SIZE...
# every file in place, the desktop entry and the AppStream metadata pass their validators, each
# icon has its size and the icon's own colours, one version throughout, and the tree installs
# the same under another prefix (nothing in it depends on where it was built or installed).
set -euo pipefail

build="$1" id="$2" version="$3"
shift 3
sizes=("$@")

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# Runs a validator; its findings are shown when it fails.
validate() {
    local output
    if ! output="$("$@" 2>&1)"; then
        fail "$*"
        echo "$output" >&2
    fi
}

DESTDIR="$scratch/stage" cmake --install "$build" --prefix /usr >/dev/null
cmake --install "$build" --prefix "$scratch/elsewhere" >/dev/null
prefix="$scratch/stage/usr"

# --- the files --------------------------------------------------------------------------------
desktop="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
man="$prefix/share/man/man1/zendrel.1"
[ -f "$man" ] || man="$man.gz"
expected=("$prefix/bin/zendrel" "$desktop" "$metainfo" "$man" "$prefix/share/icons/hicolor/scalable/apps/$id.svg"
          "$prefix/share/mime/packages/$id.xml")
for size in "${sizes[@]}"; do
    expected+=("$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for file in "${expected[@]}"; do
    [ -f "$file" ] || fail "not installed: ${file#"$scratch/stage"}"
done
[ -x "$prefix/bin/zendrel" ] || fail "bin/zendrel is not executable"

# The same tree under another prefix, with nothing of the prefix or the build folder written into
# the files that describe the program.
if ! diff <(cd "$prefix" && find . | sort) <(cd "$scratch/elsewhere" && find . | sort) >/dev/null; then
    fail "installing under another prefix gives another tree"
fi
for file in "$desktop" "$metainfo"; do
    if grep -qF -e "$scratch" -e "$build" "$file"; then fail "$(basename "$file") names an install or build folder"; fi
done

# --- the desktop entry and the metadata -------------------------------------------------------
validate desktop-file-validate "$desktop"
validate appstreamcli validate --no-net "$metainfo"

key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Exec)" = "zendrel %f" ] || fail "Exec is '$(key Exec)', not 'zendrel %f'"
[ "$(key Icon)" = "$id" ] || fail "Icon is '$(key Icon)', not $id"
[ "$(key Categories)" = "AudioVideo;Audio;Midi;Music;" ] || fail "Categories are '$(key Categories)'"
[ "$(key Terminal)" = false ] || fail "Terminal is not false"
[ "$(key MimeType)" = "application/x-zendrel-setup;" ] || fail "MimeType is '$(key MimeType)', not the set-ups' own"
[ -n "$(key StartupWMClass)" ] || fail "no StartupWMClass"
grep -q "<id>$id</id>" "$metainfo" || fail "the metadata's id is not $id"
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$metainfo" || fail "the metadata names no project licence"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metadata launches another entry"

# --- the icons --------------------------------------------------------------------------------
for size in "${sizes[@]}"; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$png" ] || continue
    half=$((size / 2))
    # The robot's face is green at the centre, its left eye dark, the corner outside it clear.
    eye_x=$((size * 34 / 100)) eye_y=$((size * 43 / 100))
    read -r width height centre eye corner < <(identify -format \
        "%w %h %[hex:p{$half,$half}] %[hex:p{$eye_x,$eye_y}] %[hex:p{0,$((size - 1))}]\n" "$png")
    [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "${size}x${size} icon is ${width}x${height}"
    [ "$centre" = 4FD98AFF ] || fail "${size}x${size} icon: centre is $centre, not the icon's green"
    [ "$eye" = 1A1A1AFF ] || fail "${size}x${size} icon: left eye is $eye, not the icon's dark"
    [ "$corner" = 00000000 ] || fail "${size}x${size} icon: corner is $corner, not transparent"
done
svg="$prefix/share/icons/hicolor/scalable/apps/$id.svg"
if [ -f "$svg" ]; then
    grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$svg" || fail "the scalable icon is no SVG document"
    grep -q 'fill="#4fd98a"' "$svg" && grep -q 'fill="#1a1a1a"' "$svg" || fail "the scalable icon lacks the icon's colours"
fi

# --- one version ------------------------------------------------------------------------------
release="$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)"
[ "$release" = "$version" ] || fail "the metadata's latest release is '$release', not $version"
package_version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\([^"]*\)")$/\1/p' "$build/CPackConfig.cmake")"
[ "$package_version" = "$version" ] || fail "the package version is '$package_version', not $version"
if [[ "$man" == *.gz ]]; then man_text="$(gzip -dc "$man")"; else man_text="$(cat "$man")"; fi
grep -q "^\.TH ZENDREL 1 .*\"Zendrel $version\"" <<<"$man_text" || fail "the man page is not of version $version"

if [ "$failures" -ne 0 ]; then
    echo "$failures install check(s) failed" >&2
    exit 1
fi
echo "install checks passed: ${#expected[@]} files, version $version"

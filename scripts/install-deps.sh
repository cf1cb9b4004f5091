#!/usr/bin/env bash
# Installs, with apt-get, the Debian 12 packages that building, running and testing Zendrel need.
# Packages already present are skipped. Extra groups: --clang (building with clang), --bench
# (benchmarks), --fuzz (fuzzers), --package (the Debian package), --link-peer (LinkHut under JACK's
# dummy backend, for scripts/link-screenshot.sh).
set -euo pipefail

packages=(
    # compilers and build tools; ninja builds more in parallel than make, and ccache keeps what was
    # compiled once for the next build
    g++ cmake make ninja-build pkg-config ccache
    # JUCE 7 and the system libraries its modules build against
    juce-modules-source libasound2-dev libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    # Ableton Link (header-only) and the standalone asio it is built on: the network session's tempo
    # and beat phase; iproute2 (ip) brings loopback up in the tests' own network namespaces
    ableton-link-dev libasio-dev iproute2
    # tests; midicsv and fluidsynth (with a small sound font) read the captured MIDI files back;
    # the validators of the installed desktop entry and AppStream metadata
    libgtest-dev libgmock-dev midicsv fluidsynth timgm6mb-soundfont desktop-file-utils appstream
    # a virtual display, window tools and fonts for the window tests and screenshots
    xvfb xauth xdotool imagemagick fonts-dejavu-core
    # the MIME database and xdg-mime, which the set-ups' MIME type is checked with
    shared-mime-info xdg-utils libglib2.0-bin
    # the desktop's own file dialogs for the program that run.sh starts (JUCE uses zenity when
    # present; the tests never open a real dialog)
    zenity
)

for arg in "$@"; do
    case "$arg" in
        --clang) packages+=(clang libclang-rt-14-dev) ;;
        --bench) packages+=(libbenchmark-dev stress-ng) ;;
        --fuzz)  packages+=(clang libclang-rt-14-dev) ;;
        --package) packages+=(dpkg-dev file) ;;
        --link-peer) packages+=(ableton-link-utils jackd2 tmux xdotool imagemagick xvfb) ;;
        *) echo "install-deps.sh: unknown option $arg" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: everything needed is installed"
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    # Without sudo (a fresh Debian whose root has a password of its own) only root can install.
    if ! command -v sudo >/dev/null 2>&1; then
        echo "install-deps: these packages are missing: ${missing[*]}" >&2
        echo "install-deps: installing them needs root; sudo is not installed. Run this script as root:" >&2
        echo "    su -c '$(cd "$(dirname "$0")" && pwd)/install-deps.sh $*'" >&2
        exit 1
    fi
    sudo="sudo"
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

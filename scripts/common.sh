# Shared by the scripts: the repository root, and a CMake configure that uses ccache when present.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Build and test jobs: ZENDREL_JOBS when set, else one a processor but at most 8, since several
# builds may share the machine.
if [ -n "${ZENDREL_JOBS:-}" ]; then
    if ! [[ "$ZENDREL_JOBS" =~ ^[1-9][0-9]*$ ]]; then
        echo "ZENDREL_JOBS must be a whole number of at least 1, not \"$ZENDREL_JOBS\"" >&2
        exit 2
    fi
    jobs="$ZENDREL_JOBS"
else
    jobs="$(nproc 2>/dev/null || echo 2)"
    jobs=$(( jobs > 8 ? 8 : jobs ))
fi
# Build folders live under build/ unless ZENDREL_BUILD_ROOT names another place (handy for keeping
# several work trees' builds apart).
build_root="${ZENDREL_BUILD_ROOT:-$root/build}"
# ccache (when installed) may share objects between build folders of the same depth.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# The build precompiles JUCE's headers: without these, ccache cannot tell what a precompiled header
# defines or whether it uses __DATE__ and __TIME__, and a warm build would miss the cache. Whatever
# sloppiness is configured already is kept.
if command -v ccache >/dev/null 2>&1; then
    sloppiness="$(ccache --get-config sloppiness 2>/dev/null || true)"
    export CCACHE_SLOPPINESS="${sloppiness:+$sloppiness,}pch_defines,time_macros"
fi

# configure BUILD_DIR [cmake arguments...]
configure() {
    local dir="$1"; shift
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    # Ninja, when installed, compiles a target's files before the libraries it links are built (Make
    # waits for whole targets). A build folder keeps the generator it was made with.
    local generator=()
    if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
        generator=(-G Ninja)
    fi
    cmake -S "$root" -B "$dir" "${generator[@]}" "${launcher[@]}" "$@" >/dev/null
}

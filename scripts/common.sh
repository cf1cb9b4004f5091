# Shared by the scripts: the repository root, and a CMake configure that uses ccache when present.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Several builds share this machine: at most 8 jobs each.
jobs="$(nproc 2>/dev/null || echo 2)"
jobs=$(( jobs > 8 ? 8 : jobs ))
# Build folders live under build/ unless ZENDREL_BUILD_ROOT names another place (handy for keeping
# several work trees' builds apart).
build_root="${ZENDREL_BUILD_ROOT:-$root/build}"
# ccache (when installed) may share objects between build folders of the same depth.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

# configure BUILD_DIR [cmake arguments...]
configure() {
    local dir="$1"; shift
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$root" -B "$dir" "${launcher[@]}" "$@" >/dev/null
}

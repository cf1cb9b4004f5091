#!/usr/bin/env bash
# Zendrel as one subdirectory of another project: a two-line outer project in a scratch folder
# configures it, and the tests that name build paths name Zendrel's own build folder, not the
# outer project's. Configuring only, so that it stays fast.
#   subproject-test.sh SOURCE_DIR [C_COMPILER CXX_COMPILER]
set -uo pipefail
source_dir="$1"
compilers=()
if [ $# -ge 3 ]; then
    compilers=(-DCMAKE_C_COMPILER="$2" -DCMAKE_CXX_COMPILER="$3")
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/outer"
cat > "$scratch/outer/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.22)
project(Outer LANGUAGES C CXX)
add_subdirectory("$source_dir" zendrel)
EOF

build="$scratch/build"
if ! cmake -S "$scratch/outer" -B "$build" "${compilers[@]}" > "$scratch/configure.log" 2>&1; then
    echo "FAILED: the outer project does not configure:" >&2
    cat "$scratch/configure.log" >&2
    exit 1
fi

# The install test installs from the build folder it is given: Zendrel's, where its install rules are.
listing="$(ctest --test-dir "$build/zendrel" -N -V -R '^InstallLayout$' 2>&1)"
if ! grep -q "install_test.sh\" \"$build/zendrel\" " <<< "$listing"; then
    echo "FAILED: InstallLayout is not given Zendrel's build folder $build/zendrel:" >&2
    grep -i "command" <<< "$listing" >&2
    exit 1
fi
echo "subproject-test: Zendrel configures as a subdirectory of another project"

#!/usr/bin/env bash
# Builds and runs one benchmark: scripts/bench.sh NAME [arguments for it]
# (NAME is a file bench/NAME.cpp; for example scripts/bench.sh follower, scripts/bench.sh timing --load).
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [ $# -lt 1 ]; then
    echo "usage: scripts/bench.sh NAME [args]; NAME is one of: $(cd "$root/bench" && { ls *.cpp | sed 's/\.cpp$//'; ls */run.sh | sed 's|/run.sh$||'; } | tr '\n' ' ')" >&2
    exit 2
fi
name="$1"; shift

"$root/scripts/install-deps.sh" --bench
build="$build_root/bench"
configure "$build" -DCMAKE_BUILD_TYPE=Release -DZENDREL_BUILD_TESTS=OFF -DZENDREL_BUILD_BENCH=ON
if [ -x "$root/bench/$name/run.sh" ]; then
    # A benchmark of whole programs: the program and the folder's helpers, driven by its run.sh.
    cmake --build "$build" --target Zendrel bench_app_setup bench_app_floor -j "$jobs"
    exec "$root/bench/$name/run.sh" "$build" "$@"
fi
cmake --build "$build" --target "bench_$name" -j "$jobs"
exec "$build/bench/bench_$name" "$@"

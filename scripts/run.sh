#!/usr/bin/env bash
# Installs what is missing, builds Zendrel (Release) and starts it.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$root/scripts/install-deps.sh"
build="$build_root/release"
configure "$build" -DCMAKE_BUILD_TYPE=Release -DZENDREL_BUILD_TESTS=OFF
cmake --build "$build" --target Zendrel -j "$jobs"
exec "$build/Zendrel_artefacts/Release/Zendrel" "$@"

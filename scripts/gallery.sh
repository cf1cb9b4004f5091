#!/usr/bin/env bash
# Builds the widget gallery and paints every widget in each of its states into one PNG:
#   scripts/gallery.sh        writes build/gallery/widgets.png and prints its path
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$root/scripts/install-deps.sh"
build="$build_root/gallery-build"
configure "$build" -DCMAKE_BUILD_TYPE=Release -DZENDREL_BUILD_TESTS=OFF -DZENDREL_BUILD_TOOLS=ON
cmake --build "$build" --target zendrel_gallery -j "$jobs"
exec "$build/tools/zendrel_gallery" "$build_root/gallery/widgets.png"

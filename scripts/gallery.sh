#!/usr/bin/env bash
# Builds the galleries and paints the widgets and the voice editor into PNGs:
#   scripts/gallery.sh        writes build/gallery/widgets.png (every widget in each of its states)
#                             and build/gallery/voices.png (voice rows and a voice list), and prints
#                             their paths
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$root/scripts/install-deps.sh"
build="$build_root/gallery-build"
configure "$build" -DCMAKE_BUILD_TYPE=Release -DZENDREL_BUILD_TESTS=OFF -DZENDREL_BUILD_TOOLS=ON
cmake --build "$build" --target zendrel_gallery zendrel_voice_gallery -j "$jobs"
"$build/tools/zendrel_gallery" "$build_root/gallery/widgets.png"
"$build/tools/zendrel_voice_gallery" "$build_root/gallery/voices.png"

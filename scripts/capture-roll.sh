#!/usr/bin/env bash
# Plays the demo capture (16 voices, 30 s) through the engine, saves it as a MIDI file and paints
# it as a piano roll:
#   scripts/capture-roll.sh            writes build/screens/capture.mid and build/screens/capture.png
#   scripts/capture-roll.sh FILE.mid   paints FILE.mid (any MIDI file, a saved capture for one) instead
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$root/scripts/install-deps.sh"
build="$build_root/tools"
configure "$build" -DCMAKE_BUILD_TYPE=Release -DZENDREL_BUILD_TESTS=OFF -DZENDREL_BUILD_TOOLS=ON
cmake --build "$build" --target zendrel_capture_demo zendrel_capture_roll -j "$jobs"

screens="$build_root/screens"
mkdir -p "$screens"
midi="${1:-}"
if [ -z "$midi" ]; then
    midi="$screens/capture.mid"
    "$build/tools/zendrel_capture_demo" "$midi" >/dev/null
fi
"$build/tools/zendrel_capture_roll" "$midi" "$screens/capture.png"

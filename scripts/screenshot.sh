#!/usr/bin/env bash
# Starts the real program under Xvfb and photographs its window, so that anyone can look at the
# screen without a desktop:
#   build/screens/main.png      the main screen as it opens
#   build/screens/notice.png    the "No MIDI Devices Found" notice, when the machine has no MIDI output
#   build/screens/sync.png      the sync panel open over the main screen
#   build/screens/banner.png    three voices and the update banner, from a release server on 127.0.0.1
#   build/screens/capture.png   the piano roll of a demo capture (scripts/capture-roll.sh)
#   build/screens/sync-panel.png the header and the sync panel following a clock (headless)
# The program is built (Release) with its release-information address on that loopback server;
# while the first shot is taken nothing listens there, so the check fails quietly and no banner shows.
set -euo pipefail
source "$(dirname "$0")/common.sh"

port=38117
release_url="http://127.0.0.1:$port/version/zendrel.json"
out="$build_root/screens"
# A proxy from the environment would carry the release check off this machine.
export no_proxy='*' NO_PROXY='*'

if [ -z "${ZENDREL_SCREENSHOT_INNER:-}" ]; then
    "$root/scripts/install-deps.sh"
    command -v python3 >/dev/null || { echo "screenshot.sh: needs python3 for the release server" >&2; exit 1; }
    build="$build_root/screens-build"
    configure "$build" -DCMAKE_BUILD_TYPE=Release -DZENDREL_BUILD_TESTS=OFF \
        -DZENDREL_RELEASE_INFO_URL="$release_url"
    cmake --build "$build" --target Zendrel -j "$jobs"
    mkdir -p "$out"
    # The piano roll of a demo capture (16 voices, 30 s): build/screens/capture.png.
    "$root/scripts/capture-roll.sh" >/dev/null
    # The header and the sync panel while following a jittery clock: build/screens/sync-panel.png.
    cmake --build "$build_root/tools" --target zendrel_sync_panel_shot -j "$jobs"
    "$build_root/tools/tools/zendrel_sync_panel_shot" "$out/sync-panel.png" >/dev/null
    ZENDREL_SCREENSHOT_INNER=1 ZENDREL_APP="$build/Zendrel_artefacts/Release/Zendrel" \
        exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0"
fi

# --- inside the virtual display ----------------------------------------------------------------
app="$ZENDREL_APP"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# The visible window of process $1 titled exactly $2, if there is one ("xdotool search" also
# returns windows whose other names match).
find_window() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$1" --name "$2" 2>/dev/null || true); do
        if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$2" ]; then echo "$w"; return 0; fi
    done
    return 0
}

# The program's main window.
wait_for_window() {
    for _ in $(seq 1 100); do
        local w
        w="$(find_window "$1" Zendrel)"
        if [ -n "$w" ]; then echo "$w"; return 0; fi
        sleep 0.2
    done
    echo "screenshot.sh: the program opened no window" >&2
    return 1
}

# Photographs window $1 into file $2. The shot is taken from the screen itself (what the server
# shows), since JUCE's windows may hold no picture of their own to read.
shoot() {
    local geometry x y w h
    geometry="$(xdotool getwindowgeometry "$1")"
    read -r x y <<< "$(sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p' <<< "$geometry")"
    read -r w h <<< "$(sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' <<< "$geometry")"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$2"
}

# Closes the start-up notice if it is showing, photographing it first when $2 names a file.
close_notice() {
    local notice
    notice="$(find_window "$1" 'No MIDI Devices Found')"
    [ -z "$notice" ] && return 0
    xdotool windowraise "$notice"
    sleep 0.3
    [ -n "${2:-}" ] && shoot "$notice" "$2"
    xdotool windowfocus "$notice"
    xdotool key Return
    sleep 0.5
}

# Clicks at ($2, $3) inside window $1.
click_at() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.4
}

start_program() {
    "$app" &
    pids+=("$!")
    window="$(wait_for_window "$!")"
    sleep 1.5 # the first paint, and the release check's answer
}

stop_program() {
    kill "${pids[-1]}" 2>/dev/null || true
    wait "${pids[-1]}" 2>/dev/null || true
}

# 1. The main screen as it opens, with nothing answering the release check.
rm -f "$out/notice.png"
start_program
close_notice "${pids[-1]}" "$out/notice.png"
shoot "$window" "$out/main.png"
stop_program

# 2. The sync panel, opened with its key; it is a window of its own over the main one, so the shot
#    is of the main window's area of the screen.
start_program
close_notice "${pids[-1]}"
xdotool windowfocus "$window"
xdotool key ctrl+shift+k
sleep 1
shoot "$window" "$out/sync.png"
stop_program

# 3. Three voices and the banner of an available update.
site="$(mktemp -d)"
mkdir -p "$site/version"
printf '{"latest_version":"2.0.0","min_version":"1.0.0","update_url":"https://zendrel.example/download"}' \
    > "$site/version/zendrel.json"
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site" >/dev/null 2>&1 &
pids+=("$!")
for _ in $(seq 1 50); do
    python3 -c "import urllib.request; urllib.request.urlopen('$release_url')" 2>/dev/null && break
    sleep 0.1
done

start_program
close_notice "${pids[-1]}"
# The add button sits centred under the list: 32 x 32 with its top 41 px above the window's bottom.
height="$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')"
width="$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')"
for _ in 1 2; do click_at "$window" $((width / 2)) $((height - 25)); done
xdotool mousemove --window "$window" 5 "$((height - 5))"
sleep 0.5
shoot "$window" "$out/banner.png"
stop_program
rm -rf "$site"

echo "$out/main.png"
[ -f "$out/notice.png" ] && echo "$out/notice.png"
echo "$out/sync.png"
echo "$out/banner.png"
echo "$out/capture.png"

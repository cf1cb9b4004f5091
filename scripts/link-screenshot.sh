#!/usr/bin/env bash
# Zendrel in a Link session with an independent peer, photographed: in a user and network
# namespace of its own (so no other machine joins), JACK's dummy backend, Debian's LinkHut (in a
# tmux pane, driven by its keys) and the real program under Xvfb, which chooses "Link" as its clock.
# Prints LinkHut's status line (it counts Zendrel as a peer), raises LinkHut's tempo by 5 BPM and
# writes, under build/screens:
#   link-lamp.png    the header: clock "Link", the lit LINK lamp, the tempo LinkHut set
#   link-panel.png   the same with the sync panel open: "Link: 1 peer" and start/stop sync
set -euo pipefail
source "$(dirname "$0")/common.sh"

out="$build_root/screens"

if [ -z "${ZENDREL_LINK_SHOT_INNER:-}" ]; then
    "$root/scripts/install-deps.sh" --link-peer
    build="$build_root/screens-build"
    configure "$build" -DCMAKE_BUILD_TYPE=Release -DZENDREL_BUILD_TESTS=OFF -DZENDREL_RELEASE_INFO_URL=
    cmake --build "$build" --target Zendrel -j "$jobs"
    mkdir -p "$out"
    ZENDREL_LINK_SHOT_INNER=1 ZENDREL_APP="$build/Zendrel_artefacts/Release/Zendrel" \
        exec unshare -rn "$0"
fi

# --- inside the namespace ------------------------------------------------------------------------
ip link set lo up
display=":$((90 + RANDOM % 9))"
export DISPLAY="$display" JACK_DEFAULT_SERVER="zendrel-link-$$"
tmux_=(tmux -L "zendrel-link-$$")
pids=()
cleanup() {
    "${tmux_[@]}" kill-server 2>/dev/null || true
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1920x1200x24 >/dev/null 2>&1 & pids+=($!)
sleep 1
jackd --no-realtime -d dummy -r 48000 -p 256 >/dev/null 2>&1 & pids+=($!)
sleep 1.5
"${tmux_[@]}" new-session -d -s hut -x 120 -y 20 LinkHut
sleep 1
"${tmux_[@]}" send-keys -t hut a # LinkHut joins Link

"$ZENDREL_APP" >/dev/null 2>&1 & app=$!; pids+=($app)
window=""
for _ in $(seq 1 100); do
    window="$(xdotool search --onlyvisible --pid "$app" --name '^Zendrel$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "link-screenshot.sh: the program opened no window" >&2; exit 1; }
sleep 1
notice="$(xdotool search --onlyvisible --name 'No MIDI Devices Found' 2>/dev/null | head -n 1 || true)"
if [ -n "$notice" ]; then xdotool windowfocus "$notice"; xdotool key Return; sleep 0.5; fi

eval "$(xdotool getwindowgeometry --shell "$window")"
status() { "${tmux_[@]}" capture-pane -p -t hut | grep -v '^[[:space:]]*$' | tail -n 2; }

# The clock menu (header, 344..484 x 8..42): open it and take the item after "Internal".
xdotool mousemove $((X + 414)) $((Y + 25)) click 1
sleep 0.6
xdotool key Down Return
sleep 3
echo "LinkHut, with Zendrel on Link:"; status

for _ in 1 2 3 4 5; do "${tmux_[@]}" send-keys -t hut e; sleep 0.2; done # LinkHut: tempo +5
sleep 2.5
echo "LinkHut, after raising its tempo by 5 BPM:"; status
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/link-lamp.png"

xdotool key ctrl+shift+k
sleep 1.5
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/link-panel.png"
echo "wrote $out/link-lamp.png and $out/link-panel.png"

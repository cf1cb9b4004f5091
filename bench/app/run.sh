#!/usr/bin/env bash
# The whole program's cost, window and all: the Release program under Xvfb, started as
# `zendrel --play FILE` with 16 voices x 1/32 at 300 BPM, with 1 voice, and with the 16 voices
# stopped (no --play), beside the floor (an empty JUCE window of the same size), each case several
# rounds of N seconds, interleaved so that the machine's own drift touches all cases alike.
# CPU is user + system per thread from /proc/PID/task/*/stat, wake-ups are the voluntary and
# involuntary context switches from /proc/PID/task/*/status, RSS is VmRSS at the end of a round.
# Usage: run.sh BUILD_DIR [--seconds N] [--rounds N]   (scripts/bench.sh app passes BUILD_DIR)
set -euo pipefail

build="$1"; shift
seconds=30
rounds=3
settle=3 # after start: the window is up, the set-up loaded and the start-up check over
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="$2"; shift 2 ;;
        --rounds) rounds="$2"; shift 2 ;;
        *) echo "usage: scripts/bench.sh app [--seconds N] [--rounds N]" >&2; exit 2 ;;
    esac
done

program="$build/Zendrel_artefacts/Release/Zendrel"
floor="$build/bench/app/bench_app_floor"
setup="$build/bench/app/bench_app_setup"
for f in "$program" "$floor" "$setup"; do
    [ -x "$f" ] || { echo "missing $f" >&2; exit 1; }
done

work="$(mktemp -d)"
xvfb_pid=""
child=""
cleanup() {
    [ -n "$child" ] && kill "$child" 2>/dev/null && wait "$child" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$setup" 16 "$work/voices16.json"
"$setup" 1 "$work/voices1.json"

# A display of our own; the programs keep their settings in a scratch home.
display=""
for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 1; }
# -noreset: a server that resets when its last client leaves (each round's program) puts the
# pointer back in the middle of the screen, over the next round's window.
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY="$display" HOME="$work/home"
mkdir -p "$HOME"
# The pointer starts in the middle of the screen, over the window: park it in a corner, where an
# idle user's pointer is as far as the program is concerned.
pointer="centre"
if command -v xdotool >/dev/null 2>&1 && xdotool mousemove 0 0 2>/dev/null; then pointer="corner"; fi

# With no MIDI output at all the program opens its "No MIDI Devices Found" box at start; a user
# reads it and closes it, and a box left open (a second window, with a text field that polls the
# pointer) is not the idle program. It is closed with Escape, as a user's keyboard would.
box="left open"
if [ "$pointer" = corner ]; then box="closed with Escape"; fi
close_box() {
    [ "$pointer" = corner ] || return 0
    local window
    for window in $(xdotool search --name "^No MIDI Devices Found$" 2>/dev/null); do
        xdotool windowfocus "$window" key Escape 2>/dev/null || true
    done
}

ticks_per_s="$(getconf CLK_TCK)"

# snapshot PID: one line per thread: tid label cpu_ticks context_switches
snapshot() {
    local pid="$1" task tid line rest comm label
    for task in /proc/"$pid"/task/*; do
        tid="${task##*/}"
        line="$(cat "$task/stat" 2>/dev/null)" || continue
        comm="$(cat "$task/comm" 2>/dev/null)" || continue
        rest="${line##*) }"
        # shellcheck disable=SC2086
        set -- $rest # $1 is field 3 (state): utime is field 14, stime 15, policy 41
        local cpu=$(( ${12} + ${13} )) policy="${39}"
        if [ "$tid" = "$pid" ]; then label="message"
        elif [ "$comm" = "JUCE Timer" ]; then label="juce_timer"
        elif [ "$policy" = 1 ] || [ "$policy" = 2 ]; then label="engine" # the real-time timer thread
        else label="other:${comm// /_}"; fi
        local switches
        switches="$(awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { s += $2 } END { print s + 0 }' "$task/status" 2>/dev/null)" || continue
        echo "$tid $label $cpu $switches"
    done
}

# measure CASE COMMAND...: one round; appends "case label cpu_pct wakeups_per_s" lines and an rss line
measure() {
    local name="$1"; shift
    "$@" >/dev/null 2>&1 &
    child=$!
    sleep "$settle"
    close_box
    [ "$pointer" = corner ] && xdotool mousemove 0 0 2>/dev/null
    sleep 1
    kill -0 "$child" 2>/dev/null || { echo "$name: the program ended early" >&2; exit 1; }
    snapshot "$child" >"$work/before"
    sleep "$seconds"
    snapshot "$child" >"$work/after"
    local rss_kb
    rss_kb="$(awk '/^VmRSS/ { print $2 }' /proc/"$child"/status)"
    kill "$child"; wait "$child" 2>/dev/null || true
    child=""
    awk -v name="$name" -v secs="$seconds" -v hz="$ticks_per_s" -v rss="$rss_kb" '
        FNR == NR { cpu0[$1] = $3; sw0[$1] = $4; next }
        { cpu[$2] += $3 - cpu0[$1]; sw[$2] += $4 - sw0[$1]; total += $3 - cpu0[$1]; wake += $4 - sw0[$1] }
        END {
            for (l in cpu) printf "%s %s %.3f %.1f\n", name, l, 100 * cpu[l] / hz / secs, sw[l] / secs
            printf "%s total %.3f %.1f\n", name, 100 * total / hz / secs, wake / secs
            printf "%s rss_mb %.1f 0\n", name, rss / 1024
        }' "$work/before" "$work/after" >>"$work/rounds"
    awk -v name="$name" '$1 == name && $2 == "total" { t = $3; w = $4 } $1 == name && $2 == "rss_mb" { r = $3 }
        END { printf "  %-10s cpu %6.2f %%  wake-ups %7.1f /s  rss %6.1f MB\n", name, t, w, r }' <(tail -n 40 "$work/rounds")
}

: >"$work/rounds"
echo "program benchmark: $rounds rounds x ${seconds}s per case, Xvfb $display (1920x1080), pointer in the $pointer;"
echo "no MIDI devices under Xvfb here: the voices play to no output (the engine steps and drops the notes);"
echo "the start-up box that says so is $box before each round"
for r in $(seq "$rounds"); do
    echo "round $r"
    measure floor "$floor"
    measure stopped16 "$program" "$work/voices16.json"
    measure playing1 "$program" --play "$work/voices1.json"
    measure playing16 "$program" --play "$work/voices16.json"
done

# Means over the rounds, per case and thread.
awk -v rounds="$rounds" '
    { v[$1 SUBSEP $2] += $3 / rounds; w[$1 SUBSEP $2] += $4 / rounds; seen[$2] = 1 }
    END {
        ncases = split("floor stopped16 playing1 playing16", cases, " ")
        printf "\n%-22s", "mean % of a core"
        for (c = 1; c <= ncases; ++c) printf " %11s", cases[c]
        printf "\n"
        nl = 0
        for (l in seen) if (l != "total" && l != "rss_mb") labels[++nl] = l
        for (i = 1; i <= nl; ++i) for (j = i + 1; j <= nl; ++j) if (labels[j] < labels[i]) { t = labels[i]; labels[i] = labels[j]; labels[j] = t }
        labels[++nl] = "total"
        for (i = 1; i <= nl; ++i) {
            printf "%-22s", labels[i]
            for (c = 1; c <= ncases; ++c) printf " %11.3f", v[cases[c] SUBSEP labels[i]]
            printf "\n"
        }
        printf "\n%-22s", "mean wake-ups /s"
        for (c = 1; c <= ncases; ++c) printf " %11s", cases[c]
        printf "\n"
        for (i = 1; i <= nl; ++i) {
            printf "%-22s", labels[i]
            for (c = 1; c <= ncases; ++c) printf " %11.1f", w[cases[c] SUBSEP labels[i]]
            printf "\n"
        }
        printf "\n%-22s", "rss MB"
        for (c = 1; c <= ncases; ++c) printf " %11.1f", v[cases[c] SUBSEP "rss_mb"]
        printf "\n\n"
        screen = v["playing16" SUBSEP "message"] + v["playing16" SUBSEP "juce_timer"]
        rss = v["playing16" SUBSEP "rss_mb"]
        for (c = 1; c <= ncases; ++c) if (cases[c] != "floor" && v[cases[c] SUBSEP "rss_mb"] > rss) rss = v[cases[c] SUBSEP "rss_mb"]
        printf "app playing_cpu_pct=%.2f playing_screen_cpu_pct=%.2f playing1_cpu_pct=%.2f stopped_cpu_pct=%.2f floor_cpu_pct=%.2f rss_mb=%.1f wakeups_stopped_per_s=%.1f wakeups_floor_per_s=%.1f midi_devices=0\n",
            v["playing16" SUBSEP "total"], screen, v["playing1" SUBSEP "total"], v["stopped16" SUBSEP "total"],
            v["floor" SUBSEP "total"], rss, w["stopped16" SUBSEP "total"], w["floor" SUBSEP "total"]
    }' "$work/rounds"

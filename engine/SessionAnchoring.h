#pragma once

#include "sync/SessionTimeline.h"
#include "engine/VoiceParameters.h"
#include "engine/VoiceTiming.h"

#include <vector>

/** Lays the voices' step grids on a session's beat timeline: slot k of a voice falls on beat
    b0 + k x its step length in beats, b0 the bar on which playing started, so that step k of a
    1/16 voice falls on beat k/4 after that bar. Played slots are counted in beats, so a tempo
    change keeps them played and the next slot lands on its own beat at the new tempo. The
    internal clock's scheduling then queues each slot as usual (humanize included); this only
    moves each grid's origin before it looks.

    Threads: a part of SequencerEngine, called with the engine lock held (timer and message
    threads); it works on the engine's voices and timing records under that lock. */
class SessionAnchoring final
{
public:
    /** Works on the engine's `voices` and their `timing` records (same length and order). */
    SessionAnchoring (const std::vector<VoiceParameters>& voices, std::vector<VoiceTiming>& timing);

    /** The first bar line of `beats` whose time, moved by `offsetMs`, is not before `nowMs`:
        remembered as the grids' origin, each voice starting from it with nothing played. Returns
        that time (ms), the transport start. */
    double startOnBar (const SessionBeats& beats, double nowMs, double offsetMs);

    /** Every active voice's grid from `beats` at `bpm` (the tempo the scheduler will compute step
        lengths with, so it keeps the grid): its next slot on its own beat, plus `offsetMs`. A
        voice whose step length in beats changed (or a new one) counts the slot holding `nowMs` as
        played. */
    void follow (const SessionBeats& beats, double nowMs, double offsetMs, float bpm);

    /** The beat playing started on. */
    double getStartBeat() const noexcept { return startBeat; }

private:
    const std::vector<VoiceParameters>& voices; // the engine's, under the engine lock
    std::vector<VoiceTiming>& timing; // the engine's, under the engine lock
    double startBeat = 0.0; // engine lock
};

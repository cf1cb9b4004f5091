#pragma once

#include "engine/CcLane.h"
#include "midi/OutputRef.h"

#include <array>
#include <cstdint>

/** One step's MIDI work: end the voice's sounding note, then (when `note` >= 0) send the step's
    controller values and switch `note` on at `output` / `channel`. Plain values only, so that it is copied into the engine's queue without
    allocating.
*/
struct NoteEvent
{
    double time = 0.0;         // ms on the engine's clock: when to send
    OutputRef output;          // the voice's output when the event was built (none: nothing sounds)
    int channel = 1;           // the voice's channel when the event was built
    int note = -1;             // note to switch on, -1 for none
    int velocity = 0;          // 0 when no note
    int previousNote = -1;     // the voice's note when the event was built, -1 for none
    std::uint32_t voiceId = 0; // the voice that built it (VoiceTiming::voiceId)
    // Each lane's controller (-1: the lane is off) and the step's value, sent before the note-on.
    std::array<int, CcLane::kMaxLanes> ccController { -1, -1 };
    std::array<int, CcLane::kMaxLanes> ccValue { 0, 0 };
};

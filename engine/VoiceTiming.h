#pragma once

#include "engine/CcLane.h"
#include "engine/StepOrder.h"
#include "midi/OutputRef.h"

#include <array>
#include <cstdint>
#include <limits>

/** Per-voice timing state, one record per voice, same index as the voice list. */
struct VoiceTiming
{
    double stepStartMs = 0.0;        // origin of the internal-clock grid: beat 0 of the beat timeline
    std::int64_t lastStepIndex = -1; // the last grid slot (beat / stepBeats) that produced a step; -1 = none yet
    double stepDurationMs = 0.0;     // step length the grid was built with; 0 = not yet known
    double humanizeOffsetMs = 0.0;   // timing offset of the next internal-clock step
    // The voice's last step on the internal clock: the time it was meant to leave, from which the
    // slots a late timer missed are counted. -infinity before the first since the last start.
    double lastStepMs = -std::numeric_limits<double>::infinity();
    // Where the step-rate cap counts from: the voice's last step, its grid slot (humanize left
    // out) on the internal clock, the time it was decided on MIDI clock. No start resets it, so
    // no flood of transport messages makes the voice step sooner than a step of 1000 BPM after
    // it. -infinity before the voice's first step.
    double pacedStepMs = -std::numeric_limits<double>::infinity();
    int nextClockTick = 0;           // MIDI clock tick at or after which the next step plays
    int ticksPerStep = 0;            // ticks per step nextClockTick was set with; 0 = not yet known
    // A step has played since the last start or restore: the pattern at the next wrap is a loop
    // that was heard (in part at least), and goes into the voice's history.
    bool playedSinceReset = false;
    StepOrder::State order;          // the play direction's place (pendulum way, steps this pass)
    // A restored loop plays as pictured until this many wraps have passed: the rest of the pass
    // it was restored in, then one whole pass. Lock and mutation take over at the wrap that ends it.
    int wrapsHeldAsRestored = 0;
    static constexpr int kWrapsHeldAfterRestore = 2;
    double stepBeats = 0.0;          // the step (beats) lastStepIndex counts; 0 = none: joins at the next slot

    // Stable for the voice's life and unique within the engine: ties queued events to their voice
    // whatever happens to the voice list's indexes.
    std::uint32_t voiceId = 0;

    // The pool slot of the voice's device (MIDIOutputPool::findSlot), -1 for none. Set on the
    // message thread whenever the device strings change, so that steps never look up a string.
    int outputSlot = -1;

    // Where the voice's sounding note really went, so that its note-off reaches the same output
    // and channel even when the voice is re-routed, removed or its queued events are dropped.
    int soundingNote = -1; // the note switched on and not yet off, -1 = none
    OutputRef soundingOutput;
    int soundingChannel = 1;

    // The last value each lane sent, and where: a value goes again only when one of them differs,
    // so that a lane that holds still sends nothing.
    struct SentController
    {
        OutputRef output;
        int channel = 0;
        int controller = -1; // -1: nothing sent yet
        int value = -1;
    };
    std::array<SentController, CcLane::kMaxLanes> sentControllers {};
};

#pragma once

#include "engine/StepGenerator.h"

/** The order in which a voice plays its pattern's steps: forward (the playhead's own order),
    reverse, pendulum (both ends once: 0 1 2 3 2 1 0 1 …) or random (each step a uniform draw among
    the pattern's steps, the only direction that draws). A pass is the pattern length's worth of
    steps played; forward keeps its wrap at step 0 as the pass's end, so that a forward voice
    keeps its history exactly as before.

    Plain functions of a small state that lives in the voice's timing record; called by the
    scheduler under the engine lock. No allocation. */
namespace StepOrder
{
/** Where a voice is in its order: the pendulum's way and the steps played in this pass. */
struct State
{
    bool descending = false; // the pendulum is on its way down
    int passSteps = 0; // steps played since the last pass ended (every direction but forward)
};

/** The next step to play. */
struct Advance
{
    int step = 0; // 0 .. length - 1
    bool passEnded = false; // the steps played before it make a pass that was heard: keep it
};

/** The step after `current` in a pattern of `length` steps (at least 1) for `direction`
    (VoiceRhythm::Direction; anything else plays forward). `heard`: a step has played since the
    last start or restore. A playhead beyond a pattern made shorter goes on from its last step. */
Advance next (int direction, int current, int length, bool heard, State& state, RandomSource& random);
} // namespace StepOrder

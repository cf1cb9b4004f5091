/*
 * Works out a voice's next step from its current one; forward needs only the playhead, while the
 * other directions also count steps in the caller's state to find where a pass ends.
 */
#include "engine/StepOrder.h"

#include "engine/VoiceRhythm.h"

#include <algorithm>

StepOrder::Advance StepOrder::next (int direction, int current, int length, bool heard, State& state,
                                    RandomSource& random)
{
    const int n = std::max (1, length);

    if (direction != VoiceRhythm::reverse && direction != VoiceRhythm::pendulum && direction != VoiceRhythm::random)
    {
        const int pos = (current + 1) % n;
        return { pos, pos == 0 && heard };
    }

    Advance result;
    // Tested before this step is counted: with 4 steps, the fifth call ends the pass and is itself
    // step 1 of the next.
    result.passEnded = heard && state.passSteps >= n;
    if (result.passEnded || ! heard)
        state.passSteps = 0;
    ++state.passSteps;

    const int from = std::clamp (current, 0, n - 1);

    if (direction == VoiceRhythm::reverse)
    {
        // Adding n keeps the remainder from going negative: from step 0 of 4 it gives 3.
        result.step = current >= n ? n - 1 : (from + n - 1) % n;
    }
    else if (direction == VoiceRhythm::pendulum)
    {
        // With a single step both ends coincide, and a move either way would leave the pattern.
        if (n == 1)
            result.step = 0;
        else if (current >= n)
        {
            state.descending = true;
            result.step = n - 1;
        }
        else
        {
            // Turn at either end, so that each end plays once.
            if (state.descending ? from == 0 : from == n - 1)
                state.descending = ! state.descending;
            result.step = state.descending ? from - 1 : from + 1;
        }
    }
    else
    {
        result.step = std::uniform_int_distribution<int> (0, n - 1) (random);
    }

    return result;
}

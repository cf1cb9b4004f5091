/*
 * Delays the odd step of each pair and derives a step's swung length from two such delays, keeping
 * no state.
 */
#include "engine/Swing.h"

#include "engine/VoiceRhythm.h"

#include <algorithm>

double Swing::offset (std::int64_t slot, double stepLength, float swing) noexcept
{
    // NaN from anywhere plays straight.
    if (! (swing > VoiceRhythm::kStraight) || (slot & 1) == 0)
        return 0.0;

    const double amount = std::min ((double) swing, (double) VoiceRhythm::kMaxSwing) - (double) VoiceRhythm::kStraight;
    // Swing 0.75 with 100 ms steps: 0.25 x 2 x 100 = 50 ms late.
    return amount * 2.0 * stepLength;
}

double Swing::span (std::int64_t slot, double stepLength, float swing) noexcept
{
    // The delays cancel over a pair: here 150 ms, then 50 ms.
    return stepLength + offset (slot + 1, stepLength, swing) - offset (slot, stepLength, swing);
}

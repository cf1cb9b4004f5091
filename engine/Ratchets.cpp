/*
 * Turns a voice's ratchet settings into a note count for a step and a velocity for each repeat.
 */
#include "engine/Ratchets.h"

#include <algorithm>
#include <cmath>

int Ratchets::drawCount (const VoiceRhythm& rhythm, bool sounds, RandomSource& random)
{
    const float probability = rhythm.ratchetProbability;

    if (! sounds || ! (probability > 0.0f))
        return 1;

    if (drawUnit (random) >= probability)
        return 1;

    return std::clamp (rhythm.ratchetCount.load(), VoiceRhythm::kMinRatchetCount, VoiceRhythm::kMaxRatchetCount);
}

int Ratchets::repeatVelocity (int velocity, float decay, int repeat) noexcept
{
    const double d = std::clamp ((double) decay, 0.0, (double) VoiceRhythm::kMaxRatchetDecay);
    // The decay compounds: velocity 100 at decay 0.5 gives 100, 50, 25, then 13 (12.5 rounds up).
    const double v = (double) velocity * std::pow (1.0 - (std::isfinite (d) ? d : 0.0), repeat);
    return (int) std::clamp (std::lround (v), 1L, 127L);
}

/*
 * Turns one shared generator's output into notes, velocities and timing offsets. No function keeps
 * state, so adding or reordering a draw changes what later callers get from the same seed.
 */
#include "engine/StepGenerator.h"

#include "engine/VoiceTables.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kHumanizeThreshold = 0.001f;
constexpr float kVelocitySpread = 15.0f;
constexpr float kTimingSpreadMs = 20.0f;
constexpr double kTimingLimitMs = 40.0;
} // namespace

float drawUnit (RandomSource& random)
{
    // The top 24 bits fill a float's mantissa exactly, so the result is never 1.0.
    return (float) (random() >> 8) * (1.0f / 16777216.0f);
}

int generateNote (int scale, int rootNote, int octaveMin, int octaveMax, RandomSource& random)
{
    const auto degrees = ScaleDegrees::fromIntervals (getScaleIntervals (scale));
    return generateNote (degrees, rootNote, octaveMin, octaveMax, random);
}

int generateNote (const ScaleDegrees& degrees, int rootNote, int octaveMin, int octaveMax, RandomSource& random)
{
    // An empty set counts as one degree, as the distribution needs a maximum no lower than its
    // minimum.
    const int count = std::clamp (degrees.count, 1, ScaleDegrees::kMaxDegrees);
    const int degree = std::uniform_int_distribution<int> (0, count - 1) (random);
    const int octave = std::uniform_int_distribution<int> (octaveMin, std::max (octaveMin, octaveMax)) (random);
    // Root 60, interval 7 and octave 1 give 79; a result out of range is pinned to the limit, even
    // off the scale.
    return std::clamp (rootNote + degrees.intervals[(size_t) degree] + 12 * octave, 0, 127);
}

int humanizedVelocity (int velocity, float humanize, RandomSource& random)
{
    // Returns before any draw, and keeps a zero deviation from the distribution, which requires a
    // positive one.
    if (humanize < kHumanizeThreshold)
        return velocity;

    const float drawn = std::normal_distribution<float> ((float) velocity, humanize * kVelocitySpread) (random);
    // The floor is 1 because MIDI takes a note-on of velocity 0 as a note-off.
    return (int) std::clamp (std::lround (drawn), 1L, 127L);
}

double humanizeTimingOffsetMs (float humanize, RandomSource& random)
{
    if (humanize < kHumanizeThreshold)
        return 0.0;

    const float drawn = std::normal_distribution<float> (0.0f, humanize * kTimingSpreadMs) (random);
    return std::clamp ((double) drawn, -kTimingLimitMs, kTimingLimitMs);
}

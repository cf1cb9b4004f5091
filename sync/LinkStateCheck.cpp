/*
 * Range checks that keep non-finite tempos and extreme origins out of the beat arithmetic; a value
 * exactly on a limit passes.
 */
#include "sync/LinkStateCheck.h"

#include <cmath>

bool LinkStateCheck::isUsableTempo (double bpm) noexcept
{
    return std::isfinite (bpm) && bpm >= kMinBpm && bpm <= kMaxBpm;
}

bool LinkStateCheck::isUsable (const ableton::link::Timeline& timeline, std::chrono::microseconds now) noexcept
{
    const auto beatOrigin = timeline.beatOrigin.microBeats();
    const auto timeOrigin = timeline.timeOrigin.count();
    const auto nowMicros = now.count();

    // nowMicros is bounded before it is used, so adding or subtracting 2^56 below stays within
    // 2^57 and cannot overflow 64 bits.
    return isUsableTempo (timeline.tempo.bpm()) && beatOrigin >= -kMaxMicroBeats && beatOrigin <= kMaxMicroBeats
           && nowMicros >= -kMaxMicrosFromNow && nowMicros <= kMaxMicrosFromNow
           && timeOrigin >= nowMicros - kMaxMicrosFromNow && timeOrigin <= nowMicros + kMaxMicrosFromNow;
}

bool LinkStateCheck::isUsableBeat (double beat) noexcept
{
    return std::isfinite (beat) && std::abs (beat) <= kMaxBeats;
}

#pragma once

#include <ableton/link/Timeline.hpp>

#include <chrono>
#include <cstdint>

/** Whether a state read from Link may be used: its tempo where Link keeps it, its beats and times
    far from where the beat arithmetic done on them overflows. Wider than what Link's sockets let
    in (LinkDatagramFilter), which a session grows into only over centuries; a state outside is
    not played on.

    Threads: any (no state). */
class LinkStateCheck final
{
public:
    /** What Link itself accepts as a tempo (BPM). */
    static constexpr double kMinBpm = 20.0, kMaxBpm = 999.0;
    /** A timeline's beat origin (micro-beats) either side of zero, its time origin (microseconds)
        either side of now, and a beat read from it (beats) either side of zero. */
    static constexpr std::int64_t kMaxMicroBeats = std::int64_t { 1 } << 56;
    static constexpr std::int64_t kMaxMicrosFromNow = std::int64_t { 1 } << 56;
    static constexpr double kMaxBeats = (double) kMaxMicroBeats / 1.0e6;

    static bool isUsableTempo (double bpm) noexcept;

    /** Whether Link's beat arithmetic may be done on `timeline` at `now` (Link's clock): asked
        before any of it is done, since an overflow inside it is undefined already. */
    static bool isUsable (const ableton::link::Timeline& timeline, std::chrono::microseconds now) noexcept;

    /** Whether a beat worked out from a usable timeline is one to play on. */
    static bool isUsableBeat (double beat) noexcept;
};

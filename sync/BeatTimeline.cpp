#include "sync/BeatTimeline.h"

#include "base/ExactEquality.h"
#include "sync/TempoGrid.h"

#include <cmath>
#include <limits>

bool BeatLine::moves() const noexcept { return TempoGrid::isUsableStepLength (beatMs); }

double BeatLine::beatAt (double ms) const noexcept { return moves() ? startBeat + (ms - startMs) / beatMs : startBeat; }

double BeatLine::msAt (double beat) const noexcept
{
    return moves() ? startMs + (beat - startBeat) * beatMs : std::numeric_limits<double>::infinity();
}

//==============================================================================================
BeatTimeline::BeatTimeline (const OwnedCriticalSection& lock) : engineLock (lock) {}

void BeatTimeline::restart (double startMs, double beatMs) noexcept
{
    ZENDREL_ASSERT_HELD (engineLock);
    count = 0;
    begin ({ startMs, 0.0, beatMs });
}

void BeatTimeline::changeTempo (double nowMs, double beatMs) noexcept
{
    ZENDREL_ASSERT_HELD (engineLock);
    // A beat length that differs only by rounding (a tempo read back from it) is the same.
    if (std::abs (current().beatMs - beatMs) <= kSameBeatShare * beatMs)
        return;

    begin ({ nowMs, beatAt (nowMs), beatMs });
}

void BeatTimeline::follow (const BeatLine& line) noexcept
{
    ZENDREL_ASSERT_HELD (engineLock);
    const auto& now = current();
    if (exactlyEqual (now.startMs, line.startMs) && exactlyEqual (now.startBeat, line.startBeat)
        && exactlyEqual (now.beatMs, line.beatMs))
        return;

    begin (line);
}

double BeatTimeline::beatAt (double ms) const noexcept
{
    ZENDREL_ASSERT_HELD (engineLock);
    return segmentAtMs (ms).beatAt (ms);
}

double BeatTimeline::msAt (double beat) const noexcept
{
    ZENDREL_ASSERT_HELD (engineLock);
    // The newest segment whose start beat is not after `beat` and that reaches it: a segment
    // ends where the next begins, so an older one holds the beats before its successor's start.
    for (int i = 0; i < count; ++i)
    {
        const auto& s = segments[(size_t) ((head - i + kSegments) % kSegments)];
        if (s.startBeat <= beat || i == count - 1)
            return s.msAt (beat);
    }

    return current().msAt (beat);
}

void BeatTimeline::begin (const BeatLine& line) noexcept
{
    head = (head + 1) % kSegments;
    segments[(size_t) head] = line;
    count = count < kSegments ? count + 1 : kSegments;
    ++changes;
}

const BeatLine& BeatTimeline::segmentAtMs (double ms) const noexcept
{
    for (int i = 0; i < count - 1; ++i)
    {
        const auto& s = segments[(size_t) ((head - i + kSegments) % kSegments)];
        if (s.startMs <= ms)
            return s;
    }

    return segments[(size_t) ((head - (count - 1) + kSegments) % kSegments)];
}

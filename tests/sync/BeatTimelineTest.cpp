#include "sync/BeatTimeline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kBeat120 = 500.0, kBeat60 = 1000.0;

struct Timeline
{
    OwnedCriticalSection lock;
    BeatTimeline timeline { lock };
};
} // namespace

TEST (BeatTimeline, ATempoChangeKeepsTheBeatReachedAndBothWaysAgree)
{
    Timeline t;
    const OwnedCriticalSection::ScopedLockType sl (t.lock);
    t.timeline.restart (1000.0, kBeat120);
    t.timeline.changeTempo (2100.0, kBeat60); // beat 2.2 at 120 BPM

    struct Case
    {
        double ms, beat;
    };
    const Case cases[] = {
        { 1000.0, 0.0 }, { 1500.0, 1.0 }, { 2100.0, 2.2 }, { 2900.0, 3.0 }, { 4100.0, 4.2 },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (t.timeline.beatAt (c.ms), c.beat, 1.0e-12) << c.ms;
        EXPECT_NEAR (t.timeline.msAt (c.beat), c.ms, 1.0e-9) << c.beat;
    }

    // Slot k of a grid laid on the segment in force: beat 3 of a 1/4 voice at 1.9 s after the start.
    const auto& line = t.timeline.current();
    EXPECT_NEAR (line.originMs() + 3.0 * line.beatMs, 2900.0, 1.0e-9);
}

TEST (BeatTimeline, TheSameTempoAndTheSameLineBeginNoSegment)
{
    Timeline t;
    const OwnedCriticalSection::ScopedLockType sl (t.lock);
    t.timeline.restart (0.0, kBeat120);
    const auto changes = t.timeline.getChanges();

    t.timeline.changeTempo (700.0, kBeat120);
    t.timeline.changeTempo (800.0, kBeat120 * (1.0 + 1.0e-12)); // a tempo read back from its beat
    t.timeline.follow (t.timeline.current());
    EXPECT_EQ (t.timeline.getChanges(), changes);

    t.timeline.follow ({ 900.0, 1.75, kBeat60 }); // a followed clock's pulse, on its own beat
    EXPECT_EQ (t.timeline.getChanges(), changes + 1);
    EXPECT_DOUBLE_EQ (t.timeline.beatAt (1900.0), 2.75);
}

TEST (BeatTimeline, ABeatThatStandsStillAndAFullRing)
{
    Timeline t;
    const OwnedCriticalSection::ScopedLockType sl (t.lock);
    t.timeline.restart (0.0, kBeat120);
    t.timeline.changeTempo (1000.0, 0.0); // a tempo no clock runs on
    EXPECT_DOUBLE_EQ (t.timeline.beatAt (5000.0), 2.0);
    EXPECT_TRUE (std::isinf (t.timeline.current().msAt (3.0)));

    // More changes than the ring keeps: the newest are exact, the oldest kept reads the rest.
    t.timeline.restart (0.0, kBeat120);
    for (int i = 1; i <= 3 * BeatTimeline::kSegments; ++i)
        t.timeline.changeTempo (i * 100.0, i % 2 == 0 ? kBeat120 : kBeat60);

    const double lastStart = 3.0 * BeatTimeline::kSegments * 100.0;
    EXPECT_DOUBLE_EQ (t.timeline.beatAt (lastStart + kBeat120), t.timeline.beatAt (lastStart) + 1.0);
    EXPECT_NEAR (t.timeline.msAt (t.timeline.beatAt (lastStart - 150.0)), lastStart - 150.0, 1.0e-9);
}

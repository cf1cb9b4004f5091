#include "engine/VoiceTables.h"
#include "sync/TempoGrid.h"

#include <gtest/gtest.h>

#include <limits>

TEST (StepGrid, StepAndTickLengths)
{
    struct Case { int division; float bpm; double stepMs; };
    const Case cases[] = {
        { 0, 120.0f, 2000.0 }, // 1/1: four beats
        { 2, 120.0f, 500.0 },  // 1/4: one beat
        { 3, 120.0f, 250.0 },
        { 5, 300.0f, 25.0 },   // 1/32 at the fastest tempo
        { 4, 60.0f, 250.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (StepGrid::stepDurationMs (c.division, c.bpm), c.stepMs) << c.division << " at " << c.bpm;

    EXPECT_DOUBLE_EQ (TempoGrid::tickDurationMs (120.0f), 60000.0 / 2880.0);
    EXPECT_FALSE (TempoGrid::isUsableStepLength (StepGrid::stepDurationMs (3, 0.0f)));
    EXPECT_FALSE (TempoGrid::isUsableStepLength (StepGrid::stepDurationMs (3, -5.0f)));
    EXPECT_FALSE (TempoGrid::isUsableStepLength (std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE (TempoGrid::isUsableStepLength (25.0));
}

TEST (StepGrid, LastSlotBeforeAHorizon)
{
    // Slot k of a grid from `origin` with steps of `step` lies at origin + k x step; the horizon
    // itself is excluded, so a step on the next tick belongs to that tick.
    struct Case { double origin, step, horizon; std::int64_t slot; };
    const Case cases[] = {
        { 1000.0, 250.0, 1000.0, -1 },  // slot 0 lies at the horizon
        { 1000.0, 250.0, 1000.5, 0 },
        { 1000.0, 250.0, 1250.0, 0 },   // slot 1 lies at the horizon
        { 1000.0, 250.0, 1251.0, 1 },
        { 1000.0, 250.0, 2010.0, 4 },   // several slots passed: the last of them
        { 980.0, 250.0, 1231.0, 1 },    // a negative humanize offset brings the grid forward
        { 1030.0, 250.0, 1250.0, 0 },   // a positive one delays it
        { 1000.0, 0.1, 1000.3, 2 },     // 0.1 is not exact in binary: the slot's time decides
    };
    for (const auto& c : cases)
    {
        const auto slot = TempoGrid::lastSlotBefore (c.origin, c.step, c.horizon);
        EXPECT_EQ (slot, c.slot) << c.origin << " / " << c.step << " before " << c.horizon;
        EXPECT_LT (TempoGrid::slotTimeMs (c.origin, c.step, slot), c.horizon);
        EXPECT_GE (TempoGrid::slotTimeMs (c.origin, c.step, slot + 1), c.horizon);
    }

    // Absurd lengths from a file stay within the 64-bit range instead of overflowing.
    EXPECT_GT (TempoGrid::lastSlotBefore (0.0, 1.0e-300, 1.0e300), 0);
    EXPECT_LT (TempoGrid::lastSlotBefore (1.0e300, 1.0e-300, 0.0), 0);
}

TEST (StepGrid, NextClockGridTick)
{
    struct Case { int origin, tick, ticksPerStep, next; };
    const Case cases[] = {
        { 0, 31, 6, 36 },  // a division change first seen on tick 31
        { 0, 36, 6, 42 },  // a multiple equal to the tick is passed over
        { 0, 0, 12, 12 },
        { 10, 5, 12, 10 }, // before the origin: the origin
        { 10, 21, 12, 22 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (StepGrid::nextGridTickAfter (c.origin, c.tick, c.ticksPerStep), c.next)
            << c.origin << ", " << c.tick << ", " << c.ticksPerStep;
}

TEST (StepGrid, TimerGridTicksAreCountedNotAddedUp)
{
    struct Case { double origin, now, next; };
    const Case cases[] = {
        { 1000.0, 1000.0, 1001.0 },
        { 1000.0, 1000.999, 1001.0 },
        { 1000.0, 1001.0, 1002.0 },
        { 1000.0, 1003.7, 1004.0 }, // a late wake-up skips the ticks that passed
        { 1000.0, 990.0, 1000.0 },  // before the origin: tick 0
        { 1000.0, 1000.0 + 1.0e6 - 0.5, 1000.0 + 1.0e6 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TempoGrid::nextTimerTickMs (c.origin, 1.0, c.now), c.next) << c.origin << " at " << c.now;
}

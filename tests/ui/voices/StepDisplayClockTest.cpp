// The step displays' clock on a window's frames: which frames tick, for the usual refresh rates.
#include "ui/voices/StepDisplayClock.h"

#include <gtest/gtest.h>

TEST (StepDisplayClock, OnFramesItTicksOnTheLastFrameThatIsStillInTime)
{
    struct Case
    {
        double hz;
        int framesPerTick;
    };
    // 100 Hz is what JUCE assumes of a display that names no rate (a virtual one among them).
    const Case cases[] = {
        { 100.0, 3 }, { 60.0, 2 }, { 50.0, 1 }, { 75.0, 2 }, { 144.0, 4 }, { 240.0, 8 }, { 25.0, 1 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        const auto period = 1000.0 / c.hz;
        int sinceTick = 0;
        for (int frame = 1; frame <= 60; ++frame)
        {
            ++sinceTick;
            if (StepDisplayClock::frameTicks (sinceTick * period, period))
            {
                EXPECT_EQ (sinceTick, c.framesPerTick) << "at frame " << frame;
                sinceTick = 0;
            }
        }
    }
}

TEST (StepDisplayClock, OffScreenATimerTicksUntilStopped)
{
    juce::Component component;
    int ticks = 0;
    StepDisplayClock clock (component, [&ticks] { ++ticks; });
    EXPECT_FALSE (clock.isRunning());
    EXPECT_EQ (clock.getMaxPeriodMs(), 0);

    clock.start();
    EXPECT_TRUE (clock.isRunning());
    EXPECT_EQ (clock.getMaxPeriodMs(), 33);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_GT (ticks, 0);

    clock.stop();
    ticks = 0;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (ticks, 0);
    EXPECT_EQ (clock.getMaxPeriodMs(), 0);
}

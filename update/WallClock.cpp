#include "update/WallClock.h"

#include <juce_core/juce_core.h>

double WallClock::nowMs() const
{
    return (double) juce::Time::currentTimeMillis();
}

WallClock& WallClock::get()
{
    static WallClock clock;
    return clock;
}

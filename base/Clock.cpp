/*
 * Reads JUCE's high-resolution counter through one shared instance, built on first use.
 */
#include "base/Clock.h"

#include <juce_core/juce_core.h>

double SystemClock::nowMs() const
{
    return juce::Time::getMillisecondCounterHiRes();
}

SystemClock& SystemClock::get()
{
    static SystemClock clock;
    return clock;
}

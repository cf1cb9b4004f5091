#pragma once

#include "base/Clock.h"

/** Calendar time behind the Clock interface: milliseconds since 1970
    (juce::Time::currentTimeMillis). The once-a-day update rule counts in it, so that time spent
    asleep counts as time passed. Safe to call from any thread.
*/
class WallClock final : public Clock
{
public:
    double nowMs() const override;

    /** The one instance the program uses. */
    static WallClock& get();
};

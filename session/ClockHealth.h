#pragma once

#include "sync/ClockTracker.h"

#include <juce_core/juce_core.h>

/** What the sync panel and the lamp tell about the followed clock: the tracker's figures, whether
    the clock arrives, and beside them how late our own notes leave. A snapshot, read at the
    housekeeping tick (Session::getClockHealth). */
struct ClockHealth
{
    bool following = false; // a MIDI input is the clock source
    bool receiving = false; // its clock arrives (the follower's view)
    ClockTracker::Health tracker;
    bool hasSendLateness = false;
    double sendLatenessP99Ms = 0.0; // p99 of sent minus intended time over the last 1000 notes

    /** "1 dropout", "3 dropouts": the count as the panel and the lamp's tooltip write it. */
    static juce::String describeDropouts (int dropouts)
    {
        return juce::String (dropouts) + (dropouts == 1 ? " dropout" : " dropouts");
    }
};

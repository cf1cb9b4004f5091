#pragma once

#include "sync/ClockTracker.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** What the sync panel and the lamp tell about the followed clock: the tracker's figures, whether
    the clock arrives, how many of its pulses came too fast to pass on, and beside them how late our
    own notes leave. A snapshot, read at the housekeeping tick (Session::getClockHealth). */
struct ClockHealth
{
    bool following = false; // a MIDI input is the clock source
    bool receiving = false; // its clock arrives (the follower's view)
    ClockTracker::Health tracker;
    std::uint64_t droppedPulses = 0; // its pulses too fast (over 1000 BPM) to pass on to clock outputs
    bool hasSendLateness = false;
    double sendLatenessP99Ms = 0.0; // p99 of sent minus intended time over the last 1000 notes
    int linkIgnored = 0; // Link states and datagrams ignored as hostile or malformed (LinkSession)

    /** "1 dropout", "3 dropouts": the count as the panel and the lamp's tooltip write it. */
    static juce::String describeDropouts (int dropouts)
    {
        return juce::String (dropouts) + (dropouts == 1 ? " dropout" : " dropouts");
    }

    /** `separator` then "1 pulse too fast to pass on", "5 pulses ...": said only once it happens
        (a sane clock never comes that fast), else nothing. */
    static juce::String describeDroppedPulses (std::uint64_t dropped, const char* separator)
    {
        if (dropped == 0)
            return {};

        return separator + juce::String ((juce::int64) dropped) + (dropped == 1 ? " pulse" : " pulses")
               + " too fast to pass on";
    }
};

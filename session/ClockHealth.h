#pragma once

#include "sync/ClockTracker.h"

#include <cstdint>

class Session;

/** What the sync panel and the lamp tell about the followed clock: the tracker's figures, whether
    the clock arrives, how many of its pulses came too fast to pass on, and beside them how late our
    own notes leave. A snapshot, read at the housekeeping tick. */
struct ClockHealth
{
    bool following = false; // a MIDI input is the clock source
    bool receiving = false; // its clock arrives (the follower's view)
    ClockTracker::Health tracker;
    std::uint64_t droppedPulses = 0; // its pulses too fast (over 1000 BPM) to pass on to clock outputs
    bool hasSendLateness = false;
    double sendLatenessP99Ms = 0.0; // p99 of sent minus intended time over the last 1000 notes

    /** Message thread. */
    static ClockHealth read (Session& session);
};

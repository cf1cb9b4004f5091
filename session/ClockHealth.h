#pragma once

#include "sync/ClockTracker.h"

class Session;

/** What the sync panel and the lamp tell about the followed clock: the tracker's figures, whether
    the clock arrives, and beside them how late our own notes leave. A snapshot, read at the
    housekeeping tick. */
struct ClockHealth
{
    bool following = false; // a MIDI input is the clock source
    bool receiving = false; // its clock arrives (the follower's view)
    ClockTracker::Health tracker;
    bool hasSendLateness = false;
    double sendLatenessP99Ms = 0.0; // p99 of sent minus intended time over the last 1000 notes
    int linkIgnored = 0; // Link states and datagrams ignored as hostile or malformed (LinkSession)

    /** Message thread. */
    static ClockHealth read (Session& session);
};

#pragma once

#include "session/ClockHealth.h"
#include "sync/ClockSource.h"

#include <juce_core/juce_core.h>

/** What the lamp beside the clock-source menu shows, and its tooltip: worked out here alone, from a
    reading of the session's clock (Session::getSyncLampState). "LINK" while Link is the clock
    source; "SYNC" while the followed MIDI clock arrives; "CLOCK LOST" once the engine has declared
    it lost; else blank. Pure: any thread. */
struct SyncLampState final
{
    enum class Lamp : int
    {
        idle = 0, // nothing drawn
        synced = 1, // MIDI clock arrives while the engine follows it
        lost = 2, // the engine has declared the followed clock lost
        linked = 3 // Link is the clock source
    };

    /** The session's clock as the lamp is decided from it. */
    struct Inputs
    {
        ClockSource source = ClockSource::Internal;
        bool receivingClock = false; // the follower hears clock now
        bool clockLost = false;
        int linkPeers = -1; // the other peers while Link is the clock source, else -1
        ClockHealth health; // the followed clock's figures, for the tooltip
    };

    Lamp lamp = Lamp::idle;
    /** Linked: the dot full while a peer shares the session, dim while alone. Otherwise false:
        while synced the screen blinks the dot, full and dim at alternate housekeeping ticks. */
    bool dotFull = false;
    juce::String tooltip;

    static SyncLampState decide (const Inputs& inputs);

    /** "Link: alone", "Link: 1 peer", "Link: 3 peers", or, for -1 (Link is not the clock source),
        how to join: the linked lamp's tooltip and the sync panel's line. */
    static juce::String describeLinkPeers (int peers);

    /** "SYNC 120.02 BPM, jitter 0.9 ms, 0 dropouts" ("CLOCK LOST ..." while it does not arrive);
        empty while no MIDI input is followed. */
    static juce::String describeClock (const ClockHealth& health);
};

// The lamp beside the clock-source menu, decided from the session's clock alone: which lamp, its
// dot, and its tooltip, for each combination the screen can meet.
#include "session/SyncLampState.h"

#include <gtest/gtest.h>

namespace
{
using Lamp = SyncLampState::Lamp;

// Builds the health of a session that follows an outside clock. Tempo and jitter are the same for
// each caller, so the expected tooltips differ only through the two flags and the dropout count.
ClockHealth following (bool receiving, bool tracking, int dropouts)
{
    ClockHealth health;
    health.following = true;
    health.receiving = receiving;
    health.tracker.tracking = tracking;
    // Shown with two decimals: 120.016 must round up to 120.02, where cutting the digits off would
    // give 120.01.
    health.tracker.bpm = 120.016;
    health.tracker.jitterMs = 0.94;
    health.tracker.dropouts = dropouts;
    return health;
}
} // namespace

TEST (SyncLampState, DecidesTheLampItsDotAndItsTooltip)
{
    const ClockHealth none;
    const auto steady = following (true, true, 0);
    // No clock arrives, but tracking still holds, so the "CLOCK LOST" tooltip keeps the tempo and
    // jitter; with tracking false it shows the dropouts alone. One dropout also checks the
    // singular.
    const auto silent = following (false, true, 1);

    struct Case
    {
        const char* what;
        // Filled by position: the source, whether clock arrives, whether the engine holds it lost,
        // the Link peers (-1 when Link is off), the health. Swapping the two flags would still
        // compile.
        SyncLampState::Inputs inputs;
        SyncLampState expected;
    };
    // The rows also fix which input wins: arriving MIDI clock beats a lost flag, and Link beats
    // both. The dot is full only with at least one peer.
    const Case cases[] = {
        { "the internal clock", { ClockSource::Internal, false, false, -1, none }, { Lamp::idle, false, {} } },
        { "an input chosen, no clock yet",
          { ClockSource::MidiClock, false, false, -1, following (false, false, 0) },
          { Lamp::idle, false, "CLOCK LOST 0 dropouts" } },
        { "clock arrives",
          { ClockSource::MidiClock, true, false, -1, steady },
          { Lamp::synced, false, "SYNC 120.02 BPM, jitter 0.9 ms, 0 dropouts" } },
        { "clock arrives again after a loss the engine has not cleared yet",
          { ClockSource::MidiClock, true, true, -1, steady },
          { Lamp::synced, false, "SYNC 120.02 BPM, jitter 0.9 ms, 0 dropouts" } },
        { "the engine declared the clock lost",
          { ClockSource::MidiClock, false, true, -1, silent },
          { Lamp::lost, false, "CLOCK LOST 120.02 BPM, jitter 0.9 ms, 1 dropout" } },
        { "the follower hears clock, but the engine plays its own",
          { ClockSource::Internal, true, false, -1, none },
          { Lamp::idle, false, {} } },
        { "a lost flag left on the internal clock", { ClockSource::Internal, false, true, -1, none },
          { Lamp::lost, false, {} } },
        { "Link, alone", { ClockSource::Link, false, false, 0, none }, { Lamp::linked, false, "Link: alone" } },
        { "Link with a peer", { ClockSource::Link, false, false, 1, none }, { Lamp::linked, true, "Link: 1 peer" } },
        { "Link with peers, whatever the MIDI clock's state",
          { ClockSource::Link, true, true, 3, steady },
          { Lamp::linked, true, "Link: 3 peers" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto lamp = SyncLampState::decide (c.inputs);
        // Compared as integers, so a failure prints the lamps' numbers.
        EXPECT_EQ ((int) lamp.lamp, (int) c.expected.lamp);
        EXPECT_EQ (lamp.dotFull, c.expected.dotFull);
        EXPECT_EQ (lamp.tooltip, c.expected.tooltip);
    }
}

TEST (SyncLampState, DescribesThePeers)
{
    // -1 and 0 must read differently: not joined, against joined with nobody else there. No Link
    // row above passes -1.
    const std::pair<int, juce::String> cases[] = {
        { -1, "Link: off (choose Link as the clock to join)" },
        { 0, "Link: alone" },
        { 1, "Link: 1 peer" },
        { 3, "Link: 3 peers" },
    };
    for (const auto& [peers, text] : cases)
        EXPECT_EQ (SyncLampState::describeLinkPeers (peers), text) << peers;
}

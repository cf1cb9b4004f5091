/*
 * Decides the clock lamp and words its tooltip from one reading, holding no state. Link is settled
 * first, then arriving MIDI clock, then a declared loss.
 */
#include "session/SyncLampState.h"

SyncLampState SyncLampState::decide (const Inputs& inputs)
{
    // Link comes first: the follower's and the engine's MIDI clock state mean nothing on it.
    if (inputs.linkPeers >= 0)
        return { Lamp::linked, inputs.linkPeers > 0, describeLinkPeers (inputs.linkPeers) };

    const auto tooltip = describeClock (inputs.health);

    if (inputs.source == ClockSource::MidiClock && inputs.receivingClock)
        return { Lamp::synced, false, tooltip };

    // A followed clock that has just gone silent lands here as idle until clockLost is set, though
    // the tooltip already says "CLOCK LOST", because its wording follows health.receiving.
    return { inputs.clockLost ? Lamp::lost : Lamp::idle, false, tooltip };
}

juce::String SyncLampState::describeLinkPeers (int peers)
{
    if (peers < 0)
        return "Link: off (choose Link as the clock to join)";
    if (peers == 0)
        return "Link: alone";
    return "Link: " + juce::String (peers) + (peers == 1 ? " peer" : " peers");
}

juce::String SyncLampState::describeClock (const ClockHealth& health)
{
    if (! health.following)
        return {};

    const auto& t = health.tracker;
    juce::String line = health.receiving ? "SYNC" : "CLOCK LOST";
    // Tempo and jitter appear only while the tracker has a fit; without one the state word is
    // followed directly by the dropouts.
    if (t.tracking)
        line << " " << juce::String (t.bpm, 2) << " BPM, jitter " << juce::String (t.jitterMs, 1) << " ms,";
    return line + " " + ClockHealth::describeDropouts (t.dropouts) + ClockHealth::describeDroppedPulses (health.droppedPulses, ", ");
}

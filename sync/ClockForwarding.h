#pragma once

#include "sync/FollowedClockRegenerator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>

class ClockOutputs;

/** The path of a followed MIDI clock through ClockOutputs: each well-formed message goes to every
    output giving clock at its arrival plus the output's offset, or with smoothing on the
    tracker's line (FollowedClockRegenerator), held in the output's queue while it waits; pulses
    no faster than a clock of 1000 BPM; a pulse of a known number goes once, and a follower that
    got our Stop while playing goes on joins at the next sixteenth.

    Threads: a part of ClockOutputs, working on its outputs under the engine lock like it. */
class ClockForwarding final
{
public:
    explicit ClockForwarding (ClockOutputs& outputs);

    /** ClockOutputs::forward. */
    void forward (const juce::MidiMessage& message, double now, std::int64_t pulseIndex,
                  const std::optional<FollowedClockRegenerator::FittedLine>& line);
    /** A followed pulse that arrived at `now`, handed to the outputs outside forward (the clock's
        return): counted as arrived, raw. */
    void pulseArrivedOutside();
    /** Output `slot` gets the followed pulse numbered `index` (ours sent it, or it goes now). */
    void forwardNumberedPulse (int slot, std::int64_t index, double now);
    /** Sends output `slot`'s oldest waiting message. */
    void sendOldest (int slot);

private:
    /** Output `slot` gets `raw` (not a pulse) at its arrival `now`, behind what waits. */
    void giveMessage (int slot, const juce::uint8* raw, int size, double now);
    void makeRoom (int slot);
    void sendWhatIsDue (int slot, double now);

    ClockOutputs& outputs;
};

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

class ClockOutputs;

/** The path of a followed MIDI clock through ClockOutputs: each well-formed message goes to every
    output giving clock at its arrival plus the output's offset (held in the output's queue while
    it waits), pulses no faster than a clock of 1000 BPM; a pulse of a known number goes once, and
    a follower that got our Stop while playing goes on joins at the next sixteenth.

    Threads: a part of ClockOutputs, working on its outputs under the engine lock like it. */
class ClockForwarding final
{
public:
    explicit ClockForwarding (ClockOutputs& outputs);

    /** ClockOutputs::forward. */
    void forward (const juce::MidiMessage& message, double now, std::int64_t pulseIndex);
    /** Output `slot` gets the followed pulse numbered `index` at `timeMs` (ours sent it, or it goes). */
    void forwardNumberedPulse (int slot, std::int64_t index, double timeMs, double now);
    /** Output `slot` gets `raw` at `timeMs`: now, or after what waits in its queue. */
    void forwardToLane (int slot, const juce::uint8* raw, int size, double timeMs, double now);
    /** Sends output `slot`'s oldest waiting message. */
    void sendOldest (int slot);

private:
    ClockOutputs& outputs;
};

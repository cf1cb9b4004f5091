#pragma once

#include "midi/OutputRef.h"

#include <cstdint>

namespace juce
{
class MidiMessage;
}

/** The voice that sent a message: its stable id (which never changes while the voice lives, and
    is never given to another voice) and its number in the voice list at the time (1..16), which
    shifts when an earlier voice is removed. Id 0 means "no voice" (the pool's own silencing). */
struct SendingVoice
{
    std::uint32_t id = 0;
    int number = 0;
};

/** Told of every message the output pool sends: a message left on `output` (slot and generation)
    for `voice`, just now. Whoever keeps a record of what was played (the capture) implements it;
    the pool knows nothing else of it.

    Threads: called on whichever thread sent (the engine's timer thread, the MIDI input thread, the
    message thread when the pool silences), possibly by several at once, with the pool lock held:
    an implementation must be real-time safe (no lock, allocation or system call).
*/
class SendObserver
{
public:
    virtual ~SendObserver() = default;

    virtual void messageSent (OutputRef output, const juce::MidiMessage& message, SendingVoice voice) noexcept = 0;
};

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Hears what the opened MIDI inputs receive. The input pool opens each input once and hands every
    message to each of its listeners, so one input can be clock, keyboard and controller at once.

    Threads: handleInputMessage runs on the input's MIDI thread. It must not allocate, open a
    device, or wait on a lock the message thread holds for long. Listeners are added and removed on
    the message thread (MidiInputPool); once the removal returns, no delivery to the listener is in
    flight any more (the pool waits for them).
*/
class MidiInputListener
{
public:
    virtual ~MidiInputListener() = default;

    /** `message` arrived at `nowMs` (the engine's clock) on the input the pool keeps in
        `inputSlot` (0 .. the pool's slot count - 1; the pool names the slot's input by name and
        identifier on the message thread). */
    virtual void handleInputMessage (int inputSlot, const juce::MidiMessage& message, double nowMs) noexcept = 0;
};

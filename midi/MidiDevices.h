#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** The program's only way to MIDI hardware: lists devices and opens them by identifier.

    The program uses JuceMidiDevices (over juce::MidiOutput and juce::MidiInput); tests use a
    recording fake. Implementations must be safe to call from any thread.
*/
class MidiDevices
{
public:
    /** An open output: sends each message at once. */
    class Output
    {
    public:
        virtual ~Output() = default;
        virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
    };

    /** An open input delivering to its callback between start() and stop(), on its own thread. */
    class Input
    {
    public:
        virtual ~Input() = default;
        virtual void start() = 0;
        virtual void stop() = 0;
    };

    virtual ~MidiDevices() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableInputs() = 0;

    /** Opens the output with this identifier; null when it cannot be opened. */
    virtual std::unique_ptr<Output> openOutput (const juce::String& identifier) = 0;

    /** Opens the input with this identifier, delivering to `callback` (which must outlive it);
        null when it cannot be opened. The input is not started. */
    virtual std::unique_ptr<Input> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) = 0;

    /** Makes a virtual output port named `name` that other programs can read from, for as long as
        this object lives, and returns its info: openOutput opens it by that identifier (the
        system's lists show it to everyone, this program's included, as an input). An empty info
        where the platform cannot make one; nothing fails then. Message thread. */
    virtual juce::MidiDeviceInfo createVirtualOutput (const juce::String& name) = 0;

    /** Makes a virtual input port named `name` that other programs can write to, for as long as
        this object lives, and returns its info: openInput opens it by that identifier (the
        system's lists show it as an output). An empty info where the platform cannot make one.
        Message thread. */
    virtual juce::MidiDeviceInfo createVirtualInput (const juce::String& name) = 0;
};

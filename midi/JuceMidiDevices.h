#pragma once

#include "midi/MidiDevices.h"

#include <map>
#include <memory>

/** The real MIDI devices, through juce::MidiOutput and juce::MidiInput. Virtual ports are made
    where JUCE can make them (ALSA's sequencer on Linux, CoreMIDI on macOS); elsewhere, or where
    the system refuses (no sequencer), none are made. */
class JuceMidiDevices final : public MidiDevices
{
public:
    JuceMidiDevices();
    ~JuceMidiDevices() override;

    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override;
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override;
    std::unique_ptr<Output> openOutput (const juce::String& identifier) override;
    std::unique_ptr<Input> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override;
    juce::MidiDeviceInfo createVirtualOutput (const juce::String& name) override;
    juce::MidiDeviceInfo createVirtualInput (const juce::String& name) override;

private:
    class VirtualInput;
    class VirtualInputOpening;

    // Made on the message thread before any list or open names them; then only read (the
    // ports themselves are safe to use from the sender's and the MIDI input's threads).
    std::map<juce::String, std::shared_ptr<juce::MidiOutput>> virtualOutputs;
    std::map<juce::String, std::shared_ptr<VirtualInput>> virtualInputs;

    JUCE_DECLARE_NON_COPYABLE (JuceMidiDevices)
};

#pragma once

#include "midi/MidiDevices.h"

/** The program's own MIDI ports over the system's devices: a virtual output "Zendrel" (for a DAW
    or synth to take Zendrel's notes and clock from) and a virtual input "Zendrel in", made at
    construction where the platform can make them.

    The lists put the own output first among the outputs and the own input first among the inputs,
    and leave out what the system shows of them in the other direction ("Zendrel" as an input,
    "Zendrel in" as an output): listed there, Zendrel would feed itself. Everything else passes
    through. Lists and opens may be called from any thread, as the seam allows.
*/
class OwnMidiPorts final : public MidiDevices
{
public:
    static constexpr const char* kOutputName = "Zendrel";
    static constexpr const char* kInputName = "Zendrel in";

    /** Message thread. With `makePorts` false (the command line's --no-virtual-ports) no port is
        made and the lists are the system's. `system` must outlive this object. */
    OwnMidiPorts (MidiDevices& system, bool makePorts);

    /** The own output's and input's info; empty identifiers for a port that was not made. */
    const juce::MidiDeviceInfo& getOwnOutput() const noexcept { return ownOutput; }
    const juce::MidiDeviceInfo& getOwnInput() const noexcept { return ownInput; }
    /** Whether `identifier` is one of the program's own ports. */
    bool isOwnPort (const juce::String& identifier) const noexcept;

    // MidiDevices
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override;
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override;
    std::unique_ptr<Output> openOutput (const juce::String& identifier) override;
    std::unique_ptr<Input> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override;
    /** The program has its two ports: these make no more and return an empty info. */
    juce::MidiDeviceInfo createVirtualOutput (const juce::String& name) override;
    juce::MidiDeviceInfo createVirtualInput (const juce::String& name) override;

private:
    /** `own` (when made) first, then `listed` without the own ports. */
    juce::Array<juce::MidiDeviceInfo> arranged (const juce::MidiDeviceInfo& own,
                                                const juce::Array<juce::MidiDeviceInfo>& listed) const;

    MidiDevices& system;
    // Set in the constructor, then only read (from any thread).
    juce::MidiDeviceInfo ownOutput, ownInput;

    JUCE_DECLARE_NON_COPYABLE (OwnMidiPorts)
};

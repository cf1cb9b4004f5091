/*
 * Wraps the system's MIDI devices and adds the program's two virtual ports to them. The
 * constructor makes the ports and keeps their infos; the lists and opens compare identifiers with
 * those infos, then ask the wrapped system for the rest.
 */
#include "midi/OwnMidiPorts.h"

OwnMidiPorts::OwnMidiPorts (MidiDevices& s, bool makePorts) : system (s)
{
    // Leaving early keeps both infos empty, which the other methods read as no port made.
    if (! makePorts)
        return;

    ownOutput = system.createVirtualOutput (kOutputName);
    ownInput = system.createVirtualInput (kInputName);
}

bool OwnMidiPorts::isOwnPort (const juce::String& identifier) const noexcept
{
    // A port that was not made has an empty identifier, so without the first test an empty
    // argument would count as an own port.
    return identifier.isNotEmpty() && (identifier == ownOutput.identifier || identifier == ownInput.identifier);
}

juce::Array<juce::MidiDeviceInfo> OwnMidiPorts::arranged (const juce::MidiDeviceInfo& own,
                                                          const juce::Array<juce::MidiDeviceInfo>& listed) const
{
    juce::Array<juce::MidiDeviceInfo> result;
    if (own.identifier.isNotEmpty())
        result.add (own);

    // Drops both own ports whichever direction is listed. The one that belongs here was added
    // above, so it appears once, in front, even if the system lists it too.
    for (const auto& device : listed)
        if (! isOwnPort (device.identifier))
            result.add (device);

    return result;
}

juce::Array<juce::MidiDeviceInfo> OwnMidiPorts::getAvailableOutputs()
{
    return arranged (ownOutput, system.getAvailableOutputs());
}

juce::Array<juce::MidiDeviceInfo> OwnMidiPorts::getAvailableInputs()
{
    return arranged (ownInput, system.getAvailableInputs());
}

std::unique_ptr<MidiDevices::Output> OwnMidiPorts::openOutput (const juce::String& identifier)
{
    // Writing to the own input would feed Zendrel its own notes.
    if (identifier.isNotEmpty() && identifier == ownInput.identifier)
        return nullptr;

    return system.openOutput (identifier);
}

std::unique_ptr<MidiDevices::Input> OwnMidiPorts::openInput (const juce::String& identifier,
                                                            juce::MidiInputCallback& callback)
{
    // Reading the own output would bring the program's own notes back in; the own input passes on
    // to the system.
    if (identifier.isNotEmpty() && identifier == ownOutput.identifier)
        return nullptr;

    return system.openInput (identifier, callback);
}

juce::MidiDeviceInfo OwnMidiPorts::createVirtualOutput (const juce::String&) { return {}; }

juce::MidiDeviceInfo OwnMidiPorts::createVirtualInput (const juce::String&) { return {}; }

#include "engine/MIDIOutputPool.h"

#include <tuple>

namespace
{
constexpr int kChannels = 16;

// The factories assert on out-of-range values; bringing them into range first gives the same
// bytes without the assertion.
int wireChannel (int channel) { return juce::jlimit (1, kChannels, channel); }
int wireNote (int note) { return note & 0x7F; }

// Clamped before narrowing to a byte: 300 would otherwise wrap to 44, and a velocity of 0 would
// end the note on the wire while the pool still counts it as sounding.
juce::uint8 wireVelocity (int velocity) { return (juce::uint8) juce::jlimit (1, 127, velocity); }

juce::MidiMessage noteOffMessage (int channel, int note)
{
    return juce::MidiMessage::noteOff (wireChannel (channel), wireNote (note));
}
} // namespace

bool SoundingNote::operator<(const SoundingNote& other) const noexcept
{
    return std::tie (deviceIdentifier, channel, note) < std::tie (other.deviceIdentifier, other.channel, other.note);
}

bool SoundingNote::operator== (const SoundingNote& other) const noexcept
{
    return std::tie (deviceIdentifier, channel, note) == std::tie (other.deviceIdentifier, other.channel, other.note);
}

MIDIOutputPool::MIDIOutputPool (MidiDevices& devices) : midiDevices (devices) {}

MIDIOutputPool::~MIDIOutputPool()
{
    allNotesOff();

    const juce::ScopedLock sl (lock);
    outputs.clear();
}

void MIDIOutputPool::refreshDevices()
{
    const juce::ScopedLock sl (lock);
    deviceList = midiDevices.getAvailableOutputs();
}

juce::Array<juce::MidiDeviceInfo> MIDIOutputPool::getAvailableDevices() const
{
    const juce::ScopedLock sl (lock);
    return deviceList;
}

bool MIDIOutputPool::isDeviceOpen (const juce::String& identifier) const
{
    const juce::ScopedLock sl (lock);
    return findOutput (identifier) != nullptr;
}

bool MIDIOutputPool::openDevice (const juce::String& identifier)
{
    const juce::ScopedLock sl (lock);

    if (findOutput (identifier) != nullptr)
        return true;

    const auto listed = std::any_of (deviceList.begin(), deviceList.end(),
                                     [&] (const juce::MidiDeviceInfo& d) { return d.identifier == identifier; });
    if (! listed)
        return false;

    auto output = midiDevices.openOutput (identifier);
    if (output == nullptr)
        return false;

    outputs[identifier] = std::move (output);
    return true;
}

void MIDIOutputPool::sendNoteOn (const juce::String& identifier, int channel, int note, int velocity)
{
    const juce::ScopedLock sl (lock);

    if (auto* output = findOutput (identifier))
    {
        output->sendMessageNow (
            juce::MidiMessage::noteOn (wireChannel (channel), wireNote (note), wireVelocity (velocity)));
        soundingNotes.insert ({ identifier, channel, note });
    }
}

void MIDIOutputPool::sendNoteOff (const juce::String& identifier, int channel, int note)
{
    const juce::ScopedLock sl (lock);

    if (auto* output = findOutput (identifier))
    {
        output->sendMessageNow (noteOffMessage (channel, note));
        soundingNotes.erase ({ identifier, channel, note });
    }
}

void MIDIOutputPool::allNotesOff()
{
    const juce::ScopedLock sl (lock);

    for (const auto& sounding : soundingNotes)
        if (auto* output = findOutput (sounding.deviceIdentifier))
            output->sendMessageNow (noteOffMessage (sounding.channel, sounding.note));

    soundingNotes.clear();

    for (const auto& [identifier, output] : outputs)
        for (int channel = 1; channel <= kChannels; ++channel)
            output->sendMessageNow (juce::MidiMessage::allNotesOff (channel));
}

std::set<SoundingNote> MIDIOutputPool::getSoundingNotes() const
{
    const juce::ScopedLock sl (lock);
    return soundingNotes;
}

MidiDevices::Output* MIDIOutputPool::findOutput (const juce::String& identifier) const
{
    auto it = outputs.find (identifier);
    return it == outputs.end() ? nullptr : it->second.get();
}

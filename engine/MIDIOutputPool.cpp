#include "engine/MIDIOutputPool.h"

#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>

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

void sendAllNotesOff (MidiDevices::Output& output)
{
    for (int channel = 1; channel <= kChannels; ++channel)
        output.sendMessageNow (juce::MidiMessage::allNotesOff (channel));
}

const juce::MidiDeviceInfo* findByIdentifier (const juce::Array<juce::MidiDeviceInfo>& list,
                                              const juce::String& identifier)
{
    for (const auto& d : list)
        if (d.identifier == identifier)
            return &d;
    return nullptr;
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
    const auto previous = std::exchange (deviceList, midiDevices.getAvailableOutputs());
    closeDepartedOutputs (previous);
    reopenReturnedOutputs (previous);
}

void MIDIOutputPool::closeDepartedOutputs (const juce::Array<juce::MidiDeviceInfo>& previous)
{
    for (auto it = outputs.begin(); it != outputs.end();)
    {
        const auto& identifier = it->first;

        if (findByIdentifier (deviceList, identifier) != nullptr)
        {
            ++it;
            continue;
        }

        // Its notes cannot be ended any more; the reopen's all-notes-off ends them on the synth.
        for (auto note = soundingNotes.begin(); note != soundingNotes.end();)
            note = note->deviceIdentifier == identifier ? soundingNotes.erase (note) : std::next (note);

        const auto* listed = findByIdentifier (previous, identifier);
        departedOutputs.push_back (listed != nullptr ? *listed : juce::MidiDeviceInfo ({}, identifier));
        it = outputs.erase (it);
    }
}

void MIDIOutputPool::reopenReturnedOutputs (const juce::Array<juce::MidiDeviceInfo>& previous)
{
    for (auto it = departedOutputs.begin(); it != departedOutputs.end();)
    {
        // Back under its identifier; or, replugged on another port, a device of its name that this
        // refresh lists for the first time (not a second synth of that name that stayed).
        const auto* returned = findByIdentifier (deviceList, it->identifier);

        for (const auto& d : deviceList)
        {
            if (returned != nullptr || it->name.isEmpty())
                break;

            if (d.name == it->name && findByIdentifier (previous, d.identifier) == nullptr
                && findOutput (d.identifier) == nullptr)
                returned = &d;
        }

        if (returned != nullptr && findOutput (returned->identifier) == nullptr
            && openListedDevice (returned->identifier, true))
            it = departedOutputs.erase (it);
        else
            ++it;
    }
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

    if (findByIdentifier (deviceList, identifier) == nullptr)
        return false;

    // Listed again, but its reopen at the refresh failed: this open is the reopen.
    const auto departed = std::find_if (departedOutputs.begin(), departedOutputs.end(),
                                        [&] (const juce::MidiDeviceInfo& d) { return d.identifier == identifier; });
    const auto returning = departed != departedOutputs.end();

    if (! openListedDevice (identifier, returning))
        return false;

    if (returning)
        departedOutputs.erase (departed);
    return true;
}

bool MIDIOutputPool::openListedDevice (const juce::String& identifier, bool returning)
{
    auto output = midiDevices.openOutput (identifier);
    if (output == nullptr)
        return false;

    // A device that left while notes sounded on it may still hold them.
    if (returning)
        sendAllNotesOff (*output);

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
        sendAllNotesOff (*output);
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

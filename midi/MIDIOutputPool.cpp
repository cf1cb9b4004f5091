/*
 * Keeps a table of MIDI outputs in step with the system's device list and sends messages through
 * it. A refresh swaps in the new list, takes the outputs of vanished devices out of their slots
 * and plans which ones to open, all under poolLock; the closing and opening then happen with the
 * lock released. A send resolves an OutputRef to a live output, transmits and updates the sounding
 * bits within one hold of the lock, so the bits match what was sent. Silencing walks those bits to
 * send the note-offs, then adds all-notes-off on the channels of the open outputs.
 */
#include "midi/MIDIOutputPool.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace
{
constexpr int kChannels = MIDIOutputPool::kChannels;

// The factories assert on out-of-range values; bringing them into range first gives the same
// bytes without the assertion. The sounding-note bits are keyed by these wire values.
int wireChannel (int channel) { return juce::jlimit (1, kChannels, channel); }
// Masks where the channel is clamped: 130 becomes 2 and -1 becomes 127, while channel 0 becomes 1
// and 17 becomes 16.
int wireNote (int note) { return note & 0x7F; }

// Clamped before narrowing to a byte: 300 would otherwise wrap to 44, and a velocity of 0 would
// end the note on the wire while the pool still counts it as sounding.
juce::uint8 wireVelocity (int velocity) { return (juce::uint8) juce::jlimit (1, 127, velocity); }

juce::MidiMessage stamped (juce::MidiMessage message, double timeMs)
{
    message.setTimeStamp (timeMs);
    return message;
}
} // namespace

MIDIOutputPool::MIDIOutputPool (MidiDevices& devices) : midiDevices (devices) {}

MIDIOutputPool::~MIDIOutputPool()
{
    // Must come before the outputs are moved out below, because silencing skips a slot whose
    // output is null.
    allNotesOff();

    // Declared outside the locked block so that its destructors run after the lock is released.
    std::array<std::unique_ptr<MidiDevices::Output>, kMaxSlots> closing;
    {
        const juce::ScopedLock sl (poolLock);
        for (int i = 0; i < numSlots; ++i)
            closing[(size_t) i] = std::move (slots[(size_t) i].output);
    }
    // The outputs close here, outside the lock.
}

//==============================================================================================
void MIDIOutputPool::refreshDevices()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto listed = midiDevices.getAvailableOutputs(); // the device call, outside the lock

    std::vector<std::unique_ptr<MidiDevices::Output>> closing;
    std::vector<PlannedOpen> opens;
    {
        const juce::ScopedLock sl (poolLock);
        // The new list has to be in place before the next two calls, which check slots against
        // deviceList. The old list is kept because it holds the names of devices that have just
        // gone.
        const auto previous = std::exchange (deviceList, listed);
        closeDepartedLocked (previous, closing);
        // Runs after the closing step because it reads the departed marks set there. A device
        // replugged under another identifier between two refreshes is thus closed and planned
        // again in a single pass.
        opens = planOpensLocked (previous);
    }

    closing.clear(); // the departed outputs close here, outside the lock

    for (const auto& open : opens)
        openAndInstall (open);
}

void MIDIOutputPool::closeDepartedLocked (const juce::Array<juce::MidiDeviceInfo>& previous,
                                          std::vector<std::unique_ptr<MidiDevices::Output>>& closing)
{
    for (int i = 0; i < numSlots; ++i)
    {
        // A slot whose name is empty matches on its identifier alone.
        auto& slot = slots[(size_t) i];

        // Listed under another name, its identifier was handed to another device: this one left.
        if (slot.output == nullptr || isListedLocked (slot.identifier, slot.name))
            continue;

        // Its notes cannot be ended any more; the reopen's all-notes-off ends them on the synth.
        for (int channel = 1; channel <= kChannels; ++channel)
            for (int note = 0; note < kNotes; ++note)
                setSounding (i, channel, note, false);

        // The move leaves the slot's output null, so refs that still carry the current generation
        // find nothing to send to until a reopen.
        closing.push_back (std::move (slot.output));
        slot.departed = true;
        slot.departedName = {};
        for (const auto& d : previous)
            if (d.identifier == slot.identifier)
                slot.departedName = d.name;
    }
}

// Sorts the slots without an output into three cases: never departed (retry if listed), departed
// and back under the same identifier, and departed but now under a new one. For example, slot 2
// held "A" named "Synth"; if "A" is gone and "B" named "Synth" is new in this list, the plan is to
// open "B" with departedSlot 2.
std::vector<MIDIOutputPool::PlannedOpen>
    MIDIOutputPool::planOpensLocked (const juce::Array<juce::MidiDeviceInfo>& previous) const
{
    const auto wasListed = [&previous] (const juce::String& identifier)
    {
        return std::any_of (previous.begin(), previous.end(),
                            [&] (const juce::MidiDeviceInfo& d) { return d.identifier == identifier; });
    };

    std::vector<PlannedOpen> opens;
    // Keeps two departed slots of the same name from claiming one new device: with two identical
    // synths replugged, the first slot takes the first new entry and the second slot moves on to
    // the next.
    const auto planned = [&opens] (const juce::String& identifier)
    {
        return std::any_of (opens.begin(), opens.end(), [&] (const PlannedOpen& o) { return o.identifier == identifier; });
    };

    for (int i = 0; i < numSlots; ++i)
    {
        const auto& slot = slots[(size_t) i];

        if (slot.output != nullptr)
            continue;

        if (! slot.departed)
        {
            // Listed, but its open failed: try again.
            if (isListedLocked (slot.identifier))
                opens.push_back ({ slot.identifier });
            continue;
        }

        // A departed device returns under its identifier only with its name: an identifier the
        // system handed to another device names that other device.
        const auto decision = DeviceRouting::decide (slot.identifier, slot.departedName, deviceList);

        if (decision.kind == DeviceRouting::Kind::listed)
        {
            opens.push_back ({ slot.identifier, true, i });
            continue;
        }

        // Replugged on another port: a device of its name that this refresh lists for the first
        // time (not a second synth of that name that stayed, nor one that is open).
        if (decision.kind != DeviceRouting::Kind::moved)
            continue;

        for (const auto& d : deviceList)
        {
            // The new identifier may already have a slot of its own from an earlier connection,
            // and that slot may be open.
            const int other = findSlotLocked (d.identifier);
            const bool open = other >= 0 && slots[(size_t) other].output != nullptr;

            if (d.name == slot.departedName && ! wasListed (d.identifier) && ! open && ! planned (d.identifier))
            {
                opens.push_back ({ d.identifier, true, i });
                // One departed slot stands for one device, so the search ends at the first match
                // in list order.
                break;
            }
        }
    }

    return opens;
}

juce::Array<juce::MidiDeviceInfo> MIDIOutputPool::getAvailableDevices() const
{
    const juce::ScopedLock sl (poolLock);
    return deviceList;
}

bool MIDIOutputPool::openDevice (const juce::String& identifier)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (identifier.isEmpty())
        return false;

    // Filled in under the lock and used after it is released, so that the device call below does
    // not hold up senders.
    PlannedOpen open { identifier };
    {
        const juce::ScopedLock sl (poolLock);
        int slot = findSlotLocked (identifier);

        if (slot >= 0 && slots[(size_t) slot].output != nullptr)
            return true;

        // Only a listed device takes a slot: identifiers from files naming absent devices would
        // otherwise use up the table.
        if (! isListedLocked (identifier))
            return false;

        // A slot left from an earlier failed open or a departure is reused; a new one is taken for
        // an identifier not seen before.
        if (slot < 0)
            slot = takeSlotLocked (identifier);

        if (slot < 0)
            return false;

        // Listed again, but its reopen at the refresh failed: this open is the reopen.
        open.returning = slots[(size_t) slot].departed;
        // The slot stands for itself here, as the device is back under its own identifier.
        open.departedSlot = open.returning ? slot : -1;
    }

    // If this fails the slot stays taken without an output, which is what makes planOpensLocked
    // try it again at a later refresh.
    return openAndInstall (open);
}

int MIDIOutputPool::openRouted (const DeviceRouting::Decision& decision)
{
    if (! decision.plays())
        return -1;

    // The result is ignored on purpose of the slot lookup: a slot whose device failed to open is
    // still returned, and getOutput gives no output for it.
    openDevice (decision.identifier);
    return findSlot (decision.identifier);
}

bool MIDIOutputPool::openAndInstall (const PlannedOpen& open)
{
    auto output = midiDevices.openOutput (open.identifier); // the device call, outside the lock

    // Nothing in the table has changed yet, so a departed slot keeps its mark.
    if (output == nullptr)
        return false;

    {
        // Installing the output and sending its all-notes-off share one hold of the lock, so no
        // note-on from another thread can get in between and be cut off.
        const juce::ScopedLock sl (poolLock);
        int slot = findSlotLocked (open.identifier);

        // A device that moved to a new identifier may have no slot yet. It gets its own, since a
        // slot's identifier is fixed; the old slot stays behind, closed.
        if (slot < 0)
            slot = takeSlotLocked (open.identifier);

        // Checked again because the lock was free during the device call.
        if (slot >= 0 && slots[(size_t) slot].output == nullptr)
        {
            auto& s = slots[(size_t) slot];
            s.output = std::move (output);
            // Refs handed out before this open now fail the comparison in outputFor, so late
            // messages meant for the earlier connection are dropped.
            ++s.generation;

            for (const auto& listed : deviceList)
                if (listed.identifier == open.identifier)
                    s.name = listed.name;

            // When the device moved, this is a different slot from the one just filled: with "A"
            // in slot 2 now open as "B" in slot 5, both marks are cleared. Left set, slot 2 would
            // keep looking for a device that has already been found.
            if (open.departedSlot >= 0)
                slots[(size_t) open.departedSlot].departed = false;
            s.departed = false;

            // A device that left while notes sounded on it may still hold them.
            if (open.returning)
                for (int channel = 1; channel <= kChannels; ++channel)
                    transmit (getOutput (slot), *s.output, juce::MidiMessage::allNotesOff (channel), {});

            return true;
        }

        if (slot < 0)
            return false; // the table is full
    }

    return true; // opened meanwhile by another caller; ours closes here, outside the lock
}

//==============================================================================================
bool MIDIOutputPool::isDeviceOpen (const juce::String& identifier) const
{
    const juce::ScopedLock sl (poolLock);
    const int slot = findSlotLocked (identifier);
    return slot >= 0 && slots[(size_t) slot].output != nullptr;
}

int MIDIOutputPool::findSlot (const juce::String& identifier) const
{
    const juce::ScopedLock sl (poolLock);
    return findSlotLocked (identifier);
}

OutputRef MIDIOutputPool::getOutput (int slot) const noexcept
{
    if (slot < 0 || slot >= kMaxSlots)
        return {};

    // The lock is re-entrant, which lets callers that already hold it, such as allNotesOff and
    // openAndInstall, call this method.
    const juce::ScopedLock sl (poolLock);
    // A slot not taken yet passes the range check above, but its output is null, so it gives an
    // empty ref as well.
    const auto& s = slots[(size_t) slot];
    return s.output != nullptr ? OutputRef { slot, s.generation } : OutputRef {};
}

bool MIDIOutputPool::sendNoteOn (OutputRef ref, int channel, int note, int velocity, double timeMs,
                                 SendingVoice voice) noexcept
{
    const juce::ScopedLock sl (poolLock);
    auto* output = outputFor (ref);

    if (output == nullptr)
        return false;

    // The same wire values go into the message and the bit. Channel 0, note 130, velocity 0 is
    // sent as channel 1, note 2, velocity 1, and the bit for channel 1, note 2 is set.
    const int c = wireChannel (channel), n = wireNote (note);
    transmit (ref, *output, stamped (juce::MidiMessage::noteOn (c, n, wireVelocity (velocity)), timeMs), voice);
    setSounding (ref.slot, c, n, true);
    return true;
}

bool MIDIOutputPool::sendController (OutputRef ref, int channel, int controller, int value, double timeMs,
                                     SendingVoice voice) noexcept
{
    const auto message = juce::MidiMessage::controllerEvent (wireChannel (channel), juce::jlimit (0, 127, controller),
                                                             juce::jlimit (0, 127, value));
    return transmitTo (ref, stamped (message, timeMs), voice);
}

bool MIDIOutputPool::sendProgramChange (OutputRef ref, int channel, int program, double ms, SendingVoice voice) noexcept
{
    const auto message = juce::MidiMessage::programChange (wireChannel (channel), juce::jlimit (0, 127, program));
    return transmitTo (ref, stamped (message, ms), voice);
}

bool MIDIOutputPool::sendNoteOff (OutputRef ref, int channel, int note, double timeMs, SendingVoice voice) noexcept
{
    const juce::ScopedLock sl (poolLock);
    auto* output = outputFor (ref);

    if (output == nullptr)
        return false;

    // Converted exactly as in sendNoteOn, so a note-off given the same raw values clears the bit
    // its note-on set.
    const int c = wireChannel (channel), n = wireNote (note);
    transmit (ref, *output, stamped (juce::MidiMessage::noteOff (c, n), timeMs), voice);
    setSounding (ref.slot, c, n, false);
    return true;
}

bool MIDIOutputPool::sendClockMessage (OutputRef ref, const juce::MidiMessage& message) noexcept
{
    return transmitTo (ref, message, {});
}

bool MIDIOutputPool::transmitTo (OutputRef ref, const juce::MidiMessage& message, SendingVoice voice) noexcept
{
    const juce::ScopedLock sl (poolLock);
    auto* output = outputFor (ref);

    if (output != nullptr)
        transmit (ref, *output, message, voice);
    return output != nullptr;
}

void MIDIOutputPool::sendNoteOn (const juce::String& identifier, int channel, int note, int velocity)
{
    // Held across the lookup and the send, so the output cannot be closed or replaced in between.
    // An unknown identifier gives slot -1, then an empty ref, and the send drops it.
    const juce::ScopedLock sl (poolLock);
    sendNoteOn (getOutput (findSlotLocked (identifier)), channel, note, velocity);
}

void MIDIOutputPool::sendNoteOff (const juce::String& identifier, int channel, int note)
{
    const juce::ScopedLock sl (poolLock);
    sendNoteOff (getOutput (findSlotLocked (identifier)), channel, note);
}

void MIDIOutputPool::allNotesOff()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (poolLock);

    // Slots in identifier order, so that the silencing reads like the sounding set.
    std::vector<int> order ((size_t) numSlots);
    // Indices are sorted rather than the slots themselves, because OutputRefs and the sounding
    // bits refer to a slot by its position.
    std::iota (order.begin(), order.end(), 0);
    std::sort (order.begin(), order.end(),
               [this] (int a, int b) { return slots[(size_t) a].identifier < slots[(size_t) b].identifier; });

    for (int slot : order)
        if (auto* output = slots[(size_t) slot].output.get())
            for (int channel = 1; channel <= kChannels; ++channel)
                for (int note = 0; note < kNotes; ++note)
                    if (isSounding (slot, channel, note))
                        transmit (getOutput (slot), *output, juce::MidiMessage::noteOff (channel, note), {});

    // Cleared after the loop above, which reads the bits to know what to end. The lock is held
    // throughout, so no new note can be recorded and then wiped here.
    sounding.fill (0);

    for (int slot : order)
        if (auto* output = slots[(size_t) slot].output.get())
            for (int channel = 1; channel <= kChannels; ++channel)
                transmit (getOutput (slot), *output, juce::MidiMessage::allNotesOff (channel), {});
}

juce::String MIDIOutputPool::getOutputName (int slot) const
{
    const juce::ScopedLock sl (poolLock);
    return slot >= 0 && slot < numSlots ? slots[(size_t) slot].name : juce::String();
}

std::set<SoundingNote> MIDIOutputPool::getSoundingNotes() const
{
    const juce::ScopedLock sl (poolLock);
    std::set<SoundingNote> notes;

    for (int slot = 0; slot < numSlots; ++slot)
        for (int channel = 1; channel <= kChannels; ++channel)
            for (int note = 0; note < kNotes; ++note)
                if (isSounding (slot, channel, note))
                    notes.insert ({ slots[(size_t) slot].identifier, channel, note });

    return notes;
}

//==============================================================================================
int MIDIOutputPool::takeSlotLocked (const juce::String& identifier)
{
    if (identifier.isEmpty() || numSlots == kMaxSlots)
        return -1;

    slots[(size_t) numSlots].identifier = identifier;
    // Returns the index just filled, then counts it. Slots fill from the front without gaps, which
    // is why the loops can stop at numSlots.
    return numSlots++;
}

int MIDIOutputPool::findSlotLocked (const juce::String& identifier) const
{
    if (identifier.isEmpty())
        return -1;

    for (int i = 0; i < numSlots; ++i)
        if (slots[(size_t) i].identifier == identifier)
            return i;

    return -1;
}

// Gives null both for a closed output and for an outdated ref. A ref to generation 1 finds a null
// output once the device leaves, and a mismatch once the reopen makes it generation 2. The pointer
// is good just while the caller holds poolLock, since a refresh may move the output away
// afterwards.
MidiDevices::Output* MIDIOutputPool::outputFor (OutputRef ref) const noexcept
{
    if (ref.slot < 0 || ref.slot >= numSlots)
        return nullptr;

    const auto& s = slots[(size_t) ref.slot];
    return s.generation == ref.generation ? s.output.get() : nullptr;
}

bool MIDIOutputPool::isListedLocked (const juce::String& identifier) const
{
    return std::any_of (deviceList.begin(), deviceList.end(),
                        [&] (const juce::MidiDeviceInfo& d) { return d.identifier == identifier; });
}

bool MIDIOutputPool::isListedLocked (const juce::String& identifier, const juce::String& name) const
{
    return std::any_of (deviceList.begin(), deviceList.end(), [&] (const juce::MidiDeviceInfo& d)
                        { return d.identifier == identifier && (name.isEmpty() || d.name == name); });
}

void MIDIOutputPool::transmit (OutputRef to, MidiDevices::Output& output, const juce::MidiMessage& message,
                               SendingVoice voice) noexcept
{
    output.sendMessageNow (message);

    // Loaded once, so the pointer tested is the pointer called even if another thread replaces it
    // meanwhile. The observer runs on the sending thread with poolLock held, so time spent in it
    // delays other senders.
    if (auto* observer = sendObserver.load())
        observer->messageSent (to, message, voice);
}

void MIDIOutputPool::setSounding (int slot, int channel, int note, bool on) noexcept
{
    // Slot, then channel, then note, with the channel made zero-based. Slot 1, channel 2, note 60
    // gives (1 * 16 + 1) * 128 + 60 = 2236, which is bit 60 of word 34. Values outside the wire
    // ranges would land on another note's bit, so callers convert first.
    const auto bit = ((size_t) slot * kChannels + (size_t) (channel - 1)) * kNotes + (size_t) note;
    // The one must be 64 bits wide, as the shift goes up to 63.
    const auto mask = std::uint64_t { 1 } << (bit % 64);

    if (on)
        sounding[bit / 64] |= mask;
    else
        sounding[bit / 64] &= ~mask;
}

bool MIDIOutputPool::isSounding (int slot, int channel, int note) const noexcept
{
    // Must stay the same formula as in setSounding, or notes would be looked up at the wrong bit.
    const auto bit = ((size_t) slot * kChannels + (size_t) (channel - 1)) * kNotes + (size_t) note;
    return (sounding[bit / 64] >> (bit % 64) & 1u) != 0;
}

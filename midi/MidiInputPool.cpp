/*
 * Shares MIDI inputs through a table of counted slots and forwards what they receive to the
 * listeners. acquire and refreshDevices fetch a new device list and hand a held slot without an
 * input to open; the last release of a slot goes to close. A message runs from the slot's callback
 * into deliver, which calls the listeners on the input's thread. deliver counts itself in
 * inFlight, and removeListener and release return after that count has been seen at zero.
 */
#include "midi/MidiInputPool.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <thread>

MidiInputPool::MidiInputPool (MidiDevices& d, const Clock& c) : devices (d), clock (c)
{
    // Each callback learns its pool and slot number before an input can be opened, so a delivery
    // needs no search to name its slot.
    for (int i = 0; i < kMaxSlots; ++i)
    {
        slots[(size_t) i].callback.pool = this;
        slots[(size_t) i].callback.slot = i;
    }
}

// Closing in the body stops delivery while the listener table and the counter still exist: both
// are declared after the slots, so they would be destroyed before the inputs.
MidiInputPool::~MidiInputPool()
{
    for (int i = 0; i < kMaxSlots; ++i)
        close (i);
}

void MidiInputPool::refreshDevices()
{
    JUCE_ASSERT_MESSAGE_THREAD
    listed = devices.getAvailableInputs();

    for (int i = 0; i < kMaxSlots; ++i)
    {
        auto& slot = slots[(size_t) i];

        if (slot.users == 0)
            continue;

        if (slot.input != nullptr && ! lists (listed, slot.identifier))
            close (i); // it delivers nothing more; its users keep the slot for its return

        // Runs right after the close above, so a changed identifier is handled in one refresh:
        // with "Keys" held as "a" and now listed as "b", the input of "a" is closed and open finds
        // "b" by name.
        if (slot.input == nullptr)
            open (i);
    }
}

const juce::Array<juce::MidiDeviceInfo>& MidiInputPool::getAvailableInputs() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return listed;
}

int MidiInputPool::acquire (const juce::String& identifier, const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto index = findSlot (identifier, name);

    if (index < 0)
    {
        // A slot without users has no input either, since its last release closed it, so it can be
        // relabelled. When none is free, -1 goes back with no count changed.
        const auto free = std::find_if (slots.begin(), slots.end(), [] (const Slot& s) { return s.users == 0; });

        if (free == slots.end())
            return -1;

        index = (int) (free - slots.begin());
        // Both are set before open, which looks the device up by them.
        free->identifier = identifier;
        free->name = name;
    }

    ++slots[(size_t) index].users;

    if (slots[(size_t) index].input == nullptr)
    {
        listed = devices.getAvailableInputs(); // the caller may have seen a newer list than the last refresh
        open (index);
    }

    return index;
}

void MidiInputPool::release (int index)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (index < 0 || index >= kMaxSlots || slots[(size_t) index].users == 0)
        return;

    auto& slot = slots[(size_t) index];

    if (--slot.users == 0)
    {
        close (index);
        slot.identifier.clear();
        slot.name.clear();
    }

    // Waits even while other holds keep the input open. The count is one for the whole pool, so
    // deliveries from other slots are waited for too.
    waitForDeliveries();
}

int MidiInputPool::findSlot (const juce::String& identifier, const juce::String& name) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto held = [] (const Slot& s) { return s.users > 0; };

    // Two passes, so that an identifier match in any slot beats a name match in an earlier one:
    // with "Keys" held as "a" in slot 0 and as "b" in slot 1, asking for "b" and "Keys" gives 1.
    for (int i = 0; i < kMaxSlots; ++i)
        if (held (slots[(size_t) i]) && identifier.isNotEmpty() && slots[(size_t) i].identifier == identifier)
            return i;

    for (int i = 0; i < kMaxSlots; ++i)
        if (held (slots[(size_t) i]) && name.isNotEmpty() && slots[(size_t) i].name == name)
            return i;

    return -1;
}

juce::MidiDeviceInfo MidiInputPool::getSlotInput (int index) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (index < 0 || index >= kMaxSlots || slots[(size_t) index].users == 0)
        return {};

    return { slots[(size_t) index].name, slots[(size_t) index].identifier };
}

bool MidiInputPool::isOpen (int index) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return index >= 0 && index < kMaxSlots && slots[(size_t) index].input != nullptr;
}

bool MidiInputPool::addListener (MidiInputListener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (listener == nullptr)
        return false;

    // The whole table is searched before a gap is filled; otherwise a listener sitting behind a
    // freed entry would be added a second time and hear each message twice.
    for (const auto& l : listeners)
        if (l.load() == listener)
            return true;

    for (auto& l : listeners)
        if (l.load() == nullptr)
        {
            l.store (listener);
            return true;
        }

    return false;
}

void MidiInputPool::removeListener (MidiInputListener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& l : listeners)
        if (l.load() == listener)
            l.store (nullptr);

    waitForDeliveries();
}

void MidiInputPool::waitForDeliveries() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A delivery is a few listener calls long; nothing it does waits on the message thread.
    while (inFlight.load() != 0)
        std::this_thread::yield();
}

void MidiInputPool::SlotCallback::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    pool->deliver (slot, message);
}

void MidiInputPool::deliver (int slot, const juce::MidiMessage& message) noexcept
{
    // Counted before the table is read. removeListener clears the entry first and reads the count
    // second, so either it sees this delivery and waits, or this delivery finds the entry empty.
    inFlight.fetch_add (1);
    const auto now = clock.nowMs();

    for (auto& l : listeners)
        if (auto* listener = l.load())
            listener->handleInputMessage (slot, message, now);

    inFlight.fetch_sub (1);
}

void MidiInputPool::open (int index)
{
    auto& slot = slots[(size_t) index];

    // Back under its own identifier, or newly listed under its name elsewhere.
    auto found = std::find_if (listed.begin(), listed.end(),
                               [&] (const juce::MidiDeviceInfo& d) { return d.identifier == slot.identifier; });
    if (found == listed.end())
        found = std::find_if (listed.begin(), listed.end(), [&] (const juce::MidiDeviceInfo& d)
                              { return slot.name.isNotEmpty() && d.name == slot.name; });
    if (found == listed.end())
        return;

    slot.input = devices.openInput (found->identifier, slot.callback);

    if (slot.input == nullptr)
        return;

    // Takes over the identifier the device was found under; with the old one kept, the next
    // refresh would miss it in the list and close the input. A failed open has returned above with
    // the labels unchanged, ready for another try.
    slot.identifier = found->identifier;
    slot.name = found->name;
    slot.input->start();
}

void MidiInputPool::close (int index)
{
    auto& slot = slots[(size_t) index];

    if (slot.input == nullptr)
        return;

    slot.input->stop();
    slot.input.reset();
}

bool MidiInputPool::lists (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier)
{
    return std::any_of (devices.begin(), devices.end(),
                        [&identifier] (const juce::MidiDeviceInfo& d) { return d.identifier == identifier; });
}

#pragma once

#include "base/Clock.h"
#include "midi/MidiDevices.h"
#include "midi/MidiInputListener.h"

#include <array>
#include <atomic>
#include <memory>

/** The single owner of the MIDI inputs: opens each input once, however many users want it, and
    hands every message of every open input to each listener, so that one input can be clock,
    keyboard and controller at once.

    Inputs live in a fixed table of slots. A user takes a slot with acquire() (by identifier and
    name) and gives it back with release(); the slot's input is open while at least one user holds
    it and the system lists the device. A held input that leaves the list is closed at the refresh
    that no longer lists it and reopened when a refresh lists it again, under its identifier or,
    newly listed, under its name elsewhere; its users keep their slot throughout.

    Threads: everything but delivery happens on the message thread (asserted). Each open input
    delivers on its MIDI input thread to a fixed callback of its slot, which reads the listener
    table (atomics) and calls each listener: nothing there allocates, locks or opens a device.
    Removing a listener or releasing a slot waits until no delivery is in flight, so that once it
    returns no input calls into what the caller is about to take down.
*/
class MidiInputPool final
{
public:
    /** Most distinct inputs the pool holds at once. */
    static constexpr int kMaxSlots = 32;
    /** Most listeners at once. */
    static constexpr int kMaxListeners = 8;

    /** Uses `devices` for every device call and `clock` for each message's arrival time; both
        must outlive the pool. The list starts empty until refreshDevices(). */
    MidiInputPool (MidiDevices& devices, const Clock& clock);

    /** Closes every input. */
    ~MidiInputPool();

    /** Lists the inputs again: closes held inputs that have left, reopens held inputs that have
        returned (by identifier, else by name). Message thread. */
    void refreshDevices();

    /** The inputs as listed at the last refreshDevices. Message thread. */
    const juce::Array<juce::MidiDeviceInfo>& getAvailableInputs() const;

    /** Takes a slot for the input with this identifier and name (the one already holding it when
        another user has it: matched by identifier, else by name), opening and starting the input
        when it is listed and not open yet. A slot whose input is absent or fails to open waits for
        it: the next refresh that lists it opens it. Returns the slot, or -1 when the table is
        full. Message thread. */
    int acquire (const juce::String& identifier, const juce::String& name);

    /** Gives back one hold of `slot` (from acquire); the last one closes the input. Waits for the
        deliveries in flight. Message thread. */
    void release (int slot);

    /** The slot held for this input (identifier first, else name), or -1. Message thread. */
    int findSlot (const juce::String& identifier, const juce::String& name) const;

    /** The input a held slot stands for (name and identifier; empty for a free slot). Message thread. */
    juce::MidiDeviceInfo getSlotInput (int slot) const;

    /** Whether the slot's input is open and delivering now. Message thread. */
    bool isOpen (int slot) const;

    /** Adds a listener of every input (nothing when it is there already or the table is full;
        false then for a full table). Message thread. */
    bool addListener (MidiInputListener* listener);

    /** Removes a listener and waits until no delivery to it is in flight. Message thread. */
    void removeListener (MidiInputListener* listener);

    /** Waits until no delivery is in flight: whatever a listener stopped accepting (an atomic it
        reads) is then no longer being acted on. Message thread. */
    void waitForDeliveries() const;

private:
    class SlotCallback final : public juce::MidiInputCallback
    {
    public:
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;

        MidiInputPool* pool = nullptr;
        int slot = -1;
    };

    struct Slot
    {
        juce::String identifier, name; // message thread
        int users = 0; // message thread
        std::unique_ptr<MidiDevices::Input> input; // message thread; delivers while set
        SlotCallback callback; // the input's callback: fixed, so delivery needs nothing
    };

    void deliver (int slot, const juce::MidiMessage& message) noexcept;
    void open (int slot);
    void close (int slot);
    static bool lists (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier);

    MidiDevices& devices;
    const Clock& clock;
    juce::Array<juce::MidiDeviceInfo> listed; // message thread
    std::array<Slot, kMaxSlots> slots;

    // Written on the message thread, read by every input's thread; atomic.
    std::array<std::atomic<MidiInputListener*>, kMaxListeners> listeners {};
    // Deliveries in flight (MIDI input threads count them, the message thread waits for zero); atomic.
    mutable std::atomic<int> inFlight { 0 };

    JUCE_DECLARE_NON_COPYABLE (MidiInputPool)
};

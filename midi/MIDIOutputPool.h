#pragma once

#include "midi/DeviceRouting.h"
#include "midi/MidiDevices.h"
#include "midi/OutputRef.h"
#include "midi/SendObserver.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

/** One note that the pool switched on and has not switched off yet: the device it went to, and
    its channel (1..16) and note (0..127) as they went on the wire. Ordered by identifier
    (juce::String's comparison), then channel, then note.
*/
struct SoundingNote
{
    juce::String deviceIdentifier;
    int channel = 1;
    int note = 0;

    bool operator<(const SoundingNote& other) const noexcept { return key() < other.key(); }
    bool operator== (const SoundingNote& other) const noexcept { return key() == other.key(); }

private:
    std::tuple<const juce::String&, const int&, const int&> key() const noexcept
    {
        return std::tie (deviceIdentifier, channel, note);
    }
};

/** The single owner of the MIDI outputs: keeps the list of output devices, opens each device at
    most once (by identifier) and keeps it open while the device is listed, sends notes, and
    remembers every note it switched on and not yet off, so that it can silence them at shutdown.

    Outputs live in a fixed table of slots. A slot is taken by the first openDevice() of an
    identifier and keeps that identifier for the pool's life; it holds the open output (or none)
    and a generation that grows at every open. The real-time path names an output by slot and
    generation (OutputRef) and never by a string; a message for a generation that has moved on is
    dropped. Sounding notes are one bit per slot, channel and note, keyed by the values as they go
    on the wire.

    A device that leaves the list is closed at the refresh that no longer lists it, and its notes
    are forgotten (nothing can reach it any more). When a refresh lists it again, under its old
    identifier with its old name or, newly listed, under its old name elsewhere, it is opened afresh and sent all-notes-off on
    every channel, so that a synth that stayed powered while its cable was out holds no stale note.

    Threads: listing, opening and closing happen on the message thread, with the device calls
    outside poolLock; only the swap of their result into the table takes it. Sends come from the
    engine's timer thread and the MIDI input thread (with the engine lock held, which is always
    taken before poolLock) and, for silencing, from the message thread; each holds poolLock only
    for its few bytes. Nothing on the sending path opens, allocates or copies a string.
*/
class MIDIOutputPool final
{
public:
    // Lets callers spell the triple either way.
    using SoundingNote = ::SoundingNote;

    /** Most distinct devices the pool can ever hold. */
    static constexpr int kMaxSlots = 64;
    static constexpr int kChannels = 16;
    static constexpr int kNotes = 128;

    /** Uses `devices` (which must outlive the pool) for every device call. The device list starts
        empty: the constructor does not refresh it; the owner calls refreshDevices() at once.
    */
    explicit MIDIOutputPool (MidiDevices& devices);

    /** Sends allNotesOff(), then closes every open output. */
    ~MIDIOutputPool();

    // Message thread ------------------------------------------------------------------------

    /** Replaces the device list with the outputs the system offers now, in system order. Closes
        the open outputs whose device is no longer listed and forgets their sounding notes; reopens
        the outputs closed that way whose device is listed again (under its identifier with its
        name, or newly listed under its name elsewhere, as DeviceRouting decides) and sends each all-notes-off on channels 1..16. Also opens every
        device that an openDevice() asked for and that is listed but not open (so a device that
        failed to open, or was not there yet, is tried again).
    */
    void refreshDevices();

    /** A copy of the device list of the last refresh. Any thread. */
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() const;

    /** Opens the device unless it is open already. Only a device of the last refresh's list is
        opened, and only it takes a slot (kept for the pool's life), so that later refreshes try
        again when it cannot be opened now. Returns true when the device is open afterwards; an
        empty identifier, a device that is not listed or cannot be opened, or a full table give
        false, silently. A device that had been closed because it left the list gets all-notes-off
        on channels 1..16 first.
    */
    bool openDevice (const juce::String& identifier);

    /** Opens the device DeviceRouting decided on (as openDevice does) and returns its slot, or -1
        when the decision plays nothing (no device, or one that is away): nothing then goes to
        whatever holds the kept identifier now. The device call may take a while, so the caller
        holds no lock of its own. */
    int openRouted (const DeviceRouting::Decision& decision);

    // Any thread ----------------------------------------------------------------------------

    /** True when an output is open for exactly this identifier. */
    bool isDeviceOpen (const juce::String& identifier) const;

    /** The slot that holds this identifier (taken by openDevice), or -1. A slot keeps its
        identifier for the pool's life, so the answer never changes once it is found. */
    int findSlot (const juce::String& identifier) const;

    /** Real-time path: the slot's output as it is now (its current generation), or no output when
        the slot is -1 or its device is not open. */
    OutputRef getOutput (int slot) const noexcept;

    /** Sends a note-on to the output and records the note as sounding; for an output that is not
        open (or a generation that moved on) sends and records nothing and returns false. Channel
        1..16 (outside: the nearest), note 0..127 (masked to 7 bits), velocity 1..127 (outside: the
        nearest). `timeMs` is the time the note was meant to leave (on the engine's clock); it goes
        with the message as its time stamp. `voice` is the voice that sends it (none for the
        pool's own silencing).
    */
    bool sendNoteOn (OutputRef output, int channel, int note, int velocity, double timeMs = 0.0,
                     SendingVoice voice = {}) noexcept;

    /** Sends a true note-off (status 0x80, velocity 0) and forgets the note, also when it was not
        recorded as sounding. Nothing for an output that is not open. Channel and note as for
        sendNoteOn. */
    bool sendNoteOff (OutputRef output, int channel, int note, double timeMs = 0.0, SendingVoice voice = {}) noexcept;

    /** Sends a control change (controller 0..127 and value 0..127, each limited; channel as for
        sendNoteOn), time-stamped `timeMs`, for `voice`. Nothing for an output that is not open (or
        a generation that moved on); returns whether it went. */
    bool sendController (OutputRef output, int channel, int controller, int value, double timeMs = 0.0,
                         SendingVoice voice = {}) noexcept;

    /** Sends a Program Change (program 0..127, limited; channel as for sendNoteOn), time-stamped
        `timeMs`, for `voice`. Nothing for an output that is not open (or a generation that moved
        on); returns whether it went. */
    bool sendProgramChange (OutputRef output, int channel, int program, double timeMs = 0.0,
                            SendingVoice voice = {}) noexcept;

    /** Sends one of the clock's messages (Timing Clock, Start, Stop, Continue, Song Position
        Pointer: three bytes at most, so the message holds them without allocating), its time
        stamp the time it was meant to leave. Nothing for an output that is not open (or a
        generation that moved on); returns whether it went. */
    bool sendClockMessage (OutputRef output, const juce::MidiMessage& message) noexcept;

    /** The same, naming the device by identifier (for callers off the real-time path). */
    void sendNoteOn (const juce::String& identifier, int channel, int note, int velocity);
    void sendNoteOff (const juce::String& identifier, int channel, int note);

    /** Ends every sounding note on its device (in SoundingNote order), forgets them all, then sends
        all-notes-off (controller 123) on channels 1..16 of every open output, in identifier order.
        Message thread. */
    void allNotesOff();

    /** A copy of the sounding notes, for tests. */
    std::set<SoundingNote> getSoundingNotes() const;

    /** From now on every message that leaves (the voices' and the pool's own silencing) is also
        given to `observer`, with its slot, generation and sending voice; null stops that. The
        observer must outlive the pool, or be replaced before it goes. Any thread. */
    void setSendObserver (SendObserver* observer) noexcept { sendObserver.store (observer); }

    /** The name the device in `slot` was listed under when it was last opened; empty for a slot
        that was never opened. A slot keeps its device for the pool's life, so this names the
        output of every generation of the slot: what a capture's track names are made from. */
    juce::String getOutputName (int slot) const;

private:
    struct Slot
    {
        juce::String identifier;                     // fixed once the slot is taken
        juce::String name;                           // the listed name at the last open
        std::unique_ptr<MidiDevices::Output> output; // null while the device is not open
        std::uint32_t generation = 0;                // grows at every open
        bool departed = false;    // closed because its device left the list; awaits its return
        juce::String departedName; // the device's name as it was listed before it left
    };

    /** An open that a refresh decided on, made after the lock is released. */
    struct PlannedOpen
    {
        juce::String identifier;
        bool returning = false; // a departed device: silence it once opened
        int departedSlot = -1;  // the departed slot it stands for (also when under a new identifier)
    };

    using Bits = std::array<std::uint64_t, (size_t) kMaxSlots * kChannels * kNotes / 64>;

    // A message that sounds no note (it changes no sounding bit), sent where `output` names; takes poolLock.
    bool transmitTo (OutputRef output, const juce::MidiMessage& message, SendingVoice voice) noexcept;
    // The caller holds poolLock for all of these.
    int findSlotLocked (const juce::String& identifier) const;
    MidiDevices::Output* outputFor (OutputRef output) const noexcept;
    bool isListedLocked (const juce::String& identifier) const;
    /** Listed under this identifier with this name (any name when it is empty). */
    bool isListedLocked (const juce::String& identifier, const juce::String& name) const;
    // Every message the pool sends leaves through here, with the output's slot and generation and
    // the voice that sent it: the one place to observe what went out.
    void transmit (OutputRef to, MidiDevices::Output& output, const juce::MidiMessage& message,
                   SendingVoice voice) noexcept;
    void setSounding (int slot, int wireChannel, int wireNote, bool sounding) noexcept;
    bool isSounding (int slot, int wireChannel, int wireNote) const noexcept;

    int takeSlotLocked (const juce::String& identifier);
    void closeDepartedLocked (const juce::Array<juce::MidiDeviceInfo>& previous,
                              std::vector<std::unique_ptr<MidiDevices::Output>>& closing);
    std::vector<PlannedOpen> planOpensLocked (const juce::Array<juce::MidiDeviceInfo>& previous) const;

    /** Opens the device outside the lock and puts it in its slot, unless one got there first. */
    bool openAndInstall (const PlannedOpen& open);

    MidiDevices& midiDevices;

    // Message thread (refresh, opening, destruction) and the sending threads; guarded by poolLock.
    // Locks are always taken in this order: transportLock, engineLock (both the engine's), poolLock.
    mutable juce::CriticalSection poolLock;
    juce::Array<juce::MidiDeviceInfo> deviceList;
    std::array<Slot, kMaxSlots> slots;
    int numSlots = 0; // slots taken so far; never shrinks
    Bits sounding {};

    std::atomic<SendObserver*> sendObserver { nullptr }; // any thread

    JUCE_DECLARE_NON_COPYABLE (MIDIOutputPool)
};

#pragma once

#include "engine/MidiDevices.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

/** One note that the pool switched on and has not switched off yet: the device it went to, its
    channel and its note, as the caller passed them. Ordered by identifier (juce::String's
    comparison), then channel, then note.
*/
struct SoundingNote
{
    juce::String deviceIdentifier;
    int channel = 1;
    int note = 0;

    bool operator<(const SoundingNote& other) const noexcept;
    bool operator== (const SoundingNote& other) const noexcept;
};

/** The single owner of the MIDI outputs: keeps the list of output devices, opens each device at
    most once (by identifier) and keeps it open while the device is listed, sends notes to a device
    named by identifier, and remembers every note it switched on and not yet off, so that it can
    silence them at shutdown.

    A device that leaves the list is closed at the refresh that no longer lists it, and its notes
    are forgotten (nothing can reach it any more). When a refresh lists it again, under its old
    identifier or, newly listed, under its old name, it is opened afresh and sent all-notes-off on
    every channel, so that a synth that stayed powered while its cable was out holds no stale note.

    Thread safety: every operation holds one re-entrant lock for its whole duration, including the
    time spent inside the device calls, so any thread may call any operation. Callers that hold the
    engine lock take it before this one; the pool itself calls nothing but the device seam.
*/
class MIDIOutputPool final
{
public:
    // Lets callers spell the triple either way.
    using SoundingNote = ::SoundingNote;

    /** Uses `devices` (which must outlive the pool) for every device call. The device list starts
        empty: the constructor does not refresh it; the owner calls refreshDevices() at once.
    */
    explicit MIDIOutputPool (MidiDevices& devices);

    /** Sends allNotesOff(), then closes every open output. */
    ~MIDIOutputPool();

    /** Replaces the device list with the outputs the system offers now, in system order. Closes
        the open outputs whose device is no longer listed and forgets their sounding notes; reopens
        the outputs closed that way whose device is listed again (by identifier, or newly listed
        under the same name) and sends each all-notes-off on channels 1..16. Any thread.
    */
    void refreshDevices();

    /** A copy of the device list of the last refresh. Any thread. */
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() const;

    /** True when an output is open for exactly this identifier. Any thread. */
    bool isDeviceOpen (const juce::String& identifier) const;

    /** Opens the device unless it is open already. Only identifiers of the last refresh's list
        can be opened. Returns true when the device is open afterwards; a device that is not
        listed or cannot be opened gives false, silently. A device that had been closed because it
        left the list gets all-notes-off on channels 1..16 first. Any thread.
    */
    bool openDevice (const juce::String& identifier);

    /** Sends a note-on to an open device and records the note as sounding; to a device that is
        not open, sends and records nothing. Channel 1..16 (outside: the nearest), note 0..127
        (masked to 7 bits on the wire), velocity 1..127 (outside: the nearest). Any thread.
    */
    void sendNoteOn (const juce::String& identifier, int channel, int note, int velocity);

    /** Sends a true note-off (status 0x80, velocity 0) to an open device and forgets the note,
        also when it was not recorded as sounding. Does nothing for a device that is not open.
        Channel and note as for sendNoteOn. Any thread.
    */
    void sendNoteOff (const juce::String& identifier, int channel, int note);

    /** Ends every sounding note on its device (in set order), forgets them all, then sends
        all-notes-off (controller 123) on channels 1..16 of every open output, in identifier
        order. Any thread.
    */
    void allNotesOff();

    /** A copy of the sounding notes, for tests. Any thread. */
    std::set<SoundingNote> getSoundingNotes() const;

private:
    // All four below: the caller holds the lock.
    // The open output for this identifier, or null.
    MidiDevices::Output* findOutput (const juce::String& identifier) const;
    // Closes the outputs whose device the new list lacks; `previous` is the list before it.
    void closeDepartedOutputs (const juce::Array<juce::MidiDeviceInfo>& previous);
    // Reopens the departed outputs whose device is back; `previous` is the list before this refresh.
    void reopenReturnedOutputs (const juce::Array<juce::MidiDeviceInfo>& previous);
    // Opens a listed device and keeps its output; a `returning` one gets all-notes-off first.
    bool openListedDevice (const juce::String& identifier, bool returning);

    MidiDevices& midiDevices;

    // All four below: message thread (refresh, device menus, destruction), engine timer thread
    // and MIDI input thread (sends); guarded by lock.
    juce::CriticalSection lock;
    juce::Array<juce::MidiDeviceInfo> deviceList;
    std::map<juce::String, std::unique_ptr<MidiDevices::Output>> outputs; // only listed devices
    std::set<SoundingNote> soundingNotes;
    // Outputs closed because their device left the list, as the device was listed then; each
    // waits for its device to be listed again.
    std::vector<juce::MidiDeviceInfo> departedOutputs;

    JUCE_DECLARE_NON_COPYABLE (MIDIOutputPool)
};

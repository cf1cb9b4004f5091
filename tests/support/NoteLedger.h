#pragma once

#include "tests/support/RecordingMidiDevices.h"

#include <map>
#include <tuple>
#include <vector>

/** Replays recorded MIDI and tells which notes were left sounding: a note-on of (device,
    channel, note) sounds until a note-off of the same triple (or an all-notes-off on its channel).
    Only delivered messages count: what went to a device after it was unplugged never reached it. */
class NoteLedger final
{
public:
    using Key = std::tuple<juce::String, int, int>;

    explicit NoteLedger (const std::vector<RecordingMidiDevices::Sent>& sent);

    /** Every triple whose last note-on was not followed by a note-off. */
    std::vector<Key> getHungNotes() const;

    int getNoteOnCount() const noexcept { return noteOns; }
    int getNoteOffCount() const noexcept { return noteOffs; }

private:
    std::map<Key, bool> sounding;
    int noteOns = 0, noteOffs = 0;
};

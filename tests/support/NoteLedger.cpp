/*
 * Folds the messages in recorded order into one flag per device, channel and note; flags still
 * true at the end are the hung notes.
 */
#include "tests/support/NoteLedger.h"

NoteLedger::NoteLedger (const std::vector<RecordingMidiDevices::Sent>& sent)
{
    for (const auto& s : sent)
    {
        const auto& m = s.message;

        if (! s.delivered)
            continue;

        // JUCE takes a note-on with velocity 0 for a note-off, so it ends the note here.
        if (m.isNoteOn())
        {
            sounding[{ s.deviceIdentifier, m.getChannel(), m.getNoteNumber() }] = true;
            ++noteOns;
        }
        else if (m.isNoteOff())
        {
            sounding[{ s.deviceIdentifier, m.getChannel(), m.getNoteNumber() }] = false;
            ++noteOffs;
        }
        else if (m.isAllNotesOff())
        {
            // Clears flags without raising noteOffs, so the two counts can differ although nothing
            // hangs.
            for (auto& [key, on] : sounding)
                if (std::get<0> (key) == s.deviceIdentifier && std::get<1> (key) == m.getChannel())
                    on = false;
        }
    }
}

std::vector<NoteLedger::Key> NoteLedger::getHungNotes() const
{
    std::vector<Key> hung;

    for (const auto& [key, on] : sounding)
        if (on)
            hung.push_back (key);

    return hung;
}

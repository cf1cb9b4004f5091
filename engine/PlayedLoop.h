#pragma once

#include "engine/VoiceTables.h"

#include <array>

/** One pass of a voice's loop as it was heard: its length and the notes and gates of its steps.
    Entries from `length` on are unused and always hold note 60 and an open gate, so that two loops
    that sound the same compare equal. A plain value: what the history keeps a copy of, what the
    history menu shows and what a restore puts back. */
struct PlayedLoop
{
    PlayedLoop() noexcept
    {
        notes.fill (kUnusedNote);
        gates.fill (true);
    }

    static constexpr int kUnusedNote = 60;

    int length = 0; // 1..kPatternSteps; 0 = no loop
    std::array<int, kPatternSteps> notes;
    std::array<bool, kPatternSteps> gates;

    bool operator== (const PlayedLoop& other) const noexcept
    {
        return length == other.length && notes == other.notes && gates == other.gates;
    }
    bool operator!= (const PlayedLoop& other) const noexcept { return ! operator== (other); }
};

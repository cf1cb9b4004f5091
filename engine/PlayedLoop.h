#pragma once

#include "engine/CcLane.h"
#include "engine/VoiceTables.h"

#include <array>

/** One pass of a voice's loop as it was heard: its length, the notes and gates of its steps and the
    values of its lanes that were on (kNoValue for a lane that was off, or a loop kept before lanes).
    Entries from `length` on are unused and always hold note 60, an open gate and no value, so that two loops
    that sound the same compare equal. A plain value: what the history keeps a copy of, what the
    history menu shows and what a restore puts back. */
struct PlayedLoop
{
    PlayedLoop() noexcept
    {
        notes.fill (kUnusedNote);
        gates.fill (true);
        for (auto& lane : ccValues)
            lane.fill (kNoValue);
    }

    static constexpr int kUnusedNote = 60;
    static constexpr int kNoValue = -1;

    /** Whether lane `lane`'s values were kept with this loop. */
    bool hasLane (size_t lane) const noexcept { return lane < ccValues.size() && ccValues[lane][0] != kNoValue; }

    int length = 0; // 1..kPatternSteps; 0 = no loop
    std::array<int, kPatternSteps> notes;
    std::array<bool, kPatternSteps> gates;
    std::array<std::array<int, kPatternSteps>, CcLane::kMaxLanes> ccValues; // 0..127, or kNoValue

    bool operator== (const PlayedLoop& other) const noexcept
    {
        return length == other.length && notes == other.notes && gates == other.gates && ccValues == other.ccValues;
    }
    bool operator!= (const PlayedLoop& other) const noexcept { return ! operator== (other); }
};

#pragma once

#include "base/Relaxed.h"
#include "engine/CcLane.h"
#include "engine/VoiceTables.h"

#include <juce_core/juce_core.h>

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

    // The one comparison of two loops (the history keeps no pass equal to its newest): a field
    // added to a loop is compared here too.
    bool operator== (const PlayedLoop& other) const noexcept
    {
        return length == other.length && notes == other.notes && gates == other.gates && ccValues == other.ccValues;
    }
    bool operator!= (const PlayedLoop& other) const noexcept { return ! operator== (other); }
};

/** The last loops a voice played, at most kCapacity, in a ring of fixed storage that is part of the
    voice record: keeping a loop allocates nothing and calls nothing, so the timer thread does it at
    the wrap. The oldest loop goes when a new one comes and the ring is full.

    Threads: written with the engine lock held (the timer and MIDI input threads at a wrap, the
    message thread at a restore or a load). Every field is Relaxed, so a reader without the lock
    sees no torn value, but may see a loop that a wrap is replacing meanwhile; a whole, consistent
    copy is read under the engine lock (SequencerEngine::getLoopHistory). */
class LoopHistory final
{
public:
    static constexpr int kCapacity = 16;

    /** Keeps `loop` as the newest; a loop without steps, or one equal to the newest (PlayedLoop's
        ==, which compares all a loop holds), is not kept. */
    void record (const PlayedLoop& loop) noexcept;

    /** How many loops are kept, 0..kCapacity. */
    int size() const noexcept { return count.load(); }

    /** The loop played `n` loops ago: 1 is the newest, size() the oldest; outside that, a loop of
        length 0. */
    PlayedLoop loopsAgo (int n) const noexcept;

    /** Forgets every loop. */
    void clear() noexcept { count = 0; }

    /** The loops as the configuration document holds them: an array, newest first, of objects with
        "length", "sequence" and "gatePattern" (the loop's steps only), and "ccValues" (one array
        per lane, null for a lane that was off) when a lane was on. */
    juce::var toVar() const;

    /** Replaces the loops by those of such an array, converted and limited as a voice's pattern is
        (length 1..32, absent 16; notes 0..127; entries beyond the 32nd ignored, missing ones note
        60 and an open gate; lane values 0..127, a lane that is not an array kept as off). Elements
        after the 16th and elements that are not objects are ignored. */
    void fromVar (const juce::Array<juce::var>& loops);

private:
    struct Entry
    {
        Relaxed<int> length;
        std::array<Relaxed<int>, kPatternSteps> notes;
        std::array<Relaxed<bool>, kPatternSteps> gates;
        std::array<std::array<Relaxed<int>, kPatternSteps>, CcLane::kMaxLanes> ccValues;
    };

    std::array<Entry, kCapacity> entries;
    Relaxed<int> count { 0 };
    Relaxed<int> newest { kCapacity - 1 }; // the slot of the newest loop
};

#pragma once

#include "engine/VoiceTables.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** One scale of the set-up's own: its name and pitch classes (bit i = i semitones above the root). */
struct UserScale
{
    juce::String name;
    std::uint16_t pitchClasses = 0;
};

/** The set-up's own scales, in a fixed table of kMaxScales slots, so that a step can read a voice's
    scale without allocating or locking. A voice names its scale by slot (VoiceParameters::userScale);
    the table keeps the names for the menus and the file.

    Threads: the pitch classes of each slot are atomics that any thread reads (the engine's threads
    at each step) and only the message thread writes; the names and everything else are the message
    thread's. Emptying a slot or refilling the whole table while voices use it is the engine's to
    do under its lock (SequencerEngine), which also sends the voices on it back to Chromatic.
*/
class UserScales final
{
public:
    static constexpr int kMaxScales = 64;
    static constexpr int kMaxNameLength = 64;

    /** Any thread, no lock: the pitch classes of `slot`; 0 for an empty or unknown slot. */
    std::uint16_t getPitchClasses (int slot) const noexcept
    {
        return isSlot (slot) ? masks[(size_t) slot].load (std::memory_order_relaxed) : std::uint16_t (0);
    }

    /** Message thread: whether `slot` holds a scale. */
    bool isUsed (int slot) const noexcept { return getPitchClasses (slot) != 0; }

    /** Message thread: the scale in `slot`; an empty one for an empty slot. */
    UserScale get (int slot) const;

    /** Message thread: the slots in use, in slot order (the menus' order). */
    std::vector<int> getUsedSlots() const;

    /** Message thread: the place of `slot` among the slots in use (what a document numbers it by),
        or -1 for an empty or unknown slot. */
    int placeOf (int slot) const;
    /** Message thread: the scales in slot order. */
    std::vector<UserScale> getScales() const;

    /** Message thread: how many slots are in use. */
    int size() const { return (int) getUsedSlots().size(); }

    /** Message thread: the slot of the scale named `name` (exactly), or -1. */
    int find (const juce::String& name) const;

    /** Message thread: `name` limited to kMaxNameLength characters (trimmed; "Scale" when empty),
        with " (2)", " (3)" … appended when a scale other than `exceptSlot` has it already. */
    juce::String uniqueName (const juce::String& name, int exceptSlot = -1) const;

    /** Message thread: stores a new scale in the first free slot, under uniqueName (`name`); its
        pitch classes limited to the twelve, and all twelve when none is left. Returns the slot, or
        -1 when all kMaxScales are in use. */
    int add (const juce::String& name, std::uint16_t pitchClasses);

    /** Message thread: new pitch classes for a scale in use (the voices on it play them from their
        next step on). False, and nothing changes, for an empty slot or an empty set. */
    bool setPitchClasses (int slot, std::uint16_t pitchClasses);

    /** Message thread: renames a scale in use to uniqueName (`name`, slot); false for an empty slot. */
    bool rename (int slot, const juce::String& name);

    /** Message thread, engine lock held (no voice may be left on it): empties `slot`. */
    void remove (int slot);

    /** Message thread, engine lock held: the table holds `scales` (the first kMaxScales) in slots
        0, 1, … and nothing else. Names are taken as given: make them unique first. */
    void replace (const std::vector<UserScale>& scales);

    /** A name as a scale may carry it: trimmed, at most kMaxNameLength characters, "Scale" when empty. */
    static juce::String limitName (const juce::String& name);

private:
    static bool isSlot (int slot) noexcept { return slot >= 0 && slot < kMaxScales; }

    std::array<std::atomic<std::uint16_t>, kMaxScales> masks {}; // any thread reads; message thread writes
    std::array<juce::String, kMaxScales> names; // message thread only
};

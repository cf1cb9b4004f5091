/*
 * Keeps scales in fixed slots, where a nonzero pitch-class mask is the only sign that a slot is in
 * use; the name beside it counts for nothing while the mask is 0. Adding and renaming both take
 * their name from uniqueName, which shortens it and then numbers it until find reports no other
 * holder. Emptying a slot moves no other scale, so slot numbers held by voices stay valid, and
 * placeOf gives the gapless numbering instead.
 */
#include "engine/UserScales.h"

#include <juce_events/juce_events.h>

UserScale UserScales::get (int slot) const
{
    if (! isUsed (slot))
        return {};

    return { names[(size_t) slot], getPitchClasses (slot) };
}

std::vector<int> UserScales::getUsedSlots() const
{
    std::vector<int> slots;
    for (int slot = 0; slot < kMaxScales; ++slot)
        if (isUsed (slot))
            slots.push_back (slot);
    return slots;
}

std::vector<UserScale> UserScales::getScales() const
{
    std::vector<UserScale> scales;
    for (auto slot : getUsedSlots())
        scales.push_back (get (slot));
    return scales;
}

int UserScales::find (const juce::String& name) const
{
    for (auto slot : getUsedSlots())
        if (names[(size_t) slot] == name)
            return slot;
    return -1;
}

juce::String UserScales::limitName (const juce::String& name)
{
    // The second trim drops a space that the cut may have left at the end.
    auto limited = name.trim().substring (0, kMaxNameLength).trim();
    return limited.isEmpty() ? juce::String ("Scale") : limited;
}

juce::String UserScales::uniqueName (const juce::String& name, int exceptSlot) const
{
    const auto base = limitName (name);
    auto takenByOther = [this, exceptSlot] (const juce::String& candidate)
    {
        const auto slot = find (candidate);
        // A scale being renamed does not count as a holder of its own name, so giving it the same
        // name again adds no suffix.
        return slot >= 0 && slot != exceptSlot;
    };

    if (! takenByOther (base))
        return base;

    // The suffix stays within the length limit: the base gives way to it.
    for (int n = 2;; ++n)
    {
        // " (2)" takes 4 characters, so the base keeps at most 60 of the 64. The search ends
        // because the table holds a limited number of names.
        const auto suffix = " (" + juce::String (n) + ")";
        const auto candidate = base.substring (0, kMaxNameLength - suffix.length()).trimEnd() + suffix;
        if (! takenByOther (candidate))
            return candidate;
    }
}

int UserScales::placeOf (int slot) const
{
    if (! isUsed (slot))
        return -1;

    int place = 0;
    // With slots 0, 2 and 5 in use, slot 5 has place 2.
    for (int i = 0; i < slot; ++i)
        place += isUsed (i) ? 1 : 0;
    return place;
}

int UserScales::add (const juce::String& name, std::uint16_t pitchClasses)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (int slot = 0; slot < kMaxScales; ++slot)
    {
        if (isUsed (slot))
            continue;

        names[(size_t) slot] = uniqueName (name);
        pitchClasses &= ScaleDegrees::kAllPitchClasses;
        // A mask of 0 would leave the slot counted as free, so an empty set becomes all twelve.
        // Until this store, find passes over the slot.
        masks[(size_t) slot].store (pitchClasses != 0 ? pitchClasses : ScaleDegrees::kAllPitchClasses,
                                    std::memory_order_relaxed);
        return slot;
    }

    return -1;
}

bool UserScales::setPitchClasses (int slot, std::uint16_t pitchClasses)
{
    JUCE_ASSERT_MESSAGE_THREAD
    pitchClasses &= ScaleDegrees::kAllPitchClasses;

    // Storing 0 would empty the slot while voices may still name it.
    if (! isUsed (slot) || pitchClasses == 0)
        return false;

    masks[(size_t) slot].store (pitchClasses, std::memory_order_relaxed);
    return true;
}

bool UserScales::rename (int slot, const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isUsed (slot))
        return false;

    names[(size_t) slot] = uniqueName (name, slot);
    return true;
}

void UserScales::remove (int slot)
{
    if (! isSlot (slot))
        return;

    masks[(size_t) slot].store (0, std::memory_order_relaxed);
    names[(size_t) slot] = {};
}

void UserScales::replace (const std::vector<UserScale>& scales)
{
    for (int slot = 0; slot < kMaxScales; ++slot)
    {
        const bool filled = slot < (int) scales.size();
        // An entry with no bit left among the twelve leaves its slot empty; later entries keep
        // their own index and do not move up.
        const auto mask = filled ? (std::uint16_t) (scales[(size_t) slot].pitchClasses & ScaleDegrees::kAllPitchClasses)
                                 : std::uint16_t (0);
        names[(size_t) slot] = filled && mask != 0 ? scales[(size_t) slot].name : juce::String();
        masks[(size_t) slot].store (mask, std::memory_order_relaxed);
    }
}

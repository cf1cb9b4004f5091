#pragma once

#include <juce_core/juce_core.h>

/** How the transpose keyboard is set up: which input and channel it listens to, the key that
    plays untransposed, and how a key moves the voices. Saved with the set-up. */
struct KeysSettings
{
    static constexpr int kOmni = 0;
    static constexpr int kDefaultCentre = 60;

    juce::String inputId, inputName; // both empty: "Off"
    int channel = kOmni; // 0 (Omni) or 1..16
    int centreNote = kDefaultCentre; // 0..127: this key transposes by nothing
    bool inScale = false; // false: "Chromatic"; true: "In scale" (the voice's own scale degrees)
    bool latch = false; // true: the last key stays; false: held, no key means no transposition

    bool isOff() const noexcept { return inputId.isEmpty() && inputName.isEmpty(); }

    bool operator== (const KeysSettings& other) const noexcept
    {
        return inputId == other.inputId && inputName == other.inputName && channel == other.channel
               && centreNote == other.centreNote && inScale == other.inScale && latch == other.latch;
    }
    bool operator!= (const KeysSettings& other) const noexcept { return ! operator== (other); }
};

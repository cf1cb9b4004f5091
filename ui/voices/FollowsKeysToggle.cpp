/*
 * Keeps a button and the voice's `followsKeys` in step: a click writes the button's state to the
 * voice, and show reads the voice back to set the state and colours.
 */
#include "ui/voices/FollowsKeysToggle.h"

#include "ui/widgets/Palette.h"

using KestrineDesign::Palette;

FollowsKeysToggle::FollowsKeysToggle (VoiceParameters& v) : voice (v)
{
    button.setClickingTogglesState (true);
    button.setToggleState (voice.followsKeys.load(), juce::dontSendNotification);
    button.setTooltip ("Follows keys: the transpose keyboard (Sync panel, Keys) moves this voice's notes");
    button.onClick = [this]
    {
        // The click has already flipped the button by now, so its state is the new setting.
        voice.followsKeys = button.getToggleState();
        show();
    };
    addAndMakeVisible (button);
    show();
}

void FollowsKeysToggle::show()
{
    const bool on = voice.followsKeys.load();
    // Silent, since this only mirrors the voice.
    button.setToggleState (on, juce::dontSendNotification);
    button.setColour (juce::TextButton::buttonColourId, on ? Palette::accentGreen.withAlpha (0.35f) : Palette::panel);
    button.setColour (juce::TextButton::textColourOffId, on ? Palette::textPrimary : Palette::textSecondary);
    button.setColour (juce::TextButton::textColourOnId, on ? Palette::textPrimary : Palette::textSecondary);
}

#pragma once

#include "engine/VoiceParameters.h"
#include "ui/widgets/FlatButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A voice row's small "Keys" toggle: whether the voice follows the transpose keyboard (on by
    default). A click writes the voice's `followsKeys` at once; the keyboard reads it at the
    voice's next step. Message thread only; the voice must outlive the toggle. */
class FollowsKeysToggle final : public juce::Component
{
public:
    static constexpr int kWidth = 46;

    explicit FollowsKeysToggle (VoiceParameters& voice);

    juce::Button& getButton() noexcept { return button; }

    void resized() override { button.setBounds (getLocalBounds()); }

    /** Shows the voice's setting again (after something else changed it: a learned control). */
    void show();

private:
    VoiceParameters& voice;
    KestrineDesign::FlatButton button { "Keys" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FollowsKeysToggle)
};

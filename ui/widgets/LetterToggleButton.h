#pragma once

#include "ui/widgets/IgnoresPopupClicks.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace KestrineDesign
{
/** A small square toggle showing one letter: dim while off, filled with its accent while on.
    Hover lightens the off face; pressing changes nothing on screen. The common face of
    MuteButton and SoloButton. A right-click toggles nothing (it is left to the owner's menu).
    Message thread only. */
class LetterToggleButton : public IgnoresPopupClicks<juce::Button>
{
public:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    static constexpr float kOffAlpha = 0.15f;
    static constexpr float kOffHoverAlpha = 0.3f;
    static constexpr float kOnAlpha = 0.6f;
    static constexpr float kFontHeight = 11.0f;

protected:
    /** `letter` is drawn centred; `accent` colours the face and outline while on. */
    LetterToggleButton (const juce::String& letter, juce::Colour accent);

private:
    const juce::String letter;
    const juce::Colour accent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LetterToggleButton)
};
} // namespace KestrineDesign

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace KestrineDesign
{
/** The remove-voice button: a small bin drawn in the middle half of the button, red while hovered,
    dark red while pressed. Message thread only. */
class TrashButton final : public juce::Button
{
public:
    TrashButton();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** The square the bin is drawn in: the bounds less a quarter of the width on every side. */
    static juce::Rectangle<float> getIconArea (juce::Rectangle<int> bounds);

    static constexpr float kHoverAlpha = 0.3f;
    static constexpr float kPressDarkening = 0.5f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrashButton)
};
} // namespace KestrineDesign

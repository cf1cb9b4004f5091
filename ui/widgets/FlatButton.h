#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace KestrineDesign
{
/** A flat text button (Play, Stop, Save, Load). Its face is `buttonColourId` (panel unless a
    caller recolours it), brightened while hovered and more while pressed. Message thread only. */
class FlatButton final : public juce::TextButton
{
public:
    /** Makes a button showing `buttonText`, face `panel`, text `textPrimary` in both toggle states. */
    explicit FlatButton (const juce::String& buttonText);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    static constexpr float kHoverBrightening = 0.1f;
    static constexpr float kPressBrightening = 0.2f;
    static constexpr float kFontHeight = 13.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlatButton)
};
} // namespace KestrineDesign

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace KestrineDesign
{
/** A read-only readout: one number in large bold type with a small caption under it (the tempo
    with "BPM"). It never takes the mouse; clicks reach whatever lies beneath. Message thread only. */
class ValueDisplay final : public juce::Component
{
public:
    ValueDisplay();

    /** Sets the small text under the number and repaints. */
    void setCaption (const juce::String& newCaption);

    /** Shows `newValue` as a whole number. Does nothing (no repaint) when the whole-number part of
        the value shown already equals it. */
    void setIntegerValue (int newValue);

    /** The whole-number part of the value shown. */
    int getIntegerValue() const noexcept { return (int) value; }

    void paint (juce::Graphics& g) override;

    static constexpr float kValueFontHeight = 32.0f;
    static constexpr float kMinValueFontHeight = 16.0f;
    static constexpr float kCaptionFontHeight = 13.0f;
    static constexpr int kHorizontalMargin = 10; // the number must fit in W - 10 px
    static constexpr float kValueHeightShare = 0.6f;

private:
    juce::String caption;
    float value = 0.0f;
    juce::String suffix;
    bool integerMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueDisplay)
};
} // namespace KestrineDesign

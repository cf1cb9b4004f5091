#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace KestrineDesign
{
/** A vertical level bar: a rounded box filled from the bottom in proportion to its value, with the
    value's text at the top. A left press sets the value from the height of the press; a vertical
    drag then moves it relative to the press point (200 px for the whole range, 1000 px with Shift;
    Alt snaps to quarters). Message thread only. */
class ScaleControl final : public juce::Component, public juce::SettableTooltipClient
{
public:
    ScaleControl();

    /** Called with the new value whenever the user changes it, or setValue does with `notify`. */
    std::function<void (float)> onValueChange;

    /** When set, makes the label text from the value; otherwise the label shows a truncated
        percentage ("99%" for 0.999). */
    std::function<juce::String (float)> textFormatter;

    /** Sets the value, clamped to the range. The same value again does nothing at all: no repaint,
        no notification. */
    void setValue (float newValue, bool notify);

    /** The current value, always within the range. */
    float getValue() const noexcept { return value; }

    /** Sets the bounds of the value and clamps the value into them, without notification. */
    void setRange (float newMin, float newMax);

    /** The colour of the level fill. */
    void setFillColour (juce::Colour newColour);

    /** Puts the value's text on the label, without notification. Call after changing the formatter. */
    void updateText();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    static constexpr float kDragPixelsForRange = 200.0f;
    static constexpr float kFineDragPixelsForRange = 1000.0f;
    static constexpr int kLabelHeight = 16;

private:
    float value = 0.5f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    juce::Colour fillColour;
    bool dragging = false;
    int dragStartY = 0;
    float dragStartValue = 0.0f;
    // Set between mouseEnter and mouseExit of the bar itself (the label's own hover does not count).
    bool pointerOver = false;
    juce::Label valueLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleControl)
};
} // namespace KestrineDesign

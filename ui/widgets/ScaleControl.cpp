/*
 * Turns mouse presses and drags into a value and draws that value as a filled bar with a label.
 * The mouse handlers pass their changes through setValue, which clamps, refreshes the label,
 * repaints and then calls onValueChange; setRange clamps too but notifies nobody. A press stores
 * its y position and the value it led to, and mouseDrag measures from that pair until mouseUp ends
 * the drag.
 */
#include "ui/widgets/ScaleControl.h"

#include "ui/widgets/FlatDrawing.h"
#include "ui/widgets/Palette.h"

#include <array>
#include <cmath>
#include <functional>

namespace KestrineDesign
{
namespace
{
constexpr float kBackgroundAlpha = 0.6f;
constexpr float kFillInset = 2.0f; // the fill starts 2 px below its level and stops 2 px above the bottom
const juce::Colour kHoverVeil { 0x1AFFFFFF };

// The levels are plain values, not shares of the range, and mouseDrag clamps the result
// afterwards. So 0.6 gives 0.5, and 0.375, midway between two levels, gives 0.25.
float snapToQuarter (float v)
{
    constexpr std::array<float, 5> levels { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
    auto best = levels[0];
    for (auto level : levels)
        if (std::abs (v - level) < std::abs (v - best)) // strict: of two equally near, the first
            best = level;
    return best;
}
} // namespace

ScaleControl::ScaleControl() : fillColour (Palette::voiceColours[0])
{
    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setEditable (false, false, false);
    valueLabel.setColour (juce::Label::textColourId, Palette::textPrimary);
    valueLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    valueLabel.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (valueLabel);
    // No formatter can be set yet, so the label starts as "50%".
    updateText();
}

void ScaleControl::setValue (float newValue, bool notify)
{
    // The mouse handlers clamp before calling, so a drag held beyond the end of the range returns
    // here instead of notifying at each move.
    if (std::equal_to<float>() (newValue, value)) // the very value again: nothing to do
        return;

    value = juce::jlimit (minValue, maxValue, newValue);
    updateText();
    repaint();

    // Comes last, so that a listener calling getValue already finds the new value.
    if (notify && onValueChange != nullptr)
        onValueChange (value);
}

// newMin must lie below newMax: jlimit needs them in order and paint divides by their difference.
void ScaleControl::setRange (float newMin, float newMax)
{
    minValue = newMin;
    maxValue = newMax;

    const auto clamped = juce::jlimit (minValue, maxValue, value);
    if (! std::equal_to<float>() (clamped, value))
    {
        value = clamped;
        updateText();
        repaint();
    }
}

void ScaleControl::setFillColour (juce::Colour newColour)
{
    fillColour = newColour;
    repaint();
}

void ScaleControl::updateText()
{
    const auto text = textFormatter != nullptr ? textFormatter (value) : juce::String ((int) (value * 100.0f)) + "%";
    valueLabel.setText (text, juce::dontSendNotification);
}

void ScaleControl::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto height = (float) getHeight();

    g.setColour (Palette::panel.withAlpha (kBackgroundAlpha));
    FlatDrawing::fillFace (g, bounds);

    const auto fill = (value - minValue) / (maxValue - minValue) * height;
    g.setColour (fillColour);
    // At value 0.5 in the range 0 to 1 and a height of 100, fill is 50: the box starts at y = 52,
    // is 46 high and ends at 98. A fill under 4 px gets height 0.
    g.fillRoundedRectangle (0.0f, height - fill + kFillInset, (float) getWidth(),
                            juce::jmax (fill - 2.0f * kFillInset, 0.0f), FlatDrawing::kCornerSize);

    FlatDrawing::strokeOutline (g, bounds, Palette::getOutline());

    if (pointerOver && ! dragging)
    {
        g.setColour (kHoverVeil);
        FlatDrawing::fillFace (g, bounds);
    }
}

void ScaleControl::resized()
{
    // At a height of 18 the label gets 14, leaving 2 px above and below; from 20 up it has its
    // full 16.
    const auto labelHeight = getHeight() < 20 ? juce::jmax (getHeight() - 4, 0) : kLabelHeight;
    valueLabel.setBounds (2, 2, juce::jmax (getWidth() - 4, 0), labelHeight);
}

void ScaleControl::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    dragging = true;

    if (getHeight() <= 0)
        return;

    setValue (juce::jlimit (minValue, maxValue, 1.0f - (float) e.y / (float) getHeight()), true);
    dragStartY = e.y;
    // Read after setValue, so that the drag goes on from the level the press has set, not from the
    // one before it.
    dragStartValue = value;
}

void ScaleControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    const auto pixelsForRange = e.mods.isShiftDown() ? kFineDragPixelsForRange : kDragPixelsForRange;
    // Measured from the press, not from the last event, so rounding does not build up. In the
    // range 0 to 1, 50 px up from 0.5 gives 0.5 + 50 / 200 = 0.75, or 0.55 with Shift; pressing
    // Shift midway rescales the whole distance.
    auto v = dragStartValue + (maxValue - minValue) * (float) (dragStartY - e.y) / pixelsForRange;

    if (e.mods.isAltDown())
        v = snapToQuarter (v);

    setValue (juce::jlimit (minValue, maxValue, v), true);
}

void ScaleControl::mouseUp (const juce::MouseEvent&) { dragging = false; }

void ScaleControl::mouseEnter (const juce::MouseEvent&)
{
    pointerOver = true;
    repaint();
}

void ScaleControl::mouseExit (const juce::MouseEvent&)
{
    pointerOver = false;
    repaint();
}
} // namespace KestrineDesign

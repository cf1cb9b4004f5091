/*
 * Checks the number and caption display by comparing pixels: each painting test builds a reference
 * image from plain text calls and compares it with the painted component. The comparison uses zero
 * tolerance, so font, colour and layout must match exactly. The other tests count repaints as
 * values change and check that a click position resolves to the parent.
 */
#include "tests/ui/widgets/RepaintProbe.h"
#include "tests/ui/widgets/WidgetPainting.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/ValueDisplay.h"

#include <gtest/gtest.h>

#include <cmath>

using KestrineDesign::ValueDisplay;

namespace
{
const juce::Colour kPrimary { 0xFFFFFFFF };
const juce::Colour kSecondary { 0xFFAAAAAA };

/** What a display of `size` must show: `number` in bold `numberHeight` px over the top `valueHeight`
    pixels, `caption` in 13 px below, both centred and cut with an ellipsis. */
juce::Image expectedDisplay (juce::Rectangle<int> size, const juce::String& number, float numberHeight,
                             int valueHeight, const juce::String& caption)
{
    // The black backdrop must stay the same as paintComponent's default, or every pixel without
    // text would differ.
    return WidgetPainting::paintImage (size, juce::Colours::black, [&] (juce::Graphics& g) {
        g.setColour (kPrimary);
        g.setFont (KestrineDesign::makeFont (numberHeight, true));
        g.drawText (number, 0, 0, size.getWidth(), valueHeight, juce::Justification::centred, true);
        g.setColour (kSecondary);
        g.setFont (KestrineDesign::makeFont (13.0f));
        g.drawText (caption, 0, valueHeight, size.getWidth(), size.getHeight() - valueHeight,
                    juce::Justification::centred, true);
    });
}
} // namespace

TEST (ValueDisplay, TempoIsDrawnLargeInTheTopTwentyPixelsWithItsCaptionBelow)
{
    ValueDisplay display;
    display.setSize (80, 34);
    display.setCaption ("BPM");
    display.setIntegerValue (120);

    EXPECT_TRUE (WidgetPainting::sameImages (WidgetPainting::paintComponent (display),
                                             expectedDisplay ({ 80, 34 }, "120", 32.0f, 20, "BPM")));
}

TEST (ValueDisplay, ANumberTooWideShrinksItsFontButNotBelowSixteenPixels)
{
    // `clamped` states which branch a row must reach; the loop verifies it against the measured
    // text, so a font change cannot quietly turn both rows into the same case.
    struct Case { int width; int number; bool clamped; };
    const Case cases[] = {
        { 80, 12345, false }, // shrinks in proportion
        { 30, 12345, true },  // would go below 16 px: stays at 16 and is cut
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "width " << c.width);
        ValueDisplay display;
        display.setSize (c.width, 34);
        display.setIntegerValue (c.number);

        const auto text = juce::String (c.number);
        // The width is rounded up to whole pixels before the division; even a small change in the
        // resulting font height could alter pixels.
        const auto fullWidth = std::ceil (KestrineDesign::getTextWidth (KestrineDesign::makeFont (32.0f, true), text));
        // The number may use the width less 10 px. At width 80 that leaves 70, so text measuring
        // 100 px would get 70 * 32 / 100 = 22.4 px; at width 30 it leaves 20, giving 6.4, which is
        // raised to 16.
        const auto proportional = (float) (c.width - 10) * 32.0f / fullWidth;
        ASSERT_LT (proportional, 32.0f);
        ASSERT_EQ (proportional < 16.0f, c.clamped);

        const auto expected = expectedDisplay ({ c.width, 34 }, text, juce::jmax (proportional, 16.0f), 20, {});
        EXPECT_TRUE (WidgetPainting::sameImages (WidgetPainting::paintComponent (display), expected));
    }
}

TEST (ValueDisplay, TheValueAlreadyShownDoesNotRepaint)
{
    ValueDisplay display;
    display.setSize (80, 34);
    RepaintProbe probe (display);

    display.setIntegerValue (120);
    EXPECT_EQ (probe.getCount(), 1);

    display.setIntegerValue (120);
    EXPECT_EQ (probe.getCount(), 1);

    display.setIntegerValue (121);
    EXPECT_EQ (probe.getCount(), 2);
}

TEST (ValueDisplay, ClicksReachTheComponentBeneath)
{
    juce::Component beneath;
    beneath.setSize (200, 100);
    beneath.setVisible (true);
    ValueDisplay display;
    display.setBounds (10, 10, 80, 34);
    beneath.addAndMakeVisible (display);

    // The point lies inside the display, at (30, 15) in its own coordinates, so finding the parent
    // means the display let the hit through.
    EXPECT_EQ (beneath.getComponentAt (40, 25), &beneath);
    beneath.removeAllChildren();
}

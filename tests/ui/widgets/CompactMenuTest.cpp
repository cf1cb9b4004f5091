/*
 * Checks the colours and text alignment a newly built menu carries, with no setup by the caller.
 */
#include "ui/widgets/CompactMenu.h"

#include <gtest/gtest.h>

TEST (CompactMenu, TakesTheFlatColoursAndLeftAlignedText)
{
    KestrineDesign::CompactMenu menu;

    struct Case { int id; juce::uint32 argb; };
    const Case cases[] = {
        { juce::ComboBox::backgroundColourId, 0x26808080 },
        { juce::ComboBox::textColourId, 0xFFFFFFFF },
        { juce::ComboBox::outlineColourId, 0xB24A4A4A },
        { juce::ComboBox::arrowColourId, 0xFFAAAAAA },
        { juce::ComboBox::buttonColourId, 0x00000000 },
        { juce::ComboBox::focusedOutlineColourId, 0xB24A4A4A },
    };

    for (const auto& c : cases)
    {
        // findColour falls back to the look-and-feel when a component has no colour of its own, so
        // this first proves that the menu sets the colour itself.
        EXPECT_TRUE (menu.isColourSpecified (c.id)) << std::hex << c.id;
        EXPECT_EQ (menu.findColour (c.id).getARGB(), c.argb) << std::hex << c.id;
    }
    EXPECT_EQ (menu.getJustificationType(), juce::Justification (juce::Justification::centredLeft));
}

// (An alert window lays itself out on a display.) Message boxes show their icon whole, inside the box, beside the text; JUCE's own look cuts it at
// the box's top and left edges.
#include "tests/support/WindowManagerAtoms.h"
#include "tests/ui/widgets/WidgetPainting.h"
#include "ui/widgets/MessageBoxLook.h"

#include <gtest/gtest.h>

namespace
{
/** Where the icon's colour lies in a painted box of `icon` type under `look`. */
juce::Rectangle<int> iconInk (juce::LookAndFeel& look, juce::MessageBoxIconType icon, juce::Rectangle<int>& box)
{
    juce::AlertWindow alert ("Load Failed", "Invalid JSON file.", icon);
    alert.setLookAndFeel (&look);
    alert.addButton ("OK", 1);
    box = alert.getLocalBounds();
    const auto background = alert.findColour (juce::AlertWindow::backgroundColourId);
    const auto image = WidgetPainting::paintComponent (alert, background);
    alert.setLookAndFeel (nullptr);
    // The icon's tints, red for a warning and teal for the others, stand out from the grey face.
    return WidgetPainting::inkBounds (image.getClippedImage ({ 0, 0, 80, box.getHeight() }),
                                      [background] (juce::Colour c)
                                      {
                                          return std::abs (c.getRed() - c.getBlue()) > 20
                                                 && ! WidgetPainting::near (c, background, 8);
                                      });
}
} // namespace

TEST (DisplayMessageBoxLook, TheIconIsWholeInsideTheBoxLeftOfTheText)
{
    WindowManagerAtoms atoms; // an alert window puts itself on the desktop
    ASSERT_NE (atoms.get(), nullptr) << "no X display; these tests run under Xvfb (scripts/test.sh)";
    KestrineDesign::MessageBoxLook look;
    juce::LookAndFeel_V4 juceLook;

    for (const auto icon : { juce::MessageBoxIconType::InfoIcon, juce::MessageBoxIconType::WarningIcon,
                             juce::MessageBoxIconType::QuestionIcon })
    {
        SCOPED_TRACE ((int) icon);
        juce::Rectangle<int> box;
        const auto ink = iconInk (look, icon, box);
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_GE (ink.getX(), KestrineDesign::MessageBoxLook::kIconX);
        EXPECT_GE (ink.getY(), KestrineDesign::MessageBoxLook::kIconY);
        EXPECT_LE (ink.getRight(), KestrineDesign::MessageBoxLook::kIconX + KestrineDesign::MessageBoxLook::kIconSize);
        EXPECT_LE (ink.getBottom(), KestrineDesign::MessageBoxLook::kIconY + KestrineDesign::MessageBoxLook::kIconSize);
        EXPECT_GE (ink.getWidth(), KestrineDesign::MessageBoxLook::kIconSize - 2) << "the whole shape";
        EXPECT_TRUE (box.reduced (2).contains (ink));

        // What the fix is for: JUCE's own look paints its icon from the box's very corner.
        const auto juceInk = iconInk (juceLook, icon, box);
        EXPECT_LE (juceInk.getY(), 2) << juceInk.toString();
    }
}

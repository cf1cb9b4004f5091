/*
 * Replaces the drawing of JUCE's alert box, painting from back to front: outline, face, icon, then
 * the text layout it is handed. The icon's place comes from the header's constants, while the text
 * keeps the offset its layout was made for. The colours of outline, face and text are looked up on
 * the alert window itself.
 */
#include "ui/widgets/MessageBoxLook.h"

#include "ui/widgets/Fonts.h"

namespace KestrineDesign
{
void MessageBoxLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                   juce::TextLayout& textLayout)
{
    // As JUCE draws the box (outline, face, text where JUCE puts it), with the icon moved inside.
    constexpr float cornerSize = 4.0f;
    constexpr int textLeft = 80; // JUCE's room for the icon, which its layout of the text assumes

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The 2 px stroke is centred on the box's edge, so only its inner pixel shows; the face starts
    // 1 px in and leaves that ring uncovered.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    int iconSpaceUsed = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        const juce::Rectangle<float> iconRect ((float) kIconX, (float) kIconY, (float) kIconSize, (float) kIconSize);
        juce::Path icon;
        char character = '?';
        juce::Colour colour;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle (iconRect.getCentreX(), iconRect.getY(), iconRect.getRight(), iconRect.getBottom(),
                              iconRect.getX(), iconRect.getBottom());
            icon = icon.createPathWithRoundedCorners (3.0f);
            colour = juce::Colour (0x66ff2a00);
        }
        else
        {
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (iconRect);
            colour = juce::Colour (0xff00b0b9).withAlpha (0.4f);
        }

        // The sign is cut out of the shape, as in JUCE's own icon.
        juce::GlyphArrangement sign;
        // With a 48 px icon the sign is 33.6 px high, in a box starting 4.8 px below the icon's
        // top, which moves it towards the wide part of the triangle.
        sign.addFittedText (makeFont (iconRect.getHeight() * 0.7f, true),
                            juce::String::charToString ((juce::juce_wchar) (juce::uint8) character), iconRect.getX(),
                            iconRect.getY() + iconRect.getHeight() * 0.1f, iconRect.getWidth(), iconRect.getHeight() * 0.9f,
                            juce::Justification::centred, 1);
        sign.createPath (icon);
        // Even-odd filling makes the hole: a point inside both the shape and the sign counts twice
        // and stays unpainted. With non-zero winding the sign could vanish into the shape.
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);

        iconSpaceUsed = textLeft;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // With an icon the text begins at 1 + 80 = 81 px, clear of the icon's right edge at 16 + 48 =
    // 64; without one it begins at 1.
    const juce::Rectangle<int> textBounds (bounds.getX() + iconSpaceUsed, 30, bounds.getWidth(),
                                           bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, textBounds.toFloat());
}
} // namespace KestrineDesign

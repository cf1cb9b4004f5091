/*
 * Paints a bin from three rounded bars stacked on one centre line, over a face whose colour
 * follows the hover and press flags. The bars' sizes are shares of getIconArea, and each is placed
 * upwards from the one below it, so moving the body moves the lid and the handle too.
 */
#include "ui/widgets/TrashButton.h"

#include "ui/widgets/FlatDrawing.h"
#include "ui/widgets/Palette.h"

namespace KestrineDesign
{
namespace
{
constexpr float kIconCorner = 1.0f;
constexpr float kIconGap = 1.0f; // between body, lid and handle, in pixels whatever the size
} // namespace

TrashButton::TrashButton() : juce::Button (juce::String()) {}

juce::Rectangle<float> TrashButton::getIconArea (juce::Rectangle<int> bounds)
{
    const auto local = bounds.withZeroOrigin().toFloat();
    // The inset comes from the width on all four sides: a 24 by 24 button gets a 12 by 12 area at
    // (6, 6).
    return local.reduced (local.getWidth() * 0.25f);
}

void TrashButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds();

    // Pressed wins over hovered for the face; the outline and the bin follow the hover flag alone.
    if (down)
        g.setColour (Palette::accentRed.darker (kPressDarkening));
    else if (highlighted)
        g.setColour (Palette::accentRed.withAlpha (kHoverAlpha));
    else
        g.setColour (Palette::panel);

    FlatDrawing::fillFace (g, bounds);
    FlatDrawing::strokeOutline (g, bounds, highlighted ? Palette::accentRed : Palette::getOutline());

    const auto icon = getIconArea (bounds);
    const auto iw = icon.getWidth();
    const auto ih = icon.getHeight();
    const auto cx = icon.getCentreX();
    const auto cy = icon.getCentreY();

    const auto bodyWidth = iw * 0.7f;
    const auto bodyHeight = ih * 0.6f;
    // In a 12 px area centred on y = 12 the body is 7.2 high and starts at 12 - 3.6 + 1.2 = 9.6;
    // the lid then starts at 7.16 and the handle at 5.2.
    const auto bodyTop = cy - bodyHeight / 2.0f + ih * 0.1f;

    const auto lidWidth = bodyWidth * 1.2f;
    const auto lidHeight = ih * 0.12f;
    const auto lidTop = bodyTop - lidHeight - kIconGap;

    const auto handleWidth = bodyWidth * 0.4f;
    const auto handleHeight = ih * 0.08f;
    const auto handleTop = lidTop - handleHeight - kIconGap;

    g.setColour (highlighted ? Palette::accentRed : Palette::textSecondary);

    g.fillRoundedRectangle (cx - bodyWidth / 2.0f, bodyTop, bodyWidth, bodyHeight, kIconCorner);
    g.fillRoundedRectangle (cx - lidWidth / 2.0f, lidTop, lidWidth, lidHeight, kIconCorner);
    g.fillRoundedRectangle (cx - handleWidth / 2.0f, handleTop, handleWidth, handleHeight, kIconCorner);
}
} // namespace KestrineDesign

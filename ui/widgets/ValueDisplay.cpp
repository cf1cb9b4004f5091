/*
 * Paints a number with a caption below it, each in its own band of the height. The text is made,
 * measured and fitted anew at each paint, so the setters store no layout and only ask for a
 * repaint.
 */
#include "ui/widgets/ValueDisplay.h"

#include "ui/widgets/FlatDrawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

#include <cmath>

namespace KestrineDesign
{
ValueDisplay::ValueDisplay() { setInterceptsMouseClicks (false, false); }

void ValueDisplay::setCaption (const juce::String& newCaption)
{
    caption = newCaption;
    repaint();
}

void ValueDisplay::setIntegerValue (int newValue)
{
    if (newValue == (int) value)
        return;

    value = (float) newValue;
    integerMode = true;
    repaint();
}

void ValueDisplay::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    const auto text = (integerMode ? juce::String ((int) value) : juce::String (value, 2)) + suffix;

    auto font = makeFont (kValueFontHeight, true);
    const auto textWidth = std::ceil (getTextWidth (font, text));
    // At a width of 110 the room is 100: a text 160 wide is set at 100 * 32 / 160 = 20 px, while
    // one 250 wide would need 12.8 and gets 16. Under a width of 10 the room is negative and the
    // minimum applies too.
    const auto room = (float) (width - kHorizontalMargin);

    // Too wide: shrink in proportion, but keep it legible; the ellipsis takes over below that.
    if (room < textWidth)
        font = makeFont (juce::jmax (room * kValueFontHeight / textWidth, kMinValueFontHeight), true);

    // Of 60 px the number gets 36 and the caption the remaining 24, so rounding leaves no gap
    // between them.
    const auto valueHeight = juce::jmin (height, (int) ((float) height * kValueHeightShare));
    FlatDrawing::drawCentredText (g, text, { 0, 0, width, valueHeight }, font, Palette::textPrimary);
    FlatDrawing::drawCentredText (g, caption, { 0, valueHeight, width, height - valueHeight },
                                  makeFont (kCaptionFontHeight), Palette::textSecondary);
}
} // namespace KestrineDesign

/*
 * Paints a one-letter toggle from its toggle state and the hover flag, laying down fill, outline
 * and letter in that order.
 */
#include "ui/widgets/LetterToggleButton.h"

#include "ui/widgets/FlatDrawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

namespace KestrineDesign
{
// The button's own name stays empty; the letter is kept apart and only paintButton uses it.
LetterToggleButton::LetterToggleButton (const juce::String& letterToShow, juce::Colour accentColour)
    : IgnoresPopupClicks<juce::Button> (juce::String()), letter (letterToShow), accent (accentColour)
{
}

void LetterToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool /*down*/)
{
    const auto on = getToggleState();

    // Hover counts only in the off branch, so a button that is on looks the same under the
    // pointer.
    g.setColour (on ? accent.withAlpha (kOnAlpha)
                    : Palette::panel.withAlpha (highlighted ? kOffHoverAlpha : kOffAlpha));
    FlatDrawing::fillFace (g, getLocalBounds());
    FlatDrawing::strokeOutline (g, getLocalBounds(), on ? accent : Palette::getOutline());
    FlatDrawing::drawCentredText (g, letter, getLocalBounds(), makeFont (kFontHeight),
                                  on ? Palette::textPrimary : Palette::textSecondary);
}
} // namespace KestrineDesign

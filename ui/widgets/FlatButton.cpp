/*
 * Paints a text button as one flat rounded box: face, outline, then text, in that order, so that
 * the outline lies over the rim of the face. The constructor only sets the colour ids and
 * paintButton looks them up at each paint, so a colour that a caller sets later replaces the
 * default.
 */
#include "ui/widgets/FlatButton.h"

#include "ui/widgets/FlatDrawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

namespace KestrineDesign
{
FlatButton::FlatButton (const juce::String& buttonText) : juce::TextButton (buttonText)
{
    setColour (juce::TextButton::buttonColourId, Palette::panel);
    setColour (juce::TextButton::textColourOffId, Palette::textPrimary);
    setColour (juce::TextButton::textColourOnId, Palette::textPrimary);
}

void FlatButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto face = findColour (juce::TextButton::buttonColourId);
    // Tested first because a button held down is normally hovered as well, and the stronger
    // brightening must win.
    if (down)
        face = face.brighter (kPressBrightening);
    else if (highlighted)
        face = face.brighter (kHoverBrightening);

    g.setColour (face);
    FlatDrawing::fillFace (g, getLocalBounds());
    FlatDrawing::strokeOutline (g, getLocalBounds(), Palette::getOutline());

    const auto textColour =
        findColour (getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    FlatDrawing::drawCentredText (g, getButtonText(), getLocalBounds(), makeFont (kFontHeight), textColour);
}
} // namespace KestrineDesign

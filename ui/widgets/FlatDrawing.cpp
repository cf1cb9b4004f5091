/*
 * Draws the rounded face, the outline and the centred text that flat widgets share.
 */
#include "ui/widgets/FlatDrawing.h"

namespace KestrineDesign
{
// Only the size of the bounds counts: their position is dropped, so the face lands at the origin
// of the Graphics, as the outline does.
void FlatDrawing::fillFace (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    g.fillRoundedRectangle (bounds.withZeroOrigin().toFloat(), kCornerSize);
}

void FlatDrawing::strokeOutline (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour)
{
    // Half a pixel in, so that the 1 px line covers whole pixels along the edge.
    const auto w = juce::jmax ((float) bounds.getWidth() - 1.0f, 0.0f);
    // At 24 px the path spans 0.5 to 23.5 and its ink 0 to 24. The floor of 0 keeps an empty size
    // from going negative.
    const auto h = juce::jmax ((float) bounds.getHeight() - 1.0f, 0.0f);
    g.setColour (colour);
    g.drawRoundedRectangle ({ 0.5f, 0.5f, w, h }, kCornerSize, 1.0f);
}

void FlatDrawing::drawCentredText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                   const juce::Font& font, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, area, juce::Justification::centred, true);
}
} // namespace KestrineDesign

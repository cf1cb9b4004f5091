#pragma once

#include <juce_graphics/juce_graphics.h>

namespace KestrineDesign
{
/** The shapes every flat widget is made of. Message thread (they draw into a Graphics). */
struct FlatDrawing final
{
    static constexpr float kCornerSize = 4.0f;

    /** Fills the rounded face (0, 0, W, H) of `bounds`' size in the current colour. */
    static void fillFace (juce::Graphics& g, juce::Rectangle<int> bounds);

    /** Strokes the 1 px rounded outline just inside `bounds` in `colour`. */
    static void strokeOutline (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour);

    /** Draws one line of `text` in `colour`, `font`, centred in `area` and cut with an ellipsis when
        it does not fit. */
    static void drawCentredText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                 const juce::Font& font, juce::Colour colour);
};
} // namespace KestrineDesign

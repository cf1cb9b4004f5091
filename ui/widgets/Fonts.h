#pragma once

#include <juce_graphics/juce_graphics.h>

namespace KestrineDesign
{
/** The default typeface at `height` pixels, plain or bold. The one place that knows how JUCE 7
    and JUCE 8 differ in making fonts. */
juce::Font makeFont (float height, bool bold = false);

/** The width in pixels of `text` set in `font`. */
float getTextWidth (const juce::Font& font, const juce::String& text);
} // namespace KestrineDesign

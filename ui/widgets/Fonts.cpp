/*
 * Makes fonts and measures text behind two functions, with the choice between JUCE versions
 * settled at compile time so that callers need no branch of their own.
 */
#include "ui/widgets/Fonts.h"

namespace KestrineDesign
{
juce::Font makeFont (float height, bool bold)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain));
#else
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
#endif
}

float getTextWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
#else
    return font.getStringWidthFloat (text);
#endif
}
} // namespace KestrineDesign

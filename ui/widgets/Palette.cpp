/*
 * Computes the outline colour as drawn and picks a voice's colour from the table.
 */
#include "ui/widgets/Palette.h"

namespace KestrineDesign
{
juce::Colour Palette::getOutline() { return outline.withAlpha (kOutlineAlpha); }

juce::Colour Palette::getVoiceColour (int voiceIndex)
{
    jassert (voiceIndex >= 0);
    // The remainder keeps the index inside the table: voice 16 gets the first colour again and
    // voice 18 the third.
    return voiceColours[(size_t) voiceIndex % kNumVoiceColours];
}
} // namespace KestrineDesign

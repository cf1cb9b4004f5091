#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace KestrineDesign
{
/** The colours the whole user interface shares. Plain constants, safe to read from any thread. */
struct Palette final
{
    static inline const juce::Colour background { 0xFF1A1A1A }; // window, header; marks on accents
    static inline const juce::Colour panel { 0xFF2C2C2C }; // faces of buttons, rows and bars
    static inline const juce::Colour outline { 0xFF4A4A4A }; // always drawn at kOutlineAlpha
    static inline const juce::Colour textPrimary { 0xFFFFFFFF };
    static inline const juce::Colour textSecondary { 0xFFAAAAAA };
    static inline const juce::Colour accentGreen { 0xFF4FD98A };
    static inline const juce::Colour accentRed { 0xFFD96B6B };

    static constexpr size_t kNumVoiceColours = 16;
    static inline const std::array<juce::Colour, kNumVoiceColours> voiceColours {
        juce::Colour (0xFF7FB5B5), juce::Colour (0xFFE8967A), juce::Colour (0xFFD4A5A5), juce::Colour (0xFFB8A9C9),
        juce::Colour (0xFF9CB59C), juce::Colour (0xFF8FAABE), juce::Colour (0xFFE8C4A8), juce::Colour (0xFFC4A8B8),
        juce::Colour (0xFF8FCACA), juce::Colour (0xFFD9A8B4), juce::Colour (0xFFB8C4A0), juce::Colour (0xFFA8B4D9),
        juce::Colour (0xFFD9C4A0), juce::Colour (0xFFB8A0C4), juce::Colour (0xFFA0D9C4), juce::Colour (0xFFD9B4A8),
    };

    static constexpr float kOutlineAlpha = 0.7f;

    /** The outline colour as it is drawn everywhere: `outline` at alpha 0.7 (0xB24A4A4A). */
    static juce::Colour getOutline();

    /** The colour of voice `voiceIndex` (0 or more); the sixteen colours repeat for later voices. */
    static juce::Colour getVoiceColour (int voiceIndex);
};
} // namespace KestrineDesign

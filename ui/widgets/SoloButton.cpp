/*
 * Supplies only the letter and the on colour; LetterToggleButton does the painting.
 */
#include "ui/widgets/SoloButton.h"

#include "ui/widgets/Palette.h"

namespace KestrineDesign
{
SoloButton::SoloButton() : LetterToggleButton ("S", Palette::accentGreen) {}
} // namespace KestrineDesign

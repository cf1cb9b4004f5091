/*
 * Supplies only the letter and the on colour; LetterToggleButton does the painting.
 */
#include "ui/widgets/MuteButton.h"

#include "ui/widgets/Palette.h"

namespace KestrineDesign
{
MuteButton::MuteButton() : LetterToggleButton ("M", Palette::accentRed) {}
} // namespace KestrineDesign

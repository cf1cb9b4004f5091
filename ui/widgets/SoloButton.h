#pragma once

#include "ui/widgets/LetterToggleButton.h"

namespace KestrineDesign
{
/** The "S" button, a voice's solo toggle; its on face is `accentGreen`. The owner makes it toggle on click.
    Message thread only. */
class SoloButton final : public LetterToggleButton
{
public:
    SoloButton();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoloButton)
};
} // namespace KestrineDesign

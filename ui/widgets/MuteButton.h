#pragma once

#include "ui/widgets/LetterToggleButton.h"

namespace KestrineDesign
{
/** The "M" button, a voice's mute toggle; its on face is `accentRed`. The owner makes it toggle on click.
    Message thread only. */
class MuteButton final : public LetterToggleButton
{
public:
    MuteButton();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MuteButton)
};
} // namespace KestrineDesign

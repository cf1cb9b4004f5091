#include "ui/widgets/CompactMenu.h"

#include "ui/widgets/Palette.h"

namespace KestrineDesign
{
CompactMenu::CompactMenu() : juce::ComboBox (juce::String())
{
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFF808080).withAlpha (0.15f));
    setColour (juce::ComboBox::textColourId, Palette::textPrimary);
    setColour (juce::ComboBox::outlineColourId, Palette::getOutline());
    setColour (juce::ComboBox::arrowColourId, Palette::textSecondary);
    setColour (juce::ComboBox::buttonColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::focusedOutlineColourId, Palette::getOutline());
    setJustificationType (juce::Justification::centredLeft);
}
} // namespace KestrineDesign

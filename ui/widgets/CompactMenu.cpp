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

namespace KestrineDesign
{
void CompactMenu::setClosedText (const juce::String& text, juce::Colour colour)
{
    if (text == closedText && colour == closedTextColour)
        return;

    closedText = text;
    closedTextColour = colour;

    showItemLabel();
    repaint();
}

void CompactMenu::lookAndFeelChanged()
{
    juce::ComboBox::lookAndFeelChanged(); // makes a new label, also at every colour change
    showItemLabel();
}

void CompactMenu::showItemLabel()
{
    // The combo box's own label draws the selected item; it steps aside for the closed text.
    if (auto* itemLabel = findTextLabel())
        itemLabel->setVisible (closedText.isEmpty());
}

void CompactMenu::paintOverChildren (juce::Graphics& g)
{
    const auto* itemLabel = findTextLabel();

    if (closedText.isEmpty() || itemLabel == nullptr)
        return;

    // Set as the label would set it: its font, its border, its justification.
    g.setColour (closedTextColour);
    g.setFont (itemLabel->getFont());
    const auto area = itemLabel->getBorderSize().subtractedFrom (itemLabel->getBounds());
    g.drawFittedText (closedText, area, itemLabel->getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / itemLabel->getFont().getHeight())),
                      itemLabel->getMinimumHorizontalScale());
}

juce::Label* CompactMenu::findTextLabel() const
{
    for (auto* child : getChildren())
        if (auto* childLabel = dynamic_cast<juce::Label*> (child))
            return childLabel;

    return nullptr;
}
} // namespace KestrineDesign

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace KestrineDesign
{
/** The dark drop-down used for every menu: JUCE's combo box with the flat colours and the
    selected text centred on the left. Message thread only. */
class CompactMenu final : public juce::ComboBox
{
public:
    CompactMenu();

    /** While `text` is not empty, the closed menu shows it in `colour` instead of the selected
        item's text, which the list, getText() and the tooltip keep: a short form for a narrow
        menu. An empty text shows the selected item again. */
    void setClosedText (const juce::String& text, juce::Colour colour);
    const juce::String& getClosedText() const noexcept { return closedText; }

    void paintOverChildren (juce::Graphics& g) override;
    void lookAndFeelChanged() override;

private:
    juce::Label* findTextLabel() const;
    void showItemLabel();

    juce::String closedText;
    juce::Colour closedTextColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompactMenu)
};
} // namespace KestrineDesign

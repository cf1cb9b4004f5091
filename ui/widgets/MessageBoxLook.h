#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace KestrineDesign
{
/** JUCE's own look (LookAndFeel_V4) but for message boxes, whose icon it draws whole inside the
    box's top-left corner: JUCE's draws it larger than the room it leaves and a tenth of it beyond
    the box's top and left edges, so that every box shows it cut. Message thread only. */
class MessageBoxLook final : public juce::LookAndFeel_V4
{
public:
    /** The icon's square, in the box's own coordinates, left of the text (which starts 80 px in). */
    static constexpr int kIconX = 16, kIconY = 24, kIconSize = 48;

    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;
};
} // namespace KestrineDesign

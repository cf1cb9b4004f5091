#include "ui/voices/LoopHistoryMenu.h"

#include "ui/voices/LoopPicture.h"
#include "ui/widgets/FlatDrawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

using KestrineDesign::Palette;

namespace
{
constexpr int kInset = 4; // around the picture and the text
constexpr float kTextHeight = 13.0f;

/** One loop: its picture and its age, lit while highlighted. */
class LoopItem final : public juce::PopupMenu::CustomComponent
{
public:
    LoopItem (const PlayedLoop& loop, juce::Colour colour, int velocity, int loopsAgo)
        : picture (LoopPicture::paint (loop, colour, velocity, LoopHistoryMenu::kPictureWidth,
                                       LoopHistoryMenu::kItemHeight - 2 * kInset)),
          text (LoopHistoryMenu::ageText (loopsAgo))
    {
    }

    void getIdealSize (int& width, int& height) override
    {
        width = LoopHistoryMenu::kItemWidth;
        height = LoopHistoryMenu::kItemHeight;
    }

    void paint (juce::Graphics& g) override
    {
        auto area = getLocalBounds();
        g.setColour (isItemHighlighted() ? Palette::panel.brighter (0.25f) : Palette::panel);
        g.fillRect (area);

        area.reduce (kInset, kInset);
        g.drawImageAt (picture, area.getX(), area.getY());
        area.removeFromLeft (picture.getWidth() + 2 * kInset);

        g.setColour (isItemHighlighted() ? Palette::textPrimary : Palette::textSecondary);
        g.setFont (KestrineDesign::makeFont (kTextHeight));
        g.drawText (text, area, juce::Justification::centredLeft, true);
    }

private:
    const juce::Image picture;
    const juce::String text;
};
} // namespace

juce::String LoopHistoryMenu::ageText (int loopsAgo)
{
    return juce::String (loopsAgo) + (loopsAgo == 1 ? " loop ago" : " loops ago");
}

juce::String LoopHistoryMenu::emptyText() { return "No loop played yet"; }

juce::PopupMenu LoopHistoryMenu::make (const std::vector<PlayedLoop>& loops, juce::Colour voiceColour, int velocity)
{
    juce::PopupMenu menu;

    if (loops.empty())
    {
        menu.addItem (juce::PopupMenu::Item (emptyText()).setEnabled (false));
        return menu;
    }

    for (size_t i = 0; i < loops.size(); ++i)
    {
        const auto loopsAgo = (int) i + 1;
        juce::PopupMenu::Item item (ageText (loopsAgo)); // also what a screen reader says
        item.itemID = loopsAgo;
        item.customComponent = new LoopItem (loops[i], voiceColour, velocity, loopsAgo);
        menu.addItem (std::move (item));
    }

    return menu;
}

void LoopHistoryMenu::show (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> chosen)
{
    // A menu is placed on a display; without one there is nowhere to put it.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                        [safeTarget = juce::Component::SafePointer<juce::Component> (&target),
                         onChosen = std::move (chosen)] (int id)
                        {
                            if (safeTarget != nullptr && id > 0 && onChosen)
                                onChosen (id);
                        });
}

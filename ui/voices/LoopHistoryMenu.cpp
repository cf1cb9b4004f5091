#include "ui/voices/LoopHistoryMenu.h"

#include "ui/voices/LoopPicture.h"
#include "ui/widgets/FlatDrawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

#include <algorithm>

using KestrineDesign::Palette;

namespace
{
constexpr int kInset = 4; // around the picture and the text
constexpr float kTextHeight = 13.0f;

/** One loop: its picture and its age, lit while highlighted. */
class LoopItem final : public juce::PopupMenu::CustomComponent, public juce::SettableTooltipClient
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

/** The menu's tooltips. The screen's tooltip window lives in the screen's own window, and a menu is
    a window of its own; this one, on the desktop, tells only the menu's items' tips, so that it
    never doubles a tip of the screen's. */
class MenuTooltips final : public juce::TooltipWindow
{
public:
    juce::String getTipFor (juce::Component& c) override
    {
        if (dynamic_cast<juce::PopupMenu::CustomComponent*> (&c) == nullptr)
            return {};
        return juce::TooltipWindow::getTipFor (c);
    }
};

/** "Keep it", the parent of the loops to keep, drawn as the loops are; its tooltip says what lock
    does to a restored loop. It keeps the menu's tooltip window for as long as the menu is open. */
class KeepItem final : public juce::PopupMenu::CustomComponent, public juce::SettableTooltipClient
{
public:
    KeepItem() { setTooltip (LoopHistoryMenu::keepTip()); }

    void getIdealSize (int& width, int& height) override
    {
        width = LoopHistoryMenu::kItemWidth;
        height = kKeepHeight;
    }

    void paint (juce::Graphics& g) override
    {
        const bool lit = isItemHighlighted();
        auto area = getLocalBounds();
        g.setColour (lit ? Palette::panel.brighter (0.25f) : Palette::panel);
        g.fillRect (area);

        area.reduce (2 * kInset, 0);
        auto arrow = area.removeFromRight (kKeepHeight / 3).toFloat().withSizeKeepingCentre (6.0f, 10.0f);
        juce::Path triangle;
        triangle.addTriangle (arrow.getTopLeft(), arrow.getBottomLeft(), { arrow.getRight(), arrow.getCentreY() });
        g.setColour (lit ? Palette::textPrimary : Palette::textSecondary);
        g.fillPath (triangle);
        g.setFont (KestrineDesign::makeFont (kTextHeight));
        g.drawText (LoopHistoryMenu::keepText(), area, juce::Justification::centredLeft, true);
    }

private:
    static constexpr int kKeepHeight = 28;
    MenuTooltips tooltips;
};
} // namespace

juce::String LoopHistoryMenu::ageText (int loopsAgo)
{
    return juce::String (loopsAgo) + (loopsAgo == 1 ? " loop ago" : " loops ago");
}

juce::String LoopHistoryMenu::emptyText() { return "No loop played yet"; }

juce::String LoopHistoryMenu::keepText() { return "Keep it"; }

juce::String LoopHistoryMenu::keepTip()
{
    return "Brings the loop back and keeps it: lock 100 %, mutation 0 % (move the sliders to let it change "
           "again). A loop brought back from the list above plays as pictured for one whole pass; then, each "
           "pass, lock keeps that share of its steps and redraws the rest";
}

LoopHistoryMenu::Choice LoopHistoryMenu::choiceOf (int itemId) noexcept
{
    if (itemId > kKeepIds)
        return { itemId - kKeepIds, true };
    return { std::max (0, itemId), false };
}

juce::PopupMenu LoopHistoryMenu::make (const std::vector<PlayedLoop>& loops, juce::Colour voiceColour, int velocity)
{
    juce::PopupMenu menu;

    if (loops.empty())
    {
        menu.addItem (juce::PopupMenu::Item (emptyText()).setEnabled (false));
        return menu;
    }

    juce::PopupMenu keep;

    for (size_t i = 0; i < loops.size(); ++i)
    {
        const auto loopsAgo = (int) i + 1;
        juce::PopupMenu::Item item (ageText (loopsAgo)); // also what a screen reader says
        item.itemID = loopsAgo;
        item.customComponent = new LoopItem (loops[i], voiceColour, velocity, loopsAgo);
        menu.addItem (std::move (item));

        juce::PopupMenu::Item kept (keepText() + ": " + ageText (loopsAgo));
        kept.itemID = keepItemId (loopsAgo);
        auto* picture = new LoopItem (loops[i], voiceColour, velocity, loopsAgo);
        picture->setTooltip (keepTip());
        kept.customComponent = picture;
        keep.addItem (std::move (kept));
    }

    menu.addSeparator();
    juce::PopupMenu::Item parent (keepText());
    parent.customComponent = new KeepItem();
    parent.subMenu = std::make_unique<juce::PopupMenu> (std::move (keep));
    menu.addItem (std::move (parent));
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

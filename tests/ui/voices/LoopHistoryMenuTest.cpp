// A voice's loop history from its row, without a window: a click on the step display (or, in a
// narrow window, on the voice's name) opens a menu of the loops it played, and choosing one puts
// it back.
#include "ui/voices/LoopHistoryMenu.h"
#include "tests/support/EngineRig.h"
#include "tests/support/EngineVoiceHost.h"
#include "tests/ui/voices/VoiceRowParts.h"
#include "tests/ui/widgets/SyntheticMouse.h"
#include "tests/ui/widgets/WidgetPainting.h"
#include "ui/voices/LoopPicture.h"
#include "ui/widgets/Palette.h"

#include <gtest/gtest.h>

using KestrineDesign::Palette;
using SyntheticMouse::mouseAt;
using Part = VoiceRowParts::Child;

namespace
{
struct Item
{
    int id;
    juce::String text;
    bool enabled;
    juce::PopupMenu::CustomComponent* picture;
};

std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.itemID, item.text, item.isEnabled, item.customComponent.get() });
    }
    return items;
}

/** What an item's own component paints, at its ideal size. */
juce::Image paintItem (juce::PopupMenu::CustomComponent& component)
{
    int width = 0, height = 0;
    component.getIdealSize (width, height);
    component.setSize (width, height);
    return WidgetPainting::paintComponent (component);
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return a.getBounds() == b.getBounds();
}

void click (juce::Component& component)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    component.mouseDown (mouseAt (component, centre));
    component.mouseUp (mouseAt (component, centre, {}, centre));
}
} // namespace

/** Voice 0's row over an engine whose voice 0 played eight-step loops and then twelve-step ones;
    the menus the row opens are kept here instead of being shown (there is no display). */
class LoopHistoryMenuTest : public ::testing::Test
{
protected:
    struct Opened
    {
        juce::PopupMenu menu;
        juce::Component* target;
        std::function<void (int)> chosen;
    };

    LoopHistoryMenuTest()
    {
        rig.makeSteady (0);
        voice().lock = 0.5f;
        voice().gateProbability = 0.7f;
        voice().division = 5;
    }

    VoiceParameters& voice() { return *rig.engine->getVoice (0); }

    void playLoops (int length, int loops)
    {
        voice().sequenceLength = length;
        rig.engine->start();
        rig.playFor (length * loops * 62.5 + 1.0);
        rig.engine->stop();
    }

    VoiceRowComponent& makeRow (int width = 1648)
    {
        row = std::make_unique<VoiceRowComponent> (0, voice(), host);
        row->setBounds (0, 0, width, 150);
        row->openMenu = [this] (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> chosen) {
            opened.push_back ({ std::move (menu), &target, std::move (chosen) });
        };
        return *row;
    }

    EngineRig rig;
    EngineVoiceHost host { *rig.engine, *rig.pool };
    std::unique_ptr<VoiceRowComponent> row;
    std::vector<Opened> opened;
};

TEST_F (LoopHistoryMenuTest, AClickOnTheStepDisplayListsEveryLoopNewestFirst)
{
    playLoops (8, 3);
    playLoops (12, 4);
    const auto history = rig.engine->getLoopHistory (&voice());
    ASSERT_EQ (history.size(), 7u);

    auto& display = VoiceRowParts (makeRow()).child (Part::visualizer);
    EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient&> (display).getTooltip(),
               VoiceRowComponent::getLoopHistoryTip());

    click (display);
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0].target, &display);
    const auto items = itemsOf (opened[0].menu);
    ASSERT_EQ (items.size(), history.size() + 2); // the loops, a separator and "Keep it"

    for (size_t i = 0; i < history.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (items[i].id, (int) i + 1);
        EXPECT_EQ (items[i].text, i == 0 ? "1 loop ago" : juce::String (i + 1) + " loops ago");
        EXPECT_TRUE (items[i].enabled);
        ASSERT_NE (items[i].picture, nullptr);
    }

    // Each item is the picture of its loop beside its age: loop pictures differ where loops do.
    const auto pictureOf = [&] (size_t i) {
        return paintItem (*items[i].picture).getClippedImage ({ 0, 0, LoopHistoryMenu::kPictureWidth + 8, 40 });
    };
    for (size_t i = 1; i < history.size(); ++i)
        EXPECT_EQ (samePixels (pictureOf (0), pictureOf (i)), history[0] == history[i]) << i;
    const auto alone = WidgetPainting::paintImage (
        { 0, 0, LoopHistoryMenu::kPictureWidth, 32 }, Palette::panel,
        [&] (juce::Graphics& g)
        {
            g.drawImageAt (LoopPicture::paint (history[0], Palette::getVoiceColour (0), voice().velocity,
                                               LoopHistoryMenu::kPictureWidth, 32),
                           0, 0);
        });
    EXPECT_TRUE (samePixels (pictureOf (0).getClippedImage ({ 4, 4, LoopHistoryMenu::kPictureWidth, 32 }), alone));
}

TEST_F (LoopHistoryMenuTest, ChoosingALoopPutsItBackAndMovesTheLengthSlider)
{
    playLoops (8, 3);
    playLoops (12, 4);
    const auto history = rig.engine->getLoopHistory (&voice());
    const auto& eightSteps = history.at (5);
    ASSERT_EQ (eightSteps.length, 8);
    const VoiceRowParts parts (makeRow());
    ASSERT_EQ (parts.slider (Part::length).getValue(), 12.0);
    click (parts.child (Part::visualizer));
    ASSERT_EQ (opened.size(), 1u);

    // The loops as pictured come back, even after the voice played on meanwhile.
    playLoops (12, 1);
    const auto replaced = voice().currentLoop();
    opened[0].chosen (6);
    EXPECT_EQ (voice().currentLoop(), eightSteps);
    EXPECT_EQ (voice().sequenceLength, 8);
    EXPECT_EQ (parts.slider (Part::length).getValue(), 8.0);
    EXPECT_EQ (rig.engine->getLoopHistory (&voice()).front(), replaced);

    // Once the row is gone, a choice does nothing.
    const auto now = voice().currentLoop();
    click (parts.child (Part::visualizer));
    ASSERT_EQ (opened.size(), 2u);
    row.reset();
    opened[1].chosen (1);
    EXPECT_EQ (voice().currentLoop(), now);
}

TEST_F (LoopHistoryMenuTest, UnderTheLoopsKeepItHoldsEachLoopAgainAndSaysWhatLockDoes)
{
    playLoops (8, 3);
    const auto history = rig.engine->getLoopHistory (&voice());
    ASSERT_EQ (history.size(), 3u);
    click (VoiceRowParts (makeRow()).child (Part::visualizer));
    ASSERT_EQ (opened.size(), 1u);

    juce::PopupMenu::MenuItemIterator it (opened[0].menu);
    const juce::PopupMenu::Item* keep = nullptr;
    bool separated = false;
    while (it.next())
    {
        separated = separated || it.getItem().isSeparator;
        if (it.getItem().text == LoopHistoryMenu::keepText())
            keep = &it.getItem();
    }
    ASSERT_NE (keep, nullptr);
    EXPECT_TRUE (separated) << "a separator between the loops and Keep it";
    ASSERT_NE (keep->subMenu, nullptr);
    ASSERT_NE (keep->customComponent, nullptr);
    auto* keepTip = dynamic_cast<juce::TooltipClient*> (keep->customComponent.get());
    ASSERT_NE (keepTip, nullptr);
    EXPECT_EQ (keepTip->getTooltip(), LoopHistoryMenu::keepTip());
    EXPECT_TRUE (LoopHistoryMenu::keepTip().contains ("lock")) << "the tip says what lock does";

    const auto kept = itemsOf (*keep->subMenu);
    ASSERT_EQ (kept.size(), history.size());
    for (size_t i = 0; i < kept.size(); ++i)
    {
        SCOPED_TRACE (i);
        const int age = (int) i + 1;
        EXPECT_EQ (kept[i].id, LoopHistoryMenu::keepItemId (age));
        EXPECT_EQ (kept[i].text, "Keep it: " + LoopHistoryMenu::ageText (age));
        ASSERT_NE (kept[i].picture, nullptr);
        EXPECT_EQ (dynamic_cast<juce::TooltipClient&> (*kept[i].picture).getTooltip(), LoopHistoryMenu::keepTip());
        // The same picture as the loop's own item above.
        EXPECT_TRUE (samePixels (paintItem (*kept[i].picture), paintItem (*itemsOf (opened[0].menu)[i].picture)));
    }

    // Ids of the two kinds never meet.
    for (int age = 1; age <= LoopHistory::kCapacity; ++age)
    {
        EXPECT_EQ (LoopHistoryMenu::choiceOf (age).loopsAgo, age);
        EXPECT_FALSE (LoopHistoryMenu::choiceOf (age).keep);
        EXPECT_EQ (LoopHistoryMenu::choiceOf (LoopHistoryMenu::keepItemId (age)).loopsAgo, age);
        EXPECT_TRUE (LoopHistoryMenu::choiceOf (LoopHistoryMenu::keepItemId (age)).keep);
    }
}

TEST_F (LoopHistoryMenuTest, KeepItBringsTheLoopBackAndHoldsItWithTheSlidersThatUndoIt)
{
    struct Case
    {
        const char* name;
        float lock, mutation; // before
        bool keep;
    };
    const Case cases[] = {
        { "kept, from the default lock", 0.5f, 0.0f, true },
        { "kept, from a drifting voice", 0.2f, 0.8f, true },
        { "kept, when already held", 1.0f, 0.0f, true },
        { "only brought back", 0.2f, 0.8f, false },
    };

    playLoops (8, 3);
    playLoops (12, 4);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        voice().lock = c.lock;
        voice().mutation = c.mutation;
        opened.clear();
        const VoiceRowParts parts (makeRow());
        click (parts.child (Part::visualizer));
        ASSERT_EQ (opened.size(), 1u);
        const auto history = rig.engine->getLoopHistory (&voice());
        const auto& eightSteps = history.at (history.size() - 2);
        ASSERT_EQ (eightSteps.length, 8);

        opened[0].chosen (c.keep ? LoopHistoryMenu::keepItemId ((int) history.size() - 1) : (int) history.size() - 1);
        EXPECT_EQ (voice().currentLoop(), eightSteps);
        EXPECT_EQ (parts.slider (Part::length).getValue(), 8.0);
        EXPECT_FLOAT_EQ (voice().lock, c.keep ? 1.0f : c.lock);
        EXPECT_FLOAT_EQ (voice().mutation, c.keep ? 0.0f : c.mutation);
        EXPECT_FLOAT_EQ (parts.level (Part::lock).getValue(), voice().lock);
        EXPECT_FLOAT_EQ (parts.level (Part::mutation).getValue(), voice().mutation);

        // Kept, the loop stays pass after pass; only brought back, it drifts after its first pass.
        rig.engine->start();
        rig.playFor (8 * 5 * 62.5);
        rig.engine->stop();
        EXPECT_EQ (voice().currentLoop() == eightSteps, c.keep);

        // A slider moved takes the hold back: lock at the bar's foot.
        auto& lock = parts.level (Part::lock);
        const juce::Point<float> foot { 1.0f, (float) lock.getHeight() - 1.0f };
        lock.mouseDown (mouseAt (lock, foot, juce::ModifierKeys::leftButtonModifier));
        lock.mouseUp (mouseAt (lock, foot, {}, foot));
        EXPECT_LT (voice().lock, 0.1f);
    }
}

TEST_F (LoopHistoryMenuTest, AVoiceWithoutLoopsSaysSo)
{
    click (VoiceRowParts (makeRow()).child (Part::visualizer));
    ASSERT_EQ (opened.size(), 1u);
    const auto items = itemsOf (opened[0].menu);
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].text, LoopHistoryMenu::emptyText());
    EXPECT_FALSE (items[0].enabled);
}

TEST_F (LoopHistoryMenuTest, InANarrowWindowTheNameOpensIt)
{
    playLoops (8, 2);
    struct Case
    {
        int rowWidth;
        bool displayShows;
    };
    // A row is the viewport less 52 px wide; the display gets the row's width less 1180, and only
    // once that is legible (a 1305 px window leaves it 73 px: none).
    for (const auto& c : { Case { 1180 + MiniVoiceVisualizer::kMinLegibleWidth, true },
                           Case { 1179 + MiniVoiceVisualizer::kMinLegibleWidth, false }, Case { 1253, false },
                           Case { 1181, false }, Case { 1180, false }, Case { 1148, false } })
    {
        SCOPED_TRACE (c.rowWidth);
        opened.clear();
        const VoiceRowParts parts (makeRow (c.rowWidth));
        auto& name = parts.label (Part::name);
        EXPECT_EQ (parts.child (Part::visualizer).getWidth() > 0, c.displayShows);
        EXPECT_EQ (name.getTooltip(), c.displayShows ? juce::String() : VoiceRowComponent::getLoopHistoryTip());

        // The row hears the name's clicks as a listener of it.
        juce::MouseListener& rowListening = *row;
        rowListening.mouseUp (mouseAt (name, name.getLocalBounds().getCentre().toFloat()));
        ASSERT_EQ (opened.size(), c.displayShows ? 0u : 1u);
        if (! c.displayShows)
        {
            EXPECT_EQ (opened[0].target, &name);
            EXPECT_EQ (itemsOf (opened[0].menu).size(), 2u + 2u); // two loops, a separator and "Keep it"
        }
    }
}

TEST (LoopPicture, BarsFollowTheNotesInTheVoicesColourAndRestsAreMarks)
{
    PlayedLoop loop;
    loop.length = 4;
    loop.notes = { 60, 72, 66, 80 };
    loop.gates[3] = false; // its note is no part of the span
    const auto colour = Palette::getVoiceColour (2);
    const auto picture = LoopPicture::paint (loop, colour, 127, 200, 40);
    const auto bar = colour.withBrightness (1.0f);
    const auto face = juce::Colours::transparentBlack.overlaidWith (Palette::panel.withAlpha (0.6f));

    // Step 1 (the highest) stands 90 % high, step 0 (the lowest) 10 %, step 2 half way between.
    EXPECT_TRUE (WidgetPainting::near (picture.getPixelAt (75, 5), bar));
    EXPECT_TRUE (WidgetPainting::near (picture.getPixelAt (75, 2), face));
    EXPECT_TRUE (WidgetPainting::near (picture.getPixelAt (25, 37), bar));
    EXPECT_TRUE (WidgetPainting::near (picture.getPixelAt (25, 34), face));
    EXPECT_TRUE (WidgetPainting::near (picture.getPixelAt (125, 40 - 19), bar));
    EXPECT_TRUE (WidgetPainting::near (picture.getPixelAt (125, 40 - 21), face));
    // The rest: a dim 4 px mark at the bottom, nothing above it.
    EXPECT_FALSE (WidgetPainting::near (picture.getPixelAt (175, 36), face, 0));
    EXPECT_FALSE (WidgetPainting::near (picture.getPixelAt (175, 36), bar, 40));
    EXPECT_TRUE (WidgetPainting::near (picture.getPixelAt (175, 20), face));
    // Velocity sets the brightness, as on the step display.
    EXPECT_TRUE (WidgetPainting::near (LoopPicture::paint (loop, colour, 1, 200, 40).getPixelAt (75, 5),
                                       colour.withBrightness (0.5f + 0.5f / 127.0f)));
}

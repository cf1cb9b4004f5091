/*
 * Checks the list of voice rows: its layout, adding and removing voices, the look of the add
 * button, and when the step displays repaint. Clicks are posted as the framework posts them and
 * the message loop is then run, so each test sees the rows after the list has followed the engine.
 * Layout tests compare exact rectangles, and painting tests sample pixels of an image. The refresh
 * tests count repaints with a probe while the message loop runs, both with the list playing and
 * with it stopped.
 */
#include "ui/voices/VoiceListComponent.h"
#include "tests/support/EngineRig.h"
#include "tests/support/EngineVoiceHost.h"
#include "tests/support/MessagePump.h"
#include "tests/ui/voices/VoiceRowParts.h"
#include "tests/ui/widgets/RepaintProbe.h"
#include "tests/ui/widgets/WidgetPainting.h"
#include "ui/widgets/Palette.h"

#include <gtest/gtest.h>

using KestrineDesign::Palette;
using Part = VoiceRowParts::Child;
using WidgetPainting::composite;
using WidgetPainting::near;

/** A list of 1700 x 600 (the main screen's width) over an engine on the recording fake. */
class VoiceListTest : public ::testing::Test
{
protected:
    VoiceListTest() { list.setBounds (0, 0, 1700, 600); }

    // Found by position: the viewport is the list's first child and the add button its second, so
    // a change in the order of the children has to be followed in both functions.
    juce::Viewport& viewport() { return *dynamic_cast<juce::Viewport*> (list.getChildComponent (0)); }
    VoiceListComponent::AddButton& addButton()
    {
        return *dynamic_cast<VoiceListComponent::AddButton*> (list.getChildComponent (1));
    }

    /** Clicks a button as the framework does, and lets the click arrive. */
    static void click (juce::Button& button)
    {
        // triggerClick() only posts the click; nothing has happened to the list until the posted
        // messages are delivered.
        button.triggerClick();
        ASSERT_TRUE (deliverPostedMessages());
    }

    std::vector<juce::Rectangle<int>> rowBounds() const
    {
        // Rows are children of the scrolled content, so these bounds do not depend on the scroll
        // position.
        std::vector<juce::Rectangle<int>> bounds;
        for (const auto& row : list.getRows())
            bounds.push_back (row->getBounds());
        return bounds;
    }

    // The list refers to the host and the host to the rig's engine, so the list has to be
    // destroyed first, which this order ensures.
    EngineRig rig;
    EngineVoiceHost host { *rig.engine, *rig.pool };
    VoiceListComponent list { host };
};

TEST_F (VoiceListTest, OneVoiceIsOneRowInAContent198High)
{
    ASSERT_EQ (list.getRows().size(), 1u);
    EXPECT_EQ (list.getRows()[0]->getBounds(), juce::Rectangle<int> (16, 16, 1648, 150));
    EXPECT_EQ (list.getRows()[0]->getParentComponent(), viewport().getViewedComponent());
    // The content is 20 narrower than the list, and a row leaves 16 free on each side: 1700 - 20 -
    // 32 = 1648. The height is 32 plus 166 for each row, so 198 for one.
    EXPECT_EQ (viewport().getViewedComponent()->getBounds(), juce::Rectangle<int> (0, 0, 1680, 198));
    EXPECT_FALSE (viewport().getVerticalScrollBar().isVisible());
    EXPECT_FALSE (viewport().getHorizontalScrollBar().isVisible());

    for (const auto* bar : { &viewport().getVerticalScrollBar(), &viewport().getHorizontalScrollBar() })
    {
        EXPECT_EQ (bar->findColour (juce::ScrollBar::backgroundColourId), Palette::background);
        EXPECT_EQ (bar->findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xB24A4A4A));
    }
}

TEST_F (VoiceListTest, AddingUpToSixteenStacksRowsEvery166PixelsThenLocks)
{
    // Starts at 2 because the engine begins with one voice. The row count is checked after each
    // click, so a failure shows at the voice that caused it.
    for (int n = 2; n <= kMaxVoices; ++n)
    {
        click (addButton());
        ASSERT_EQ ((int) list.getRows().size(), n);
    }

    const auto bounds = rowBounds();
    for (int i = 0; i < kMaxVoices; ++i)
        EXPECT_EQ (bounds[(size_t) i], juce::Rectangle<int> (16, 16 + 166 * i, 1648, 150)) << "row " << i;
    // The last row starts at 16 + 166 x 15, and the content is 32 + 166 x 16 high, far more than
    // the viewport, so the scroll bar appears.
    EXPECT_EQ (bounds.back().getY(), 2506);
    EXPECT_EQ (viewport().getViewedComponent()->getHeight(), 2688);
    EXPECT_TRUE (viewport().getVerticalScrollBar().isVisible());
    EXPECT_TRUE (addButton().isListFull());
    // A full list does not disable the button. A click still arrives, and the next lines check
    // that it adds nothing.
    EXPECT_TRUE (addButton().isEnabled());

    click (addButton());
    EXPECT_EQ (rig.engine->getNumVoices(), kMaxVoices);
    EXPECT_EQ (list.getRows().size(), (size_t) kMaxVoices);

    // Removing one unlocks the button again.
    click (VoiceRowParts (*list.getRows()[3]).button (Part::trash));
    EXPECT_EQ (list.getRows().size(), (size_t) kMaxVoices - 1);
    EXPECT_FALSE (addButton().isListFull());
}

TEST_F (VoiceListTest, OnlyThePadlockHasATooltipSayingSixteenVoicesIsTheMost)
{
    EXPECT_EQ (addButton().getTooltip(), juce::String());

    // Each click adds a voice, so the loop ends at the limit whatever number the engine started
    // with.
    while (rig.engine->getNumVoices() < kMaxVoices)
        click (addButton());
    EXPECT_TRUE (addButton().getTooltip().startsWith ("16 voices is the most")) << addButton().getTooltip();

    click (VoiceRowParts (*list.getRows()[0]).button (Part::trash));
    EXPECT_EQ (addButton().getTooltip(), juce::String());
}

TEST_F (VoiceListTest, RemovingFromInsideARowsClickRenumbersAndRecoloursTheRest)
{
    click (addButton());
    click (addButton());
    ASSERT_EQ (list.getRows().size(), 3u); // channels 1, 2 and 3

    // The button clicked belongs to the very row that goes away, so the list changes its rows
    // while that row's click is being handled.
    click (VoiceRowParts (*list.getRows()[0]).button (Part::trash));

    ASSERT_EQ (list.getRows().size(), 2u);
    ASSERT_EQ (rig.engine->getNumVoices(), 2);
    for (int i = 0; i < 2; ++i)
    {
        // Name and colour go by the row's place, but the channel stays with the voice: the first
        // row becomes "voice 1" in the first colour and still shows Ch2.
        const VoiceRowParts parts (*list.getRows()[(size_t) i]);
        EXPECT_EQ (parts.label (Part::name).getText(), "voice " + juce::String (i + 1));
        EXPECT_EQ (parts.label (Part::name).findColour (juce::Label::textColourId), Palette::voiceColours[(size_t) i]);
        EXPECT_EQ (parts.menu (Part::channel).getText(), "Ch" + juce::String (i + 2)); // the former voices 2 and 3
        EXPECT_EQ (list.getRows()[(size_t) i]->getY(), 16 + 166 * i);
    }
    EXPECT_EQ (viewport().getViewedComponent()->getHeight(), 32 + 166 * 2);
}

TEST_F (VoiceListTest, RemovingTheOnlyVoiceRebuildsTheSameRow)
{
    auto& voice = *rig.engine->getVoice (0);
    // A scale other than the default marks the voice. If removing it reset or replaced the voice,
    // the rebuilt row would no longer say "Pent Min".
    voice.scale = 9;

    click (VoiceRowParts (*list.getRows()[0]).button (Part::trash));

    ASSERT_EQ (list.getRows().size(), 1u);
    EXPECT_EQ (rig.engine->getNumVoices(), 1);
    const VoiceRowParts parts (*list.getRows()[0]);
    EXPECT_EQ (parts.label (Part::name).getText(), "voice 1");
    EXPECT_EQ (parts.menu (Part::scale).getText(), "Pent Min");
}

TEST_F (VoiceListTest, TheAddStripTakesAtMostFiftyPixelsAtTheBottom)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> button, viewport;
    };
    // The strip is 50 high or the list's whole height if that is less, and the button is centred
    // in it. For 1700 x 600 that gives x 850 - 16 = 834 and y 600 - 50 + 25 - 16 = 559. Halves are
    // rounded down, and in a very low list the button reaches above the top edge.
    const Case cases[] = {
        { 1700, 600, { 834, 559, 32, 32 }, { 0, 0, 1700, 550 } },
        { 1700, 50, { 834, 9, 32, 32 }, { 0, 0, 1700, 0 } },
        { 1700, 40, { 834, 4, 32, 32 }, { 0, 0, 1700, 0 } }, // 40 - 40 + 20 - 16
        { 301, 7, { 134, -13, 32, 32 }, { 0, 0, 301, 0 } }, // 301 / 2 - 16; 7 - 7 + 3 - 16
    };

    for (const auto& c : cases)
    {
        list.setSize (c.width, c.height);
        EXPECT_EQ (addButton().getBounds(), c.button) << c.width << " x " << c.height;
        EXPECT_EQ (viewport().getBounds(), c.viewport) << c.width << " x " << c.height;
        // The width of the scroll bar, 20, is kept free whether or not the bar shows; the row then
        // loses another 16 on each side.
        EXPECT_EQ (list.getRows()[0]->getWidth(), c.width - 52);
        EXPECT_EQ (viewport().getViewedComponent()->getWidth(), c.width - 20);
    }
}

TEST_F (VoiceListTest, TheBackgroundIsDarkAroundTheRows)
{
    // Painted over red, so any spot the list left unpainted would show up as red.
    const auto image = WidgetPainting::paintComponent (list, juce::Colours::red);
    EXPECT_TRUE (near (image.getPixelAt (8, 8), Palette::background, 0));
    EXPECT_TRUE (near (image.getPixelAt (1690, 300), Palette::background, 0));
    EXPECT_TRUE (near (image.getPixelAt (100, 580), Palette::background, 0));
    // The row begins at x 16, so this point is 8 pixels inside it.
    EXPECT_TRUE (near (image.getPixelAt (8 + 16, 75), Palette::panel, 0)); // inside the row
}

/** The add button painted alone, 32 x 32 over the list's background. */
class AddButtonLooks : public ::testing::Test
{
protected:
    AddButtonLooks() { button.setSize (32, 32); }

    // Calls paintButton() with the two states given, so no pointer has to be moved to see a look.
    juce::Image paint (bool highlighted, bool down)
    {
        return WidgetPainting::paintImage (button.getLocalBounds(), Palette::background,
                                           [&] (juce::Graphics& g) { button.paintButton (g, highlighted, down); });
    }

    VoiceListComponent::AddButton button;
    // The circle is translucent, so the colour expected is worked out over the background it is
    // painted on.
    const juce::Colour circle = composite (Palette::background, { juce::Colour (0x4C2C2C2C) });
};

TEST_F (AddButtonLooks, APlusOfTwoBarsThatBrightensOnHoverAndDimsWhenPressed)
{
    struct Case
    {
        const char* what;
        bool highlighted, down;
        juce::Colour plus;
        bool withCircle;
    };
    // Pressed wins over hover for the colour of the plus, and either state brings the circle. The
    // last case is a press whose pointer has left the button.
    const Case cases[] = {
        { "normal", false, false, Palette::textSecondary, false },
        { "hover", true, false, juce::Colour (0xFFFFFFFF), true },
        { "pressed", true, true, juce::Colour (0xFFC4C4C4), true },
        { "pressed, pointer gone", false, true, juce::Colour (0xFFC4C4C4), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = paint (c.highlighted, c.down);
        const auto ground = c.withCircle ? circle : Palette::background;

        // The bars: (3.2, 15, 25.6, 2) and (15, 3.2, 2, 25.6); whole pixels 4 ... 27 and 15 ... 16.
        for (const int along : { 4, 10, 16, 22, 27 })
            for (const int across : { 15, 16 })
            {
                EXPECT_TRUE (near (image.getPixelAt (along, across), c.plus, 1)) << along << ", " << across;
                // The same pairs with x and y exchanged test the upright bar.
                EXPECT_TRUE (near (image.getPixelAt (across, along), c.plus, 1)) << across << ", " << along;
            }

        // Rows 14 and 17 touch the bar on rows 15 and 16, so these two pixels show that it is
        // exactly 2 thick.
        EXPECT_TRUE (near (image.getPixelAt (10, 14), ground, 1)); // just off the bars, inside the circle
        EXPECT_TRUE (near (image.getPixelAt (10, 17), ground, 1));
        EXPECT_TRUE (near (image.getPixelAt (8, 8), ground, 1));
        EXPECT_TRUE (near (image.getPixelAt (0, 0), Palette::background, 0)); // outside the circle
    }
}

TEST_F (AddButtonLooks, APadlockWhileTheListIsFullWhosePressHasNoLookOfItsOwn)
{
    button.setListFull (true);

    struct Case
    {
        const char* what;
        bool highlighted, down;
        juce::Colour glyph;
        bool withCircle;
    };
    // Only the pointer decides the look here: hovering makes the glyph more opaque and adds the
    // circle, and the pressed flag changes neither.
    const Case cases[] = {
        { "normal", false, false, juce::Colour (0x80888888), false },
        { "pressed", false, true, juce::Colour (0x80888888), false },
        { "hover", true, false, juce::Colour (0xE6888888), true },
        { "hover and pressed", true, true, juce::Colour (0xE6888888), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = paint (c.highlighted, c.down);
        const auto ground = c.withCircle ? circle : Palette::background;

        // The body (10.5, 15, 11, 9), corners 2.
        EXPECT_TRUE (near (image.getPixelAt (19, 19), composite (ground, { c.glyph }), 1));
        EXPECT_TRUE (near (image.getPixelAt (18, 22), composite (ground, { c.glyph }), 1));
        EXPECT_TRUE (near (image.getPixelAt (16, 25), ground, 1)); // below the body
        EXPECT_TRUE (near (image.getPixelAt (8, 19), ground, 1));

        // The shackle: the left half of an ellipse centred on (16, 15), 3.5 wide, 6 high, stroked
        // 1.5 thick, from the body up to its top at y 9.
        const auto shackle =
            WidgetPainting::inkBounds (image.getClippedImage ({ 0, 0, 32, 15 }), [&] (juce::Colour p)
                                       { return ! near (p, ground, 3) && ! near (p, Palette::background, 3); });
        // The clip ends at y 15, where the body begins, so only the shackle counts as ink. Its top
        // line is centred on y 9 and 1.5 thick, so it starts at 8.25 and row 8 is the first with
        // ink. On the left it reaches 16 - 3.5 - 0.75 = 11.75, hence column 11.
        EXPECT_EQ (shackle.getY(), 8);
        EXPECT_GE (shackle.getX(), 11);
        EXPECT_LE (shackle.getRight(), 17);
        EXPECT_FALSE (near (image.getPixelAt (12, 14), ground, 3)); // its leftmost part
        EXPECT_TRUE (near (image.getPixelAt (19, 11), ground, 1)); // no right half
    }
}

TEST_F (VoiceListTest, StepDisplaysAreRefreshedOnlyWhileTheEnginePlays)
{
    for (int n = 2; n <= kMaxVoices; ++n)
        click (addButton());
    // Attached after the voices are added, so the repaints caused by the new rows are not counted.
    RepaintProbe probe (list);

    // Stopped: a second of the message loop repaints nothing and runs no refresh.
    pumpMessagesUntil ([] { return false; }, 1000);
    // The condition above is never true, so the loop ran for its full second before these checks.
    EXPECT_FALSE (list.isRefreshingStepDisplays());
    EXPECT_EQ (probe.getCount(), 0);

    // Playing: the playheads' moves show within a refresh period.
    list.setPlaying (true);
    // The list is told separately from the engine: setPlaying() starts the refreshing, while the
    // engine moves the playheads that give it something to repaint.
    rig.engine->start();
    rig.runFor (500);
    EXPECT_TRUE (pumpMessagesUntil ([&probe] { return probe.getCount() > 0; }, 10000));

    // Stopped again: one last look, then quiet.
    rig.engine->stop();
    // Stopping may repaint once more, so the probe is reset after it and before the quiet second
    // is measured.
    list.setPlaying (false);
    EXPECT_FALSE (list.isRefreshingStepDisplays());
    probe.reset();
    pumpMessagesUntil ([] { return false; }, 1000);
    EXPECT_EQ (probe.getCount(), 0);
}

TEST_F (VoiceListTest, APlayheadStepShowsAtTheNextRefreshRepaintingOnlyItsBars)
{
    auto& voice = *rig.engine->getVoice (0);
    // Set before playing starts, so the first refresh draws step 4 and the later move to 5 is the
    // only change left to see.
    voice.currentStep = 4;
    const auto& display = VoiceRowParts (*list.getRows()[0]).get<MiniVoiceVisualizer> (Part::visualizer);
    // Brought into the list's coordinates, because the probe watches the list and its area is
    // compared with this one.
    const auto displayArea = list.getLocalArea (&display, display.getLocalBounds());
    RepaintProbe probe (list);

    list.setPlaying (true);
    EXPECT_GT (list.getStepDisplayRefreshMs(), 0);
    EXPECT_LE (list.getStepDisplayRefreshMs(), 33) << "a step shows within 33 ms";
    // The first refresh may repaint more than a step does, so it is waited for here and cleared
    // from the probe before the step is made.
    ASSERT_TRUE (pumpMessagesUntil ([&probe] { return probe.getCount() > 0; }, 5000)) << "the first look";

    // The engine steps on (played here by the test): the next refresh repaints the bars whose fade
    // changed, 6 of the 16, and nothing outside the display.
    probe.reset();
    voice.currentStep = 5;
    ASSERT_TRUE (pumpMessagesUntil ([&probe] { return probe.getCount() > 0; }, 5000));
    EXPECT_TRUE (displayArea.contains (probe.getArea())) << probe.getArea().toString();
    // Six of the sixteen bars may be repainted, with 2 pixels allowed on top of that share of the
    // width.
    EXPECT_LE (probe.getArea().getWidth(), displayArea.getWidth() * 6 / 16 + 2) << probe.getArea().toString();

    list.setPlaying (false);
    // A period of 0 means that no refresh is running.
    EXPECT_EQ (list.getStepDisplayRefreshMs(), 0);
}

/*
 * Checks one voice row against the VoiceParameters record it edits: what a newly built row shows,
 * which field each control stores, where the children lie and how they are painted. The fixture
 * owns the engine, whose voice 0 is the record under test, and the host that rows are built with.
 * A test builds its row with makeRow(), and VoiceRowParts finds the children by index. Changes
 * sent with sendNotificationSync can be checked at once, but triggerClick() only posts its click,
 * so the click tests run deliverPostedMessages() before they read the result.
 */
#include "tests/support/EngineRig.h"
#include "tests/support/EngineVoiceHost.h"
#include "tests/support/MessagePump.h"
#include "tests/ui/voices/VoiceRowParts.h"
#include "tests/ui/widgets/SyntheticMouse.h"
#include "tests/ui/widgets/WidgetPainting.h"
#include "ui/widgets/Palette.h"

#include <gtest/gtest.h>

using KestrineDesign::Palette;
using SyntheticMouse::mouseAt;
using Part = VoiceRowParts::Child;

namespace
{
/** Every saved field of a voice, and the playhead, as one text. */
juce::String snapshot (const VoiceParameters& v)
{
    // Comparing two of these texts notices a change to any field without the test naming the
    // fields. A write that stores the value already there goes unnoticed. The JSON is kept on one
    // line so that a failed comparison stays readable.
    return juce::JSON::toString (v.toVar(), true) + " " + juce::String (v.currentStep) + " "
           + juce::String (v.currentNote);
}
} // namespace

/** A row of the full 1648 x 150 for voice 0 of an engine over the recording fake, the voice reset
    to a default record. */
class VoiceRowTest : public ::testing::Test
{
protected:
    // This runs before a test builds its row, so the row is filled from the record's own defaults,
    // whatever the engine had put into voice 0.
    VoiceRowTest() { voice() = VoiceParameters(); }

    // Returns a reference into the engine, not a copy, so a test reads the same record the row
    // writes to.
    VoiceParameters& voice() { return *rig.engine->getVoice (0); }

    // The index decides only the row's number, its colour and what it passes to onRemove. The
    // record is voice 0 for every index, so makeRow (2) is titled "voice 3" and still edits voice
    // 0.
    std::unique_ptr<VoiceRowComponent> makeRow (int index = 0)
    {
        auto row = std::make_unique<VoiceRowComponent> (index, voice(), host);
        row->setBounds (0, 0, 1648, 150);
        return row;
    }

    EngineRig rig;
    // Declared after the rig because it is built from the rig's engine and pool. Members are
    // destroyed in reverse order, so the host goes before them, and the rows, being locals of the
    // tests, go before both.
    EngineVoiceHost host { *rig.engine, *rig.pool };
};

TEST_F (VoiceRowTest, ADefaultVoiceShowsItsValues)
{
    const auto row = makeRow();
    const VoiceRowParts parts (*row);

    EXPECT_EQ (parts.label (Part::name).getText(), "voice 1");
    EXPECT_EQ (parts.menu (Part::division).getText(), "1/8");
    EXPECT_EQ (parts.menu (Part::scale).getText(), "Major");
    EXPECT_EQ (parts.menu (Part::root).getText(), "C");
    EXPECT_EQ (parts.slider (Part::length).getValue(), 16.0);
    EXPECT_EQ (parts.levelText (Part::lock), "50%");
    EXPECT_EQ (parts.levelText (Part::mutation), "0%");
    EXPECT_EQ (parts.levelText (Part::gate), "100%");
    EXPECT_EQ (parts.levelText (Part::humanize), "0%");
    EXPECT_EQ (parts.levelText (Part::velocity), "100");
    // The bar runs from 0 to 1 over the velocities 1 to 127, so 100 stands at (100 - 1) / 126,
    // about 0.786. EXPECT_EQ asks for exactly this float, with no tolerance.
    EXPECT_EQ (parts.level (Part::velocity).getValue(), 99.0f / 126.0f);
    EXPECT_EQ (parts.slider (Part::octaveMin).getValue(), 3.0);
    EXPECT_EQ (parts.slider (Part::octaveMax).getValue(), 5.0);
    EXPECT_EQ (parts.menu (Part::device).getText(), "No Device");
    // Id 1 is a real item. JUCE reports 0 when nothing is selected, so this tells a chosen "No
    // Device" from a menu that is merely empty.
    EXPECT_EQ (parts.menu (Part::device).getSelectedId(), 1);
    EXPECT_EQ (parts.menu (Part::channel).getText(), "Ch1");
    EXPECT_FALSE (parts.button (Part::mute).getToggleState());
    EXPECT_FALSE (parts.button (Part::solo).getToggleState());

    const std::pair<Part, const char*> captions[] = {
        { Part::lengthLabel, "pattern length" }, { Part::lockLabel, "lock" },
        { Part::mutationLabel, "mutation" },     { Part::gateLabel, "gate" },
        { Part::humanizeLabel, "humanize" },     { Part::velocityLabel, "velocity" },
        { Part::octaveMinLabel, "oct min" },     { Part::octaveMaxLabel, "oct max" },
    };
    for (const auto& [part, text] : captions)
    {
        EXPECT_EQ (parts.label (part).getText(), text);
        EXPECT_EQ (parts.label (part).findColour (juce::Label::textColourId), Palette::textSecondary) << text;
    }

    const std::pair<Part, const char*> tooltips[] = { { Part::mute, "Mute this voice" },
                                                      { Part::solo, "Solo this voice" },
                                                      { Part::trash, "Remove voice" } };
    for (const auto& [part, text] : tooltips)
        EXPECT_EQ (parts.button (part).getTooltip(), text);

    // Joining the items into one text checks their number, order and wording in a single
    // comparison.
    juce::StringArray channels;
    for (int i = 0; i < parts.menu (Part::channel).getNumItems(); ++i)
        channels.add (parts.menu (Part::channel).getItemText (i));
    EXPECT_EQ (channels.joinIntoString (" "), "Ch1 Ch2 Ch3 Ch4 Ch5 Ch6 Ch7 Ch8 Ch9 Ch10 Ch11 Ch12 Ch13 Ch14 Ch15 Ch16");
}

// A control can only show a value inside its range, so a row whose controls notified while being
// filled would write the limited value back: a stored length of 2 would turn into 4 just by
// opening the row. The record is compared once after building and once after destruction.
TEST_F (VoiceRowTest, BuildingTheRowWritesNothingToTheVoiceEvenOutOfRange)
{
    struct Case
    {
        const char* what;
        std::function<void (VoiceParameters&)> prepare;
    };
    const Case cases[] = {
        { "default", [] (VoiceParameters&) {} },
        { "out of every control's range",
          [] (VoiceParameters& v)
          {
              v.sequenceLength = 2; // the slider shows 4
              v.octaveMin = 9; // the sliders show 8
              v.octaveMax = -1; // and 0
              v.velocity = 0; // the bar shows 1
              v.lock = 1.5f;
              v.mutation = -0.5f;
              v.division = 9; // no menu item
              v.scale = 40;
              v.rootNote = -3;
              v.midiChannel = 0;
              v.isMuted = true;
              v.isSolo = true;
          } },
        { "a listed device", [this] (VoiceParameters& v) { rig.engine->setVoiceDevice (&v, "dev-b", "Device B"); } },
        { "a device that is away", [this] (VoiceParameters& v) { rig.engine->setVoiceDevice (&v, "gone", "Gone"); } },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a fresh record, so nothing an earlier case prepared is left in it.
        voice() = VoiceParameters();
        c.prepare (voice());
        // Taken after prepare(), since the prepared values, valid or not, are the ones that must
        // survive.
        const auto before = snapshot (voice());

        auto row = makeRow();
        // JUCE controls can also notify through the message queue. Running it here brings out a
        // late write that a check straight after construction would miss.
        deliverPostedMessages();
        EXPECT_EQ (snapshot (voice()), before) << c.what;

        // Destroying the row explicitly allows one more comparison, for handlers that would store
        // something while the controls are torn down.
        row.reset();
        EXPECT_EQ (snapshot (voice()), before) << c.what << ", destroyed";
    }
}

TEST_F (VoiceRowTest, PickingAMenuItemStoresItsField)
{
    struct Case
    {
        Part menu;
        int id;
        juce::String text;
        std::function<int (const VoiceParameters&)> field;
        int stored;
    };
    // JUCE keeps id 0 for "nothing selected", so item ids start at 1. Division, scale and root
    // store an index from 0, which is the id less 1: id 5 is "1/16" and is stored as 4. MIDI
    // channels already count from 1, so id 10 is stored as 10.
    const Case cases[] = {
        { Part::division, 5, "1/16", [] (const VoiceParameters& v) { return v.division.load(); }, 4 },
        { Part::scale, 16, "Chromatic", [] (const VoiceParameters& v) { return v.scale.load(); }, 15 },
        { Part::root, 8, "G", [] (const VoiceParameters& v) { return v.rootNote.load(); }, 7 },
        { Part::channel, 10, "Ch10", [] (const VoiceParameters& v) { return v.midiChannel.load(); }, 10 },
    };

    const auto row = makeRow();
    const VoiceRowParts parts (*row);

    for (const auto& c : cases)
    {
        auto& menu = parts.menu (c.menu);
        // The synchronous notification runs the row's handler before this call returns, which is
        // why the field can be read without pumping messages.
        menu.setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (menu.getText(), c.text);
        EXPECT_EQ (c.field (voice()), c.stored) << c.text;
    }
}

TEST_F (VoiceRowTest, MuteAndSoloClicksToggleTheirFields)
{
    const auto row = makeRow();
    const VoiceRowParts parts (*row);

    // Two rounds on the same row: the first click has to set both fields and the second has to
    // clear them, so a handler that only ever stores true would fail.
    for (const bool expected : { true, false })
    {
        parts.button (Part::mute).triggerClick();
        parts.button (Part::solo).triggerClick();
        // Both clicks were only posted and run here. Without them the checks below would say
        // nothing, hence the assertion that ends the test.
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_EQ (voice().isMuted.load(), expected);
        EXPECT_EQ (voice().isSolo.load(), expected);
    }
}

TEST_F (VoiceRowTest, TheKeysToggleShowsAndStoresWhetherTheVoiceFollowsKeys)
{
    // Set before the row is built, because the toggle's first state is taken from the record at
    // that point. It also fixes the start for the loop below, where the first click must give
    // true.
    voice().followsKeys = false;
    const auto row = makeRow();
    const VoiceRowParts parts (*row);
    auto& toggle = parts.get<FollowsKeysToggle> (Part::followsKeys).getButton();
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (parts.child (Part::followsKeys).getY(), parts.child (Part::root).getY()) << "beside the root menu";
    EXPECT_GT (parts.child (Part::followsKeys).getX(), parts.child (Part::root).getRight());

    for (const bool expected : { true, false })
    {
        toggle.triggerClick();
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_EQ (voice().followsKeys.load(), expected);
    }
}

// Drives the bars with a press, a drag and a release. The row is shared by all cases, so the three
// velocity cases follow each other on one bar; the third is only right if the press itself sets
// the level, because the bar was left at 127.
TEST_F (VoiceRowTest, LevelBarsStoreTheirValuesAndVelocityRunsFromOneTo127)
{
    struct Case
    {
        Part bar;
        int dragToY; // pressed at y 30 (the middle), then dragged here
        juce::String text;
        std::function<float (const VoiceParameters&)> field;
        float stored;
    };
    // Cast to float so that velocity fits the same table as the fractions from 0 to 1.
    const auto velocity = [] (const VoiceParameters& v) { return (float) v.velocity.load(); };
    // Pressing in the middle sets 0.5, and from there 200 px of travel cover the whole range,
    // upwards being more. Gate: 30 to 80 is 50 px down, 0.5 - 50 / 200 = 0.25. Humanize: 30 to -20
    // is 50 px up, giving 0.75. Dragging to 400 or -400 goes far past the ends and is held at 0 or
    // 1.
    const Case cases[] = {
        { Part::velocity, 400, "1", velocity, 1.0f }, // to the bottom
        { Part::velocity, -400, "127", velocity, 127.0f }, // to the top
        { Part::velocity, 30, "64", velocity, 64.0f }, // 1 + (int) (126 * 0.5)
        { Part::lock, 400, "0%", [] (const VoiceParameters& v) { return v.lock.load(); }, 0.0f },
        { Part::mutation, -400, "100%", [] (const VoiceParameters& v) { return v.mutation.load(); }, 1.0f },
        { Part::gate, 80, "25%", [] (const VoiceParameters& v) { return v.gateProbability.load(); }, 0.25f },
        { Part::humanize, -20, "75%", [] (const VoiceParameters& v) { return v.humanize.load(); }, 0.75f },
    };

    const auto row = makeRow();
    const VoiceRowParts parts (*row);
    const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };

    for (const auto& c : cases)
    {
        auto& bar = parts.level (c.bar);
        // The events go straight to the bar's own handlers, so the value is stored by the time
        // they return and nothing has to be pumped.
        bar.mouseDown (mouseAt (bar, { 30.0f, 30.0f }, left, { 30.0f, 30.0f }));
        bar.mouseDrag (mouseAt (bar, { 30.0f, (float) c.dragToY }, left, { 30.0f, 30.0f }));
        bar.mouseUp (mouseAt (bar, { 30.0f, (float) c.dragToY }));
        EXPECT_EQ (parts.levelText (c.bar), c.text);
        EXPECT_FLOAT_EQ (c.field (voice()), c.stored) << c.text;
    }
}

// Moving one slider past the other has to take the other along in both the record and the display,
// but silently. If the partner's handler ran too, the two handlers could call each other, so the
// test counts the runs as well as comparing the values.
TEST_F (VoiceRowTest, OctaveSlidersKeepMinimumAtMostMaximumWithoutRunningTheOthersHandler)
{
    const auto row = makeRow();
    const VoiceRowParts parts (*row);

    // Count the handler runs of both sliders, still doing the row's work.
    int handled[2] = { 0, 0 };
    for (const auto part : { Part::octaveMin, Part::octaveMax })
    {
        auto& slider = parts.slider (part);
        // The capture copies the row's handler before the assignment replaces it, and the wrapper
        // calls that copy. Calling slider.onValueChange from inside the wrapper would call the
        // wrapper itself without end.
        slider.onValueChange = [&handled, part, rowHandler = slider.onValueChange]
        {
            ++handled[part == Part::octaveMin ? 0 : 1];
            rowHandler();
        };
    }

    struct Case
    {
        Part moved;
        double to;
        int min, max;
        int minRuns, maxRuns; // handler runs so far
    };
    // The cases build on each other and must stay in this order. From 3 to 5, moving the minimum
    // to 6 gives 6 to 6; the maximum to 2 gives 2 to 2; the maximum to 7 gives 2 to 7; the minimum
    // to 4 gives 4 to 7. Only the moved slider's count goes up at each step.
    const Case cases[] = {
        { Part::octaveMin, 6, 6, 6, 1, 0 }, // raising the minimum above 5 pulls the maximum along
        { Part::octaveMax, 2, 2, 2, 1, 1 }, // lowering the maximum below 6 pulls the minimum along
        { Part::octaveMax, 7, 2, 7, 1, 2 }, // apart again: nothing else moves
        { Part::octaveMin, 4, 4, 7, 2, 2 },
    };

    for (const auto& c : cases)
    {
        parts.slider (c.moved).setValue (c.to, juce::sendNotificationSync);
        EXPECT_EQ (voice().octaveMin.load(), c.min);
        EXPECT_EQ (voice().octaveMax.load(), c.max);
        EXPECT_EQ (parts.slider (Part::octaveMin).getValue(), (double) c.min);
        EXPECT_EQ (parts.slider (Part::octaveMax).getValue(), (double) c.max);
        EXPECT_EQ (handled[0], c.minRuns);
        EXPECT_EQ (handled[1], c.maxRuns);
    }
}

TEST_F (VoiceRowTest, TypedPatternLengthIsKeptInsideFourTo32)
{
    struct Case
    {
        const char* typed;
        int stored;
    };
    // Values outside 4 to 32 stop at the nearer end, and fractions are rounded, 7.8 to 8, not cut
    // off. The stored lengths run 16, 32, 12, 4, 8, so each entry has to change the value and none
    // can pass on what the one before it left.
    const Case cases[] = { { "40", 32 }, { "12", 12 }, { "2", 4 }, { "7.8", 8 } };

    const auto row = makeRow();
    const VoiceRowParts parts (*row);

    for (const auto& c : cases)
    {
        // Goes through the slider's text box, so the slider's own parsing and limiting are part of
        // what is checked.
        parts.type (Part::length, c.typed);
        EXPECT_EQ (voice().sequenceLength.load(), c.stored) << c.typed;
        EXPECT_EQ (parts.slider (Part::length).getValue(), (double) c.stored) << c.typed;
    }
}

TEST_F (VoiceRowTest, LayoutOfAFullWidthRow)
{
    struct Case
    {
        Part child;
        juce::Rectangle<int> bounds;
        int rowHeight = 150;
    };
    // The lower 16 px of a row stay free, and what would reach into them is cut short. At a height
    // of 80 the content ends at 64, so the root menu at y 48 keeps 16 of its 24 px and an octave
    // label, pushed up to 64, keeps none. At 104 the end is 88, and the label at 76 keeps 12. The
    // remove button keeps its 22 px even at 40.
    const Case cases[] = {
        { Part::name, { 16, 16, 120, 30 } },
        { Part::division, { 152, 16, 75, 24 } },
        { Part::scale, { 235, 16, 140, 24 } },
        { Part::root, { 152, 48, 60, 24 } },
        { Part::length, { 152, 80, 220, 26 } },
        { Part::lengthLabel, { 152, 110, 220, 18 } },
        { Part::lock, { 418, 16, 60, 60 } },
        { Part::mutation, { 486, 16, 60, 60 } },
        { Part::gate, { 554, 16, 60, 60 } },
        { Part::humanize, { 622, 16, 60, 60 } },
        { Part::velocity, { 690, 16, 60, 60 } },
        { Part::lockLabel, { 418, 80, 60, 20 } },
        { Part::mutationLabel, { 486, 80, 60, 20 } },
        { Part::gateLabel, { 554, 80, 60, 20 } },
        { Part::humanizeLabel, { 622, 80, 60, 20 } },
        { Part::velocityLabel, { 690, 80, 60, 20 } },
        { Part::device, { 774, 16, 130, 24 } },
        { Part::channel, { 908, 16, 75, 24 } },
        { Part::octaveMin, { 774, 48, 100, 24 } },
        { Part::octaveMax, { 878, 48, 100, 24 } },
        { Part::octaveMinLabel, { 774, 76, 100, 18 } },
        { Part::octaveMaxLabel, { 878, 76, 100, 18 } },
        { Part::visualizer, { 1036, 24, 468, 110 } },
        { Part::mute, { 1508, 16, 30, 24 } },
        { Part::solo, { 1542, 16, 30, 24 } },
        { Part::trash, { 1594, 16, 22, 22 } },
        // Too short for the table: the output column's lines and the buttons keep the pattern
        // column's line heights, and the octave labels get what is left below their sliders.
        { Part::root, { 152, 48, 60, 16 }, 80 },
        { Part::octaveMin, { 774, 48, 100, 16 }, 80 },
        { Part::octaveMax, { 878, 48, 100, 16 }, 80 },
        { Part::octaveMinLabel, { 774, 64, 100, 0 }, 80 },
        { Part::octaveMaxLabel, { 878, 64, 100, 0 }, 80 },
        { Part::visualizer, { 1036, 24, 468, 40 }, 80 },
        { Part::octaveMinLabel, { 774, 76, 100, 12 }, 104 },
        { Part::division, { 152, 16, 75, 8 }, 40 },
        { Part::device, { 774, 16, 130, 8 }, 40 },
        { Part::channel, { 908, 16, 75, 8 }, 40 },
        { Part::mute, { 1508, 16, 30, 8 }, 40 },
        { Part::solo, { 1542, 16, 30, 8 }, 40 },
        { Part::trash, { 1594, 16, 22, 22 }, 40 },
    };

    const auto row = makeRow();
    const VoiceRowParts parts (*row);

    for (const auto& c : cases)
    {
        // One row is resized through all the cases. JUCE lays a component out again only when its
        // size really changes, so the shorter cases also check a new layout of a row that was
        // already laid out.
        row->setSize (1648, c.rowHeight);
        EXPECT_EQ (parts.child (c.child).getBounds(), c.bounds)
            << "child " << (int) c.child << ", " << c.rowHeight << " high";
        // Visibility here is the component's flag, not whether it has an area: a label squeezed to
        // a height of 0 must still not be hidden.
        EXPECT_TRUE (parts.child (c.child).isVisible()) << "child " << (int) c.child;
    }
}

TEST_F (VoiceRowTest, APanelWithOutlineAndFourCrispSeparators)
{
    const auto row = makeRow();
    const auto image = WidgetPainting::paintComponent (*row, Palette::background);

    // The expected colours are blended in the order of painting, the panel over the background and
    // the outline over that, so they also fit palette colours that are partly transparent.
    const auto panel = WidgetPainting::composite (Palette::background, { Palette::panel });
    const auto line = WidgetPainting::composite (panel, { Palette::getOutline() });

    // Each separator must be one pixel wide and run from y 16 to 133, which is 16 px short of
    // either edge. Rows 15 and 134 and the columns on both sides must therefore show the plain
    // panel; a line drawn between two pixels would tint a neighbour.
    for (const int x : { 128, 394, 750, 996 })
    {
        SCOPED_TRACE (testing::Message() << "separator at x " << x);
        // The assertions inside these loops end the test at the first wrong pixel, so a shifted
        // line does not report a hundred failures.
        for (int y = 16; y < 150 - 16; ++y)
            ASSERT_TRUE (WidgetPainting::near (image.getPixelAt (x, y), line, 1)) << "y " << y;

        EXPECT_TRUE (WidgetPainting::near (image.getPixelAt (x, 15), panel, 1));
        EXPECT_TRUE (WidgetPainting::near (image.getPixelAt (x, 134), panel, 1));
        for (int y = 101; y < 134; ++y) // below every child next to a separator
        {
            ASSERT_TRUE (WidgetPainting::near (image.getPixelAt (x - 1, y), panel, 1)) << "left, y " << y;
            ASSERT_TRUE (WidgetPainting::near (image.getPixelAt (x + 1, y), panel, 1)) << "right, y " << y;
        }
    }

    // The row's own outline along the left edge, and a free spot of the panel.
    EXPECT_TRUE (WidgetPainting::near (image.getPixelAt (0, 75), line, 2));
    EXPECT_TRUE (WidgetPainting::near (image.getPixelAt (8, 75), panel, 1));
}

TEST_F (VoiceRowTest, ARowIsDrawnInItsVoicesColour)
{
    // Index 2 on the record of voice 0 shows that title and colour come from the index and not
    // from the record.
    const auto row = makeRow (2);
    const VoiceRowParts parts (*row);
    const auto colour = Palette::voiceColours[2];

    EXPECT_EQ (parts.label (Part::name).getText(), "voice 3");
    EXPECT_EQ (parts.label (Part::name).findColour (juce::Label::textColourId), colour);
    for (const auto part : { Part::length, Part::octaveMin, Part::octaveMax })
    {
        auto& slider = parts.slider (part);
        EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId), colour);
        EXPECT_EQ (slider.findColour (juce::Slider::trackColourId), Palette::panel);
        EXPECT_EQ (slider.findColour (juce::Slider::textBoxTextColourId), Palette::textPrimary);
        EXPECT_EQ (slider.findColour (juce::Slider::textBoxBackgroundColourId), juce::Colours::transparentBlack);
    }

    // The lock bar stands at 50 %: its lower half is filled with the voice's colour.
    const auto image = WidgetPainting::paintComponent (*row, Palette::background);
    // The bar starts at (418, 16) and is 60 px high, so half full means filled from 30 px down.
    // The pixel checked lies 50 px down, well inside the fill.
    EXPECT_TRUE (WidgetPainting::near (image.getPixelAt (418 + 30, 16 + 50), colour, 1));
}

TEST_F (VoiceRowTest, RemoveButtonPassesTheVoiceIndex)
{
    for (const int index : { 0, 3 })
    {
        const auto row = makeRow (index);
        // A list and not a single number, so that a second call for one click would show up as
        // well.
        std::vector<int> asked;
        row->onRemove = [&asked] (int i) { asked.push_back (i); };

        VoiceRowParts (*row).button (Part::trash).triggerClick();
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_EQ (asked, std::vector<int> { index });
    }
}

// The row has to survive its owner deleting it in the middle of the click: when onRemove returns,
// the row, its button and the callback object itself no longer exist, and nothing on the way back
// may touch them.
TEST_F (VoiceRowTest, ARowMayBeDestroyedFromInsideItsOwnRemoveClick)
{
    auto row = makeRow();
    bool asked = false;
    row->onRemove = [&] (int)
    {
        // Set before the reset, because the reset also destroys the function object that holds
        // this lambda and its captures.
        asked = true;
        row.reset(); // what the list's rebuild does
    };

    VoiceRowParts (*row).button (Part::trash).triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (asked);
    EXPECT_EQ (row, nullptr);
}

/*
 * Checks a voice's rhythm settings from three sides: the panel that edits them, the small step
 * display that draws them, and MIDI controllers learned for the panel's controls. The fixture
 * opens the panel through the row's rhythm button, and its tests compare the voice's rhythm with
 * the button's short text. The display test needs no engine and reads pixels of a painted image.
 * The learning test builds its own rig, because it needs a second voice and a learner attached to
 * the host.
 */
#include "ui/voices/RhythmPanel.h"
#include "session/MidiLearn.h"
#include "tests/support/EngineRig.h"
#include "tests/support/EngineVoiceHost.h"
#include "tests/support/LearnerMidiHost.h"
#include "tests/ui/voices/VoiceRowParts.h"
#include "tests/ui/widgets/WidgetPainting.h"

#include <gtest/gtest.h>

using Part = VoiceRowParts::Child;

/** A row of voice 0 with its rhythm panel opened through the button under the name. */
class RhythmPanelTest : public ::testing::Test
{
protected:
    RhythmPanelTest()
    {
        row.setBounds (0, 0, 1648, 150);
        button().openPanel();
    }

    VoiceParameters& voice() { return *rig.engine->getVoice (0); }
    RhythmButton& button() { return VoiceRowParts (row).get<RhythmButton> (Part::rhythm); }
    // The host owns the panel and could be showing none; throwing ends the test with a clear
    // message.
    RhythmPanel& panel()
    {
        auto* p = dynamic_cast<RhythmPanel*> (host.shownPanel.get());
        if (p == nullptr)
            throw std::runtime_error ("no rhythm panel is shown");
        return *p;
    }

    // The row uses the host and the host uses the rig, so they are built in this order and
    // destroyed in reverse.
    EngineRig rig;
    EngineVoiceHost host { *rig.engine, *rig.pool };
    VoiceRowComponent row { 0, voice(), host };
};

TEST_F (RhythmPanelTest, EachControlWritesItsSettingAndTheButtonSaysTheRhythm)
{
    EXPECT_EQ (button().getText(), "straight");
    // The bounds are relative to the row: below y 30 is under the name, and the right edge must
    // stay inside the name column.
    EXPECT_TRUE (button().getBounds().getY() > 30 && button().getRight() < VoiceRowComponent::nameColumnWidth + 16)
        << "under the name";

    panel().getSwingSlider().setValue (0.66, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (voice().rhythm.swing, 0.66f);
    EXPECT_EQ (button().getText(), "66%");

    // The hits slider can be used only while the Euclidean gate is on, so it is looked at before
    // and after the toggle.
    EXPECT_FALSE (panel().getHitsSlider().isEnabled());
    panel().getEuclideanButton().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (voice().rhythm.gateMode, VoiceRhythm::euclideanGate);
    EXPECT_TRUE (panel().getHitsSlider().isEnabled());
    panel().getHitsSlider().setValue (5, juce::sendNotificationSync);
    panel().getRotationSlider().setValue (3, juce::sendNotificationSync);
    EXPECT_EQ (voice().rhythm.euclidHits, 5);
    EXPECT_EQ (voice().rhythm.euclidRotation, 3);

    panel().getRatchetSlider().setValue (0.5, juce::sendNotificationSync);
    panel().getRatchetCountSlider().setValue (4, juce::sendNotificationSync);
    panel().getDecaySlider().setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (voice().rhythm.ratchetProbability, 0.5f);
    EXPECT_EQ (voice().rhythm.ratchetCount, 4);
    EXPECT_FLOAT_EQ (voice().rhythm.ratchetDecay, 0.25f);

    // The menu's ids are the direction's value plus one, since a JUCE combo box keeps id 0 for
    // "nothing selected".
    panel().getDirectionMenu().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (voice().rhythm.direction, VoiceRhythm::pendulum);
    // The text joins only the parts that differ from a plain rhythm: swing, hits, ratchet count
    // and direction. Rotation, ratchet probability and decay were changed too but have no part in
    // it.
    EXPECT_EQ (button().getText(), "66% E5 x4 pend");
}

TEST_F (RhythmPanelTest, HitsAndRotationStayWithinThePatternLength)
{
    // Written straight to the voice, so that the length slider alone is answerable for what
    // changes afterwards.
    voice().rhythm.gateMode = VoiceRhythm::euclideanGate;
    voice().rhythm.euclidHits = 12;
    voice().rhythm.euclidRotation = 15;

    // The length slider shortens the pattern: hits and rotation follow, nothing else changes.
    const int division = voice().division, channel = voice().midiChannel;
    VoiceRowParts (row).slider (Part::length).setValue (6, juce::sendNotificationSync);
    EXPECT_EQ (voice().rhythm.euclidHits, 6);
    // Rotation ends one below the length: with 6 steps the turns 0 to 5 are all there are, as a
    // turn by 6 gives the same pattern again. Hits may fill the whole length, hence 6 above.
    EXPECT_EQ (voice().rhythm.euclidRotation, 5);
    EXPECT_EQ (button().getText(), "E6");
    EXPECT_EQ (voice().division, division);
    EXPECT_EQ (voice().midiChannel, channel);

    // The length was changed outside the panel, so the panel is told to read the voice again
    // before its slider ranges are checked.
    panel().showVoice();
    EXPECT_EQ (panel().getHitsSlider().getMaximum(), 6.0);
    EXPECT_EQ (panel().getRotationSlider().getMaximum(), 5.0);
}

TEST (RhythmStepDisplay, EuclideanRestsAreRestsAndRatchetsAreTicksAtTheBarsTop)
{
    VoiceParameters voice;
    voice.sequenceLength = 8;
    // Equal notes give bars of equal height, so any difference between the columns comes from the
    // rhythm and not from the melody.
    for (auto& note : voice.sequence)
        note = 60;
    voice.currentStep = 7;
    voice.rhythm.gateMode = VoiceRhythm::euclideanGate;
    voice.rhythm.euclidHits = 3; // hits on steps 1, 4 and 7

    MiniVoiceVisualizer display;
    display.setSize (160, 100); // 20 px a step, bars x 2 .. 17 of each column
    display.setVisible (true);
    display.setVoice (&voice);
    display.setVoiceColour (juce::Colour (0xFF7FB5B5));

    // Column 0 lies left of the first bar, which begins at x 2, so this pixel is plain background.
    const auto background = WidgetPainting::paintComponent (display, juce::Colours::black).getPixelAt (0, 50);
    auto image = WidgetPainting::paintComponent (display, juce::Colours::black);
    for (int step = 0; step < 8; ++step)
    {
        // Steps count from 0 here. Each column is sampled at its middle, so step 4 is read at x
        // 90, and the tolerance of 0 lets even a faded bar count as drawn.
        const bool hit = step == 1 || step == 4 || step == 7;
        // A bar stands 10 % high at an equal note; a rest is only its mark at the bottom.
        EXPECT_EQ (! WidgetPainting::near (image.getPixelAt (step * 20 + 10, 92), background, 0), hit)
            << "step " << step;
    }

    // Ratchets at 100 %: every sounding bar gets a tick between each two of its repeats.
    voice.rhythm.ratchetProbability = 1.0f;
    // Two repeats leave a single gap, so one tick is expected, at the middle of the bar. The
    // pixels beside it and below it must still be bar, or the bar would have vanished instead of
    // being split.
    voice.rhythm.ratchetCount = 2;
    image = WidgetPainting::paintComponent (display, juce::Colours::black);
    EXPECT_TRUE (WidgetPainting::near (image.getPixelAt (20 + 10, 91), background, 2)) << "the tick splits the bar";
    EXPECT_FALSE (WidgetPainting::near (image.getPixelAt (20 + 6, 91), background, 0)) << "beside it the bar";
    EXPECT_FALSE (WidgetPainting::near (image.getPixelAt (20 + 10, 98), background, 0)) << "below the tick the bar";

    // At less than 100 %, only the steps that ratcheted the last time they played.
    voice.rhythm.ratchetProbability = 0.5f;
    // Only step 4 is marked, so its bar at x 90 keeps the tick while step 1, read at x 30, loses
    // the one it had at 100 %.
    voice.rhythm.markRatcheted (4, true);
    image = WidgetPainting::paintComponent (display, juce::Colours::black);
    EXPECT_FALSE (WidgetPainting::near (image.getPixelAt (20 + 10, 91), background, 0));
    EXPECT_TRUE (WidgetPainting::near (image.getPixelAt (80 + 10, 91), background, 2));
}

// The panel's controls are learned like the row's: for the row's voice, each moved by its
// controller and shown on the panel; the voice's "Keys" toggle in the row too.
TEST (RhythmPanelLearn, EveryRhythmControlAndTheKeysToggleFollowALearnedController)
{
    EngineRig rig;
    // The test works on the second voice, index 1, so that a binding made for voice 0 by mistake
    // would show.
    rig.engine->addVoice();
    MidiLearn learner { *rig.engine };
    LearnerMidiHost learnHost { learner };
    EngineVoiceHost host { *rig.engine, *rig.pool };
    // The learner is attached before the row and its panel are built.
    host.midiLearn = &learnHost;
    learner.setInputSlots ({ { "in-knobs", "Knobs" } });
    VoiceRowComponent row { 1, *rig.engine->getVoice (1), host };
    row.setBounds (0, 0, 1648, 150);
    auto& voice = *rig.engine->getVoice (1);
    // With 12 steps the highest hits and rotation are 12 and 11, two values that can be told apart
    // in the checks below.
    voice.sequenceLength = 12;
    VoiceRowParts (row).get<RhythmButton> (Part::rhythm).openPanel();
    auto* panel = dynamic_cast<RhythmPanel*> (host.shownPanel.get());
    ASSERT_NE (panel, nullptr);

    // Slot 0 is the one input set up above. The message goes straight to the learner, with no
    // device involved.
    const auto cc = [&learner] (int number, int value)
    { learner.handleInputMessage (0, juce::MidiMessage::controllerEvent (1, number, value), 0.0); };
    // The order matters: the learn item arms the control, the message with value 0 names the
    // controller, and service() takes it in before the jump item is chosen for that control. The
    // final 127 then moves the control to the top of its range.
    const auto learnJump = [&] (LearnableControls& learnable, juce::Component& control, int number)
    {
        learnable.choose (control, LearnableControls::MenuItem::learnItem);
        cc (number, 0);
        learner.service();
        learnable.choose (control, LearnableControls::MenuItem::jumpItem);
        cc (number, 127);
    };
    auto& learnable = panel->getLearnableControls();
    // Each control gets a controller number of its own, 1 to 9, so no binding replaces another and
    // nine must remain.
    learnJump (learnable, panel->getSwingSlider(), 1);
    learnJump (learnable, panel->getEuclideanButton(), 2);
    learnJump (learnable, panel->getHitsSlider(), 3);
    learnJump (learnable, panel->getRotationSlider(), 4);
    learnJump (learnable, panel->getRatchetSlider(), 5);
    learnJump (learnable, panel->getRatchetCountSlider(), 6);
    learnJump (learnable, panel->getDecaySlider(), 7);
    learnJump (learnable, panel->getDirectionMenu(), 8);
    auto& keysToggle = VoiceRowParts (row).get<FollowsKeysToggle> (Part::followsKeys).getButton();
    learnJump (row.getLearnableControls(), keysToggle, 9);
    ASSERT_EQ (learner.getBindings().size(), 9u);
    for (const auto& binding : learner.getBindings())
        EXPECT_EQ (binding.voice, 1);

    EXPECT_FLOAT_EQ (voice.rhythm.swing, VoiceRhythm::kMaxSwing);
    EXPECT_TRUE (voice.rhythm.isEuclidean());
    // The controller's 127 stands for the top of the present range, which for hits and rotation
    // depends on the pattern's length.
    EXPECT_EQ (voice.rhythm.euclidHits, 12) << "hits beyond the pattern's length";
    EXPECT_EQ (voice.rhythm.euclidRotation, 11) << "rotation beyond the pattern's length";
    EXPECT_FLOAT_EQ (voice.rhythm.ratchetProbability, 1.0f);
    EXPECT_EQ (voice.rhythm.ratchetCount, VoiceRhythm::kMaxRatchetCount);
    EXPECT_FLOAT_EQ (voice.rhythm.ratchetDecay, VoiceRhythm::kMaxRatchetDecay);
    EXPECT_EQ (voice.rhythm.direction, VoiceRhythm::random);
    EXPECT_TRUE (voice.followsKeys) << "the toggle's first press turned it off, the second on";

    // Value 0 takes swing to the bottom of its range, which is straight, and switches the toggle
    // off.
    cc (1, 0);
    cc (9, 0);
    // The messages change the voice; the widgets are brought up to date by refresh(), called by
    // hand here before they are read.
    learnable.refresh();
    row.getLearnableControls().refresh();
    EXPECT_FLOAT_EQ (voice.rhythm.swing, VoiceRhythm::kStraight);
    EXPECT_DOUBLE_EQ (panel->getSwingSlider().getValue(), VoiceRhythm::kStraight) << "the panel shows the learned swing";
    // Direction was left at its last value by controller 8, so the menu shows that value plus one.
    EXPECT_EQ (panel->getDirectionMenu().getSelectedId(), VoiceRhythm::random + 1);
    EXPECT_FALSE (voice.followsKeys);
    EXPECT_FALSE (keysToggle.getToggleState());
}

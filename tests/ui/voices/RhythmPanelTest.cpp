#include "ui/voices/RhythmPanel.h"
#include "tests/support/EngineRig.h"
#include "tests/support/EngineVoiceHost.h"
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
    RhythmPanel& panel()
    {
        auto* p = dynamic_cast<RhythmPanel*> (host.shownPanel.get());
        if (p == nullptr)
            throw std::runtime_error ("no rhythm panel is shown");
        return *p;
    }

    EngineRig rig;
    EngineVoiceHost host { *rig.engine, *rig.pool };
    VoiceRowComponent row { 0, voice(), host };
};

TEST_F (RhythmPanelTest, EachControlWritesItsSettingAndTheButtonSaysTheRhythm)
{
    EXPECT_EQ (button().getText(), "straight");
    EXPECT_TRUE (button().getBounds().getY() > 30 && button().getRight() < VoiceRowComponent::nameColumnWidth + 16)
        << "under the name";

    panel().getSwingSlider().setValue (0.66, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (voice().rhythm.swing, 0.66f);
    EXPECT_EQ (button().getText(), "66%");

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

    panel().getDirectionMenu().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (voice().rhythm.direction, VoiceRhythm::pendulum);
    EXPECT_EQ (button().getText(), "66% E5 x4 pend");
}

TEST_F (RhythmPanelTest, HitsAndRotationStayWithinThePatternLength)
{
    voice().rhythm.gateMode = VoiceRhythm::euclideanGate;
    voice().rhythm.euclidHits = 12;
    voice().rhythm.euclidRotation = 15;

    // The length slider shortens the pattern: hits and rotation follow, nothing else changes.
    const int division = voice().division, channel = voice().midiChannel;
    VoiceRowParts (row).slider (Part::length).setValue (6, juce::sendNotificationSync);
    EXPECT_EQ (voice().rhythm.euclidHits, 6);
    EXPECT_EQ (voice().rhythm.euclidRotation, 5);
    EXPECT_EQ (button().getText(), "E6");
    EXPECT_EQ (voice().division, division);
    EXPECT_EQ (voice().midiChannel, channel);

    panel().showVoice();
    EXPECT_EQ (panel().getHitsSlider().getMaximum(), 6.0);
    EXPECT_EQ (panel().getRotationSlider().getMaximum(), 5.0);
}

TEST (RhythmStepDisplay, EuclideanRestsAreRestsAndRatchetsAreTicksAtTheBarsTop)
{
    VoiceParameters voice;
    voice.sequenceLength = 8;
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

    const auto background = WidgetPainting::paintComponent (display, juce::Colours::black).getPixelAt (0, 50);
    auto image = WidgetPainting::paintComponent (display, juce::Colours::black);
    for (int step = 0; step < 8; ++step)
    {
        const bool hit = step == 1 || step == 4 || step == 7;
        // A bar stands 10 % high at an equal note; a rest is only its mark at the bottom.
        EXPECT_EQ (! WidgetPainting::near (image.getPixelAt (step * 20 + 10, 92), background, 0), hit)
            << "step " << step;
    }

    // Ratchets at 100 %: every sounding bar gets a tick between each two of its repeats.
    voice.rhythm.ratchetProbability = 1.0f;
    voice.rhythm.ratchetCount = 2;
    image = WidgetPainting::paintComponent (display, juce::Colours::black);
    EXPECT_TRUE (WidgetPainting::near (image.getPixelAt (20 + 10, 91), background, 2)) << "the tick splits the bar";
    EXPECT_FALSE (WidgetPainting::near (image.getPixelAt (20 + 6, 91), background, 0)) << "beside it the bar";
    EXPECT_FALSE (WidgetPainting::near (image.getPixelAt (20 + 10, 98), background, 0)) << "below the tick the bar";

    // At less than 100 %, only the steps that ratcheted the last time they played.
    voice.rhythm.ratchetProbability = 0.5f;
    voice.rhythm.markRatcheted (4, true);
    image = WidgetPainting::paintComponent (display, juce::Colours::black);
    EXPECT_FALSE (WidgetPainting::near (image.getPixelAt (20 + 10, 91), background, 0));
    EXPECT_TRUE (WidgetPainting::near (image.getPixelAt (80 + 10, 91), background, 2));
}

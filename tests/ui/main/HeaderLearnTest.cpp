// MIDI learn on the main screen: the header's tempo and sync offset, and a row's controls, reach
// the session's learner; a learned value shows on the control.
#include "tests/ui/main/ScreenRig.h"

#include <gtest/gtest.h>

using Item = LearnableControls::MenuItem;

namespace
{
/** Plays CC `number` on the knobs' input, through the session's input pool. */
void cc (ScreenRig& rig, int number, int value)
{
    rig.devices.feedInput ("in-knobs", juce::MidiMessage::controllerEvent (1, number, value));
}

/** Plugs the knobs in. */
MidiLearn& knobsPlugged (ScreenRig& rig)
{
    rig.devices.addInput ("in-knobs", "Knobs");
    rig.screen->getSession().refreshDevices();
    return rig.screen->getSession().getMidiLearn();
}

/** Learns the control at `component` from CC `number`, as Jump. */
void learnJump (LearnableControls& learnable, ScreenRig& rig, juce::Component& component, int number)
{
    learnable.choose (component, Item::learnItem);
    cc (rig, number, 0);
    rig.screen->getSession().getMidiLearn().service();
    learnable.choose (component, Item::jumpItem);
}
} // namespace

TEST (HeaderLearn, TheTempoAndTheSyncOffsetFollowTheirControllersAndShowIt)
{
    ScreenRig rig;
    auto& session = rig.screen->getSession();
    knobsPlugged (rig);
    auto& header = rig.child<HeaderComponent> ("header");
    auto& learnable = header.getLearnableControls();

    learnJump (learnable, rig, rig.child ("tempoControl"), 3);
    learnJump (learnable, rig, rig.child ("syncOffsetSlider"), 4);
    cc (rig, 3, 127);
    cc (rig, 4, 0);
    EXPECT_FLOAT_EQ (session.getTempo(), 300.0f);
    EXPECT_FLOAT_EQ (session.getSyncOffsetMs(), -50.0f);

    learnable.refresh();
    auto& tempoSlider = rig.child<juce::Slider> ("tempoSlider");
    EXPECT_EQ (tempoSlider.getValue(), 300.0);
    EXPECT_EQ (rig.child<juce::Slider> ("syncOffsetSlider").getValue(), -50.0);
    EXPECT_TRUE (tempoSlider.getTooltip().endsWith ("\nMIDI: CC 3, channel 1, Knobs (Jump)"))
        << tempoSlider.getTooltip();
    EXPECT_TRUE (learnable.showsBinding (rig.child ("tempoControl")));

    // The header's background keeps its menu of commands.
    EXPECT_GT (header.makeCommandMenu().getNumItems(), 0);
}

TEST (HeaderLearn, ARowOnTheScreenLearnsForItsVoice)
{
    ScreenRig rig;
    rig.addVoice();
    auto& learner = knobsPlugged (rig);
    std::vector<VoiceRowComponent*> rows;
    for (auto* c : rig.child ("voiceList").getChildren())
        if (auto* viewport = dynamic_cast<juce::Viewport*> (c))
            for (auto* inner : viewport->getViewedComponent()->getChildren())
                if (auto* row = dynamic_cast<VoiceRowComponent*> (inner))
                    rows.push_back (row);
    ASSERT_EQ (rows.size(), 2u);

    auto& secondRow = *rows[1];
    auto& gate =
        *secondRow.getChildComponent (10); // name, 3 menus, length and label, lock and label, mutation and label, gate
    learnJump (secondRow.getLearnableControls(), rig, gate, 9);
    ASSERT_EQ (learner.getBindings().size(), 1u);
    EXPECT_EQ (learner.getBindings()[0].voice, 1);
    cc (rig, 9, 0);
    EXPECT_FLOAT_EQ (rig.screen->getEngine().getVoice (1)->gateProbability, 0.0f);
}

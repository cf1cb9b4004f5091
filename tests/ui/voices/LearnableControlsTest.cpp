// A voice row's MIDI learn: the right-click menu's items and what choosing them does, the marks
// and tooltips of bound and learning controls, learned values shown on the controls, and right
// clicks that leave the controls' values alone.
#include "engine/BindableControls.h"
#include "session/MidiLearn.h"
#include "tests/support/EngineRig.h"
#include "tests/support/EngineVoiceHost.h"
#include "tests/support/LearnerMidiHost.h"
#include "tests/ui/voices/VoiceRowParts.h"
#include "tests/ui/widgets/SyntheticMouse.h"

#include <gtest/gtest.h>

using Part = VoiceRowParts::Child;
using Item = LearnableControls::MenuItem;

namespace
{
/** The text of each item of `menu`, with "[x]" when ticked and "(off)" when disabled. */
juce::StringArray itemsOf (const juce::PopupMenu& menu)
{
    juce::StringArray items;
    // The iterator stays on the top level of the menu; items of sub-menus would not be listed.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator)
            items.add (item.text + (item.isTicked ? " [x]" : "") + (item.isEnabled ? "" : " (off)"));
    }
    return items;
}
} // namespace

// Voice 0's row with a learner on the same engine. Controller messages are handed straight to the
// learner, so no MIDI device is needed, and the tests call service() and refresh() themselves
// where the running program would do so over time.
class LearnableRowTest : public ::testing::Test
{
protected:
    LearnableRowTest()
    {
        // The row is a pointer so that it can be built here, once the host already has its
        // learner.
        host.midiLearn = &learnHost;
        // Slot 0 is the input that cc() sends from. The id is what bindings store, and the name is
        // what tooltips show.
        learner.setInputSlots ({ { "in-knobs", "Knobs" } });
        row = std::make_unique<VoiceRowComponent> (0, *rig.engine->getVoice (0), host);
        row->setBounds (0, 0, 1648, 150);
    }

    // Sends one controller message on channel 1 from input slot 0. While a control is learning,
    // the tests follow it with learner.service() before they expect the binding to exist.
    void cc (int number, int value)
    {
        learner.handleInputMessage (0, juce::MidiMessage::controllerEvent (1, number, value), 0.0);
    }

    // Each member is built on the ones above it, so the row goes first at destruction and the
    // engine last.
    EngineRig rig;
    MidiLearn learner { *rig.engine };
    LearnerMidiHost learnHost { learner };
    EngineVoiceHost host { *rig.engine, *rig.pool };
    std::unique_ptr<VoiceRowComponent> row;
};

TEST_F (LearnableRowTest, LearnBindsTheNextControllerAndTheBarShowsItsMarkTooltipAndValues)
{
    auto& learnable = row->getLearnableControls();
    auto& lock = *row->getChildComponent (Part::lock);
    auto& voice = *rig.engine->getVoice (0);

    // With nothing bound, only learning is on offer; the other three items need a binding to act
    // on.
    EXPECT_EQ (itemsOf (learnable.makeMenu (lock)),
               juce::StringArray ({ "Learn MIDI", "Forget MIDI (off)", "Pickup (off)", "Jump (off)" }));
    EXPECT_FALSE (learnable.showsBinding (lock));

    learnable.choose (lock, Item::learnItem);
    ASSERT_TRUE (learner.getLearning().has_value());
    EXPECT_EQ (learner.getLearning()->control, BindableControls::indexOf ("lock"));
    EXPECT_EQ (learner.getLearning()->voice, 0);
    // Starting to learn shows on the control only at a refresh, unlike Jump and Forget below,
    // whose tooltips are checked without one.
    learnable.refresh();
    auto* tooltip = dynamic_cast<juce::SettableTooltipClient*> (&lock);
    ASSERT_NE (tooltip, nullptr);
    EXPECT_TRUE (tooltip->getTooltip().contains ("Learning MIDI"));
    EXPECT_TRUE (learnable.showsLearning (lock));
    EXPECT_FALSE (learnable.showsBinding (lock));

    // This message makes the binding and leaves the controller at 0, the starting point for the
    // pickup below. A new binding begins in Pickup mode, as the tooltip and the ticked item
    // confirm.
    cc (7, 0);
    learner.service();
    learnable.refresh();
    EXPECT_EQ (tooltip->getTooltip(), "MIDI: CC 7, channel 1, Knobs (Pickup)");
    EXPECT_TRUE (learnable.showsBinding (lock));
    EXPECT_FALSE (learnable.showsLearning (lock));
    EXPECT_EQ (itemsOf (learnable.makeMenu (lock)),
               juce::StringArray ({ "Learn MIDI", "Forget MIDI", "Pickup [x]", "Jump" }));

    // Learned values reach the voice at once and the bar at the next refresh.
    voice.lock = 0.5f;
    // In Pickup mode the controller has to reach the current value before it takes over. Going
    // from 0 to 64 (64 / 127 = 0.504) passes the lock's 0.5, so the following 100 sets 100 / 127 =
    // 0.787.
    cc (7, 64);
    cc (7, 100);
    EXPECT_FLOAT_EQ (voice.lock, 100.0f / 127.0f);
    learnable.refresh();
    EXPECT_FLOAT_EQ (dynamic_cast<KestrineDesign::ScaleControl&> (lock).getValue(), 100.0f / 127.0f);

    learnable.choose (lock, Item::jumpItem);
    EXPECT_EQ (tooltip->getTooltip(), "MIDI: CC 7, channel 1, Knobs (Jump)");
    learnable.choose (lock, Item::forgetItem);
    // Forgetting removes the binding itself, and the tooltip and mark go with it without another
    // refresh.
    EXPECT_TRUE (learner.getBindings().empty());
    EXPECT_TRUE (tooltip->getTooltip().isEmpty());
    EXPECT_FALSE (learnable.showsBinding (lock));
}

TEST_F (LearnableRowTest, EveryControlOfTheRowShowsItsLearnedValue)
{
    auto& voice = *rig.engine->getVoice (0);
    const VoiceRowParts parts (*row);
    auto& learnable = row->getLearnableControls();
    const std::pair<Part, const char*> controls[] = {
        { Part::division, "division" }, { Part::scale, "scale" },         { Part::root, "root" },
        { Part::length, "length" },     { Part::octaveMin, "octaveMin" }, { Part::octaveMax, "octaveMax" },
        { Part::mute, "mute" },         { Part::solo, "solo" },
    };
    // Control i learns controller number i, so the eight bindings stay apart. The 0 makes the
    // binding, and Jump then lets the 127 apply at once, wherever the control's value stood; in
    // Pickup mode the result could depend on that value.
    for (size_t i = 0; i < std::size (controls); ++i)
    {
        learnable.choose (*row->getChildComponent (controls[i].first), Item::learnItem);
        cc ((int) i, 0);
        learner.service();
        learnable.choose (*row->getChildComponent (controls[i].first), Item::jumpItem);
        cc ((int) i, 127);
    }
    // One refresh after all eight moves has to bring every control up to date.
    learnable.refresh();

    // 127 is the top of each control's range, so the menus are expected at their highest id, the
    // length at 32, both octave sliders at 8 and the two buttons on.
    EXPECT_EQ (parts.menu (Part::division).getSelectedId(), 6);
    EXPECT_EQ (parts.menu (Part::scale).getSelectedId(), 16);
    EXPECT_EQ (parts.menu (Part::root).getSelectedId(), 12);
    EXPECT_EQ (parts.slider (Part::length).getValue(), 32.0);
    EXPECT_EQ (parts.slider (Part::octaveMin).getValue(), 8.0);
    EXPECT_EQ (parts.slider (Part::octaveMax).getValue(), 8.0);
    EXPECT_TRUE (parts.get<juce::Button> (Part::mute).getToggleState());
    EXPECT_TRUE (parts.get<juce::Button> (Part::solo).getToggleState());
    EXPECT_TRUE (voice.isMuted && voice.isSolo);
    for (const auto& [part, key] : controls)
        EXPECT_TRUE (learnable.showsBinding (*row->getChildComponent (part))) << key;
}

TEST_F (LearnableRowTest, ARightClickMovesNoSliderAndTogglesNoButton)
{
    const VoiceRowParts parts (*row);
    auto& voice = *rig.engine->getVoice (0);
    auto& length = parts.slider (Part::length);
    auto& muteButton = parts.get<juce::Button> (Part::mute);
    juce::Component& mute = muteButton; // its mouse handlers are public as a component's
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // The first point is 4 px from the slider's right end, far from where a length of 16 out of 32
    // sits, so a press the slider took for its own would change the length visibly.
    const juce::Point<float> nearEnd ((float) length.getWidth() - 4.0f, 10.0f), centre (15.0f, 10.0f);

    length.mouseDown (SyntheticMouse::mouseAt (length, nearEnd, right, nearEnd));
    length.mouseUp (SyntheticMouse::mouseAt (length, nearEnd, right, nearEnd));
    // Nothing has set the length, so 16 is the voice's starting value.
    EXPECT_EQ (voice.sequenceLength, 16);
    mute.mouseDown (SyntheticMouse::mouseAt (mute, centre, right, centre));
    mute.mouseUp (SyntheticMouse::mouseAt (mute, centre, right, centre));
    EXPECT_FALSE (voice.isMuted);

    // The left button still works.
    mute.mouseDown (SyntheticMouse::mouseAt (mute, centre, left, centre));
    mute.mouseUp (SyntheticMouse::mouseAt (mute, centre, left, centre));
    // This shows that the right click was ignored for its button and not because the synthetic
    // events miss the control.
    EXPECT_TRUE (voice.isMuted);
}

TEST_F (LearnableRowTest, LearningIntoAFullSetUpSaysSoAndLearnsNothing)
{
    // Fills the learner to its limit. The entries are all alike, so the test relies on
    // loadBindings() counting each of them and not folding equal ones together.
    std::vector<MidiBinding> full ((size_t) MidiBinding::kMaxBindings);
    for (auto& b : full)
    {
        b.control = BindableControls::indexOf ("tempo");
        b.inputId = "in-knobs";
    }
    learner.loadBindings (full);

    row->getLearnableControls().choose (*row->getChildComponent (Part::gate), Item::learnItem);
    // The refusal comes when the item is chosen, before any controller is moved, so no learning is
    // left pending.
    EXPECT_FALSE (learner.getLearning().has_value());
    // An ASSERT, since the lines below index the first message and must not run on an empty list.
    ASSERT_EQ (host.messages.size(), 1u);
    EXPECT_TRUE (host.messages[0].isWarning);
    EXPECT_EQ (host.messages[0].title, "No New MIDI Binding");
    EXPECT_EQ (host.messages[0].text, "A set-up holds at most 256 MIDI bindings: forget one first.");
}

// MIDI learn on a bare engine: the learner is fed as the input pool feeds its listeners (on the
// test's thread), and serviced as its message-thread timer would.
#include "session/MidiLearn.h"
#include "engine/BindableControls.h"
#include "tests/support/EngineRig.h"
#include "tests/support/FakeSessionTimeline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Target = MidiLearn::Target;
using Mode = MidiBinding::Mode;

// Looks the key up in the control table. An unknown key fails the test with its name, but EXPECT
// doesn't stop it, so the negative index still reaches the caller.
int controlNamed (const char* key)
{
    const int index = BindableControls::indexOf (key);
    EXPECT_GE (index, 0) << key;
    return index;
}

// Joins an engine to a learner with two named inputs: slot 0 is "in-knobs", slot 1 is "in-keys".
// Messages go straight into handleInputMessage, stamped with the rig's clock, which moves only
// when a test advances it.
struct LearnRig
{
    LearnRig() { learner.setInputSlots ({ { "in-knobs", "Knobs" }, { "in-keys", "Keys" } }); }

    void cc (int slot, int channel, int number, int value)
    {
        learner.handleInputMessage (slot, juce::MidiMessage::controllerEvent (channel, number, value),
                                    rig.clock.nowMs());
    }
    // A whole key press: note-on and note-off carry the same time, as the clock isn't moved
    // between them.
    void press (int slot, int channel, int note)
    {
        learner.handleInputMessage (slot, juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100),
                                    rig.clock.nowMs());
        learner.handleInputMessage (slot, juce::MidiMessage::noteOff (channel, note), rig.clock.nowMs());
    }

    /** Learns `target` from CC `number` on slot 0, channel 1. */
    void learnCc (Target target, int number, Mode mode = Mode::jump)
    {
        // An ASSERT in a helper returns from the helper alone; the calling test runs on with the
        // failure recorded.
        ASSERT_TRUE (learner.learn (target, mode));
        // Value 0 teaches. Tests that start a control elsewhere set it before or after this call,
        // depending on whether the teaching message itself is under test.
        cc (0, 1, number, 0);
        learner.service();
        ASSERT_FALSE (learner.getLearning().has_value());
    }

    // Reads through the table's own accessor, so the result is on the control's scale: an item
    // index for steps, 0 to 1 otherwise. A target with voice -1 belongs to the engine and gets a
    // null voice.
    double valueOf (Target target)
    {
        const auto& control = BindableControls::get (target.control);
        return control.read (*rig.engine, target.voice >= 0 ? rig.engine->getVoice (target.voice) : nullptr);
    }

    // Must stay declared before the learner, whose initialiser dereferences rig.engine. Members
    // are destroyed in reverse, so the learner also goes before the engine.
    EngineRig rig;
    MidiLearn learner { *rig.engine };
};

TEST (MidiLearn, EveryControlOfTheTableFollowsItsLearnedControllerFromBottomToTop)
{
    LearnRig t;
    for (int c = 0; c < BindableControls::size(); ++c)
    {
        const auto& control = BindableControls::get (c);
        const Target target { c, control.perVoice ? 0 : -1 };
        SCOPED_TRACE (control.key);
        // Set again on each pass, because the "length" control is itself driven to its bottom in
        // this loop and would leave a short sequence for the controls after it.
        t.rig.engine->getVoice (0)->sequenceLength = 32; // Euclid's hits and rotation reach their top only there

        // Each control gets a CC number of its own, so the bindings from earlier passes stay in
        // place without moving. The numbers must stay within 127 as the table grows.
        t.learnCc (target, 10 + c);
        // A control with 6 steps tops out at item 5; the other kinds top out at 1.0.
        const double top = control.kind == BindableControls::Kind::steps ? control.numValues - 1 : 1.0;
        t.cc (0, 1, 10 + c, 127);
        EXPECT_NEAR (t.valueOf (target), top, 1.0e-6);
        t.cc (0, 1, 10 + c, 0);
        EXPECT_NEAR (t.valueOf (target), 0.0, 1.0e-6);
    }

    // The ends as the engine and the voice hold them.
    t.cc (0, 1, 10 + controlNamed ("tempo"), 127);
    EXPECT_FLOAT_EQ (t.rig.engine->getTempo(), SequencerEngine::kMaxTempo);
    t.cc (0, 1, 10 + controlNamed ("length"), 127);
    t.cc (0, 1, 10 + controlNamed ("velocity"), 127);
    const auto* voice = t.rig.engine->getVoice (0);
    EXPECT_EQ (voice->sequenceLength, 32);
    EXPECT_EQ (voice->velocity, 127);
    // One binding per control: the repeated messages above added none.
    EXPECT_EQ (t.learner.getBindings().size(), (size_t) BindableControls::size());
}

TEST (MidiLearn, TheGestureThatTeachesMovesNothingAndANoteTeachesOnlyAToggle)
{
    LearnRig t;
    const Target lock { controlNamed ("lock"), 0 };
    // Midway, so that the teaching value of 127 would show as 1.0 if it were applied.
    t.rig.engine->getVoice (0)->lock = 0.5f;

    ASSERT_TRUE (t.learner.learn (lock, Mode::jump));
    t.press (1, 3, 60); // a key cannot drive a level: learning goes on
    t.learner.service();
    EXPECT_TRUE (t.learner.getLearning().has_value());
    t.cc (1, 3, 21, 127);
    t.learner.service();
    EXPECT_FALSE (t.learner.getLearning().has_value());
    EXPECT_FLOAT_EQ (t.rig.engine->getVoice (0)->lock, 0.5f);

    const auto bindings = t.learner.getBindingsOf (lock);
    ASSERT_EQ (bindings.size(), 1u);
    EXPECT_EQ (bindings[0].inputId, "in-keys");
    EXPECT_EQ (bindings[0].inputName, "Keys");
    EXPECT_EQ (bindings[0].channel, 3);
    EXPECT_EQ (bindings[0].number, 21);
    EXPECT_EQ (bindings[0].source, MidiBinding::Source::controller);

    // Another channel, input or number moves nothing.
    t.cc (1, 4, 21, 0);
    t.cc (0, 3, 21, 0);
    t.cc (1, 3, 22, 0);
    EXPECT_FLOAT_EQ (t.rig.engine->getVoice (0)->lock, 0.5f);
    t.cc (1, 3, 21, 0);
    EXPECT_FLOAT_EQ (t.rig.engine->getVoice (0)->lock, 0.0f);

    // Cancelled, the next message teaches nothing.
    ASSERT_TRUE (t.learner.learn ({ controlNamed ("gate"), 0 }));
    t.learner.cancelLearning();
    t.cc (0, 1, 5, 10);
    t.learner.service();
    EXPECT_TRUE (t.learner.getBindingsOf ({ controlNamed ("gate"), 0 }).empty());
}

TEST (MidiLearn, AMenuSplitsTheControllerRangeIntoEqualParts)
{
    LearnRig t;
    const Target division { controlNamed ("division"), 0 };
    t.learnCc (division, 7);

    // Six items: 128 values in parts of 21.33.
    const std::pair<int, int> cases[] = { { 0, 0 },  { 21, 0 }, { 22, 1 },  { 42, 1 },  { 43, 2 },
                                          { 63, 2 }, { 64, 3 }, { 106, 4 }, { 107, 5 }, { 127, 5 } };
    // The item is value * 6 / 128 rounded down: 21 gives 0.98, item 0; 22 gives 1.03, item 1; 106
    // gives 4.97, item 4; 107 gives 5.02, item 5. The cases sit on both sides of such edges.
    for (const auto& [value, item] : cases)
    {
        t.cc (0, 1, 7, value);
        EXPECT_EQ (t.rig.engine->getVoice (0)->division, item) << "CC value " << value;
    }
}

TEST (MidiLearn, PickupTakesOverOnASweepWithoutAJump)
{
    // 127 -> 0 in 40 messages over 2 s, and in 4 that leap over the value in one message.
    for (const int messages : { 40, 4 })
    {
        SCOPED_TRACE (messages);
        // A fresh rig for each sweep, so the second doesn't start with a control already taken
        // over.
        LearnRig t;
        const Target lock { controlNamed ("lock"), 0 };
        auto& voice = *t.rig.engine->getVoice (0);
        voice.lock = 0.4f;
        // This teaches with 0, below the lock's 0.4, and the sweep then starts at 127, above it.
        // That first step must not count as passing the value.
        t.learnCc (lock, 1, Mode::pickup);

        bool tookOver = false;
        for (int i = 0; i < messages; ++i)
        {
            // With 4 messages the values are 127, 85, 42 and 0, or 1.0, 0.67, 0.33 and 0. None
            // lands near 0.4, so the third takes over by having passed it.
            const int value = (int) std::lround (127.0 * (messages - 1 - i) / (messages - 1));
            const float before = voice.lock;
            t.cc (0, 1, 1, value);
            t.rig.clock.advanceMs (2000.0 / messages);

            if (! tookOver)
            {
                // Above the value nothing moves; the message that reaches or passes it takes over.
                tookOver = value / 127.0 <= 0.4 + BindingPickup::kPickupWindow;
                EXPECT_FLOAT_EQ (voice.lock, tookOver ? (float) (value / 127.0) : before) << "message " << i;
            }
            else
            {
                EXPECT_FLOAT_EQ (voice.lock, (float) (value / 127.0)) << "message " << i;
            }
        }
        EXPECT_TRUE (tookOver);
        EXPECT_FLOAT_EQ (voice.lock, 0.0f);
    }
}

TEST (MidiLearn, PickupLetsGoWhenTheControlIsMovedElsewhereAndJumpDoesNot)
{
    LearnRig t;
    auto& voice = *t.rig.engine->getVoice (0);
    t.learnCc ({ controlNamed ("gate"), 0 }, 2, Mode::pickup);
    t.learnCc ({ controlNamed ("mutation"), 0 }, 3, Mode::jump);
    // Set after learning, so both controls start from a known 0.5 whatever the teaching did.
    voice.gateProbability = 0.5f;
    voice.mutation = 0.5f;

    // 64 / 127 is 0.504, close enough to 0.5 to take over at once.
    t.cc (0, 1, 2, 64); // within 2 %: taken over
    t.cc (0, 1, 2, 70);
    EXPECT_FLOAT_EQ (voice.gateProbability, 70.0f / 127.0f);

    voice.gateProbability = 0.9f; // the mouse
    // 72 / 127 is 0.567. The step from 70 neither comes near 0.9 nor passes it, so the binding has
    // to wait again.
    t.cc (0, 1, 2, 72);
    EXPECT_FLOAT_EQ (voice.gateProbability, 0.9f);

    t.cc (0, 1, 3, 10); // jump: at once
    EXPECT_FLOAT_EQ (voice.mutation, 10.0f / 127.0f);
}

TEST (MidiLearn, TheLowControllersPairWithTheirFineHalvesIntoFourteenBits)
{
    LearnRig t;
    auto& voice = *t.rig.engine->getVoice (0);
    // CC 1 is the coarse half; its fine half is CC 33, 32 higher, which is never learned by
    // itself.
    t.learnCc ({ controlNamed ("humanize"), 0 }, 1);

    t.cc (0, 1, 1, 64); // alone: 7 bits
    EXPECT_FLOAT_EQ (voice.humanize, 64.0f / 127.0f);

    // 64 * 128 is 8192, and 8192 / 16383 is 0.50003, a little under the 0.5039 that 7 bits gave.
    t.cc (0, 1, 33, 0); // the pair arrives: 14 bits
    EXPECT_FLOAT_EQ (voice.humanize, (float) (64 * 128) / 16383.0f);
    t.cc (0, 1, 1, 80); // the coarse half waits for its fine one
    EXPECT_FLOAT_EQ (voice.humanize, (float) (64 * 128) / 16383.0f);
    // 80 * 128 + 127 is 10367, or 0.633 of 16383. Applying the coarse half early would have shown
    // a passing value between the two.
    t.cc (0, 1, 33, 127);
    EXPECT_FLOAT_EQ (voice.humanize, (float) (80 * 128 + 127) / 16383.0f);
}

TEST (MidiLearn, TogglesFollowTheUpperHalfOfACcOrFlipAtEachPress)
{
    LearnRig t;
    auto& voice = *t.rig.engine->getVoice (0);
    const Target mute { controlNamed ("mute"), 0 }, solo { controlNamed ("solo"), 0 };
    t.learnCc (mute, 40);

    ASSERT_TRUE (t.learner.learn (solo, Mode::jump));
    t.press (1, 2, 36);
    t.learner.service();
    ASSERT_EQ (t.learner.getBindingsOf (solo).size(), 1u);
    EXPECT_EQ (t.learner.getBindingsOf (solo)[0].source, MidiBinding::Source::note);
    // The press that taught the note must not flip the solo as well.
    EXPECT_FALSE (voice.isSolo);

    // 64 and 63 are the two sides of the switching point.
    for (const auto& [value, on] : { std::pair { 64, true }, { 63, false }, { 127, true }, { 0, false } })
    {
        t.cc (0, 1, 40, value);
        EXPECT_EQ ((bool) voice.isMuted, on) << value;
    }

    // One press sends note-on and note-off but flips once; if the release counted too, the solo
    // would end where it began.
    t.press (1, 2, 36);
    EXPECT_TRUE (voice.isSolo);
    t.press (1, 2, 36);
    EXPECT_FALSE (voice.isSolo);
}

TEST (MidiLearn, OneCcMovesEveryControlBoundToItAndAControlKeepsTwoBindings)
{
    LearnRig t;
    t.rig.engine->addVoice(); // before taking the records, which it moves
    auto& first = *t.rig.engine->getVoice (0);
    auto& second = *t.rig.engine->getVoice (1);
    const Target lockOfFirst { controlNamed ("lock"), 0 }, lockOfSecond { controlNamed ("lock"), 1 };

    t.learnCc (lockOfFirst, 20);
    t.learnCc (lockOfSecond, 20);
    t.cc (0, 1, 20, 127);
    EXPECT_FLOAT_EQ (first.lock, 1.0f);
    EXPECT_FLOAT_EQ (second.lock, 1.0f);

    // Learning again adds a binding beside CC 20 instead of replacing it.
    t.learnCc (lockOfFirst, 21);
    EXPECT_EQ (t.learner.getBindingsOf (lockOfFirst).size(), 2u);
    t.cc (0, 1, 21, 0);
    EXPECT_FLOAT_EQ (first.lock, 0.0f);
    EXPECT_FLOAT_EQ (second.lock, 1.0f);

    // A third: the oldest goes.
    t.learnCc (lockOfFirst, 22);
    const auto kept = t.learner.getBindingsOf (lockOfFirst);
    ASSERT_EQ (kept.size(), 2u);
    EXPECT_EQ (kept[0].number, 21);
    EXPECT_EQ (kept[1].number, 22);

    t.learner.forget (lockOfFirst);
    EXPECT_TRUE (t.learner.getBindingsOf (lockOfFirst).empty());
    // The second voice still holds its own binding to CC 20; forgetting goes by target, not by
    // controller.
    EXPECT_EQ (t.learner.getBindingsOf (lockOfSecond).size(), 1u);
}

TEST (MidiLearn, ARemovedVoiceTakesItsBindingsAndLaterVoicesKeepTheirs)
{
    LearnRig t;
    auto& engine = *t.rig.engine;
    engine.addVoice();
    engine.addVoice();
    const int lock = controlNamed ("lock");
    t.learnCc ({ lock, 0 }, 30);
    t.learnCc ({ lock, 1 }, 31);
    t.learnCc ({ lock, 2 }, 32);

    // The voice at index 2 moves down to index 1, and its binding to CC 32 has to move with it.
    engine.removeVoice (1);
    ASSERT_EQ (engine.getNumVoices(), 2);
    EXPECT_EQ (t.learner.getBindings().size(), 2u);
    EXPECT_TRUE (t.learner.getBindingsOf ({ lock, 2 }).empty());
    ASSERT_EQ (t.learner.getBindingsOf ({ lock, 1 }).size(), 1u);
    EXPECT_EQ (t.learner.getBindingsOf ({ lock, 1 })[0].number, 32);

    t.cc (0, 1, 31, 127); // the removed voice's: nothing
    t.cc (0, 1, 32, 127);
    EXPECT_FLOAT_EQ (engine.getVoice (1)->lock, 1.0f);
    // Voice 0's lock is never driven here after learning, so it still holds its starting 0.5.
    EXPECT_FLOAT_EQ (engine.getVoice (0)->lock, 0.5f);
}

TEST (MidiLearn, ABindingWaitsForItsInputAndFindsItByIdentifierThenName)
{
    LearnRig t;
    const int gate = controlNamed ("gate");
    // Built by hand as a saved set-up would supply it. Channel and source keep their defaults,
    // which must match the controller messages sent on channel 1 below.
    MidiBinding binding;
    binding.control = gate;
    binding.voice = 0;
    binding.inputId = "in-pads";
    binding.inputName = "Pads";
    binding.number = 9;
    binding.mode = Mode::jump;
    t.learner.loadBindings ({ binding });
    auto& voice = *t.rig.engine->getVoice (0);

    for (int slot = 0; slot < 4; ++slot)
        t.cc (slot, 1, 9, 0);
    EXPECT_FLOAT_EQ (voice.gateProbability, 1.0f); // absent: waits

    // The empty entry keeps slot 1 occupied, so "Pads" lands in slot 2.
    t.learner.setInputSlots ({ { "in-knobs", "Knobs" }, {}, { "in-pads", "Pads" } });
    t.cc (2, 1, 9, 0);
    EXPECT_FLOAT_EQ (voice.gateProbability, 0.0f);

    // Back under a new identifier, in another slot: found by its name.
    t.learner.setInputSlots ({ { "in-knobs", "Knobs" }, { "in-pads-2", "Pads" } });
    // Slot 2 was the input's old place; a binding that remembered the slot would react here.
    t.cc (2, 1, 9, 127);
    EXPECT_FLOAT_EQ (voice.gateProbability, 0.0f);
    t.cc (1, 1, 9, 127);
    EXPECT_FLOAT_EQ (voice.gateProbability, 1.0f);
}

TEST (MidiLearn, TheSetUpHoldsAtMost256Bindings)
{
    LearnRig t;
    std::vector<MidiBinding> many (300);
    for (size_t i = 0; i < many.size(); ++i)
    {
        // All 300 aim at the tempo, yet 256 stay: loading is held to the total, not to the two per
        // control that learning keeps.
        many[i].control = controlNamed ("tempo");
        many[i].inputId = "in-knobs";
        many[i].number = (int) (i % 128);
    }
    t.learner.loadBindings (many);
    EXPECT_EQ (t.learner.getBindings().size(), (size_t) MidiBinding::kMaxBindings);
    // With the table full, learn() refuses at the start and returns false.
    EXPECT_FALSE (t.learner.learn ({ controlNamed ("lock"), 0 }));
}

TEST (MidiLearn, ALearnedTempoOnLinkGoesThroughTheMessageThread)
{
    LearnRig t;
    FakeSessionTimeline timeline (120.0, 0.0, 0.0);
    t.rig.engine->setSessionTimeline (&timeline);
    t.rig.engine->setClockSource (ClockSource::Link);
    t.learnCc ({ controlNamed ("tempo"), -1 }, 50);

    t.cc (0, 1, 50, 127);
    // Also shows that learning the control asked for no tempo.
    EXPECT_TRUE (timeline.tempoRequests.empty()); // the input thread asks nothing of the session
    t.learner.service();
    ASSERT_EQ (timeline.tempoRequests.size(), 1u);
    EXPECT_DOUBLE_EQ (timeline.tempoRequests[0], SequencerEngine::kMaxTempo);

    // On the internal clock it reaches the engine at once.
    t.rig.engine->setClockSource (ClockSource::Internal);
    // No service() call before the check: this path doesn't wait for the message thread.
    t.cc (0, 1, 50, 0);
    EXPECT_FLOAT_EQ (t.rig.engine->getTempo(), SequencerEngine::kMinTempo);
    EXPECT_GT (t.learner.getValueChanges(), 0u);
}
} // namespace

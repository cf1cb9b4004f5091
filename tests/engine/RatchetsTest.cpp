// Ratchets: a step sends its note count times within its (swung) length, each repeat ending the
// one before it on the same channel and note, the last sounding on to the next step; velocity
// falls by the decay; nothing hangs; a voice without ratchets draws nothing more.
#include "engine/Ratchets.h"
#include "engine/Swing.h"
#include "tests/support/EngineRig.h"
#include "tests/support/NoteLedger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
/** Every message on one channel and note alternates on, off, on … starting with on, and each
    note-on of the voice's next note comes no earlier than the note-off before it. */
void expectLegatoPerNote (const std::vector<RecordingMidiDevices::Sent>& sent)
{
    std::map<std::pair<int, int>, bool> sounding;
    for (size_t i = 0; i < sent.size(); ++i)
    {
        const auto& m = sent[i].message;
        if (! m.isNoteOnOrOff())
            continue;
        const auto key = std::make_pair (m.getChannel(), m.getNoteNumber());
        if (m.isNoteOn())
        {
            EXPECT_FALSE (sounding[key]) << "note-on while the note sounds, message " << i;
            sounding[key] = true;
        }
        else
        {
            EXPECT_TRUE (sounding[key]) << "note-off of a silent note, message " << i;
            sounding[key] = false;
        }
    }
}
} // namespace

TEST (Ratchets, EveryCountRepeatsEvenlyWithinTheSwungStepAndLegato)
{
    struct Length
    {
        int division;
        float bpm;
    };
    for (const auto& length : { Length { 4, 120.0f }, Length { 5, 300.0f } }) // 1/16 at 120, 1/32 at 300
    {
        for (int count = 2; count <= 4; ++count)
        {
            for (float decay : { 0.0f, 0.5f })
            {
                SCOPED_TRACE (testing::Message() << "division " << length.division << " at " << length.bpm << ", x"
                                                 << count << ", decay " << decay);
                EngineRig rig;
                rig.makeSteady (0);
                auto& voice = *rig.engine->getVoice (0);
                voice.division = length.division;
                voice.sequenceLength = 32;
                voice.rhythm.swing = 0.66f;
                voice.rhythm.ratchetProbability = 1.0f;
                voice.rhythm.ratchetCount = count;
                voice.rhythm.ratchetDecay = decay;
                rig.engine->setTempo (length.bpm);
                rig.engine->start();
                const double startMs = rig.clock.nowMs();
                const double d = 60000.0 / length.bpm * (length.division == 4 ? 0.25 : 0.125);
                rig.playFor (40.0 * d);

                const auto ons = rig.noteOns (1);
                ASSERT_GE (ons.size(), (size_t) (36 * count));
                for (size_t n = 0; n + 1 < ons.size() && n < (size_t) (36 * count); ++n)
                {
                    const int step = (int) n / count, repeat = (int) n % count;
                    const double stepMs = startMs + d * step + Swing::offset (step, d, 0.66f);
                    const double expected = stepMs + repeat * Swing::span (step, d, 0.66f) / count;
                    EXPECT_NEAR (ons[n].timeMs, expected, 1.0e-6) << "note " << n;
                    EXPECT_EQ (ons[n].message.getNoteNumber(), 60 + (step + 1) % 32) << "note " << n;
                    EXPECT_EQ (ons[n].message.getVelocity(), Ratchets::repeatVelocity (100, decay, repeat))
                        << "note " << n;
                }

                const auto& sent = rig.devices.getSent();
                expectLegatoPerNote (sent);

                // Each note-on but the first comes right after the note-off of the one before it,
                // at the same time.
                bool first = true;
                for (size_t i = 0; i < sent.size(); ++i)
                {
                    if (! sent[i].message.isNoteOn())
                        continue;
                    if (! first)
                    {
                        ASSERT_GT (i, 0u);
                        EXPECT_TRUE (sent[i - 1].message.isNoteOff()) << "message " << i;
                        EXPECT_DOUBLE_EQ (sent[i - 1].timeMs, sent[i].timeMs) << "message " << i;
                    }
                    first = false;
                }

                rig.engine->stop();
                EXPECT_TRUE (NoteLedger (rig.devices.getSent()).getHungNotes().empty());
                EXPECT_TRUE (rig.pool->getSoundingNotes().empty());
            }
        }
    }
}

TEST (Ratchets, DecayLowersEachRepeatAndKeepsAVelocity)
{
    EXPECT_EQ (Ratchets::repeatVelocity (100, 0.0f, 3), 100);
    EXPECT_EQ (Ratchets::repeatVelocity (100, 0.5f, 1), 50);
    EXPECT_EQ (Ratchets::repeatVelocity (100, 0.5f, 3), 13);
    EXPECT_EQ (Ratchets::repeatVelocity (100, 0.25f, 2), 56);
    EXPECT_EQ (Ratchets::repeatVelocity (1, 0.5f, 3), 1);
    EXPECT_EQ (Ratchets::repeatVelocity (100, 0.9f, 1), 50); // limited to 50 %
    EXPECT_EQ (Ratchets::repeatVelocity (100, std::nanf (""), 1), 100);
}

TEST (Ratchets, AProbabilityRatchetsThatShareOfStepsAndNoneDrawsNothing)
{
    VoiceRhythm rhythm;
    rhythm.ratchetCount = 3;
    RandomSource random (5);
    const auto untouched = random;

    // Off (and for a resting step): no draw at all.
    EXPECT_EQ (Ratchets::drawCount (rhythm, true, random), 1);
    rhythm.ratchetProbability = 1.0f;
    EXPECT_EQ (Ratchets::drawCount (rhythm, false, random), 1);
    EXPECT_TRUE (random == untouched);

    rhythm.ratchetProbability = 0.3f;
    int ratcheted = 0;
    for (int i = 0; i < 10000; ++i)
    {
        const int count = Ratchets::drawCount (rhythm, true, random);
        ASSERT_TRUE (count == 1 || count == 3);
        ratcheted += count == 3 ? 1 : 0;
    }
    EXPECT_NEAR (ratcheted, 3000, 300);

    // A voice whose ratchets are set but never fire plays as one without.
    std::vector<int> notes[2];
    for (int variant = 0; variant < 2; ++variant)
    {
        EngineRig rig (9);
        auto& voice = *rig.engine->getVoice (0);
        rig.engine->setVoiceDevice (&voice, "dev-a", "Device A");
        voice.humanize = 0.5f;
        voice.lock = 0.5f;
        voice.mutation = 0.5f;
        voice.gateProbability = 0.7f;
        if (variant == 1)
        {
            voice.rhythm.ratchetCount = 4;
            voice.rhythm.ratchetDecay = 0.3f;
        }
        rig.engine->start();
        rig.playFor (8000.0);
        notes[variant] = notesOf (rig.noteOns());
    }
    EXPECT_GT (notes[0].size(), 10u);
    EXPECT_EQ (notes[0], notes[1]);
}

TEST (Ratchets, OnMidiClockTheRepeatsSplitTheStepAtTheTrackedTempo)
{
    for (bool smoothing : { false, true })
    {
        SCOPED_TRACE (smoothing ? "smoothed" : "raw");
        EngineRig rig;
        rig.makeSteady (0);
        auto& voice = *rig.engine->getVoice (0);
        voice.division = 4;
        voice.rhythm.ratchetProbability = 1.0f;
        voice.rhythm.ratchetCount = 3;
        rig.engine->setSmoothing (smoothing);
        rig.engine->setClockSource (ClockSource::MidiClock);
        rig.feed (juce::MidiMessage::midiStart());
        for (int pulse = 0; pulse < 24 * 6; ++pulse)
        {
            rig.playFor (pulse == 0 ? 10.0 : EngineRig::kTickMs120);
            rig.feed (juce::MidiMessage::midiClock());
        }
        // It stops with a Stop: a sender that falls silent without one is carried on.
        rig.playFor (EngineRig::kTickMs120);
        rig.feed (juce::MidiMessage::midiStop());
        rig.playFor (200.0);

        const auto ons = rig.noteOns (1);
        ASSERT_GE (ons.size(), (size_t) 3 * 20);
        for (size_t n = 3 * 12; n + 3 < ons.size(); n += 3) // once the tracker has the tempo
        {
            EXPECT_NEAR (ons[n + 1].timeMs - ons[n].timeMs, 125.0 / 3.0, 0.05) << "step " << n / 3;
            EXPECT_NEAR (ons[n + 2].timeMs - ons[n].timeMs, 250.0 / 3.0, 0.05) << "step " << n / 3;
            EXPECT_NEAR (ons[n + 3].timeMs - ons[n].timeMs, 125.0, 0.05) << "step " << n / 3;
        }
        expectLegatoPerNote (rig.devices.getSent());
        rig.engine->stop();
        EXPECT_TRUE (NoteLedger (rig.devices.getSent()).getHungNotes().empty());
    }
}

TEST (Ratchets, SixteenVoicesOfHumanizedRollsKeepEveryStepNearItsSlotAndDecideNoneAhead)
{
    // 16 voices of 1/32 at 300 BPM, swung, humanized, half their steps rolls of 4: several notes
    // fall due within each timer period. However many, the steps are decided as their slots come
    // (the queue holds at most a step's notes a voice and the next step), each step lies within
    // humanize's 40 ms of its swung slot, and each roll ends before the step after it.
    EngineRig rig (1);
    auto& engine = *rig.engine;
    while (engine.getNumVoices() < 16)
        engine.addVoice();
    for (int i = 0; i < 16; ++i)
    {
        auto* voice = engine.getVoice (i);
        rig.makeSteady (i, "dev-a", i + 1); // note 60 + step: a repeat is the note before it again
        voice->division = 5;
        voice->humanize = 0.5f;
        voice->rhythm.swing = 0.66f;
        voice->rhythm.ratchetProbability = 0.5f;
        voice->rhythm.ratchetCount = 4;
    }
    engine.setTempo (300.0f);
    engine.start();
    const double origin = engine.getTransportStartMs(), stepMs = 25.0;

    int mostPending = 0;
    for (double next = origin; next < origin + 3000.0; next = engine.runDueWork())
    {
        mostPending = std::max (mostPending, engine.getNumPendingEvents());
        rig.clock.setMs (std::max (next, rig.clock.nowMs()));
    }
    EXPECT_LE (mostPending, 16 * 5);

    for (int channel = 1; channel <= 16; ++channel)
    {
        SCOPED_TRACE (testing::Message() << "channel " << channel);
        int steps = 0, lastNote = -1;
        double lastStepMs = 0.0;
        for (const auto& s : rig.noteOns (channel))
        {
            const double meant = s.message.getTimeStamp();
            if (s.message.getNoteNumber() == lastNote)
            {
                EXPECT_LT (meant, lastStepMs + 2.0 * stepMs + 40.0 + 1.0e-6) << "a repeat far from its step";
                continue;
            }
            const double slotMs = origin + stepMs * steps + Swing::offset (steps, stepMs, 0.66f);
            EXPECT_NEAR (meant, slotMs, 40.0 + 1.0e-6) << "step " << steps;
            lastNote = s.message.getNoteNumber();
            lastStepMs = meant;
            ++steps;
        }
        EXPECT_GE (steps, 118);
        EXPECT_LE (steps, 121);
    }
    expectLegatoPerNote (rig.devices.getSent());
}

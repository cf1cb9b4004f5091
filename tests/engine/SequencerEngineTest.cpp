#include "engine/VoiceTables.h"
#include "tests/support/EngineRig.h"
#include "tests/support/NoteLedger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
std::vector<double> timesSince (double origin, const std::vector<RecordingMidiDevices::Sent>& sent)
{
    std::vector<double> times;
    for (const auto& s : sent)
        times.push_back (s.timeMs - origin);
    return times;
}

std::vector<RecordingMidiDevices::Sent> noteOffs (const EngineRig& rig)
{
    std::vector<RecordingMidiDevices::Sent> result;
    for (const auto& s : rig.devices.getSent())
        if (s.message.isNoteOff())
            result.push_back (s);
    return result;
}

void expectNoHungNotes (EngineRig& rig)
{
    rig.engine->stop();
    EXPECT_TRUE (NoteLedger (rig.devices.getSent()).getHungNotes().empty());
    EXPECT_TRUE (rig.pool->getSoundingNotes().empty());
}
} // namespace

//==============================================================================================
TEST (SequencerEngineVoices, AddVoiceNumbersChannelsUpToSixteenVoices)
{
    EngineRig rig;
    EXPECT_EQ (rig.engine->getNumVoices(), 1);
    EXPECT_EQ (rig.engine->getVoice (0)->midiChannel, 1);

    for (int i = 1; i < 16; ++i)
    {
        rig.engine->addVoice();
        ASSERT_EQ (rig.engine->getNumVoices(), i + 1);
        EXPECT_EQ (rig.engine->getVoice (i)->midiChannel, i + 1);
    }

    rig.engine->addVoice();
    EXPECT_EQ (rig.engine->getNumVoices(), 16);
    EXPECT_EQ (rig.engine->getVoice (16), nullptr);
    EXPECT_EQ (rig.engine->getVoice (-1), nullptr);
}

TEST (SequencerEngineVoices, RemoveVoiceKeepsOrderAndNeverTheLastOne)
{
    EngineRig rig;
    rig.engine->addVoice();
    rig.engine->addVoice();
    rig.engine->removeVoice (0);
    ASSERT_EQ (rig.engine->getNumVoices(), 2);
    EXPECT_EQ (rig.engine->getVoice (0)->midiChannel, 2);
    EXPECT_EQ (rig.engine->getVoice (1)->midiChannel, 3);

    rig.engine->addVoice(); // count + 1, even though channel 3 is taken
    EXPECT_EQ (rig.engine->getVoice (2)->midiChannel, 3);

    for (int bad : { -1, 3, 99 })
    {
        rig.engine->removeVoice (bad);
        EXPECT_EQ (rig.engine->getNumVoices(), 3);
    }

    rig.engine->removeVoice (2);
    rig.engine->removeVoice (1);
    rig.engine->removeVoice (0);
    EXPECT_EQ (rig.engine->getNumVoices(), 1);
}

TEST (SequencerEngineVoices, RemovingASoundingVoiceEndsItsNoteFirst)
{
    EngineRig rig;
    rig.engine->addVoice();
    rig.makeSteady (0, "dev-a", 1);
    rig.makeSteady (1, "dev-b", 7);
    rig.engine->start();
    rig.runFor (10);

    rig.engine->removeVoice (1);
    const auto sent = rig.devices.getSent();
    ASSERT_FALSE (sent.empty());
    EXPECT_TRUE (sent.back().message.isNoteOff());
    EXPECT_EQ (sent.back().deviceIdentifier, "dev-b");
    EXPECT_EQ (sent.back().message.getChannel(), 7);
    EXPECT_EQ (sent.back().message.getNoteNumber(), 61);
    expectNoHungNotes (rig);
}

TEST (SequencerEngineVoices, LimitsOfTempoAndSyncOffset)
{
    EngineRig rig;
    struct Case { float set, tempo; };
    for (const auto c : { Case { 10.0f, 20.0f }, Case { 500.0f, 300.0f }, Case { 87.5f, 87.5f } })
    {
        rig.engine->setTempo (c.set);
        EXPECT_EQ (rig.engine->getTempo(), c.tempo);
    }

    struct Offset { float set, stored; };
    for (const auto c : { Offset { -80.0f, -50.0f }, Offset { 80.0f, 50.0f }, Offset { -12.5f, -12.5f } })
    {
        rig.engine->setSyncOffsetMs (c.set);
        EXPECT_EQ (rig.engine->getSyncOffsetMs(), c.stored);
    }
}

TEST (SequencerEngineVoices, TempoFollowsTheClockOnlyWhileItArrives)
{
    EngineRig rig;
    rig.engine->setTempo (100.0f);
    rig.engine->setClockSource (ClockSource::MidiClock);
    rig.feed (juce::MidiMessage::midiStart());
    rig.feedTicks (30, 60000.0 / (90.0 * 24.0));

    EXPECT_NEAR (rig.engine->getTempo(), 90.0f, 0.01f);

    rig.clock.advanceMs (2100.0);
    EXPECT_EQ (rig.engine->getTempo(), 100.0f);

    rig.engine->setClockSource (ClockSource::Internal);
    EXPECT_EQ (rig.engine->getTempo(), 100.0f);
}

//==============================================================================================
TEST (SequencerEngineTransport, StartTwiceResetsNothingAndRestartBeginsAtStepOne)
{
    EngineRig rig;
    rig.makeSteady (0);
    const double t0 = rig.clock.nowMs();
    rig.engine->start();
    rig.runFor (600);
    EXPECT_EQ (rig.engine->getVoice (0)->currentStep, 3);

    rig.engine->start();
    EXPECT_EQ (rig.engine->getVoice (0)->currentStep, 3);
    rig.runFor (200);
    EXPECT_EQ (timesSince (t0, rig.noteOns()), (std::vector<double> { 0, 250, 500, 750 }));
    EXPECT_EQ (notesOf (rig.noteOns()), (std::vector<int> { 61, 62, 63, 64 }));

    rig.engine->stop();
    EXPECT_FALSE (rig.engine->isPlaying());
    EXPECT_EQ (rig.engine->getVoice (0)->currentStep, 4); // stop leaves the playhead
    rig.devices.clearSent();

    rig.clock.advanceMs (333);
    rig.engine->start();
    rig.runFor (10);
    EXPECT_EQ (notesOf (rig.noteOns()), (std::vector<int> { 61 }));
    expectNoHungNotes (rig);
}

TEST (SequencerEngineTransport, InternalClockGrids)
{
    struct Case
    {
        const char* name;
        std::vector<int> divisions;                 // one voice per entry, channel = index + 1
        std::vector<std::vector<double>> expected;  // note-on times per voice, from start
    };
    const Case cases[] = {
        { "1/8 at 120", { 3 }, { { 0, 250, 500, 750, 1000 } } },
        { "1/4, 1/8 and 1/16 meet every 500 ms",
          { 2, 3, 4 },
          { { 0, 500, 1000 },
            { 0, 250, 500, 750, 1000 },
            { 0, 125, 250, 375, 500, 625, 750, 875, 1000 } } },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        for (size_t i = 1; i < c.divisions.size(); ++i)
            rig.engine->addVoice();
        for (size_t i = 0; i < c.divisions.size(); ++i)
        {
            rig.makeSteady ((int) i, "dev-a", (int) i + 1);
            rig.engine->getVoice ((int) i)->division = c.divisions[i];
        }

        const double t0 = rig.clock.nowMs();
        rig.engine->start();
        rig.runFor (1000);

        for (size_t i = 0; i < c.divisions.size(); ++i)
            EXPECT_EQ (timesSince (t0, rig.noteOns ((int) i + 1)), c.expected[i]) << c.name << ", voice " << i;
    }
}

TEST (SequencerEngineTransport, TempoChangeGoesOnFromTheBeatReached)
{
    // 120 -> 60 BPM at 1.1 s on a 1/4 voice: the beat at 1.1 s is 2.2, so beat 3 comes 0.8 of a
    // 60 BPM beat later, at 1.9 s.
    EngineRig rig;
    rig.makeSteady (0);
    rig.engine->getVoice (0)->division = 2;
    const double t0 = rig.clock.nowMs();
    rig.engine->start();
    rig.runFor (1100);
    rig.engine->setTempo (60.0f);
    const auto line = rig.engine->getBeatLine();
    EXPECT_DOUBLE_EQ (line.startMs - t0, 1100.0);
    EXPECT_DOUBLE_EQ (line.startBeat, 2.2);
    EXPECT_DOUBLE_EQ (line.beatMs, 1000.0);
    rig.runFor (1500);

    EXPECT_EQ (timesSince (t0, rig.noteOns()), (std::vector<double> { 0, 500, 1000, 1900 }));
}

TEST (SequencerEngineTransport, ALateCallbackPlaysOneStepAndLosesTheMissedSlots)
{
    EngineRig rig;
    rig.makeSteady (0);
    const double t0 = rig.clock.nowMs();
    rig.engine->start();
    rig.engine->runDueWork();
    rig.clock.advanceMs (1010); // four slots pass without a callback
    rig.runFor (300);

    EXPECT_EQ (timesSince (t0, rig.noteOns()), (std::vector<double> { 0, 1010, 1250 }));
    EXPECT_EQ (notesOf (rig.noteOns()), (std::vector<int> { 61, 62, 63 })); // no step skipped
}

TEST (SequencerEngineTransport, HumanizeMovesStepsButLosesNoSlot)
{
    // Two offsets differ by up to 80 ms, so a step can be drawn a slot or more before the one
    // before it whenever a step is 40 ms or shorter. Each slot still sounds exactly once: after the
    // humanized part the voice plays on its plain grid, and its last note's slot says how many
    // notes there must have been.
    struct Case { int division; float bpm; float humanize; std::uint32_t seed; };
    const Case cases[] = { { 5, 300.0f, 1.0f, 42 }, { 5, 300.0f, 0.5f, 7 }, { 5, 200.0f, 1.0f, 3 }, { 4, 300.0f, 1.0f, 5 } };

    for (const auto& c : cases)
    {
        EngineRig rig (c.seed);
        rig.makeSteady (0);
        auto* voice = rig.engine->getVoice (0);
        voice->division = c.division;
        voice->humanize = c.humanize;
        rig.engine->setTempo (c.bpm);
        const double t0 = rig.clock.nowMs();
        rig.engine->start();
        rig.playFor (30000);
        voice->humanize = 0.0f;
        rig.playFor (1000);

        const auto ons = rig.noteOns();
        ASSERT_FALSE (ons.empty());
        const double d = StepGrid::stepDurationMs (c.division, c.bpm);
        const double lastSlot = (ons.back().timeMs - t0) / d;
        EXPECT_NEAR (lastSlot, std::round (lastSlot), 1.0e-6) << "division " << c.division << " at " << c.bpm;
        EXPECT_EQ ((double) ons.size(), std::round (lastSlot) + 1.0)
            << "division " << c.division << " at " << c.bpm << ", humanize " << c.humanize;
    }
}

TEST (SequencerEngineTransport, VoiceAddedWhilePlayingJoinsTheInternalGrid)
{
    EngineRig rig;
    rig.makeSteady (0);
    const double t0 = rig.clock.nowMs();
    rig.engine->start();
    rig.runFor (300);
    rig.engine->addVoice();
    rig.makeSteady (1, "dev-a", 2);
    rig.runFor (500);

    EXPECT_EQ (timesSince (t0, rig.noteOns (2)), (std::vector<double> { 500, 750 }));
}

TEST (SequencerEngineTransport, RestsMuteAndSolo)
{
    // Two voices on 1/8: voice 0 on channel 1, voice 1 on channel 2. Each case sets them up, runs
    // 600 ms (steps 1, 2 and 3) and looks at the notes of each channel.
    struct Case
    {
        const char* name;
        std::function<void (VoiceParameters&, VoiceParameters&)> setUp;
        std::vector<int> onsA, offsA, onsB, offsB;
    };
    const Case cases[] = {
        { "rest at step 2",
          [] (VoiceParameters& a, VoiceParameters&) { a.gatePattern[2] = false; },
          { 61, 63 }, { 61 }, { 61, 62, 63 }, { 61, 62 } },
        { "voice 0 muted",
          [] (VoiceParameters& a, VoiceParameters&) { a.isMuted = true; },
          {}, {}, { 61, 62, 63 }, { 61, 62 } },
        { "voice 1 soloed",
          [] (VoiceParameters&, VoiceParameters& b) { b.isSolo = true; },
          {}, {}, { 61, 62, 63 }, { 61, 62 } },
        { "voice 1 soloed and muted",
          [] (VoiceParameters&, VoiceParameters& b) { b.isSolo = true; b.isMuted = true; },
          {}, {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.engine->addVoice();
        rig.makeSteady (0, "dev-a", 1);
        rig.makeSteady (1, "dev-a", 2);
        c.setUp (*rig.engine->getVoice (0), *rig.engine->getVoice (1));
        rig.engine->start();
        rig.runFor (600);

        auto offsOn = [&rig] (int channel)
        {
            std::vector<int> notes;
            for (const auto& s : noteOffs (rig))
                if (s.message.getChannel() == channel)
                    notes.push_back (s.message.getNoteNumber());
            return notes;
        };

        EXPECT_EQ (notesOf (rig.noteOns (1)), c.onsA) << c.name;
        EXPECT_EQ (offsOn (1), c.offsA) << c.name;
        EXPECT_EQ (notesOf (rig.noteOns (2)), c.onsB) << c.name;
        EXPECT_EQ (offsOn (2), c.offsB) << c.name;
        EXPECT_EQ (rig.engine->getVoice (0)->currentStep, 3) << c.name << ": silent voices still advance";
    }
}

TEST (SequencerEngineTransport, MutingASoundingVoiceStillEndsItsNote)
{
    EngineRig rig;
    rig.makeSteady (0);
    rig.engine->start();
    rig.runFor (10);
    rig.engine->getVoice (0)->isMuted = true;
    rig.runFor (300);

    ASSERT_EQ (noteOffs (rig).size(), 1u);
    EXPECT_EQ (noteOffs (rig)[0].message.getNoteNumber(), 61);
    EXPECT_EQ (rig.noteOns().size(), 1u);
}

//==============================================================================================
TEST (SequencerEngineMidiClock, StepsFallOnMultiplesOfTicksPerStep)
{
    struct Case { int division; std::vector<int> ticks; };
    for (const auto& c : { Case { 3, { 0, 12, 24, 36 } }, Case { 4, { 0, 6, 12, 18, 24, 30, 36 } } })
    {
        EngineRig rig;
        rig.makeSteady (0);
        rig.engine->getVoice (0)->division = c.division;
        rig.engine->setClockSource (ClockSource::MidiClock);
        const double t0 = rig.clock.nowMs();
        rig.feed (juce::MidiMessage::midiStart());
        EXPECT_TRUE (rig.engine->isPlaying());
        rig.feedTicks (40);

        std::vector<double> expected;
        for (int tick : c.ticks)
            expected.push_back (tick * EngineRig::kTickMs120);

        const auto times = timesSince (t0, rig.noteOns());
        ASSERT_EQ (times.size(), expected.size()) << "division " << c.division;
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR (times[i], expected[i], 1.0e-6) << "division " << c.division;
    }
}

TEST (SequencerEngineMidiClock, AFloodOfPulsesPlaysNoFasterThanAThousandBpm)
{
    // 12 000 pulses a second for 0.1 s, then a sane 120 BPM clock: during the flood a 1/32 voice
    // (3 ticks a step) steps at most once per 7.5 ms, a step of 1000 BPM; afterwards it steps on
    // every third pulse counted from the Start again, because the flood's pulses were counted.
    EngineRig rig;
    rig.makeSteady (0);
    rig.engine->getVoice (0)->division = 5;
    rig.engine->setClockSource (ClockSource::MidiClock);
    rig.feed (juce::MidiMessage::midiStart());

    const double minimumMs = StepGrid::stepDurationMs (5, 1000.0f);
    int tick = 0;
    for (; tick < 1200; ++tick)
    {
        rig.feed (juce::MidiMessage::midiClock());
        rig.engine->runDueWork();
        rig.clock.advanceMs (1.0 / 12.0);
    }

    const auto flood = rig.noteOns();
    EXPECT_LE (flood.size(), (size_t) (100.0 / minimumMs) + 1);
    for (size_t i = 1; i < flood.size(); ++i)
        EXPECT_GE (flood[i].timeMs - flood[i - 1].timeMs, minimumMs - 1.0e-9);

    std::vector<int> soundingTicks;
    rig.clock.advanceMs (EngineRig::kTickMs120);
    for (; tick < 1248; ++tick)
    {
        const auto before = rig.noteOns().size();
        rig.feed (juce::MidiMessage::midiClock());
        rig.playFor (EngineRig::kTickMs120);
        if (rig.noteOns().size() > before)
            soundingTicks.push_back (tick);
    }

    std::vector<int> expected;
    for (int t = 1200; t < 1248; t += 3)
        expected.push_back (t);
    EXPECT_EQ (soundingTicks, expected);
}

TEST (SequencerEngineMidiClock, SyncOffsetMovesStepsAgainstTheClock)
{
    // At 120 BPM a tick is 20.833 ms. A negative offset decides a step `lookAhead` ticks early and
    // sends it after the rest of the offset, so every step goes out `offset` ms from its tick.
    struct Case { float offsetMs; int lookAhead; };
    const Case cases[] = { { -10.0f, 1 }, { -50.0f, 3 }, { 0.0f, 0 }, { 20.0f, 0 } };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.makeSteady (0);
        rig.engine->setSyncOffsetMs (c.offsetMs);
        rig.engine->setClockSource (ClockSource::MidiClock);
        const double t0 = rig.clock.nowMs();
        rig.feed (juce::MidiMessage::midiStart());

        // Ticks 0 .. 11 - lookAhead: only the first step is decided.
        rig.feedTicks (12 - c.lookAhead);
        EXPECT_EQ (rig.noteOns().size() + (size_t) rig.engine->getNumPendingEvents(), 1u) << c.offsetMs;

        // The next tick decides the step that belongs to tick 12.
        rig.feedTicks (1);
        EXPECT_EQ (rig.noteOns().size() + (size_t) rig.engine->getNumPendingEvents(), 2u) << c.offsetMs;

        rig.feedTicks (c.lookAhead + 26);
        const auto times = timesSince (t0, rig.noteOns());
        ASSERT_GE (times.size(), 4u) << c.offsetMs;

        for (int step = 1; step <= 3; ++step)
            EXPECT_NEAR (times[(size_t) step], 12 * step * EngineRig::kTickMs120 + c.offsetMs, 0.25)
                << "offset " << c.offsetMs << ", step " << step;

        // The first step, decided on tick 0, can only be late: it goes out after the delay.
        const double firstDelay = c.offsetMs < 0 ? c.lookAhead * EngineRig::kTickMs120 + c.offsetMs : c.offsetMs;
        EXPECT_NEAR (times[0], firstDelay, 0.25) << c.offsetMs;
    }
}

TEST (SequencerEngineMidiClock, DivisionChangeWaitsForTheNextMultipleOfTheNewStep)
{
    // 1/8 steps on ticks 0, 12 and 24; the change to 1/16 is first seen on `changeTick`.
    struct Case { int changeTick; std::vector<int> ticksAfter24; };
    for (const auto& c : { Case { 31, { 36, 42 } }, Case { 36, { 42 } } })
    {
        EngineRig rig;
        rig.makeSteady (0);
        rig.engine->setClockSource (ClockSource::MidiClock);
        const double t0 = rig.clock.nowMs();
        rig.feed (juce::MidiMessage::midiStart());
        rig.feedTicks (c.changeTick);
        rig.engine->getVoice (0)->division = 4;
        rig.feedTicks (44 - c.changeTick);

        std::vector<double> expected { 0, 12 * EngineRig::kTickMs120, 24 * EngineRig::kTickMs120 };
        for (int tick : c.ticksAfter24)
            expected.push_back (tick * EngineRig::kTickMs120);

        const auto times = timesSince (t0, rig.noteOns());
        ASSERT_EQ (times.size(), expected.size()) << c.changeTick;
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR (times[i], expected[i], 1.0e-6) << c.changeTick;
    }
}

TEST (SequencerEngineMidiClock, VoiceAddedWhilePlayingJoinsTheClockGrid)
{
    EngineRig rig;
    rig.makeSteady (0);
    rig.engine->setClockSource (ClockSource::MidiClock);
    const double t0 = rig.clock.nowMs();
    rig.feed (juce::MidiMessage::midiStart());
    rig.feedTicks (18); // ticks 0 .. 17
    rig.engine->addVoice();
    rig.makeSteady (1, "dev-a", 2);
    rig.feedTicks (20);

    const auto times = timesSince (t0, rig.noteOns (2));
    ASSERT_EQ (times.size(), 2u);
    EXPECT_NEAR (times[0], 24 * EngineRig::kTickMs120, 1.0e-6);
    EXPECT_NEAR (times[1], 36 * EngineRig::kTickMs120, 1.0e-6);
}

TEST (SequencerEngineMidiClock, PlayWithoutClockFallsBackToTheInternalClock)
{
    EngineRig rig;
    rig.makeSteady (0);
    rig.engine->setClockSource (ClockSource::MidiClock);
    rig.engine->start();

    // A plain 1 ms timer's ticks from the start (tick 0 at the start itself): the 100th checks.
    rig.engine->runDueWork();
    for (int i = 1; i < SequencerEngine::kClockCheckInterval - 1; ++i)
    {
        rig.clock.advanceMs (1);
        rig.engine->runDueWork();
    }
    EXPECT_TRUE (rig.noteOns().empty());
    EXPECT_FALSE (rig.engine->isClockLost());

    rig.clock.advanceMs (1);
    rig.engine->runDueWork();
    EXPECT_TRUE (rig.engine->isClockLost());
    EXPECT_EQ (rig.engine->getClockSource(), ClockSource::Internal);
    EXPECT_EQ (rig.noteOns().size(), 1u); // plays in the very callback that noticed the loss

    rig.engine->setClockSource (ClockSource::MidiClock);
    EXPECT_FALSE (rig.engine->isClockLost());
}

TEST (SequencerEngineMidiClock, TheHealthCheckCountsOnAcrossStopAndStartAsA1msTimer)
{
    // Runs before the one that finds no clock: each with the clock arriving (a pulse a tick at
    // 120 BPM), from its start to its stop; then Play with no clock. The fall-back comes on the
    // 100th tick counted while following, tick 0 of a run at its start.
    struct Run
    {
        double startMs, stopMs;
        ClockSource source;
    };
    struct Case
    {
        const char* what;
        std::vector<Run> before;
        double playMs;
        double lostAtMs;
    };
    const Case cases[] = {
        { "a fresh run", {}, 1000.0, 1099.0 },
        { "after 130 counted ticks", { { 1000.0, 1129.5, ClockSource::MidiClock } }, 6000.0, 6069.0 },
        { "after two runs of 60 and 45 ticks", { { 1000.0, 1059.5, ClockSource::MidiClock },
                                                 { 3000.0, 3044.5, ClockSource::MidiClock } }, 6000.0, 6094.0 },
        { "the internal clock's runs count nothing", { { 1000.0, 1400.5, ClockSource::Internal } }, 6000.0, 6099.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EngineRig rig;
        rig.makeSteady (0);

        for (const auto& run : c.before)
        {
            rig.clock.setMs (run.startMs);
            rig.engine->setClockSource (run.source);
            rig.engine->start();
            while (rig.clock.nowMs() + EngineRig::kTickMs120 < run.stopMs)
                rig.feedTicks (1, EngineRig::kTickMs120, 0.5);
            rig.clock.setMs (run.stopMs);
            rig.engine->runDueWork();
            rig.engine->stop();
            ASSERT_FALSE (rig.engine->isClockLost());
        }

        rig.clock.setMs (c.playMs);
        rig.engine->setClockSource (ClockSource::MidiClock);
        rig.engine->start();
        double lostAt = -1.0;
        for (int i = 0; i < 1000 && lostAt < 0.0; ++i)
        {
            rig.engine->runDueWork();
            if (rig.engine->isClockLost())
                lostAt = rig.clock.nowMs();
            rig.clock.advanceMs (0.25);
        }
        EXPECT_EQ (lostAt, c.lostAtMs);
    }
}

TEST (SequencerEngineMidiClock, ClockReturningAfterALossIsFollowedAgainFromItsNextTick)
{
    // The voice steps every 12 ticks; the clock stops after ticks 0 .. 49 and comes back with the
    // count running on (50, 51, ...), after the sender's Start (0, 1, ...), or after its Stop and
    // Start (the Start then starts playing again: on the clock, not on ours).
    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> first;
        std::vector<double> ticksToNotes;
        int firstNote; // 0: wherever the internal clock left the pattern
    };
    const Case cases[] = { { "counting on", {}, { 10, 22 }, 0 },
                           { "after a Start", { juce::MidiMessage::midiStart() }, { 0, 12, 24 }, 61 },
                           { "after a Stop and a Start",
                             { juce::MidiMessage::midiStop(), juce::MidiMessage::midiStart() },
                             { 0, 12, 24 },
                             61 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        rig.makeSteady (0);
        rig.engine->setClockSource (ClockSource::MidiClock);
        rig.feed (juce::MidiMessage::midiStart());
        rig.feedTicks (50);
        rig.playFor (2500.0);
        ASSERT_TRUE (rig.engine->isClockLost());
        ASSERT_EQ (rig.engine->getClockSource(), ClockSource::Internal);
        rig.devices.clearSent();

        for (const auto& message : c.first)
            rig.feed (message);
        rig.clock.advanceMs (3.0); // the first tick comes a little after the Start
        rig.engine->runDueWork();
        const double back = rig.clock.nowMs();
        rig.feedTicks (25);

        EXPECT_FALSE (rig.engine->isClockLost());
        EXPECT_EQ (rig.engine->getClockSource(), ClockSource::MidiClock);
        const auto times = timesSince (back, rig.noteOns());
        ASSERT_EQ (times.size(), c.ticksToNotes.size());
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR (times[i], c.ticksToNotes[i] * EngineRig::kTickMs120, 1.0e-6) << "note " << i;
        if (c.firstNote != 0)
        {
            EXPECT_EQ (notesOf (rig.noteOns())[0], c.firstNote); // from the top of the loop
        }
        expectNoHungNotes (rig);
    }
}

TEST (SequencerEngineMidiClock, StartWhilePlayingRestartsTheGridAtOnce)
{
    EngineRig rig;
    rig.makeSteady (0);
    rig.engine->setClockSource (ClockSource::MidiClock);
    rig.feed (juce::MidiMessage::midiStart());
    rig.feedTicks (50);
    rig.devices.clearSent();

    const double restart = rig.clock.nowMs();
    rig.feed (juce::MidiMessage::midiStart()); // the engine plays on; the count starts again at 0
    EXPECT_TRUE (rig.engine->isPlaying());
    rig.feedTicks (25);

    const auto times = timesSince (restart, rig.noteOns());
    ASSERT_EQ (times.size(), 3u);
    EXPECT_NEAR (times[0], 0.0, 1.0e-6);
    EXPECT_NEAR (times[1], 12 * EngineRig::kTickMs120, 1.0e-6);
    EXPECT_NEAR (times[2], 24 * EngineRig::kTickMs120, 1.0e-6);
    EXPECT_EQ (notesOf (rig.noteOns())[0], 61); // from the top of the loop
}

TEST (SequencerEngineMidiClock, StartContinueAndStopDriveTheTransport)
{
    EngineRig rig;
    rig.makeSteady (0);
    rig.engine->setClockSource (ClockSource::MidiClock);
    rig.feed (juce::MidiMessage::midiStart());
    rig.feedTicks (13);
    rig.feed (juce::MidiMessage::midiStop());
    EXPECT_FALSE (rig.engine->isPlaying());
    EXPECT_TRUE (NoteLedger (rig.devices.getSent()).getHungNotes().empty());

    rig.feed (juce::MidiMessage::midiContinue());
    EXPECT_TRUE (rig.engine->isPlaying());
    rig.feedTicks (13);
    EXPECT_GE (rig.noteOns().size(), 3u);
    expectNoHungNotes (rig);
}

//==============================================================================================
// Every note-off reaches the device and channel that its note-on went to, whatever happens in
// between, and no queued note-on sounds once nothing could end it.

TEST (SequencerEngineNoHungNotes, ReroutingASoundingVoiceEndsTheNoteWhereItWent)
{
    struct Case { const char* name; std::function<void (EngineRig&)> reroute; };
    const Case cases[] = {
        { "channel", [] (EngineRig& r) { r.engine->getVoice (0)->midiChannel = 5; } },
        { "device", [] (EngineRig& r) { r.engine->setVoiceDevice (r.engine->getVoice (0), "dev-b", "Device B"); } },
        { "no device", [] (EngineRig& r) { r.engine->setVoiceDevice (r.engine->getVoice (0), "", ""); } },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.makeSteady (0, "dev-a", 1);
        rig.engine->start();
        rig.runFor (10);
        c.reroute (rig);
        rig.runFor (250);

        const auto offs = noteOffs (rig);
        ASSERT_EQ (offs.size(), 1u) << c.name;
        EXPECT_EQ (offs[0].deviceIdentifier, "dev-a") << c.name;
        EXPECT_EQ (offs[0].message.getChannel(), 1) << c.name;
        EXPECT_EQ (offs[0].message.getNoteNumber(), 61) << c.name;
        expectNoHungNotes (rig);
    }
}

TEST (SequencerEngineNoHungNotes, DroppedQueuedEventsStillEndTheirNotes)
{
    // With +20 ms the step of tick 12 waits in the queue when the transport is stopped, the clock
    // source changes, or its voice is removed.
    struct Case { const char* name; std::function<void (EngineRig&)> drop; };
    const Case cases[] = {
        { "stop", [] (EngineRig& r) { r.engine->stop(); } },
        { "clock source", [] (EngineRig& r) { r.engine->setClockSource (ClockSource::Internal); } },
        { "remove voice", [] (EngineRig& r) { r.engine->removeVoice (1); } },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.engine->addVoice();
        rig.makeSteady (0, "dev-a", 1);
        rig.makeSteady (1, "dev-b", 2);
        rig.engine->setSyncOffsetMs (20.0f);
        rig.engine->setClockSource (ClockSource::MidiClock);
        rig.feed (juce::MidiMessage::midiStart());
        rig.feedTicks (12);
        rig.feed (juce::MidiMessage::midiClock()); // tick 12: both steps queued
        ASSERT_EQ (rig.engine->getNumPendingEvents(), 2) << c.name;
        rig.devices.clearSent();

        c.drop (rig);
        rig.clock.advanceMs (25);
        rig.engine->runDueWork();

        bool voice1NoteOn = false, voice1NoteOff = false;
        for (const auto& s : rig.devices.getSent())
        {
            if (s.deviceIdentifier == "dev-b" && s.message.isNoteOn())
                voice1NoteOn = true;
            if (s.deviceIdentifier == "dev-b" && s.message.isNoteOff() && s.message.getNoteNumber() == 61)
                voice1NoteOff = true;
        }
        EXPECT_FALSE (voice1NoteOn) << c.name << ": a dropped note-on sounded";
        EXPECT_TRUE (voice1NoteOff) << c.name << ": the sounding note was not ended";
        expectNoHungNotes (rig);
    }
}

//==============================================================================================
TEST (SequencerEngineState, VoiceListFromADocument)
{
    auto documentWithVoices = [] (int count)
    {
        juce::Array<juce::var> voices;
        for (int i = 0; i < count; ++i)
        {
            auto* voice = new juce::DynamicObject();
            voice->setProperty ("midiChannel", i % 16 + 1);
            voice->setProperty ("active", true);
            voices.add (juce::var (voice));
        }
        auto* document = new juce::DynamicObject();
        document->setProperty ("voices", voices);
        return juce::var (document);
    };

    EngineRig rig;
    rig.engine->setState (documentWithVoices (20));
    ASSERT_EQ (rig.engine->getNumVoices(), 16);
    EXPECT_EQ (rig.engine->getVoice (15)->midiChannel, 16);

    rig.engine->setState (documentWithVoices (0));
    ASSERT_EQ (rig.engine->getNumVoices(), 1);
    const auto* fresh = rig.engine->getVoice (0);
    EXPECT_EQ (fresh->midiChannel, 1);
    EXPECT_TRUE (fresh->active);
    bool generated = false;
    for (const auto& note : fresh->sequence)
        generated = generated || note != 60;
    EXPECT_TRUE (generated) << "the fresh voice's pattern was not generated";

    // Voices loaded while stopped play from a fresh grid once started.
    rig.makeSteady (0);
    const double t0 = rig.clock.nowMs();
    rig.engine->start();
    rig.runFor (300);
    EXPECT_EQ (timesSince (t0, rig.noteOns()), (std::vector<double> { 0, 250 }));
}

TEST (SequencerEngineTransport, TheTimerWakesOnlyForWork)
{
    // One voice at 1/4, 120 BPM: a step at 0, 500 and 1000 ms, each decided at its tick and sent
    // then. A run at every tick of the 1 ms grid would be a thousand and one; a few are the work.
    EngineRig rig;
    rig.makeSteady (0);
    rig.engine->getVoice (0)->division = 2; // 1/4
    rig.engine->setTempo (120.0f);
    const double t0 = rig.clock.nowMs();
    rig.engine->start();

    const int runs = rig.playFor (1000.0);

    const auto times = timesSince (t0, rig.noteOns());
    EXPECT_EQ (times, (std::vector<double> { 0, 500, 1000 }));
    EXPECT_LE (runs, 8) << "the timer's work ran " << runs << " times in a second";
}

TEST (SequencerEngineTransport, HumanizedStepsCostOneRunEachAndPlayAsATimerLookingAllTheTime)
{
    // Humanized steps fall between the ticks of the 1 ms grid. Each is decided within its tick's
    // period and sent at its own time, so the run that sends it can decide it: one run a step (and
    // its note-off). A timer looking every 10 us plays the same messages in the same order, each
    // within the sender's immediate window of the planned run's time.
    struct Case { int voices; int division; float bpm; float humanize; std::uint32_t seed; };
    const Case cases[] = { { 1, 4, 120.0f, 0.5f, 3 }, { 4, 5, 300.0f, 0.5f, 11 }, { 3, 3, 137.0f, 1.0f, 5 } };

    for (const auto& c : cases)
    {
        auto play = [&c] (bool planned, int& runs)
        {
            EngineRig rig (c.seed);
            for (int i = 0; i < c.voices; ++i)
            {
                if (i > 0)
                    rig.engine->addVoice();
                rig.makeSteady (i, i % 2 == 0 ? "dev-a" : "dev-b", i + 1);
                rig.engine->getVoice (i)->division = c.division;
                rig.engine->getVoice (i)->humanize = c.humanize;
            }
            rig.engine->setTempo (c.bpm);
            rig.engine->start();

            if (planned)
                runs = rig.playFor (2000.0);
            else
                rig.runFor (2000.0, 0.01);
            return rig.devices.getSent();
        };

        int runs = 0, unused = 0;
        const auto sent = play (true, runs);
        const auto looked = play (false, unused);
        const auto what = ::testing::Message() << c.voices << " voices at 1/" << (1 << c.division) << ", " << c.bpm << " BPM";
        ASSERT_FALSE (sent.empty()) << what;

        // Each voice's own messages (its channel); two voices' messages within the immediate
        // window of each other may leave in either order.
        auto ofChannel = [] (const std::vector<RecordingMidiDevices::Sent>& all, int channel)
        {
            std::vector<RecordingMidiDevices::Sent> result;
            for (const auto& s : all)
                if (s.message.getChannel() == channel)
                    result.push_back (s);
            return result;
        };

        for (int channel = 1; channel <= c.voices; ++channel)
        {
            const auto a = ofChannel (sent, channel), b = ofChannel (looked, channel);
            ASSERT_EQ (a.size(), b.size()) << what << ", channel " << channel;
            for (size_t i = 0; i < a.size(); ++i)
            {
                EXPECT_EQ (a[i].deviceIdentifier, b[i].deviceIdentifier) << what << ", channel " << channel << ", message " << i;
                EXPECT_EQ (a[i].message.getDescription(), b[i].message.getDescription()) << what << ", channel " << channel << ", message " << i;
                EXPECT_NEAR (a[i].timeMs, b[i].timeMs, SequencerEngine::kImmediateSendMs + 0.011) << what << ", channel " << channel << ", message " << i;
            }
        }

        const double steps = 2000.0 / StepGrid::stepDurationMs (c.division, c.bpm) * c.voices;
        EXPECT_LE (runs, (int) steps + 4) << what << ": " << runs << " runs for about " << steps << " steps";
    }
}

TEST (SequencerEngineTransport, VoicesThatAreOffCostNoWakeUps)
{
    // One voice at 1/16, 120 BPM (8 steps a second, each a note-on and a note-off) and no clock
    // output: the timer's work runs for those, whatever the other voices' state. A voice turned
    // on (and told, as the editor does) plays within a tick of the grid (its slot has passed, so
    // from the run that was told).
    struct Case
    {
        const char* what;
        int voicesOff;  // beside voice 0
        bool turnOneOn; // halfway, one of them is turned on
    };
    const Case cases[] = {
        { "alone", 0, false }, { "beside one voice off", 1, false }, { "beside 15 voices off", 15, false },
        { "beside 3 voices off, one turned on halfway", 3, true }
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.makeSteady (0);
        rig.engine->getVoice (0)->division = 4;
        for (int i = 1; i <= c.voicesOff; ++i)
        {
            rig.engine->addVoice();
            rig.makeSteady (i, "dev-b", 2);
            rig.engine->getVoice (i)->active = false;
        }
        const double t0 = rig.clock.nowMs();
        rig.engine->start();

        int runs = rig.playFor (1000.5);
        if (c.turnOneOn)
        {
            rig.engine->getVoice (1)->active = true;
            rig.engine->voiceTimingEdited();
        }
        runs += rig.playFor (999.5);

        EXPECT_EQ (timesSince (t0, rig.noteOns (1)).size(), (size_t) (2000.0 / 125.0) + 1) << c.what;
        EXPECT_LE (runs, 2 * 20) << c.what << ": the timer's work ran " << runs << " times in two seconds";

        const auto turnedOn = timesSince (t0, rig.noteOns (2));
        if (c.turnOneOn)
        {
            ASSERT_FALSE (turnedOn.empty()) << c.what;
            EXPECT_GE (turnedOn.front(), 1000.5) << c.what;
            EXPECT_LE (turnedOn.front(), 1001.0) << c.what << ": not within the tick after it was turned on";
        }
        else
        {
            EXPECT_TRUE (turnedOn.empty()) << c.what;
        }
    }
}

TEST (SequencerEngineTransport, TheTimerThreadSleepsUntilItHasWorkOrIsTold)
{
    // The real thread, counted: asleep while stopped with no clock output (a tempo change then
    // wakes nothing), woken by a start, asleep again between a 1/1 voice's far-apart steps, and
    // woken by a tempo change from this (the message) thread to plan anew.
    RecordingMidiDevices devices { SystemClock::get() };
    devices.addOutput ("dev-a", "Device A");
    MIDIOutputPool pool { devices };
    pool.refreshDevices();
    SequencerEngine engine (pool, SystemClock::get(), 1, SequencerEngine::TimerMode::realTime);
    engine.getVoice (0)->division = 0; // 1/1: at 20 BPM a step every 12 s
    engine.setTempo (20.0f);

    const auto runsGrowWithin = [&engine] (std::uint64_t from, int ms)
    {
        for (int waited = 0; waited < ms && engine.getTimerRuns() <= from; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return engine.getTimerRuns() > from;
    };
    ASSERT_TRUE (runsGrowWithin (0, 5000)) << "the thread never ran";

    const auto stopped = engine.getTimerRuns();
    engine.setTempo (30.0f);
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_EQ (engine.getTimerRuns(), stopped) << "woke while stopped with nothing to do";

    engine.start();
    ASSERT_TRUE (runsGrowWithin (stopped, 5000)) << "a start did not wake the thread";
    std::this_thread::sleep_for (std::chrono::milliseconds (100)); // the first step goes
    const auto playing = engine.getTimerRuns();
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_EQ (engine.getTimerRuns(), playing) << "woke between two steps 8 s apart";

    engine.setTempo (25.0f);
    EXPECT_TRUE (runsGrowWithin (playing, 5000)) << "a tempo change did not wake the thread";
    engine.stop();
}

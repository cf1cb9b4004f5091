// Notes leave at their own time: the timer's work queues each step with its exact send time and
// the timer thread wakes for it, instead of sending it at the next 1 ms tick. EngineRig::playFor
// does what the thread does, on the manual clock, so every send time here is exact.
#include "base/ExactEquality.h"
#include "engine/VoiceTables.h"
#include "tests/support/EngineRig.h"
#include "tests/support/NoteLedger.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
std::vector<double> noteOnTimes (const EngineRig& rig, int channel = 0)
{
    std::vector<double> times;
    for (const auto& s : rig.noteOns (channel))
        times.push_back (s.timeMs);
    return times;
}

void expectNoHungNotes (EngineRig& rig, const char* what)
{
    rig.engine->stop();
    EXPECT_TRUE (NoteLedger (rig.devices.getSent()).getHungNotes().empty()) << what;
    EXPECT_TRUE (rig.pool->getSoundingNotes().empty()) << what;
}

/** Feeds one clock pulse now, then plays (as the timer thread would) until the next one is due. */
void pulseThenPlay (EngineRig& rig, double tickMs = EngineRig::kTickMs120)
{
    rig.feed (juce::MidiMessage::midiClock());
    rig.playFor (tickMs);
}

NoteEvent eventOf (std::uint32_t voice, double time, int note = 60)
{
    NoteEvent e;
    e.voiceId = voice;
    e.time = time;
    e.note = note;
    return e;
}
} // namespace

//==============================================================================================
TEST (ExactTimeSending, StepsLeaveAtTheirOwnTime)
{
    struct Case
    {
        const char* what;
        std::function<void (EngineRig&)> setUp;       // before start, on voice 0
        std::function<void (EngineRig&)> play;        // after start
        std::function<std::vector<double> (double)> expected; // note-on times from the start time
    };

    // At 119 BPM a 1/8 step is 252.1008.. ms: its steps fall between the 1 ms ticks.
    const double d119 = StepGrid::stepDurationMs (3, 119.0f);
    const double tick = EngineRig::kTickMs120;

    const Case cases[] = {
        { "between two ticks: at its time, not at the next tick",
          [] (EngineRig& r) { r.engine->setTempo (119.0f); },
          [] (EngineRig& r) { r.playFor (800); },
          [d119] (double) { return std::vector<double> { 0, d119, 2 * d119, 3 * d119 }; } },
        { "already due when the thread wakes late: at once",
          [] (EngineRig& r) { r.engine->setTempo (119.0f); },
          [] (EngineRig& r)
          {
              r.playFor (1);
              r.clock.advanceMs (260); // the thread slept through step 1's time
              r.playFor (1);
          },
          [] (double) { return std::vector<double> { 0, 261 }; } },
        { "sync offset +20 ms: 20 ms after its tick",
          [] (EngineRig& r)
          {
              r.engine->setClockSource (ClockSource::MidiClock);
              r.engine->setSyncOffsetMs (20.0f);
          },
          [] (EngineRig& r)
          {
              for (int i = 0; i < 25; ++i)
                  pulseThenPlay (r);
          },
          [tick] (double) { return std::vector<double> { 20, 12 * tick + 20, 24 * tick + 20 }; } },
        { "sync offset -10 ms: 10 ms before its tick",
          [] (EngineRig& r)
          {
              r.engine->setClockSource (ClockSource::MidiClock);
              r.engine->setSyncOffsetMs (-10.0f);
          },
          [] (EngineRig& r)
          {
              for (int i = 0; i < 25; ++i)
                  pulseThenPlay (r);
          },
          // Decided one tick early and sent the rest of the offset later; the first step can only
          // be late.
          [tick] (double) { return std::vector<double> { tick - 10, 12 * tick - 10, 24 * tick - 10 }; } },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.makeSteady (0);
        c.setUp (rig);
        const double t0 = rig.clock.nowMs();

        if (rig.engine->getClockSource() == ClockSource::MidiClock)
            rig.feed (juce::MidiMessage::midiStart());
        else
            rig.engine->start();

        c.play (rig);

        auto expected = c.expected (t0);
        for (auto& t : expected)
            t += t0;

        const auto times = noteOnTimes (rig);
        ASSERT_EQ (times.size(), expected.size()) << c.what;
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR (times[i], expected[i], 1.0e-9) << c.what << ", note " << i;
        expectNoHungNotes (rig, c.what);
    }
}

TEST (ExactTimeSending, HumanizedStepsLeaveAtTheirHumanizedTimeAndNotOnTheTicks)
{
    EngineRig rig;
    rig.makeSteady (0);
    auto* voice = rig.engine->getVoice (0);
    voice->humanize = 0.5f;
    voice->division = 5;
    rig.engine->setTempo (300.0f);
    const double t0 = rig.clock.nowMs();
    rig.engine->start();
    rig.playFor (2000);

    const auto ons = rig.noteOns();
    ASSERT_GT (ons.size(), 60u);

    int exact = 0, offTheTicks = 0;
    double previousSent = t0;
    for (size_t i = 0; i < ons.size(); ++i)
    {
        // A note leaves at the time it was meant for (its time stamp): its grid slot moved by the
        // humanize offset (at most 40 ms), or up to the immediate window before it (what a wait
        // cannot resolve).
        // Only a note whose time had passed by the tick after the voice's previous note (the
        // offset jumped back by nearly a step) leaves later: at once, at that tick.
        const double meant = ons[i].message.getTimeStamp(), sent = ons[i].timeMs;
        const double slot = std::round ((meant - t0) / 25.0);
        EXPECT_LE (std::abs (meant - t0 - slot * 25.0), 40.0) << "note " << i;
        EXPECT_GE (sent, meant - SequencerEngine::kImmediateSendMs) << "note " << i;
        if (sent > meant)
        {
            EXPECT_LT (meant, previousSent + 1.0) << "note " << i;
            EXPECT_LE (sent, previousSent + 1.0) << "note " << i;
        }
        exact += exactlyEqual (sent, meant) ? 1 : 0;
        offTheTicks += std::abs (meant - std::round (meant)) > 1.0e-6 ? 1 : 0;
        previousSent = sent;
    }
    EXPECT_GT (exact, (int) ons.size() * 8 / 10);
    EXPECT_GT (offTheTicks, (int) ons.size() / 2) << "humanized notes should fall between the ticks";
    expectNoHungNotes (rig, "humanize");
}

TEST (ExactTimeSending, AVoiceKeepsItsOrderWhileAnotherVoiceLeavesOnTime)
{
    // Voice 0 (1/32, three ticks a step) queues its tick-0 step at +50 ms; then the offset turns to
    // -50 ms, so its next step, decided on tick 1, falls due earlier (12.5 ms after tick 1) than
    // the one still waiting. It waits behind it. Voice 1 first plays on tick 1 and is not held up.
    EngineRig rig;
    rig.engine->addVoice();
    rig.makeSteady (0, "dev-a", 1);
    rig.makeSteady (1, "dev-a", 2);
    rig.engine->getVoice (0)->division = 5;
    rig.engine->getVoice (1)->active = false;
    rig.engine->setSyncOffsetMs (50.0f);
    rig.engine->setClockSource (ClockSource::MidiClock);
    const double t0 = rig.clock.nowMs();
    const double tick = EngineRig::kTickMs120;
    rig.feed (juce::MidiMessage::midiStart());

    pulseThenPlay (rig); // tick 0
    rig.engine->setSyncOffsetMs (-50.0f);
    rig.engine->getVoice (1)->active = true;
    pulseThenPlay (rig); // tick 1: three ticks of look-ahead decide tick 4
    rig.playFor (40);

    const double lookAheadDelay = 3 * tick - 50.0;
    const auto voice0 = rig.noteOns (1);
    ASSERT_EQ (voice0.size(), 2u);
    EXPECT_EQ (notesOf (voice0), (std::vector<int> { 61, 62 })); // in the order they were made
    EXPECT_NEAR (voice0[0].timeMs, t0 + 50.0, 1.0e-9);
    EXPECT_NEAR (voice0[1].timeMs, t0 + 50.0, 1.0e-9); // right behind the earlier one, not before it

    const auto voice1 = noteOnTimes (rig, 2);
    ASSERT_EQ (voice1.size(), 1u);
    EXPECT_NEAR (voice1[0], t0 + tick + lookAheadDelay, 1.0e-9);
    expectNoHungNotes (rig, "order");
}

TEST (ExactTimeSending, TheTimerGridDoesNotDriftOverAMillionPeriods)
{
    // The thread wakes up late by varying amounts; the grid stays t0 + k ms, exactly. A 1/32 voice
    // at 300 BPM with every gate off sends nothing, so only the ticks that decide its steps, every
    // 25 ms on the grid, wake the thread.
    EngineRig rig;
    auto* voice = rig.engine->getVoice (0);
    voice->division = 5;
    for (auto& gate : voice->gatePattern)
        gate = false;
    rig.engine->setTempo (300.0f);
    const double t0 = rig.clock.nowMs();
    rig.engine->start();

    std::mt19937 random (3);
    std::uniform_real_distribution<double> lateness (0.0, 0.9);
    double next = rig.engine->runDueWork();
    for (int k = 1; k <= 40000; ++k)
    {
        rig.clock.setMs (next + lateness (random));
        next = rig.engine->runDueWork();
        if (! exactlyEqual (next, t0 + 25.0 * (double) k + 25.0))
        {
            ADD_FAILURE() << "step " << k << " decided at " << next - t0;
            break;
        }
    }
    EXPECT_EQ (next, t0 + 1.0e6 + 25.0);
    EXPECT_TRUE (rig.noteOns().empty());
}

//==============================================================================================
// Whatever happens between a note's scheduling and its sending, no note is left sounding, and an
// event that was dropped sends nothing.
TEST (ExactTimeSending, ChangesBetweenSchedulingAndSendingLeaveNothingSounding)
{
    struct Case
    {
        const char* what;
        std::function<void (EngineRig&)> change;
        bool voice1EventDropped; // voice 1's waiting note-on must never sound
    };
    const Case cases[] = {
        { "stop", [] (EngineRig& r) { r.engine->stop(); }, true },
        { "removal", [] (EngineRig& r) { r.engine->removeVoice (1); }, true },
        { "re-routing", [] (EngineRig& r) { r.engine->setVoiceDevice (r.engine->getVoice (1), "dev-a", "Device A"); }, false },
        { "re-routing to no device", [] (EngineRig& r) { r.engine->setVoiceDevice (r.engine->getVoice (1), "", ""); },
          false },
        { "set-up load while playing", [] (EngineRig& r) { r.engine->setState (r.engine->getState()); }, true },
        { "clock source", [] (EngineRig& r) { r.engine->setClockSource (ClockSource::MidiClock); }, true },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.engine->addVoice();
        rig.makeSteady (0, "dev-a", 1);
        rig.makeSteady (1, "dev-b", 2);
        rig.engine->setTempo (119.0f); // steps between the ticks, so they wait in the queue
        rig.engine->start();
        rig.playFor (10);

        ASSERT_TRUE (rig.playUntilAnEventWaits (300)) << c.what;
        ASSERT_EQ (rig.engine->getNumPendingEvents(), 2) << c.what;
        const double waitingFrom = rig.clock.nowMs();
        c.change (rig);
        rig.playFor (50);

        bool voice1NoteOn = false;
        for (const auto& s : rig.devices.getSent())
            voice1NoteOn = voice1NoteOn || (s.timeMs >= waitingFrom && s.deviceIdentifier == "dev-b" && s.message.isNoteOn());

        if (c.voice1EventDropped)
        {
            EXPECT_FALSE (voice1NoteOn) << c.what << ": a dropped note-on sounded";
        }
        expectNoHungNotes (rig, c.what);
    }
}

TEST (ExactTimeSending, AClockLossBetweenSchedulingAndSendingDropsTheWaitingNote)
{
    EngineRig rig;
    rig.makeSteady (0);
    rig.engine->setSyncOffsetMs (20.0f);
    rig.engine->setClockSource (ClockSource::MidiClock);
    rig.feed (juce::MidiMessage::midiStart());
    for (int i = 0; i < 12; ++i)
        pulseThenPlay (rig); // ticks 0 .. 11
    const double lastPulse = rig.clock.nowMs() - EngineRig::kTickMs120;

    // Tick 12 arrives late, just before the clock would count as gone; its step waits 20 ms.
    rig.clock.setMs (lastPulse + 1990.0);
    rig.engine->handleClockTick (12);
    ASSERT_EQ (rig.engine->getNumPendingEvents(), 1);
    const double waitingFrom = rig.clock.nowMs();

    // 15 ms later the clock counts as lost; the health check comes before the note's time.
    rig.clock.advanceMs (15.0);
    for (int i = 0; i < SequencerEngine::kClockCheckInterval && ! rig.engine->isClockLost(); ++i)
        rig.engine->runTimerTickNowForTests();
    ASSERT_TRUE (rig.engine->isClockLost());
    EXPECT_EQ (rig.engine->getNumPendingEvents(), 0);

    rig.playFor (10);
    for (const auto& s : rig.noteOns())
        EXPECT_FALSE (s.timeMs > waitingFrom && s.message.getNoteNumber() == 62) << "the dropped note sounded";
    expectNoHungNotes (rig, "clock loss");
}

//==============================================================================================
TEST (NoteQueue, FirstInFirstOutPerVoiceAndOwnTimeAcrossVoices)
{
    NoteQueue queue;
    queue.push (eventOf (1, 50.0, 61));
    queue.push (eventOf (1, 30.0, 62)); // later event of voice 1 with an earlier time
    queue.push (eventOf (2, 30.0, 70));
    EXPECT_DOUBLE_EQ (queue.nextDueMs(), 30.0); // voice 2's; voice 1's 30 waits behind its 50

    std::vector<int> sent;
    const auto send = [&sent] (const NoteEvent& e) { sent.push_back (e.note); };

    queue.takeDue (40.0, send);
    EXPECT_EQ (sent, (std::vector<int> { 70 }));
    EXPECT_DOUBLE_EQ (queue.nextDueMs(), 50.0);

    queue.takeDue (50.0, send);
    EXPECT_EQ (sent, (std::vector<int> { 70, 61, 62 }));
    EXPECT_TRUE (queue.isEmpty());
    EXPECT_EQ (queue.nextDueMs(), std::numeric_limits<double>::infinity());
}

TEST (NoteQueue, HoldsEveryVoicesEventsAndGivesTheOldestFirst)
{
    NoteQueue queue;
    for (int i = 0; i < NoteQueue::kCapacity; ++i)
        queue.push (eventOf ((std::uint32_t) (i % kMaxVoices), 100.0 - i, i % 128));

    EXPECT_TRUE (queue.isFull());
    EXPECT_TRUE (queue.holdsVoice (3));
    EXPECT_FALSE (queue.holdsVoice (99));
    EXPECT_EQ (queue.popOldest().note, 0);
    EXPECT_EQ (queue.popOldest().note, 1);
    EXPECT_EQ (queue.size(), NoteQueue::kCapacity - 2);
}

// The engine on a session's beat timeline (the clock source Link), with a fake timeline set by
// hand: steps on the beats from the next bar, tempo both ways, the sync offset, humanize, start
// and stop shared with the session, and the setting saved with the set-up.
#include "tests/support/EngineRig.h"
#include "tests/support/FakeSessionTimeline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int kSixteenth = 4; // division index of "1/16"
constexpr int kEighth = 3;

/** An engine rig following a fake session: 120 BPM, beat 1.3 at the rig's start time. */
struct SessionRig
{
    explicit SessionRig (double bpm = 120.0, double beatNow = 1.3) : session (bpm, 1000.0, beatNow)
    {
        rig.engine->setSessionTimeline (&session);
        rig.engine->setClockSource (ClockSource::Link);
        rig.makeSteady (0);
        rig.engine->getVoice (0)->division = kSixteenth;
    }

    /** The session beat of each note-on, by the line in force when it left (minus `offsetMs`). */
    std::vector<double> noteOnBeats (double offsetMs = 0.0) const
    {
        std::vector<double> beats;
        for (const auto& s : rig.noteOns())
            beats.push_back (session.beatsAt (s.timeMs).beatAt (s.timeMs - offsetMs));
        return beats;
    }

    FakeSessionTimeline session; // outlives the engine, which stops (and tells it) when it goes
    EngineRig rig;
};

/** How far `beat` lies from the nearest multiple of `step`, in ms at `bpm`. */
double msOffGrid (double beat, double step, double bpm)
{
    return std::abs (beat - std::round (beat / step) * step) * 60000.0 / bpm;
}
} // namespace

TEST (SessionTimeline, StepsStartOnTheNextBarAndFallOnTheBeats)
{
    struct Case
    {
        double bpm, beatNow, offsetMs;
        double firstBeat; // the bar step 0 falls on
    };
    const Case cases[] = {
        { 120.0, 1.3, 0.0, 4.0 },   { 97.5, 7.99, 0.0, 8.0 },    { 300.0, 4.0, 0.0, 4.0 }, { 120.0, 1.3, 20.0, 4.0 },
        { 120.0, 1.3, -10.0, 4.0 }, { 120.0, 3.99, -50.0, 8.0 }, // the bar's notes would leave 30 ms before the press:
                                                                 // the next bar
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " BPM, beat " << c.beatNow << ", offset " << c.offsetMs);
        SessionRig s (c.bpm, c.beatNow);
        s.rig.engine->setSyncOffsetMs ((float) c.offsetMs);
        s.rig.engine->start();
        s.rig.playFor (16.0 * 60000.0 / c.bpm);

        const auto beats = s.noteOnBeats (c.offsetMs);
        ASSERT_GE (beats.size(), 40u);
        for (size_t k = 0; k < beats.size(); ++k)
            EXPECT_NEAR (beats[k], c.firstBeat + 0.25 * (double) k, 1.0e-6) << "step " << k;
    }
}

TEST (SessionTimeline, APeersTempoChangeIsFollowedByTheNextStepOnItsBeat)
{
    SessionRig s (120.0, 0.0);
    s.rig.engine->start();
    s.rig.playFor (1010.0); // steps on beats 0 .. 2 at 120 BPM

    // Between two steps, the peer moves to 150 BPM; Link wakes the engine, which looks at once.
    const double change = s.rig.clock.nowMs();
    s.session.peerSetsTempo (150.0, change);
    s.rig.engine->sessionChanged();
    EXPECT_FLOAT_EQ (s.rig.engine->getTempo(), 150.0f);
    s.rig.playFor (2000.0);

    const auto ons = s.rig.noteOns();
    const auto beats = s.noteOnBeats();
    ASSERT_GE (beats.size(), 20u);
    int after = 0;
    for (size_t k = 0; k < beats.size(); ++k)
    {
        EXPECT_NEAR (beats[k], 0.25 * (double) k, 1.0e-6) << "step " << k;
        after += ons[k].timeMs > change ? 1 : 0;
    }
    // The first step after the change is on its beat at the new tempo, 0.25 beats at 150 BPM apart.
    EXPECT_GE (after, 15);
    const size_t first = ons.size() - (size_t) after;
    EXPECT_NEAR (ons[first + 1].timeMs - ons[first].timeMs, 100.0, 1.0e-6);
}

TEST (SessionTimeline, ATempoChangeFirstSeenByAStepsOwnRunLosesNoStep)
{
    // Link's wake-up for a change can come after the run planned for the next step: that run reads
    // the new tempo first. No beat may go unplayed or be played twice, at any phase of the change
    // against the steps; the step that the change reached too late for is the only one off its
    // beat (by less than the change moved it), and the next is on the new tempo's beat.
    // At 137 BPM the steps fall between the timer's ticks.
    struct Case { double bpm, intoStepShare; };
    for (const auto c : { Case { 120.0, 0.08 }, Case { 120.0, 0.5 }, Case { 120.0, 0.996 }, Case { 137.0, 0.08 },
                          Case { 137.0, 0.5 }, Case { 137.0, 0.996 } })
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " BPM, " << c.intoStepShare << " into a step");
        SessionRig s (c.bpm, 0.0);
        const double stepMs = 15000.0 / c.bpm;
        s.rig.engine->start();
        s.rig.playFor (8.0 * stepMs);
        const double firstStep = s.rig.noteOns().front().timeMs;
        s.rig.clock.setMs (firstStep + (7.0 + c.intoStepShare) * stepMs);
        s.rig.engine->runDueWork();
        s.session.peerSetsTempo (150.0, s.rig.clock.nowMs()); // no one tells the engine
        s.rig.playFor (2000.0);

        const auto beats = s.noteOnBeats();
        ASSERT_GE (beats.size(), 20u);
        for (size_t k = 0; k < beats.size(); ++k)
            EXPECT_NEAR (beats[k], 0.25 * (double) k, k == 8 ? 0.1 : 1.0e-6) << "step " << k;
    }
}

TEST (SessionTimeline, OurTempoGoesToTheSessionAndLeavingKeepsPlaying)
{
    SessionRig s;
    s.rig.engine->setTempo (133.0f);
    ASSERT_EQ (s.session.tempoRequests.size(), 1u);
    EXPECT_DOUBLE_EQ (s.session.tempoRequests[0], 133.0);

    // On our own clock again nothing goes to the session, and playing goes on at our tempo.
    s.rig.engine->start();
    s.rig.playFor (3000.0);
    s.rig.engine->setClockSource (ClockSource::Internal);
    s.rig.engine->setTempo (90.0f);
    EXPECT_EQ (s.session.tempoRequests.size(), 1u);
    const auto before = s.rig.noteOns().size();
    s.rig.playFor (1000.0);
    EXPECT_NEAR ((double) (s.rig.noteOns().size() - before), 1000.0 / (60000.0 / 90.0 / 4.0), 1.0);
}

TEST (SessionTimeline, DivisionChangeAndANewVoiceLandOnTheirOwnBeats)
{
    SessionRig s (110.0, 2.2);
    s.rig.engine->start();
    s.rig.playFor (3000.0);
    s.rig.engine->getVoice (0)->division = kEighth;
    s.rig.engine->voiceTimingEdited();
    s.rig.engine->addVoice();
    s.rig.makeSteady (1, "dev-a", 2);
    s.rig.engine->getVoice (1)->division = kSixteenth;
    s.rig.playFor (3000.0);

    for (const auto& on : s.rig.noteOns (2))
        EXPECT_LT (msOffGrid (s.session.beatsAt (on.timeMs).beatAt (on.timeMs), 0.25, 110.0), 1.0e-6);

    const auto ons = s.rig.noteOns (1);
    ASSERT_GT (ons.size(), 10u);
    for (size_t k = ons.size() - 5; k < ons.size(); ++k)
        EXPECT_LT (msOffGrid (s.session.beats.beatAt (ons[k].timeMs), 0.5, 110.0), 1.0e-6) << "eighths";
}

TEST (SessionTimeline, HumanizeMovesStepsAroundTheirBeats)
{
    SessionRig s (120.0, 0.0);
    s.rig.engine->getVoice (0)->humanize = 1.0f;
    s.rig.engine->start();
    s.rig.playFor (8000.0);

    const auto beats = s.noteOnBeats();
    ASSERT_GT (beats.size(), 50u);
    int moved = 0;
    for (double beat : beats)
    {
        const double off = msOffGrid (beat, 0.25, 120.0);
        EXPECT_LE (off, 40.0 + 1.0e-6);
        moved += off > 1.0 ? 1 : 0;
    }
    EXPECT_GT (moved, (int) beats.size() / 2);
}

TEST (SessionTimeline, StartAndStopAreSharedOnlyWithSyncOn)
{
    for (const bool sync : { false, true })
    {
        SCOPED_TRACE (sync ? "sync on" : "sync off");
        SessionRig s (120.0, 0.5);
        s.rig.engine->setLinkStartStopSync (sync);
        EXPECT_EQ (s.session.startStopSync, sync);
        s.rig.engine->runDueWork(); // the first look: the session's state as it is

        // A peer starts the session: with sync we start on its next bar.
        s.session.playing = true;
        s.rig.engine->sessionChanged();
        s.rig.engine->runDueWork();
        EXPECT_EQ (s.rig.engine->isPlaying(), sync);
        s.rig.playFor (2000.0);
        if (sync)
        {
            const auto beats = s.noteOnBeats();
            ASSERT_FALSE (beats.empty());
            EXPECT_NEAR (beats.front(), 4.0, 1.0e-6);
            EXPECT_TRUE (s.session.playingRequests.empty()) << "a peer's start is not sent back";
        }

        // A peer stops it.
        s.session.playing = false;
        s.rig.engine->runDueWork();
        EXPECT_FALSE (s.rig.engine->isPlaying());

        // Our Play goes to the session from the bar where we start, once the timer knows it, and
        // our Stop at once (the session passes them on only with sync on).
        const double pressed = s.rig.clock.nowMs();
        s.rig.engine->start();
        EXPECT_TRUE (s.session.sharedStartsMs.empty());
        s.rig.engine->runDueWork();
        ASSERT_EQ (s.session.sharedStartsMs.size(), 1u);
        const double bar = s.session.sharedStartsMs[0];
        EXPECT_GE (bar, pressed);
        EXPECT_NEAR (std::remainder (s.session.beats.beatAt (bar), 4.0), 0.0, 1.0e-9);
        EXPECT_EQ (s.rig.engine->getTransportStartMs(), bar);
        s.rig.engine->stop();
        EXPECT_EQ (s.session.playingRequests, (std::vector<bool> { false }));
    }
}

TEST (SessionTimeline, StartStopSyncIsSavedOnlyWhenOn)
{
    for (const bool on : { false, true })
    {
        SessionRig s;
        s.rig.engine->setLinkStartStopSync (on);
        const auto document = s.rig.engine->getState();
        EXPECT_EQ (document["sync"]["linkStartStopSync"], on ? juce::var (true) : juce::var()) << on;
        EXPECT_EQ (document.hasProperty ("sync"), on);

        // Loading the other one's set-up turns it the other way.
        SessionRig other;
        other.rig.engine->setLinkStartStopSync (! on);
        other.rig.engine->setState (document);
        EXPECT_EQ (other.rig.engine->isLinkStartStopSync(), on);
        EXPECT_EQ (other.session.startStopSync, on);
    }
}

TEST (SessionTimeline, ClockOutputPulsesTwentyFourTimesASessionBeat)
{
    SessionRig s (120.0, 0.6);
    s.rig.engine->setClockOutput ("dev-b", "Device B", true, 0.0f);
    s.rig.engine->setSyncOffsetMs (-15.0f); // moves the notes, not the clock
    s.rig.engine->start();
    s.rig.playFor (3000.0);
    s.session.peerSetsTempo (144.0, s.rig.clock.nowMs());
    s.rig.engine->sessionChanged();
    s.rig.playFor (3000.0);

    std::vector<double> pulseBeats;
    for (const auto& sent : s.rig.devices.getSent())
    {
        const double t = sent.message.getTimeStamp();
        if (sent.deviceIdentifier == "dev-b" && sent.message.isMidiClock() && t >= s.rig.engine->getTransportStartMs())
            pulseBeats.push_back (s.session.beatsAt (t).beatAt (t));
    }

    ASSERT_GT (pulseBeats.size(), 24u * 8u);
    EXPECT_NEAR (pulseBeats.front(), 4.0, 1.0e-6) << "pulse 0 on the bar";
    for (size_t n = 0; n < pulseBeats.size(); ++n)
        EXPECT_NEAR (pulseBeats[n], 4.0 + (double) n / 24.0, 1.0e-6) << "pulse " << n;
}

TEST (SessionTimeline, LeavingKeepsTheTempoThatPlayedAndASaveWritesIt)
{
    // Our own tempo is 100 BPM; the session plays another, perhaps changed by a peer while we
    // follow it. Saved while following, and kept when we leave, is the one that played.
    struct Case
    {
        const char* what;
        double sessionBpm, peerBpm; // peerBpm 0: no change
        ClockSource leaveFor;
        float expected;
    };
    const Case cases[] = {
        { "to our own clock", 140.0, 0.0, ClockSource::Internal, 140.0f },
        { "after a peer's change", 140.0, 133.5, ClockSource::Internal, 133.5f },
        { "to a MIDI clock that does not arrive", 140.0, 0.0, ClockSource::MidiClock, 140.0f },
        { "a session faster than we play", 480.0, 0.0, ClockSource::Internal, 300.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeSessionTimeline session (100.0, 1000.0, 0.0);
        EngineRig rig;
        rig.engine->setTempo (100.0f);
        rig.engine->setSessionTimeline (&session);
        rig.makeSteady (0);
        session.peerSetsTempo (c.sessionBpm, rig.clock.nowMs());
        rig.engine->setClockSource (ClockSource::Link);
        rig.engine->start();
        rig.playFor (2000.0);
        if (c.peerBpm > 0.0)
        {
            session.peerSetsTempo (c.peerBpm, rig.clock.nowMs());
            rig.engine->sessionChanged();
            rig.playFor (1000.0);
        }

        EXPECT_FLOAT_EQ ((float) (double) rig.engine->getState()["globalParameters"]["tempo"], c.expected);
        rig.engine->setClockSource (c.leaveFor);
        EXPECT_FLOAT_EQ (rig.engine->getTempo(), c.expected);
        EXPECT_FLOAT_EQ ((float) (double) rig.engine->getState()["globalParameters"]["tempo"], c.expected);
        rig.engine->stop();
    }
}

TEST (SessionTimeline, ANegativeClockOffsetGetsItsStartAndPulseZeroBeforeTheBar)
{
    // As on our own clock: Start 1 ms before the output's pulse 0, pulse 0 the offset before the
    // downbeat; when what is left of the bar is too short for the early Start, the bar after.
    struct Case
    {
        double beatNow; // at the press, 120 BPM (a beat is 500 ms)
        float clockOffsetMs, syncOffsetMs;
        double bar;
    };
    const Case cases[] = {
        { 1.3, -15.0f, 0.0f, 4.0 },    { 3.99, -15.0f, 0.0f, 8.0 }, // 5 ms left: too short for 16 ms
        { 3.96, -15.0f, 0.0f, 4.0 },   // 20 ms left: the Start fits
        { 4.0, -15.0f, 0.0f, 8.0 },    // on the bar itself
        { 3.999, 0.0f, 0.0f, 8.0 },    // 0.5 ms left: even the 1 ms lead needs more
        { 3.999, 0.0f, 20.0f, 8.0 },   // a late sync offset does not make room for the clock
        { 3.9, -30.0f, -40.0f, 4.0 },  // 50 ms left: the notes' 40 ms and the Start's 31 fit
        { 3.95, -30.0f, -10.0f, 8.0 }, // 25 ms left: the Start's 31 do not
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "beat " << c.beatNow << ", clock offset " << c.clockOffsetMs
                                         << ", sync offset " << c.syncOffsetMs);
        SessionRig s (120.0, c.beatNow);
        s.rig.engine->setClockOutput ("dev-b", "Device B", true, c.clockOffsetMs);
        s.rig.engine->setClockWhileStopped (false);
        s.rig.engine->setSyncOffsetMs (c.syncOffsetMs);
        const double pressed = s.rig.clock.nowMs();
        s.rig.engine->start();
        s.rig.playFor (5000.0);

        const double barMs = s.session.beats.msAt (c.bar);
        std::vector<double> starts, pulses;
        for (const auto& sent : s.rig.devices.getSent())
        {
            if (sent.deviceIdentifier != "dev-b")
                continue;
            if (sent.message.getRawData()[0] == 0xFA)
                starts.push_back (sent.timeMs);
            else if (sent.message.isMidiClock())
                pulses.push_back (sent.message.getTimeStamp());
        }
        ASSERT_EQ (starts.size(), 1u);
        ASSERT_GT (pulses.size(), 24u);
        EXPECT_GE (starts[0], pressed);
        EXPECT_NEAR (pulses[0], barMs + c.clockOffsetMs, 1.0e-6) << "pulse 0";
        EXPECT_NEAR (starts[0], pulses[0] - 1.0, 1.0e-6) << "Start";
        EXPECT_NEAR (pulses[24] - pulses[0], 500.0, 1.0e-6);
        const auto notes = s.noteOnBeats (c.syncOffsetMs);
        ASSERT_FALSE (notes.empty());
        EXPECT_NEAR (notes.front(), c.bar, 1.0e-6) << "step 0 on the same bar";
    }
}

TEST (SessionTimeline, OurPlayIsSharedFromItsBarAndAPlayingSessionIsJoined)
{
    // Joining: the session plays when Link is chosen, or when sync is turned on while following
    // it; with sync on Zendrel starts at its next bar, without it stays stopped. A start that
    // follows the session's is not shared back.
    struct Case
    {
        const char* what;
        bool sync, sessionPlays, syncTurnedOnLast;
        bool plays;
    };
    const Case cases[] = {
        { "chosen, sync on, the session plays", true, true, false, true },
        { "chosen, sync off, the session plays", false, true, false, false },
        { "chosen, sync on, the session stopped", true, false, false, false },
        { "sync turned on while the session plays", true, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SessionRig s (120.0, 0.0);
        s.rig.engine->setClockSource (ClockSource::Internal);
        s.session.playing = c.sessionPlays;
        s.rig.clock.advanceMs (650.0); // the session is at beat 1.3
        if (! c.syncTurnedOnLast)
            s.rig.engine->setLinkStartStopSync (c.sync);
        s.rig.engine->setClockSource (ClockSource::Link);
        s.rig.engine->runDueWork();
        if (c.syncTurnedOnLast)
        {
            s.rig.engine->setLinkStartStopSync (c.sync);
            s.rig.engine->runDueWork();
        }

        EXPECT_EQ (s.rig.engine->isPlaying(), c.plays);
        s.rig.playFor (3000.0);
        const auto beats = s.noteOnBeats();
        EXPECT_EQ (beats.empty(), ! c.plays);
        if (c.plays && ! beats.empty())
        {
            EXPECT_NEAR (beats.front(), 4.0, 1.0e-6) << "the next bar";
        }
        EXPECT_TRUE (s.session.sharedStartsMs.empty()) << "the session's own start";
        EXPECT_TRUE (s.session.playingRequests.empty());
    }

    // Our own Play, with start/stop sync on, goes to the session from the bar where we start, not
    // from the press; with a negative offset on a clock output that may be the bar after.
    for (const float clockOffset : { 0.0f, -30.0f })
    {
        SessionRig s (120.0, 3.95); // 25 ms before bar 4
        s.rig.engine->setLinkStartStopSync (true);
        s.rig.engine->setClockOutput ("dev-b", "Device B", true, clockOffset);
        s.rig.engine->runDueWork();
        s.rig.engine->start();
        s.rig.playFor (100.0);
        ASSERT_EQ (s.session.sharedStartsMs.size(), 1u) << clockOffset;
        const double bar = clockOffset < 0.0f ? 8.0 : 4.0;
        EXPECT_NEAR (s.session.sharedStartsMs[0], s.session.beats.msAt (bar), 1.0e-6) << clockOffset;
    }
}

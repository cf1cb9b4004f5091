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

        // Our Play and Stop go to the session (which passes them on only with sync on).
        s.rig.engine->start();
        s.rig.engine->stop();
        EXPECT_EQ (s.session.playingRequests, (std::vector<bool> { true, false }));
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

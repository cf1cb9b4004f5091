// Zendrel in a real Link session with a second peer in this process. The peers talk over the
// network, so the cases run in a network namespace of their own, where no other machine can join:
// the test below starts this binary again under `unshare -rn` (loopback up, or left down), and
// that run takes the cases, which are disabled for an ordinary run (the screen's among them, in
// tests/ui/main/LinkScreenTest.cpp).
#include "session/Session.h"
#include "tests/support/NetworkNamespace.h"
#include "tests/support/RecordingMidiDevices.h"

#include <ableton/Link.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace
{
constexpr int kSixteenth = 4;
constexpr double kQuantum = 4.0;

/** This binary's disabled cases matching `filter`, in a fresh network namespace. */
void expectCasesPassInANamespace (const std::string& filter, bool loopbackUp)
{
    const auto run = NetworkNamespace::runCases (filter, loopbackUp);
    EXPECT_TRUE (run.passed()) << (run.refused() ? "network namespaces are refused here: "
                                                 : "the cases failed in their namespace:\n")
                               << run.output;
}

bool waitFor (const std::function<bool()>& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

/** Zendrel's running system on the real clock and timer thread, over the recording MIDI fake,
    with one steady 1/16 voice, and a second Link peer beside it. */
struct LinkRig
{
    LinkRig()
    {
        devices.addOutput ("dev-a", "Device A");
        session = std::make_unique<Session> (
            Session::Services { devices, SystemClock::get(), SequencerEngine::TimerMode::realTime, 7 });
        auto& engine = session->getEngine();
        auto* voice = engine.getVoice (0);
        for (size_t i = 0; i < voice->sequence.size(); ++i)
        {
            voice->sequence[i] = 60 + (int) i;
            voice->gatePattern[i] = true;
        }
        voice->lock = 1.0f;
        voice->division = kSixteenth;
        engine.setVoiceDevice (voice, "dev-a", "Device A");
        devices.reserveSent (100000);

        peer.enable (true);
        session->followLink();
    }

    ~LinkRig()
    {
        session.reset();
        peer.enable (false);
    }

    SequencerEngine& engine() { return session->getEngine(); }

    void peerSetsTempo (double bpm)
    {
        auto state = peer.captureAppSessionState();
        state.setTempo (bpm, peer.clock().micros());
        peer.commitAppSessionState (state);
    }

    void peerSetsPlaying (bool playing)
    {
        auto state = peer.captureAppSessionState();
        state.setIsPlaying (playing, peer.clock().micros());
        peer.commitAppSessionState (state);
    }

    /** Link's clock minus ours (ms), from the tightest of a few paired readings. */
    double linkMinusOursMs() const
    {
        double best = 1.0e9, offset = 0.0;
        for (int i = 0; i < 7; ++i)
        {
            const double before = SystemClock::get().nowMs();
            const double link = (double) peer.clock().micros().count() / 1000.0;
            const double after = SystemClock::get().nowMs();
            if (after - before < best)
            {
                best = after - before;
                offset = link - 0.5 * (before + after);
            }
        }
        return offset;
    }

    /** The peer's beat at `ms` on our clock, by its timeline `state`. */
    double peerBeatAt (const ableton::Link::SessionState& state, double ms) const
    {
        const auto micros = std::chrono::microseconds (std::llround ((ms + linkMinusOursMs()) * 1000.0));
        // beatAtTime takes whole microseconds: the rest is added at the state's tempo.
        const double rest = (ms + linkMinusOursMs()) * 1000.0 - (double) micros.count();
        return state.beatAtTime (micros, kQuantum) + rest / 60.0e6 * state.tempo();
    }

    /** The intended send times of the note-ons (their time stamps, ms on our clock). */
    std::vector<double> noteOnTimes() const
    {
        std::vector<double> times;
        for (const auto& s : devices.getSent())
            if (s.message.isNoteOn())
                times.push_back (s.message.getTimeStamp());
        return times;
    }

    RecordingMidiDevices devices { SystemClock::get() };
    std::unique_ptr<Session> session;
    ableton::Link peer { 120.0 };
};

/** How far `beat` lies from the nearest multiple of `step`, in ms at `bpm`. */
double msOffGrid (double beat, double step, double bpm)
{
    return std::abs (beat - std::round (beat / step) * step) * 60000.0 / bpm;
}

bool foundEachOther (LinkRig& rig)
{
    const bool found =
        waitFor ([&] { return rig.session->getLinkSession().getNumPeers() >= 1 && rig.peer.numPeers() >= 1; }, 10.0);

    // Once they see each other, Link measures the other's clock and then joins its session, whose
    // timeline replaces ours: a change made before that would be lost.
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
    return found;
}
} // namespace

TEST (LinkSessionNamespace, PeerCasesPassWithLoopbackUp) { expectCasesPassInANamespace ("DISABLED_LinkPeer.*:DISABLED_LinkScreen.*", true); }

TEST (LinkSessionNamespace, AloneCasesPassWithLoopbackDown)
{
    expectCasesPassInANamespace ("DISABLED_LinkAlone.*:DISABLED_LinkScreenAlone.*", false);
}

//==============================================================================================
TEST (DISABLED_LinkPeer, TempoGoesBothWaysAndStepsLandOnTheSessionsBeats)
{
    LinkRig rig;
    ASSERT_TRUE (foundEachOther (rig));

    // Our tempo becomes the session's: the peer sees it (Link sends whole microseconds a beat).
    rig.engine().setTempo (133.0f);
    EXPECT_TRUE (waitFor ([&] { return std::abs (rig.peer.captureAppSessionState().tempo() - 133.0) < 1.0e-3; }, 5.0));

    rig.engine().start();
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    const auto before = rig.peer.captureAppSessionState();
    const double changeMs = SystemClock::get().nowMs();
    rig.peerSetsTempo (150.0);
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    rig.engine().stop();
    const auto after = rig.peer.captureAppSessionState();
    EXPECT_NEAR (rig.engine().getTempo(), 150.0f, 1.0e-3f);

    // Every step on a sixteenth of the peer's timeline, the first on a bar line; after the
    // change (it takes well under a millisecond to arrive) the next step is on the new timeline.
    const auto times = rig.noteOnTimes();
    ASSERT_GT (times.size(), 12u); // up to a bar's wait, then 3 s of sixteenths
    EXPECT_LT (msOffGrid (rig.peerBeatAt (before, times.front()), kQuantum, 133.0), 0.1) << "the bar";
    int late = 0;
    for (double t : times)
    {
        if (t < changeMs)
        {
            EXPECT_LT (msOffGrid (rig.peerBeatAt (before, t), 0.25, 133.0), 0.1) << "before the change";
        }
        else if (t > changeMs + 2.0)
        {
            EXPECT_LT (msOffGrid (rig.peerBeatAt (after, t), 0.25, 150.0), 0.1) << "after the change";
        }
        late += t > changeMs + 2.0 ? 1 : 0;
    }
    EXPECT_GT (late, 10);

    // Leaving: the peer sees us go, and the session carries on with it alone.
    rig.session->useInternalClock();
    EXPECT_TRUE (waitFor ([&] { return rig.peer.numPeers() == 0; }, 5.0));
    EXPECT_EQ (rig.session->getLinkSession().getNumPeers(), 0);
}

TEST (DISABLED_LinkPeer, StartAndStopAreSharedBothWaysWithSyncOn)
{
    LinkRig rig;
    rig.peer.enableStartStopSync (true);
    rig.engine().setLinkStartStopSync (true);
    ASSERT_TRUE (foundEachOther (rig));

    // The peer's Play starts us on the session's next bar; its Stop stops us.
    rig.peerSetsPlaying (true);
    ASSERT_TRUE (waitFor ([&] { return rig.engine().isPlaying(); }, 5.0));
    ASSERT_TRUE (waitFor ([&] { return ! rig.noteOnTimes().empty(); }, 5.0));
    const auto state = rig.peer.captureAppSessionState();
    EXPECT_LT (msOffGrid (rig.peerBeatAt (state, rig.noteOnTimes().front()), kQuantum, 120.0), 0.1);
    rig.peerSetsPlaying (false);
    EXPECT_TRUE (waitFor ([&] { return ! rig.engine().isPlaying(); }, 5.0));

    // Ours reach the peer, as a start on the bar where we start (our first step's time).
    const auto before = rig.noteOnTimes().size();
    rig.engine().start();
    EXPECT_TRUE (waitFor ([&] { return rig.peer.captureAppSessionState().isPlaying(); }, 5.0));
    ASSERT_TRUE (waitFor ([&] { return rig.noteOnTimes().size() > before; }, 5.0));
    const auto shared = rig.peer.captureAppSessionState();
    const double startMs = (double) shared.timeForIsPlaying().count() / 1000.0 - rig.linkMinusOursMs();
    EXPECT_NEAR (startMs, rig.noteOnTimes()[before], 0.1);
    EXPECT_LT (msOffGrid (rig.peerBeatAt (shared, startMs), kQuantum, 120.0), 0.1) << "on a bar";
    rig.engine().stop();
    EXPECT_TRUE (waitFor ([&] { return ! rig.peer.captureAppSessionState().isPlaying(); }, 5.0));
}

TEST (DISABLED_LinkAlone, WithoutANetworkNoPeerIsFoundAndZendrelPlaysAlone)
{
    LinkRig rig;
    EXPECT_FALSE (
        waitFor ([&] { return rig.session->getLinkSession().getNumPeers() > 0 || rig.peer.numPeers() > 0; }, 3.0));
    EXPECT_EQ (rig.session->getLinkSession().getNumPeers(), 0);
    EXPECT_EQ (rig.peer.numPeers(), 0u);

    rig.engine().start();
    std::this_thread::sleep_for (std::chrono::milliseconds (3000));
    rig.engine().stop();
    EXPECT_GE (rig.noteOnTimes().size(), 8u); // a bar's wait (2 s at most), then sixteenths at 120 BPM
}

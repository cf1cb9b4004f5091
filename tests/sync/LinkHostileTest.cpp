// Zendrel's Link session under hostile network traffic: datagrams that no well-behaved peer sends,
// crafted byte by byte (tests/support/LinkWire) and sent to Zendrel's Link sockets. Like the peer
// cases in LinkSessionTest.cpp they run in a network namespace of their own, started below.
#include "session/ClockHealth.h"
#include "session/Session.h"
#include "setup/ConfigurationFile.h"
#include "sync/LinkTraffic.h"
#include "tests/support/LinkWire.h"
#include "tests/support/NetworkNamespace.h"
#include "tests/support/RecordingMidiDevices.h"
#include "tests/support/ScratchFolder.h"

#include <ableton/Link.hpp>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

namespace
{
using namespace std::chrono_literals;
using LinkWire::Bytes;

constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinInt64 = std::numeric_limits<std::int64_t>::min();

bool waitFor (const std::function<bool()>& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (1ms);
    }
    return true;
}

/** How many descriptors this process has open; when not one more can be opened to count them,
    a figure beyond any bound. */
int openDescriptors()
{
    std::error_code error;
    int n = 0;
    for (std::filesystem::directory_iterator it ("/proc/self/fd", error), end; ! error && it != end; it.increment (error))
        ++n;
    return error ? std::numeric_limits<int>::max() : n;
}

/** Zendrel's running system in a Link session, one steady 1/16 voice on the recording MIDI fake,
    and what it announces of itself: its node and session, and the ports of its sockets. */
struct HostileRig
{
    HostileRig()
    {
        devices.addOutput ("dev-a", "Device A");
        session = std::make_unique<Session> (
            Session::Services { devices, SystemClock::get(), SequencerEngine::TimerMode::realTime, 7 });
        auto* voice = engine().getVoice (0);
        for (size_t i = 0; i < voice->sequence.size(); ++i)
        {
            voice->sequence[i] = 60 + (int) i;
            voice->gatePattern[i] = true;
        }
        voice->lock = 1.0f;
        voice->division = 4; // 1/16
        engine().setVoiceDevice (voice, "dev-a", "Device A");
        devices.reserveSent (200000);

        session->followLink();
        hearSelf();
    }

    ~HostileRig() { session.reset(); }

    SequencerEngine& engine() { return session->getEngine(); }

    /** Zendrel's own announcement, the first alive on the group (nobody else is in the namespace). */
    void hearSelf()
    {
        LinkWireSocket group (true);
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < end)
            if (auto datagram = group.receive (100))
                if (auto message = LinkWire::decodePeerMessage (datagram->bytes); message && message->type == LinkWire::kAlive)
                {
                    self = *message;
                    discoveryPort = datagram->fromPort;
                    return;
                }
        ADD_FAILURE() << "Zendrel announced nothing";
    }

    /** Its session now (it changes when a peer joins or the last one leaves). */
    LinkWire::NodeId currentSession()
    {
        LinkWireSocket group (true);
        for (int i = 0; i < 50; ++i)
            if (auto datagram = group.receive (100))
                if (auto message = LinkWire::decodePeerMessage (datagram->bytes); message && message->node == self.node)
                    return message->session;
        return self.session;
    }

    /** Note-ons sent at or after `fromMs` (their time stamps, ms on our clock) and before `toMs`. */
    int noteOnsBetween (double fromMs, double toMs) const
    {
        int n = 0;
        for (const auto& s : devices.getSent())
            n += s.message.isNoteOn() && s.message.getTimeStamp() >= fromMs && s.message.getTimeStamp() < toMs ? 1 : 0;
        return n;
    }

    int ignoredByLink() const { return session->getClockHealth().linkIgnored; }

    RecordingMidiDevices devices { SystemClock::get() };
    std::unique_ptr<Session> session;
    LinkWire::PeerMessage self; // what it announced: node, session, measurement port
    std::uint16_t discoveryPort = 0; // its unicast discovery socket (the alive's source)
};

/** An alive from a node nobody knows, in a session of its own, that expires at once. */
LinkWire::PeerMessage stranger (std::uint32_t seed)
{
    LinkWire::PeerMessage m;
    m.ttl = 1;
    m.node = LinkWire::makeId (seed);
    m.session = m.node;
    return m;
}

/** Whether Zendrel (`node`) answers `probe`'s alive with a response within 2 s. */
bool answersAnAlive (LinkWireSocket& probe, const LinkWire::NodeId& node)
{
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < end)
        if (auto datagram = probe.receive (100))
            if (auto m = LinkWire::decodePeerMessage (datagram->bytes); m && m->type == LinkWire::kResponse && m->node == node)
                return true;
    return false;
}

bool answersAPing (LinkWireSocket& probe, std::uint16_t port)
{
    LinkWire::Measurement ping;
    ping.hostTime = 12345;
    probe.sendTo (LinkWire::encode (ping), port);

    const auto end = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < end)
        if (auto datagram = probe.receive (100))
            if (auto m = LinkWire::decodeMeasurement (datagram->bytes); m && m->type == LinkWire::kPong && m->hostTime == 12345)
                return true;
    return false;
}
} // namespace

TEST (LinkHostileNamespace, HostileTrafficCasesPass)
{
    const auto run = NetworkNamespace::runCases ("DISABLED_LinkHostile.*", true);
    EXPECT_TRUE (run.passed()) << (run.refused() ? "network namespaces are refused here: "
                                                 : "the cases failed in their namespace:\n")
                               << run.output;
}

//==============================================================================================
TEST (DISABLED_LinkHostile, AnEmptyDatagramToEachSocketLeavesItListening)
{
    HostileRig rig;
    ASSERT_NE (rig.discoveryPort, 0);
    LinkWireSocket probe;
    ASSERT_TRUE (probe.isOpen());

    // One empty datagram to the discovery group, to its unicast discovery socket and to its
    // measurement socket.
    probe.sendToDiscoveryGroup ({});
    probe.sendTo ({}, rig.discoveryPort);
    probe.sendTo ({}, rig.self.measurementPort);
    std::this_thread::sleep_for (200ms);

    // Each still hears: an alive on either discovery socket gets its response, a ping its pong.
    probe.sendToDiscoveryGroup (LinkWire::encode (stranger (1)));
    EXPECT_TRUE (answersAnAlive (probe, rig.self.node)) << "the discovery group's socket";
    probe.sendTo (LinkWire::encode (stranger (2)), rig.discoveryPort);
    EXPECT_TRUE (answersAnAlive (probe, rig.self.node)) << "the unicast discovery socket";
    EXPECT_TRUE (answersAPing (probe, rig.self.measurementPort)) << "the measurement socket";

    // And a real peer joins, and its tempo change reaches Zendrel.
    ableton::Link peer { 120.0 };
    peer.enable (true);
    ASSERT_TRUE (waitFor ([&] { return rig.session->getLinkSession().getNumPeers() >= 1 && peer.numPeers() >= 1; }, 10.0));
    std::this_thread::sleep_for (1000ms); // until it has measured and joined
    auto state = peer.captureAppSessionState();
    state.setTempo (150.0, peer.clock().micros());
    peer.commitAppSessionState (state);
    EXPECT_TRUE (waitFor ([&] { return std::abs (rig.session->getLinkSession().getTempo() - 150.0) < 1.0e-3; }, 5.0));
    EXPECT_GE (rig.ignoredByLink(), 3); // the three empty datagrams
    peer.enable (false);
}

TEST (DISABLED_LinkHostile, HostileSessionValuesAreDroppedAndTheVoicesPlayOn)
{
    HostileRig rig;
    rig.engine().setLinkStartStopSync (true);
    rig.engine().start();
    ASSERT_TRUE (waitFor ([&] { return rig.noteOnsBetween (0.0, 1.0e300) > 4; }, 5.0));

    // Peers of its own session (each hostile in one value; the rest as a real peer would send,
    // its beat origin ahead of Zendrel's so that Link adopts the timeline).
    const auto sessionId = rig.currentSession();
    const std::int64_t ahead = 1'000'000'000'000; // a million beats, in micro-beats
    struct Case
    {
        const char* what;
        LinkWire::Timeline timeline;
        std::optional<LinkWire::StartStop> startStop;
    };
    const Case cases[] = {
        { "tempo of 0 us a beat", { 0, ahead, 0 }, {} },
        { "negative tempo", { -500000, ahead, 0 }, {} },
        { "tempo of 1 us a beat", { 1, ahead, 0 }, {} },
        { "tempo at the limit", { kMaxInt64, ahead, 0 }, {} },
        { "beat origin near the limit", { 500000, kMaxInt64 - 1000, 0 }, {} },
        { "beat origin at the negative limit", { 500000, kMinInt64, 0 }, {} },
        { "time origin near the limit", { 500000, ahead, kMaxInt64 - 1000 }, {} },
        { "time origin at the negative limit", { 500000, ahead, kMinInt64 }, {} },
        { "start/stop beats near the limit", { 500000, 0, 0 }, LinkWire::StartStop { true, kMaxInt64 - 1000, 1'000'000'000 } },
        { "start/stop time near the limit", { 500000, 0, 0 }, LinkWire::StartStop { true, 0, kMaxInt64 - 1000 } },
    };

    LinkWireSocket probe;
    std::uint32_t seed = 100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto m = stranger (seed++);
        m.ttl = 2;
        m.session = sessionId;
        m.timeline = c.timeline;
        m.startStop = c.startStop;
        for (int i = 0; i < 3; ++i)
        {
            probe.sendToDiscoveryGroup (LinkWire::encode (m));
            probe.sendTo (LinkWire::encode (m), rig.discoveryPort);
        }
    }

    // And a peer whose values are all in range, a long way ahead: Link adopts its timeline.
    auto honest = stranger (seed++);
    honest.ttl = 2;
    honest.session = sessionId;
    honest.timeline = LinkWire::Timeline { 500000, ahead, 0 };
    {
        LinkWireSocket group (true);
        probe.sendToDiscoveryGroup (LinkWire::encode (honest));
        EXPECT_TRUE (waitFor (
            [&]
            {
                auto datagram = group.receive (50);
                auto m = datagram ? LinkWire::decodePeerMessage (datagram->bytes) : std::nullopt;
                return m && m->node == rig.self.node && m->timeline && m->timeline->beatOrigin >= ahead;
            },
            3.0))
            << "Zendrel never announced the honest peer's timeline";
    }

    // A session of its own whose measurement answers with times near the limit.
    auto measured = stranger (seed++);
    measured.ttl = 3;
    measured.measurementPort = probe.port();
    probe.sendToDiscoveryGroup (LinkWire::encode (measured));
    int pongs = 0;
    const auto end = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < end)
        if (auto datagram = probe.receive (50))
            if (auto ping = LinkWire::decodeMeasurement (datagram->bytes); ping && ping->type == LinkWire::kPing)
            {
                LinkWire::Measurement pong;
                pong.type = LinkWire::kPong;
                pong.session = measured.session;
                pong.ghostTime = kMaxInt64 - 1000;
                pong.hostTime = ping->hostTime;
                pong.previousGhostTime = kMaxInt64 - 1000;
                probe.sendTo (LinkWire::encode (pong), datagram->fromPort);
                ++pongs;
            }
    EXPECT_GT (pongs, 0) << "Zendrel never measured the hostile session";

    // Six seconds on, every second of them still has its sixteenths, on Link's tempo.
    const double from = SystemClock::get().nowMs();
    std::this_thread::sleep_for (6500ms);
    for (int second = 0; second < 6; ++second)
        EXPECT_GE (rig.noteOnsBetween (from + 1000.0 * second, from + 1000.0 * (second + 1)), 6) << "second " << second;
    EXPECT_TRUE (rig.engine().isPlaying());
    EXPECT_NEAR (rig.session->getLinkSession().getTempo(), 120.0, 1.0e-6);
    EXPECT_GE (rig.ignoredByLink(), (int) std::size (cases));
    rig.engine().stop();
}

TEST (DISABLED_LinkHostile, AFloodOfFakeSessionsKeepsDescriptorsBoundedAndSavesWorking)
{
    HostileRig rig;
    ScratchFolder folder;

    const auto refusedBefore = LinkTraffic::get().getRefusedMeasurements();

    // Room for what is open now and a little more: the program's own files must still open.
    const int before = openDescriptors();
    rlimit original {};
    ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &original), 0);
    rlimit tight = original;
    tight.rlim_cur = (rlim_t) before + 64;
    ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &tight), 0);

    std::atomic<bool> flooding { true };
    std::atomic<int> most { before };
    std::thread watcher (
        [&]
        {
            while (flooding.load())
            {
                most = std::max (most.load(), openDescriptors());
                std::this_thread::sleep_for (2ms);
            }
        });

    // 20 000 strangers, each in a session of its own that Link sets out to measure; nobody
    // answers the measurements. A save between bursts.
    LinkWireSocket probe;
    int failedSaves = 0;
    for (std::uint32_t i = 0; i < 20000; ++i)
    {
        probe.sendToDiscoveryGroup (LinkWire::encode (stranger (1000 + i)));
        if (i % 500 == 499)
        {
            std::this_thread::sleep_for (20ms);
            failedSaves += ConfigurationFile::save (rig.engine(), folder / "set-up.json").isFailure() ? 1 : 0;
        }
    }
    std::this_thread::sleep_for (1500ms);
    failedSaves += ConfigurationFile::save (rig.engine(), folder / "set-up.json").isFailure() ? 1 : 0;
    flooding = false;
    watcher.join();
    setrlimit (RLIMIT_NOFILE, &original);

    EXPECT_LE (most.load() - before, 24) << "descriptors open at most: " << most.load() << ", before: " << before;
    EXPECT_EQ (failedSaves, 0);
    // Link did set out to measure the strangers, and was held to a few at once.
    EXPECT_GT (LinkTraffic::get().getRefusedMeasurements() - refusedBefore, 1000u);
}

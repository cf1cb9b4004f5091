#include "sync/LinkDatagramFilter.h"
#include "tests/support/LinkWire.h"

#include <ableton/discovery/v1/Messages.hpp>
#include <ableton/link/ClientSessionTimelines.hpp>
#include <ableton/link/PayloadEntries.hpp>
#include <ableton/link/PeerState.hpp>
#include <ableton/link/v1/Messages.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using namespace ableton;

namespace
{
using LinkWire::Bytes;
using std::chrono::microseconds;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kBeatLimit = LinkDatagramFilter::kMaxMicroBeats;
constexpr std::int64_t kTimeLimit = LinkDatagramFilter::kMaxMicros;

bool accepts (const Bytes& bytes) { return LinkDatagramFilter::accepts (bytes.data(), bytes.size()); }

/** An alive as Link itself encodes it, at `bpm` (clamped as Link clamps it). */
Bytes linkAlive (double bpm, std::int64_t beatOrigin, std::int64_t timeOrigin, std::uint8_t type = LinkWire::kAlive)
{
    const link::NodeId node = LinkWire::makeId (1);
    const auto timeline = link::clampTempo (link::Timeline { link::Tempo (bpm), link::Beats { beatOrigin }, microseconds { timeOrigin } });
    const link::PeerState state { { node, node, timeline, { true, link::Beats { beatOrigin }, microseconds { timeOrigin } } },
                                  { ::asio::ip::address_v4::loopback(), 4242 } };

    discovery::v1::MessageBuffer buffer {};
    const auto end = discovery::v1::detail::encodeMessage (node, 5, type, toPayload (state), buffer.begin());
    return Bytes (buffer.begin(), end);
}

Bytes withTimeline (LinkWire::Timeline timeline)
{
    LinkWire::PeerMessage m;
    m.timeline = timeline;
    return LinkWire::encode (m);
}

Bytes withStartStop (std::int64_t beats, std::int64_t timestamp)
{
    LinkWire::PeerMessage m;
    m.startStop = LinkWire::StartStop { true, beats, timestamp };
    return LinkWire::encode (m);
}

Bytes pongWithGhostTime (std::int64_t ghostTime)
{
    LinkWire::Measurement m;
    m.type = LinkWire::kPong;
    m.session = LinkWire::makeId (1);
    m.ghostTime = ghostTime;
    m.hostTime = 1000;
    return LinkWire::encode (m);
}

/** `bytes` with `n` bytes cut off its end, or `extra` added. */
Bytes cut (Bytes bytes, size_t n)
{
    bytes.resize (bytes.size() - n);
    return bytes;
}

Bytes plus (Bytes bytes, const Bytes& extra)
{
    bytes.insert (bytes.end(), extra.begin(), extra.end());
    return bytes;
}
} // namespace

TEST (LinkDatagramFilter, PassesWhatLinkItselfSends)
{
    // Discovery: alive and response at both ends of Link's tempo range, and bye-bye.
    EXPECT_TRUE (accepts (linkAlive (20.0, 0, 0)));
    EXPECT_TRUE (accepts (linkAlive (999.0, 0, 0)));
    EXPECT_TRUE (accepts (linkAlive (120.0, 1'000'000'000'000, 3'600'000'000, LinkWire::kResponse)));
    EXPECT_TRUE (accepts (linkAlive (120.0, -kBeatLimit, -kTimeLimit)));
    EXPECT_TRUE (accepts (linkAlive (120.0, kBeatLimit, kTimeLimit)));

    discovery::v1::MessageBuffer buffer {};
    auto end = discovery::v1::byeByeMessage (link::NodeId (LinkWire::makeId (1)), buffer.begin());
    EXPECT_TRUE (accepts (Bytes (buffer.begin(), end))) << "bye-bye";

    // Measurement: a ping, and the pong that answers it (Link appends the ping's entries).
    const auto pingPayload = discovery::makePayload (link::HostTime { microseconds { 123456789 } },
                                                              link::PrevGHostTime { microseconds { 987654321 } });
    end = link::v1::pingMessage (pingPayload, buffer.begin());
    const Bytes ping (buffer.begin(), end);
    EXPECT_TRUE (accepts (ping)) << "ping";

    const auto pongPayload = discovery::makePayload (link::SessionMembership { LinkWire::makeId (1) },
                                                              link::GHostTime { microseconds { 55555 } });
    end = link::v1::pongMessage (pongPayload, buffer.begin());
    EXPECT_TRUE (accepts (plus (Bytes (buffer.begin(), end), Bytes (ping.begin() + 9, ping.end())))) << "pong";

    // The test's own encoder says the same as Link's.
    EXPECT_TRUE (accepts (withTimeline ({})));
    EXPECT_TRUE (accepts (LinkWire::encode (LinkWire::Measurement {})));
}

TEST (LinkDatagramFilter, RefusesWhatNoPeerSends)
{
    const auto alive = LinkWire::encode (LinkWire::PeerMessage {});
    auto otherType = alive;
    otherType[8] = 4;
    auto oversizedEntry = alive;
    oversizedEntry[20 + 4] = 0x7F; // the first entry's size, now far past the message's end
    auto shortTimeline = withTimeline ({});
    shortTimeline[20 + 7] = 23;

    const std::pair<const char*, Bytes> cases[] = {
        { "empty", {} },
        { "one byte", { 0 } },
        { "another protocol", { 'h', 'e', 'l', 'l', 'o', ' ', 'l', 'i', 'n', 'k' } },
        { "a discovery header cut short", cut (alive, alive.size() - 19) },
        { "a message type Link does not send", otherType },
        { "an entry header cut short", plus (alive, { 't', 'm', 'l' }) },
        { "an entry that runs past the end", oversizedEntry },
        { "an entry cut short", cut (alive, 1) },
        { "a timeline of the wrong size", shortTimeline },
        { "tempo of 0 us a beat", withTimeline ({ 0, 0, 0 }) },
        { "negative tempo", withTimeline ({ -500000, 0, 0 }) },
        { "tempo above 999 BPM", withTimeline ({ LinkDatagramFilter::kMinMicrosPerBeat - 1, 0, 0 }) },
        { "tempo below 20 BPM", withTimeline ({ LinkDatagramFilter::kMaxMicrosPerBeat + 1, 0, 0 }) },
        { "tempo at the limit", withTimeline ({ kMax, 0, 0 }) },
        { "beat origin past the range", withTimeline ({ 500000, kBeatLimit + 1, 0 }) },
        { "beat origin near the limit", withTimeline ({ 500000, kMax - 1000, 0 }) },
        { "beat origin at the negative limit", withTimeline ({ 500000, kMin, 0 }) },
        { "time origin past the range", withTimeline ({ 500000, 0, -kTimeLimit - 1 }) },
        { "time origin near the limit", withTimeline ({ 500000, 0, kMax - 1000 }) },
        { "start/stop beats near the limit", withStartStop (kMax - 1000, 0) },
        { "start/stop time at the negative limit", withStartStop (0, kMin) },
        { "a measurement header cut short", { '_', 'l', 'i', 'n', 'k', '_', 'v', 1 } },
        { "a measurement type Link does not send", plus ({ '_', 'l', 'i', 'n', 'k', '_', 'v', 1 }, { 3 }) },
        { "a pong's ghost time near the limit", pongWithGhostTime (kMax - 1000) },
        { "a pong's ghost time past the range", pongWithGhostTime (-kTimeLimit - 1) },
    };

    for (const auto& [what, bytes] : cases)
        EXPECT_FALSE (accepts (bytes)) << what;
}

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

/** Ableton Link's datagrams as bytes, written out by hand (the layout Link's own headers give:
    ableton/discovery/v1/Messages.hpp and ableton/link/v1/Messages.hpp), so that a test can send
    what no well-behaved peer sends, and read what a peer announces.

    A discovery message: "_asdp_v" 1, type (1 alive, 2 response, 3 bye-bye), ttl (s), group (16
    bits, 0), node id (8 bytes), then payload entries of key (4 bytes), size (4 bytes) and value.
    A measurement message: "_link_v" 1, type (1 ping, 2 pong), payload entries. Every number is
    big-endian. */
namespace LinkWire
{
using Bytes = std::vector<std::uint8_t>;
using NodeId = std::array<std::uint8_t, 8>;

constexpr std::uint8_t kAlive = 1, kResponse = 2, kByeBye = 3;
constexpr std::uint8_t kPing = 1, kPong = 2;
constexpr std::uint16_t kDiscoveryPort = 20808;
constexpr std::uint32_t kDiscoveryGroup = 0xE04C4E4B; // 224.76.78.75

/** 'tmln': the session's timeline. */
struct Timeline
{
    std::int64_t microsPerBeat = 500000; // 120 BPM
    std::int64_t beatOrigin = 0; // micro-beats
    std::int64_t timeOriginMicros = 0; // on the session's clock
};

/** 'stst': the session's transport. */
struct StartStop
{
    bool playing = false;
    std::int64_t beats = 0; // micro-beats
    std::int64_t timestampMicros = 0;
};

/** A peer's announcement (alive or response), or its bye-bye. */
struct PeerMessage
{
    std::uint8_t type = kAlive;
    std::uint8_t ttl = 5;
    NodeId node {};
    NodeId session {};
    std::optional<Timeline> timeline = Timeline {};
    std::optional<StartStop> startStop;
    std::uint32_t measurementAddress = 0x7F000001; // 'mep4': 127.0.0.1 ...
    std::uint16_t measurementPort = 9; // ... and a port nobody answers on
};

Bytes encode (const PeerMessage& message);

/** A peer message read back; nothing when the bytes are not one. */
std::optional<PeerMessage> decodePeerMessage (const Bytes& bytes);

/** A measurement message with its 64-bit entries ('__ht', '__gt', '_pgt', in that order when
    given) and, for a pong, the session it answers for ('sess'). */
struct Measurement
{
    std::uint8_t type = kPing;
    std::optional<NodeId> session;
    std::optional<std::int64_t> hostTime, ghostTime, previousGhostTime;
};

Bytes encode (const Measurement& message);

/** A measurement message read back; nothing when the bytes are not one. */
std::optional<Measurement> decodeMeasurement (const Bytes& bytes);

/** A node or session id: `seed` in its last four bytes, a fixed mark in the first. */
NodeId makeId (std::uint32_t seed);
} // namespace LinkWire

/** A plain IPv4 UDP socket on 127.0.0.1 for a test to talk to Link with, joined to Link's
    discovery group when asked (it then shares the group's port with Link's own sockets). */
class LinkWireSocket final
{
public:
    /** Bound to 127.0.0.1 on a port of the system's choosing, or to the discovery group. */
    explicit LinkWireSocket (bool joinDiscoveryGroup = false);
    ~LinkWireSocket();

    LinkWireSocket (const LinkWireSocket&) = delete;
    LinkWireSocket& operator= (const LinkWireSocket&) = delete;

    bool isOpen() const noexcept { return fd >= 0; }
    std::uint16_t port() const noexcept { return boundPort; }

    void sendTo (const LinkWire::Bytes& bytes, std::uint16_t port);
    void sendToDiscoveryGroup (const LinkWire::Bytes& bytes);

    struct Datagram
    {
        LinkWire::Bytes bytes;
        std::uint16_t fromPort = 0;
    };

    /** The next datagram within `timeoutMs`, or nothing. */
    std::optional<Datagram> receive (int timeoutMs);

private:
    void sendTo (const LinkWire::Bytes& bytes, std::uint32_t address, std::uint16_t port);

    int fd = -1;
    std::uint16_t boundPort = 0;
};

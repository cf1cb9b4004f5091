/*
 * Builds and parses Link datagrams byte by byte and carries them over a UDP socket. Both encoders
 * start from a fixed header and append entries through putEntry; both decoders check the header,
 * then let forEachEntry walk the entries and keep the ones they know. An optional field that is
 * not set yields no entry. LinkWireSocket moves plain bytes, so callers encode before sending and
 * decode what receive returns.
 */
#include "tests/support/LinkWire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace LinkWire
{
namespace
{
constexpr std::array<std::uint8_t, 8> kDiscoveryHeader { '_', 'a', 's', 'd', 'p', '_', 'v', 1 };
constexpr std::array<std::uint8_t, 8> kMeasurementHeader { '_', 'l', 'i', 'n', 'k', '_', 'v', 1 };

// The array of 5 is four characters and the closing zero, so a key of another length does not
// compile. key ("tmln") is 0x746D6C6E.
constexpr std::uint32_t key (const char (&k)[5])
{
    // Going through uint8_t first keeps a negative char from spreading its sign over the higher
    // bytes.
    return (std::uint32_t) (std::uint8_t) k[0] << 24 | (std::uint32_t) (std::uint8_t) k[1] << 16
           | (std::uint32_t) (std::uint8_t) k[2] << 8 | (std::uint32_t) (std::uint8_t) k[3];
}

// Writes the lowest `bytes` bytes of the value, highest first: 0x1234 in 2 bytes becomes 0x12,
// 0x34.
void put (Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back ((std::uint8_t) (value >> (8 * i)));
}

// The size counts the value alone, without the 8 bytes of key and size before it.
void putEntry (Bytes& out, std::uint32_t entryKey, const Bytes& value)
{
    put (out, entryKey, 4);
    put (out, value.size(), 4);
    out.insert (out.end(), value.begin(), value.end());
}

Bytes int64Value (std::int64_t v)
{
    Bytes b;
    put (b, (std::uint64_t) v, 8);
    return b;
}

// Does no range check: the caller must know that `bytes` bytes exist from `at` on. Negative
// numbers survive the trip, as put and get carry all 64 bits and the callers cast back to int64_t.
std::uint64_t get (const Bytes& in, size_t at, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | in[at + (size_t) i];
    return v;
}

bool startsWith (const Bytes& bytes, const std::array<std::uint8_t, 8>& header)
{
    return bytes.size() >= header.size() && std::equal (header.begin(), header.end(), bytes.begin());
}

/** Calls `entry (key, offset, size)` for each payload entry from `at`; false when one overruns. */
template <typename Entry>
bool forEachEntry (const Bytes& bytes, size_t at, Entry&& entry)
{
    // Ending exactly at the last byte is success, so a message with no entries at all is whole.
    while (at < bytes.size())
    {
        // `at` is below the size here, so the subtraction cannot wrap. Fewer than 8 bytes cannot
        // hold a key and a size.
        if (bytes.size() - at < 8)
            return false;
        const auto k = (std::uint32_t) get (bytes, at, 4);
        const auto size = (size_t) get (bytes, at + 4, 4);
        at += 8;
        // Compared by subtraction because `at + size` could overflow where size_t has 32 bits. A
        // size equal to the bytes left is still accepted.
        if (size > bytes.size() - at)
            return false;
        entry (k, at, size);
        at += size;
    }
    return true;
}

// Needs 8 bytes from `at` on; the callers check the header length or the entry size first.
NodeId getId (const Bytes& bytes, size_t at)
{
    NodeId id;
    std::copy_n (bytes.begin() + (std::ptrdiff_t) at, id.size(), id.begin());
    return id;
}
} // namespace

Bytes encode (const PeerMessage& m)
{
    Bytes out (kDiscoveryHeader.begin(), kDiscoveryHeader.end());
    out.push_back (m.type);
    out.push_back (m.ttl);
    // The group. With it the header has 8 + 1 + 1 + 2 = 12 bytes, which is why the decoder finds
    // the node id at 12 and the entries at 20.
    put (out, 0, 2);
    out.insert (out.end(), m.node.begin(), m.node.end());

    // A bye-bye is the bare 20-byte header, whatever the other fields hold.
    if (m.type == kByeBye)
        return out;

    if (m.timeline)
    {
        Bytes v;
        put (v, (std::uint64_t) m.timeline->microsPerBeat, 8);
        put (v, (std::uint64_t) m.timeline->beatOrigin, 8);
        put (v, (std::uint64_t) m.timeline->timeOriginMicros, 8);
        putEntry (out, key ("tmln"), v);
    }

    putEntry (out, key ("sess"), Bytes (m.session.begin(), m.session.end()));

    if (m.startStop)
    {
        // One byte for the flag and two numbers of 8 make 17 bytes, the size that
        // decodePeerMessage asks for.
        Bytes v { (std::uint8_t) (m.startStop->playing ? 1 : 0) };
        put (v, (std::uint64_t) m.startStop->beats, 8);
        put (v, (std::uint64_t) m.startStop->timestampMicros, 8);
        putEntry (out, key ("stst"), v);
    }

    Bytes endpoint;
    put (endpoint, m.measurementAddress, 4);
    put (endpoint, m.measurementPort, 2);
    putEntry (out, key ("mep4"), endpoint);
    return out;
}

std::optional<PeerMessage> decodePeerMessage (const Bytes& bytes)
{
    constexpr size_t kHeaderSize = 20;
    // This must come before the fixed offsets below are read. The group bytes at 10 and 11 are not
    // looked at.
    if (! startsWith (bytes, kDiscoveryHeader) || bytes.size() < kHeaderSize)
        return std::nullopt;

    PeerMessage m;
    m.type = bytes[8];
    m.ttl = bytes[9];
    m.node = getId (bytes, 12);
    // A new PeerMessage starts with a 120 BPM timeline; without the reset, a message that carries
    // none would seem to announce one. The session and the measurement endpoint do keep their
    // defaults when their entries are missing.
    m.timeline.reset();

    const bool whole = forEachEntry (bytes,
                                     kHeaderSize,
                                     [&] (std::uint32_t k, size_t at, size_t size)
                                     {
                                         // A known key with another size is passed over just like
                                         // an unknown key. When a key comes twice, the later entry
                                         // wins.
                                         if (k == key ("tmln") && size == 24)
                                             m.timeline = Timeline { (std::int64_t) get (bytes, at, 8),
                                                                     (std::int64_t) get (bytes, at + 8, 8),
                                                                     (std::int64_t) get (bytes, at + 16, 8) };
                                         else if (k == key ("sess") && size == 8)
                                             m.session = getId (bytes, at);
                                         else if (k == key ("stst") && size == 17)
                                             m.startStop = StartStop { bytes[at] != 0,
                                                                       (std::int64_t) get (bytes, at + 1, 8),
                                                                       (std::int64_t) get (bytes, at + 9, 8) };
                                         else if (k == key ("mep4") && size == 6)
                                         {
                                             m.measurementAddress = (std::uint32_t) get (bytes, at, 4);
                                             m.measurementPort = (std::uint16_t) get (bytes, at + 4, 2);
                                         }
                                     });
    // One overrunning entry discards the whole message, even the entries already stored in m.
    if (! whole)
        return std::nullopt;
    return m;
}

Bytes encode (const Measurement& m)
{
    // The fixed part is 9 bytes and each entry adds 4 + 4 + 8 = 16, so a ping with only a host
    // time is 25 bytes long.
    Bytes out (kMeasurementHeader.begin(), kMeasurementHeader.end());
    out.push_back (m.type);

    if (m.session)
        putEntry (out, key ("sess"), Bytes (m.session->begin(), m.session->end()));
    if (m.ghostTime)
        putEntry (out, key ("__gt"), int64Value (*m.ghostTime));
    if (m.hostTime)
        putEntry (out, key ("__ht"), int64Value (*m.hostTime));
    if (m.previousGhostTime)
        putEntry (out, key ("_pgt"), int64Value (*m.previousGhostTime));
    return out;
}

std::optional<Measurement> decodeMeasurement (const Bytes& bytes)
{
    // The 8 header bytes and the type; unlike a discovery message there is no ttl, group or node
    // id.
    constexpr size_t kHeaderSize = 9;
    if (! startsWith (bytes, kMeasurementHeader) || bytes.size() < kHeaderSize)
        return std::nullopt;

    Measurement m;
    m.type = bytes[8];
    const bool whole = forEachEntry (bytes,
                                     kHeaderSize,
                                     [&] (std::uint32_t k, size_t at, size_t size)
                                     {
                                         // The four entries known here are all 8 bytes long, so
                                         // this one check covers the reads below. Others are
                                         // skipped without failing the message.
                                         if (size != 8)
                                             return;
                                         const auto value = (std::int64_t) get (bytes, at, 8);
                                         if (k == key ("sess"))
                                             m.session = getId (bytes, at);
                                         else if (k == key ("__ht"))
                                             m.hostTime = value;
                                         else if (k == key ("__gt"))
                                             m.ghostTime = value;
                                         else if (k == key ("_pgt"))
                                             m.previousGhostTime = value;
                                     });
    if (! whole)
        return std::nullopt;
    return m;
}

// Seed 1 gives 'z', 't', 'e', 's', 0, 0, 0, 1, so different seeds give different ids.
NodeId makeId (std::uint32_t seed)
{
    return { 'z', 't', 'e', 's', (std::uint8_t) (seed >> 24), (std::uint8_t) (seed >> 16), (std::uint8_t) (seed >> 8),
             (std::uint8_t) seed };
}
} // namespace LinkWire

//==============================================================================================
LinkWireSocket::LinkWireSocket (bool joinDiscoveryGroup)
{
    // When the socket cannot be made or bound, fd ends as -1 and boundPort stays 0, which callers
    // see through isOpen.
    fd = ::socket (AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return;

    const int on = 1;
    sockaddr_in address {};
    address.sin_family = AF_INET;

    if (joinDiscoveryGroup)
    {
        // Beside Link's own socket on the group's port, as Link itself binds it.
        ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));
        address.sin_addr.s_addr = htonl (INADDR_ANY);
        address.sin_port = htons (LinkWire::kDiscoveryPort);
    }
    else
    {
        // The port is still 0 from the initialisation of address, which lets the system choose a
        // free one.
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    }

    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        // Keeps the destructor from closing the same descriptor again.
        fd = -1;
        return;
    }

    // Our multicast goes out on the loopback interface and comes back to this machine's sockets.
    in_addr loopback {};
    loopback.s_addr = htonl (INADDR_LOOPBACK);
    ::setsockopt (fd, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof (loopback));
    const unsigned char loop = 1;
    ::setsockopt (fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof (loop));

    if (joinDiscoveryGroup)
    {
        ip_mreq membership {};
        // Joined on the loopback interface, the one that multicast is sent out on above.
        membership.imr_multiaddr.s_addr = htonl (LinkWire::kDiscoveryGroup);
        membership.imr_interface = loopback;
        ::setsockopt (fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof (membership));
    }

    // Reads the address back, since a port chosen by the system is known only after bind.
    socklen_t length = sizeof (address);
    ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);
    boundPort = ntohs (address.sin_port);
}

LinkWireSocket::~LinkWireSocket()
{
    if (fd >= 0)
        ::close (fd);
}

void LinkWireSocket::sendTo (const LinkWire::Bytes& bytes, std::uint16_t port) { sendTo (bytes, INADDR_LOOPBACK, port); }

void LinkWireSocket::sendToDiscoveryGroup (const LinkWire::Bytes& bytes)
{
    sendTo (bytes, LinkWire::kDiscoveryGroup, LinkWire::kDiscoveryPort);
}

// Takes address and port in host byte order and swaps both here, so callers pass the LinkWire
// constants as they are.
void LinkWireSocket::sendTo (const LinkWire::Bytes& bytes, std::uint32_t address, std::uint16_t port)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl (address);
    to.sin_port = htons (port);
    ::sendto (fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*> (&to), sizeof (to));
}

std::optional<LinkWireSocket::Datagram> LinkWireSocket::receive (int timeoutMs)
{
    pollfd waiting { fd, POLLIN, 0 };
    // Both a timeout and an error come back as nothing. A timeout of 0 only looks, and a negative
    // one waits without limit.
    if (::poll (&waiting, 1, timeoutMs) <= 0)
        return std::nullopt;

    // A datagram longer than 2048 bytes is cut off at that length.
    std::array<std::uint8_t, 2048> buffer {};
    sockaddr_in from {};
    socklen_t length = sizeof (from);
    const auto n = ::recvfrom (fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*> (&from), &length);
    if (n < 0)
        return std::nullopt;

    // An empty datagram has n = 0 and is still returned, with no bytes, so it differs from a
    // timeout.
    return Datagram { LinkWire::Bytes (buffer.begin(), buffer.begin() + n), ntohs (from.sin_port) };
}

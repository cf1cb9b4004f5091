/*
 * Sorts a datagram by its eight-byte protocol header, checks the message type, then walks the
 * payload entries. Both protocols share the one walk, everyEntry, and differ in the lambda that
 * judges an entry by its key. The first entry that fails refuses the whole datagram. Entries may
 * come in any order, be repeated or be absent, as each is judged on its own.
 */
#include "sync/LinkDatagramFilter.h"

#include <algorithm>
#include <array>

namespace
{
constexpr std::array<std::uint8_t, 8> kDiscoveryHeader { '_', 'a', 's', 'd', 'p', '_', 'v', 1 };
constexpr std::array<std::uint8_t, 8> kMeasurementHeader { '_', 'l', 'i', 'n', 'k', '_', 'v', 1 };

// After the protocol header: a discovery message's type, ttl, group (2) and node id (8); a
// measurement message's type.
constexpr std::size_t kDiscoveryHeaderSize = 8 + 1 + 1 + 2 + 8;
constexpr std::size_t kMeasurementHeaderSize = 8 + 1;
constexpr std::size_t kEntryHeaderSize = 8; // key and size, 32 bits each

constexpr std::uint8_t kAlive = 1, kResponse = 2, kByeBye = 3;
constexpr std::uint8_t kPing = 1, kPong = 2;

constexpr std::uint32_t key (const char (&k)[5])
{
    // Each char goes through uint8_t first, since a signed char of 0x80 or more would otherwise
    // spread its sign over the higher bytes. "tmln" becomes 0x746D6C6E, the value readBigEndian
    // gives for those four bytes in a message.
    return (std::uint32_t) (std::uint8_t) k[0] << 24 | (std::uint32_t) (std::uint8_t) k[1] << 16
           | (std::uint32_t) (std::uint8_t) k[2] << 8 | (std::uint32_t) (std::uint8_t) k[3];
}

constexpr std::uint32_t kTimeline = key ("tmln"), kSession = key ("sess"), kStartStop = key ("stst"),
                        kMeasurementEndpoint = key ("mep4"), kHostTime = key ("__ht"), kGhostTime = key ("__gt"),
                        kPreviousGhostTime = key ("_pgt");

std::uint64_t readBigEndian (const std::uint8_t* p, int bytes) noexcept
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// The bytes are gathered unsigned, so no shift touches a sign bit; eight bytes of 0xFF then read
// as -1.
std::int64_t readInt64 (const std::uint8_t* p) noexcept { return (std::int64_t) readBigEndian (p, 8); }

bool startsWith (const std::uint8_t* bytes, std::size_t size, const std::array<std::uint8_t, 8>& header) noexcept
{
    // The size is compared first, so a datagram shorter than the header is never read past its
    // end.
    return size >= header.size() && std::equal (header.begin(), header.end(), bytes);
}

/** Whether every entry from `at` fits the message and `entry (key, value, size)` takes each. */
template <typename Entry>
bool everyEntry (const std::uint8_t* bytes, std::size_t size, std::size_t at, Entry&& entry) noexcept
{
    // A message that ends right after its header has no entries and passes.
    while (at < size)
    {
        // The loop condition keeps `at` below `size`, so this subtraction cannot wrap.
        if (size - at < kEntryHeaderSize)
            return false;

        const auto entryKey = (std::uint32_t) readBigEndian (bytes + at, 4);
        const auto entrySize = (std::size_t) readBigEndian (bytes + at + 4, 4);
        at += kEntryHeaderSize;

        // The size claimed is compared with what is left rather than added to `at`, where a huge
        // value could wrap. With 10 bytes left, a claim of 11 is refused before `entry` sees the
        // value.
        if (entrySize > size - at || ! entry (entryKey, bytes + at, entrySize))
            return false;

        at += entrySize;
    }
    return true;
}
} // namespace

bool LinkDatagramFilter::accepts (const std::uint8_t* bytes, std::size_t size) noexcept
{
    if (bytes == nullptr)
        return false;
    if (startsWith (bytes, size, kDiscoveryHeader))
        return acceptsDiscovery (bytes, size);
    if (startsWith (bytes, size, kMeasurementHeader))
        return acceptsMeasurement (bytes, size);
    return false;
}

bool LinkDatagramFilter::acceptsDiscovery (const std::uint8_t* bytes, std::size_t size) noexcept
{
    if (size < kDiscoveryHeaderSize)
        return false;

    const auto type = bytes[8];
    // Accepted on its header alone, whatever bytes follow.
    if (type == kByeBye)
        return true; // its payload is not read
    if (type != kAlive && type != kResponse)
        return false;

    return everyEntry (bytes, size, kDiscoveryHeaderSize,
                       [] (std::uint32_t entryKey, const std::uint8_t* value, std::size_t valueSize)
                       {
                           // Three 64-bit values: tempo, beat origin, time origin. The length test
                           // comes first in each of these conditions, so the reads stay inside the
                           // entry.
                           if (entryKey == kTimeline)
                               return valueSize == 24 && isTempoAcceptable (readInt64 (value))
                                      && isBeatAcceptable (readInt64 (value + 8))
                                      && isTimeAcceptable (readInt64 (value + 16));
                           // One byte, then a beat and a time of 8 bytes each, hence 17 and the
                           // offsets 1 and 9. The first byte is not checked.
                           if (entryKey == kStartStop)
                               return valueSize == 17 && isBeatAcceptable (readInt64 (value + 1))
                                      && isTimeAcceptable (readInt64 (value + 9));
                           if (entryKey == kSession)
                               return valueSize == 8;
                           if (entryKey == kMeasurementEndpoint)
                               return valueSize == 6;
                           return true; // an entry Link does not know: it skips it unread
                       });
}

bool LinkDatagramFilter::acceptsMeasurement (const std::uint8_t* bytes, std::size_t size) noexcept
{
    if (size < kMeasurementHeaderSize)
        return false;

    const auto type = bytes[8];
    if (type != kPing && type != kPong)
        return false;

    return everyEntry (bytes, size, kMeasurementHeaderSize,
                       [] (std::uint32_t entryKey, const std::uint8_t* value, std::size_t valueSize)
                       {
                           // The three clock readings share one form, a single 64-bit time, and
                           // one range.
                           if (entryKey == kHostTime || entryKey == kGhostTime || entryKey == kPreviousGhostTime)
                               return valueSize == 8 && isTimeAcceptable (readInt64 (value));
                           if (entryKey == kSession)
                               return valueSize == 8;
                           return true;
                       });
}

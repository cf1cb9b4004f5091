#pragma once

#include <cstddef>
#include <cstdint>

/** What of the network may reach Ableton Link's decoding and arithmetic: a datagram is passed on
    only when it is a well-formed Link message (discovery: "_asdp_v" 1; measurement: "_link_v" 1)
    whose every payload entry fits the message and whose numbers lie where a real peer's lie.

    Link decodes a peer's timeline into a tempo by dividing by its microseconds a beat, and adds
    and subtracts beat and time values in 64-bit integers, on its own thread as the message
    arrives: a tempo of 0 divides by zero, and values near the 64-bit limits overflow. Link sends
    only tempos of 20 to 999 BPM and times and beats that grow from zero with the session, so these
    limits leave every real peer alone and keep each sum and product Link forms far from overflow.

    Threads: any (no state). */
class LinkDatagramFilter final
{
public:
    /** A timeline's tempo, in microseconds a beat, as Link sends 999 and 20 BPM. */
    static constexpr std::int64_t kMinMicrosPerBeat = 60060;
    static constexpr std::int64_t kMaxMicrosPerBeat = 3000000;
    /** Beats (micro-beats) and times (microseconds) either side of zero: about 9 000 million beats
        (17 years at 999 BPM) and 285 years. */
    static constexpr std::int64_t kMaxMicroBeats = std::int64_t { 1 } << 53;
    static constexpr std::int64_t kMaxMicros = std::int64_t { 1 } << 53;

    /** Whether Link may be given these `size` bytes. An empty datagram, another protocol's, a
        message type Link does not send, an entry that overruns the message or is not its type's
        size, and a value out of the ranges above are all refused. */
    static bool accepts (const std::uint8_t* bytes, std::size_t size) noexcept;

    static constexpr bool isTempoAcceptable (std::int64_t microsPerBeat) noexcept
    {
        return microsPerBeat >= kMinMicrosPerBeat && microsPerBeat <= kMaxMicrosPerBeat;
    }
    static constexpr bool isBeatAcceptable (std::int64_t microBeats) noexcept
    {
        return microBeats >= -kMaxMicroBeats && microBeats <= kMaxMicroBeats;
    }
    static constexpr bool isTimeAcceptable (std::int64_t micros) noexcept
    {
        return micros >= -kMaxMicros && micros <= kMaxMicros;
    }

private:
    static bool acceptsDiscovery (const std::uint8_t* bytes, std::size_t size) noexcept;
    static bool acceptsMeasurement (const std::uint8_t* bytes, std::size_t size) noexcept;
};

#pragma once

#include <cstdint>

/** The MIDI clock vocabulary, said once: the status bytes of the system real-time and song
    position messages, the resolution, and the tempo range a followed clock is believed within.
*/
namespace MidiClock
{
constexpr std::uint8_t kTimingClock = 0xF8;
constexpr std::uint8_t kStart = 0xFA;
constexpr std::uint8_t kContinue = 0xFB;
constexpr std::uint8_t kStop = 0xFC;
constexpr std::uint8_t kSongPosition = 0xF2;

/** Timing Clock messages a beat (a quarter note). */
constexpr int kPulsesPerBeat = 24;

/** The tempo range of a followed clock (BPM): estimates are limited to it. */
constexpr double kMinFollowedBpm = 20.0, kMaxFollowedBpm = 300.0;

/** True for one of the clock messages a follower acts on and clock output passes on: Timing
    Clock, Start, Continue or Stop alone (one byte), or Song Position Pointer with its two data
    bytes. */
inline bool isClockMessage (const std::uint8_t* data, int size)
{
    if (data == nullptr || size < 1)
        return false;

    const auto status = data[0];

    if (status == kTimingClock || status == kStart || status == kContinue || status == kStop)
        return true;

    return status == kSongPosition && size == 3;
}
} // namespace MidiClock

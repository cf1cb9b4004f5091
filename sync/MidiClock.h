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

/** True for a well-formed clock message, one a follower acts on and clock output passes on:
    Timing Clock, Start, Continue or Stop alone (system real-time messages are one byte), or Song
    Position Pointer with exactly its two data bytes (each below 0x80). A clock status with data
    bytes after it, from a faulty sender or one confused by running status, is none. */
inline bool isClockMessage (const std::uint8_t* data, int size)
{
    if (data == nullptr || size < 1)
        return false;

    const auto status = data[0];

    if (status == kTimingClock || status == kStart || status == kContinue || status == kStop)
        return size == 1;

    constexpr std::uint8_t kDataByteLimit = 0x80;
    return status == kSongPosition && size == 3 && data[1] < kDataByteLimit && data[2] < kDataByteLimit;
}

/** The longest clock message (Song Position Pointer), in bytes. */
constexpr int kMaxClockMessageBytes = 3;
} // namespace MidiClock

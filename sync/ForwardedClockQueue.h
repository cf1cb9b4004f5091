#pragma once

#include "sync/MidiClock.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

/** What one clock output still has to send of the followed clock, in send order: a ring of fixed
    storage, each message with its send time, the time it belongs to before the output's offset,
    and for a pulse its number in the followed clock's count. The queue also keeps how many pulses
    the output has been given (sent or waiting), so that a pulse sent ahead of the sender's is not
    given again when the sender's arrives, and it can take back the pulses sent ahead that have
    not gone yet (the sender stopped instead).

    Threads: a part of ClockOutputs (a lane's), under its lock. Nothing allocates.
*/
class ForwardedClockQueue final
{
public:
    /** Messages waiting, at most (a flood sends its oldest early). */
    static constexpr int kCapacity = 128;

    struct Message
    {
        double timeMs = 0.0; // when it goes
        double unshiftedMs = 0.0; // its arrival or fitted time, before the offset
        std::int64_t pulse = -1; // a pulse's number in the followed count; -1 for any other message
        std::array<juce::uint8, MidiClock::kMaxClockMessageBytes> bytes {};
        int size = 0; // 1..bytes.size(): only well-formed clock messages are queued
    };

    /** Empty; the next pulse given is number `pulsesSoFar` (an output that starts giving clock). */
    void reset (std::int64_t pulsesSoFar) noexcept;

    bool isEmpty() const noexcept { return count == 0; }
    int room() const noexcept { return kCapacity - count; }

    /** The next message to go (not when empty). */
    const Message& oldest() const noexcept { return ring[(size_t) head]; }
    /** When the next message goes; infinity when none waits. */
    double nextTimeMs() const noexcept { return count > 0 ? oldest().timeMs : kNever; }
    /** The oldest message went. */
    void dropOldest() noexcept;

    /** Queues `message` behind the others (there must be room; a pulse must be the next number). */
    void push (const Message& message) noexcept;

    /** Takes back the pulses numbered `first` and later that still wait (the newest ones). */
    void withdrawPulsesFrom (std::int64_t first) noexcept;

    /** Pulses given so far, sent or waiting: the number of the next one. */
    std::int64_t givenPulses() const noexcept { return given; }
    /** Counts the pulses before `pulsesSoFar` as given without sending them (our own clock sent
        those numbers already). */
    void passOver (std::int64_t pulsesSoFar) noexcept { given = std::max (given, pulsesSoFar); }
    /** Forgets the pulses given ahead of the sender's count `pulsesSoFar` (a Start counts anew). */
    void forgetPulsesAhead (std::int64_t pulsesSoFar) noexcept { given = std::min (given, pulsesSoFar); }

    /** The send time and unshifted time of the newest message given (sent or waiting), or minus
        infinity for none. */
    double lastTimeMs() const noexcept { return count > 0 ? newest().timeMs : sentTimeMs; }
    double lastUnshiftedMs() const noexcept { return count > 0 ? newest().unshiftedMs : sentUnshiftedMs; }

private:
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    const Message& newest() const noexcept { return ring[(size_t) ((head + count - 1) % kCapacity)]; }

    std::array<Message, kCapacity> ring {};
    int head = 0, count = 0;
    std::int64_t given = 0;
    double sentTimeMs = -kNever, sentUnshiftedMs = -kNever; // of the newest message sent
};

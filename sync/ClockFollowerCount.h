#pragma once

#include <cstdint>
#include <limits>

/** What the follower downstream of one clock output believes, as far as our messages tell: whether
    it plays, whether it counts pulses as the transport's timeline numbers them (since a Start or a
    Song Position of ours, or the followed sender's Start), the number its next followed pulse has,
    and, after our own pulses handed over to a followed clock, up to which number ours went already.
    ClockOutputs decides from it which number a pulse has, whether a follower's count goes on when
    a clock takes over from another, and when it must join again at a sixteenth.

    Threads: a part of ClockOutputs, under the engine lock like it. */
class ClockFollowerCount final
{
public:
    /** What to do with a followed pulse of a known number. */
    enum class Pulse
    {
        skip, // ours sent that number already
        joinFirst, // Song Position Pointer for its sixteenth and Continue go before it
        pass
    };

    /** Start (0xFA), Continue (0xFB) or Stop (0xFC) went to the output (ours or the sender's). */
    void transportSent (std::uint8_t status) noexcept { plays = status != kStop; }
    /** The followed sender's Start or Continue is passed on: after a Start the follower counts from
        0 as we number; after a Continue from where it was, which we do not know. */
    void senderTransport (std::uint8_t status) noexcept;
    /** Playing started on a followed clock: without the sender's Start its count is not ours. */
    void followedRunStarted() noexcept;
    /** We stopped giving our own clock for a followed one: the count is the sender's from now. */
    void ownClockLeft() noexcept;
    /** Our Start, or our Song Position Pointer and Continue, will make the follower count as we do. */
    void countsOurs() noexcept { countKnown = true; }
    /** Our pulse went at `ms`. */
    void ownPulseSent (double ms) noexcept { lastOwnPulseMs = ms; }

    /** A followed pulse numbered `number` is to be passed on while the transport `playing`. */
    Pulse followedPulse (std::int64_t number, bool playing) noexcept;

    /** Our own pulses take over; `nextPulseMs` is when the follower's next followed pulse was due
        on the timeline. Its number, when the follower plays, counts as we do and that pulse was
        due at or after `latestMs`; -1 when it must join at a sixteenth. Forgets the number. */
    std::int64_t countGoingOn (double nextPulseMs, double latestMs) noexcept;
    /** The number a followed pulse arriving at `now` takes while our pulses go, `nextPulse` being
        ours to send next: that one, or the last we sent when it went less than half of `pulseMs`
        ago; -1 when the follower's count is not known. */
    std::int64_t numberOfPulseArriving (double now, double pulseMs, std::int64_t nextPulse) const noexcept;
    /** Our pulses hand over to a followed clock, ours having reached `nextPulse` (`ours` false:
        none of ours went). The followed pulse arriving now is `returningPulse` (-1: its count
        starts again). */
    void handedBack (bool ours, std::int64_t nextPulse, std::int64_t returningPulse) noexcept;

    bool isPlaying() const noexcept { return plays; }
    /** The number the next followed pulse has, or -1. */
    std::int64_t nextFollowedPulse() const noexcept { return forwardedNext; }

private:
    static constexpr std::uint8_t kStart = 0xFA, kStop = 0xFC;

    bool plays = false; // the last transport message it got was Start or Continue
    bool countKnown = false; // it counts as the timeline numbers (since a Start or a Song Position)
    std::int64_t forwardedNext = -1; // the number of the next followed pulse; -1: unknown
    std::int64_t ownPulsesUntil = -1; // followed pulses numbered below this went as ours
    double lastOwnPulseMs = -std::numeric_limits<double>::infinity(); // when our last pulse went
};

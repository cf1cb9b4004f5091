#pragma once

#include "base/ThreadCheck.h"
#include "midi/MIDIOutputPool.h"
#include "sync/BeatTimeline.h"
#include "sync/ClockFollowerCount.h"
#include "sync/ClockForwarding.h"
#include "sync/FollowedClockRegenerator.h"
#include "sync/ForwardedClockQueue.h"
#include "sync/MidiClock.h"
#include "sync/OffsetGlide.h"
#include "sync/TempoGrid.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>

/** The MIDI clock Zendrel gives to the outputs chosen for it: Timing Clock 24 times a beat
    on the pulse grid (ClockPulseGrid), pulse n on beat n / 24 of the transport's beat timeline,
    Start (0xFA) 1 ms before pulse 0 and Stop (0xFC) when playing stops; when playing goes on after
    a Stop an output was sent (our clock taken back), Song Position Pointer for the next sixteenth
    and Continue 1 ms before its first pulse; each at its time plus the output's send offset; pulses
    while stopped when wanted; and, while the engine follows a MIDI clock, what that clock sends
    (pulses, Start, Stop, Continue, Song Position Pointer) at its arrival plus the offset, or, with
    smoothing, made anew on the tracker's line (FollowedClockRegenerator): only well-formed
    messages, and pulses no faster than a clock of 1000 BPM gives them. A new offset for an output
    giving clock is reached over a glide (OffsetGlide), so its pulses neither bunch nor gap.

    Each output's state is fixed storage beside its pool slot (a lane per slot): whether it
    gives clock, its offset, its next pulse index, its waiting Start and Stop, and a small ring of
    forwarded messages. Sending names the output by slot and its current generation, so nothing
    goes to a device that left or was reopened; nothing here allocates, copies a string or opens.

    Threads: a part of SequencerEngine, called only with the engine lock held (the timer thread
    sends; the MIDI input thread forwards; the message thread routes and changes settings), but
    for getDroppedPulses, which any thread may call without it.
*/
class ClockOutputs final
{
    friend class ClockForwarding; // the followed clock's path, working on the outputs' lanes

public:
    static constexpr int kLanes = MIDIOutputPool::kMaxSlots;
    static constexpr float kMinOffsetMs = -50.0f, kMaxOffsetMs = 50.0f;
    /** Start goes this long before pulse 0: a follower takes the first pulse after Start as the
        downbeat, and needs to have seen the Start by then. */
    static constexpr double kStartLeadMs = 1.0;
    /** After a stall longer than this many pulses, the missed pulses are not made up. */
    static constexpr std::int64_t kMaxCatchUpPulses = 96;
    /** Song Position Pointer counts sixteenths modulo this (14 bits). */
    static constexpr std::int64_t kSongPositionSixteenths = 16384;
    static constexpr std::int64_t kPulsesPerSixteenth = MidiClock::kPulsesPerBeat / 4;
    /** Taking over from a followed clock, its count goes on when its next pulse was due at most
        this many intervals ago (a missing pulse); after longer the follower joins at a sixteenth. */
    static constexpr double kLatestCountedPulses = 1.5;

    /** Sends through `pool`, which must outlive this. */
    ClockOutputs (MIDIOutputPool& pool, const OwnedCriticalSection& engineLock);

    // Routing and settings --------------------------------------------------------------------

    /** The output in `slot` gives clock from now, with this offset (limited to -50..+50 ms); an
        output already giving clock only changes its offset. It joins a run under way with the next
        pulse, without a Start. */
    void enable (int slot, float offsetMs, double now, float bpm);
    /** The output in `slot` gives no clock from now (a run under way is ended with a Stop). */
    void disable (int slot, double now);
    bool isEnabled (int slot) const noexcept;
    /** How much later than the time it belongs to (ms) a message the output in `slot` sends at
        `sendMs` goes: its offset where the glide is there; while a followed clock is passed on a
        negative offset counts as 0 (nothing goes before it arrives). 0 for a lane giving no clock. */
    double sendDelayAt (int slot, double sendMs) const noexcept;
    bool anyEnabled() const noexcept { return numEnabled > 0; }

    /** How much later than the press playing starts: Start's lead plus the largest negative offset
        of an output giving clock, so that nothing is due before the press; 0 with no output. */
    double startDelayMs() const noexcept;

    /** During a run of ours, the latest time on the transport's timeline whose pulses an output may
        have sent by `now`: one with a negative offset sends them ahead (`now` otherwise). A tempo
        change from before it would leave a pulse sent on the old tempo after the change. */
    double sentUpToMs (double now) const noexcept;

    /** Pulses while stopped (on by default): followers show the tempo before Start. */
    void setWhileStopped (bool on, double now);
    bool isWhileStopped() const noexcept { return whileStopped; }

    // Transport ---------------------------------------------------------------------------------

    /** A run of our own clock starts with pulse 0 at `originMs` (the transport start): Start goes
        to every output kStartLeadMs before it. */
    void start (double originMs, float bpm);
    /** Ends a run of our own clock at `now`: the run's pulses up to now, then Stop, go to every
        output at their times plus its offset; the pulses go on while stopped when wanted. Nothing
        when no run of ours is under way. */
    void stop (double now);
    /** Whether our own pulses go (the internal clock) or only forwarded ones (following a MIDI
        clock). Leaving our own clock ends its run with a Stop; taking it back (a source switch, or
        the fall-back after a clock loss) goes on on the transport's timeline, `line` its segment
        now, from the first pulse at or after `now`, without a Start (`playing` saying whether the
        transport plays on); an output whose follower got a Stop from us gets Song Position Pointer
        for the next sixteenth and Continue, then the pulses from that sixteenth. Returns the beat
        of the last such sixteenth, from which every follower plays again (-1: none waits), so
        that the voices wait for it too. */
    double setOwnClock (bool own, double now, bool playing, const BeatLine& line);
    /** The followed clock takes over from our pulses without a Stop (it is back after a loss):
        from now only what that clock sends goes on, so a follower downstream plays on through the
        change; a pulse number ours sent already is not passed on again. `returningPulse` is the
        number the followed clock's pulse arriving now takes (its own handling passes it on here,
        when ours has not sent it), -1 when its count starts again. */
    void handBackToFollowedClock (std::int64_t returningPulse, double now);
    /** During a run of ours, the number a followed pulse arriving at `now` takes: the next after
        the last we sent, or that one itself when it went less than half of `pulseMs` ago;
        `otherwise` when no output gives our pulses. */
    std::int64_t numberOfPulseArriving (double now, double pulseMs, std::int64_t otherwise) const noexcept;
    /** During a run of ours: the pulses follow the transport's beat timeline, `line` its segment
        in force, so that pulse n stays on beat n / 24 through every change of tempo (no pulse
        number skipped or sent twice); a waiting Start or Continue keeps its lead before the pulse
        it comes before. Pulses that fall before `decidedUntilMs` on the segment before keep their
        times there: the voices' steps up to then were decided on it. Nothing otherwise. */
    void followTimeline (const BeatLine& line, double decidedUntilMs) noexcept;

    /** Following a MIDI clock: `message` (a clock pulse, Start, Stop, Continue or Song Position
        Pointer) arrived at `now`; it goes to every output at now plus its offset (a negative one
        counts as 0), or, for a pulse that comes with the tracker's `line` (smoothing), on that
        line (FollowedClockRegenerator). Other messages, and malformed ones
        (MidiClock::isClockMessage), are ignored. A pulse that arrives sooner than
        kFastestForwardedPulseMs after the last one passed on is dropped and counted
        (getDroppedPulses). A pulse's `pulseIndex` (its count since the transport's start, -1 when
        unknown) lets an output whose follower got our Stop while playing goes on join at the next
        sixteenth (Song Position Pointer and Continue before it), and keeps a number our own
        pulses sent already from going twice. */
    void forward (const juce::MidiMessage& message, double now, std::int64_t pulseIndex = -1,
                  const std::optional<FollowedClockRegenerator::FittedLine>& line = std::nullopt)
    {
        forwarding.forward (message, now, pulseIndex, line);
    }

    /** Playing started while a MIDI clock is followed: its pulses are the run's. */
    void followedRunStarted() noexcept;

    /** The closest two forwarded pulses may be (ms): a pulse of a clock at TempoGrid::kFastestBpm. */
    static constexpr double kFastestForwardedPulseMs = FollowedClockRegenerator::kFastestPulseMs;

    /** Any thread, no lock: how many of the followed clock's pulses forward has dropped for coming
        faster than that, since this was made. */
    std::uint64_t getDroppedPulses() const noexcept { return droppedPulses.load (std::memory_order_relaxed); }

    // The timer's work --------------------------------------------------------------------------

    /** Sends everything due by now (plus what a wait cannot resolve), in time order on each output,
        Start (or Song Position Pointer and Continue) before a pulse before Stop at one instant.
        Outside a run of ours (stopped), a tempo change (`bpm` differing from the grid's) goes on
        from the pulse position reached at now, at the new tempo; during a run the pulses follow the
        timeline (followTimeline). */
    void sendDue (double now, float bpm);

    /** The earliest time something waits to be sent, or infinity. */
    double nextDueMs() const noexcept;

private:
    static constexpr double kNever = std::numeric_limits<double>::infinity();
    static constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

    struct Lane
    {
        bool enabled = false;
        OffsetGlide offset;
        std::int64_t nextPulse = 0;
        double startMs = kNever; // a waiting Start's (or Continue's) time
        double stopMs = kNever; // a waiting Stop's time
        int resumeSixteenth = -1; // >= 0: the waiting Start is Song Position Pointer (this) and Continue
        ClockFollowerCount count; // what its follower believes
        ForwardedClockQueue forwarded;
    };

    bool pulsesGo (const Lane& lane) const noexcept;
    double nextPulseMs (const Lane& lane) const noexcept;
    double laneNextDueMs (const Lane& lane) const noexcept;
    void sendLaneDue (int slot, Lane& lane, double dueMs, double now);
    void send (int slot, const juce::MidiMessage& message);
    void rebuild (double now, float bpm);
    void setBeat (float bpm);
    double resumeAtNextSixteenth (Lane& lane, double now);
    /** The lowest lane whose bit is set in `bits` (not 0). */
    static int lowestLane (std::uint64_t bits) noexcept
    {
        int lane = 0;
        for (; (bits & 1) == 0; bits >>= 1)
            ++lane;
        return lane;
    }

    MIDIOutputPool& pool;
    const OwnedCriticalSection& engineLock; // held by every caller but the any-thread reads (debug builds check)

    // Engine lock: timer, MIDI input and message threads.
    std::array<Lane, kLanes> lanes {};
    int numEnabled = 0;
    // A bit per lane that gives clock: the timer's work visits those alone, not every lane's storage.
    std::uint64_t enabledLanes = 0;
    static_assert (kLanes <= 64, "a lane's bit must fit enabledLanes");
    double originMs = 0.0; // pulse 0 of the grid: the transport start, or where stopped pulses began
    double beatMs = 0.0; // the grid's beat; 0: no pulses (a tempo no clock runs on)
    // The grid before the timeline's last change, for the pulses before `earlierUntilMs`.
    double earlierOriginMs = 0.0, earlierBeatMs = 0.0, earlierUntilMs = -kNever;
    float gridBpm = -1.0f; // the tempo the grid was built for
    bool running = false; // a run of our own clock is under way (its Start sent or waiting)
    bool transportPlaying = false; // the transport plays (on our clock or a followed one)
    bool ownClock = true; // our pulses go (not following a MIDI clock)
    bool whileStopped = true;
    std::int64_t pulseLimit = kNoLimit; // the last pulse to send; kNoLimit while pulses go on
    double lastForwardedPulseMs = -kNever; // the arrival of the last pulse forward passed on
    FollowedClockRegenerator regenerator;

    // Counted by forward (MIDI input thread, under the engine lock); read by any thread; atomic.
    std::atomic<std::uint64_t> droppedPulses { 0 };

    ClockForwarding forwarding { *this }; // engine lock, as the rest
};

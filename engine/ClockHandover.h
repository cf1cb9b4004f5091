#pragma once

#include "base/ThreadCheck.h"
#include "engine/NoteSender.h"
#include "engine/StepScheduler.h"
#include "sync/ClockOutputs.h"
#include "sync/ClockSource.h"

#include <limits>

/** What happens on the transport's beat timeline when the followed MIDI clock stops without a Stop
    and when it comes back. From the first missing pulse the voices and the clock outputs carry
    on by themselves at the tempo followed (the flywheel), on the same timeline, so nothing falls
    silent; once the clock counts as lost, our own clock takes over at that tempo. A pulse that
    comes back without a Start takes the number of our pulse nearest to it, so the count and the
    voices' steps go on from the beat reached and the clock outputs neither skip nor repeat a
    number; after a Start the count starts again, as always.

    Threads: a part of SequencerEngine, called with the engine lock held (the timer thread, the
    MIDI input thread with each pulse, the message thread at a start, stop or choice of source). */
class ClockHandover final
{
public:
    /** A pulse is missing once it is this many pulse intervals later than the last one: late
        enough that a pulse of a USB interface's jittery clock (a few ms late) is not taken for
        missing, soon enough that the one sent for it leaves no gap over 1.5 intervals. */
    static constexpr double kMissingAfterPulses = 1.4;
    /** A clock keeps time while its last two intervals differ by at most this share. */
    static constexpr double kSteadyShare = 0.1;
    /** The longest pulse interval carried on (ms): a clock of 20 BPM. */
    static constexpr double kSlowestPulseMs = 60000.0 / (20.0 * MidiClock::kPulsesPerBeat);

    /** Works on the engine's parts, which must outlive it. */
    ClockHandover (StepScheduler& scheduler, ClockOutputs& clockOutputs, NoteSender& sender,
                   const OwnedCriticalSection& engineLock);

    /** A start, a stop or a choice of clock source: nothing carried on (our pulses that did are
        handed back to the followed clock), no pulse seen. */
    void reset();

    /** `source` was chosen at `now` (`playing` or not; `followedOne`: a MIDI clock was followed
        and not lost): nothing carried on; a MIDI clock counts afresh; our own clock goes on from
        the beat reached (the followed clock's next pulse when that is overdue), its followers
        joining at a sixteenth where they must, and the voices with them. */
    void sourceChosen (ClockSource source, double now, bool playing, bool followedOne);

    /** The timer's run at `now`, before the clock outputs send: on our own `source` the timeline
        takes our tempo, following a MIDI clock a missing pulse is carried on, and the outputs'
        pulses follow the timeline (the notes up to `decidedUntilMs` were decided already). */
    void layOnTimeline (double now, bool playing, ClockSource source, double decidedUntilMs);

    /** MIDI input thread, before the follower numbers it: a message of the followed clock goes on
        to the clock outputs, a pulse with its number on the timeline (`nextTick` is the tick it
        will carry, -1 when unknown). While the clock counts as `lost` or is carried on, a pulse
        waits for its tick's handling (relock), and anything else hands our pulses back first.
        With the tracker's `line` (smoothing), pulses passed on are made anew on it. */
    void passOn (const juce::MidiMessage& message, double now, bool lost, int nextTick,
                 const std::optional<FollowedClockRegenerator::FittedLine>& line = std::nullopt);

    /** A pulse of the followed clock was handled at `now`. */
    void pulseArrived (double now) noexcept;

    /** When the next pulse counts as missing: infinity before the first pulse, while carrying on,
        and while the clock does not keep time. */
    double missingAtMs() const noexcept;
    bool isCarrying() const noexcept { return carrying; }

    /** The next pulse is missing: voices and clock outputs go on by themselves from it, on the
        timeline at the pace of the last pulses. */
    void carryOn (double now);

    /** The clock counts as lost at `now` (the health check): our own clock from now on, at the
        tempo followed, which this returns (`storedTempo` when nothing was followed). Carried on
        already, nothing stops; otherwise the waiting events are dropped and the notes end. */
    float fallBack (double now, float storedTempo);

    /** A pulse `tick` of the lost (or missing) clock came back at `now`: it is followed again
        from it, as described above. */
    void relock (int tick, double now);

private:
    StepScheduler& scheduler;
    ClockOutputs& clockOutputs;
    NoteSender& sender;
    const OwnedCriticalSection& engineLock; // held by every caller (debug builds check)

    // Engine lock: timer, MIDI input and message threads.
    double lastPulseMs = -std::numeric_limits<double>::infinity(); // -infinity: none since the reset
    double lastIntervalMs = 0.0; // between the last two pulses
    std::int64_t firstMissing = -1; // the number of the first pulse carried on ...
    double carriedAtMs = std::numeric_limits<double>::infinity(); // ... which went then
    bool carrying = false;
    bool steady = false; // the last two intervals agreed
};

#pragma once

#include "base/ThreadCheck.h"

#include <array>
#include <cstdint>

/** One straight piece of a beat timeline: from `startMs` on, the beat is `startBeat` plus the
    time since then over `beatMs`. A line with no usable beat length (0: a tempo no clock runs on)
    stands still at its start beat. Times in ms on the engine's clock, beats since the start. */
struct BeatLine
{
    double startMs = 0.0;
    double startBeat = 0.0;
    double beatMs = 0.0; // one beat (ms); 0: the beat stands still

    bool moves() const noexcept;
    /** The beat at `ms` on this line (before its start too: the line extended). */
    double beatAt (double ms) const noexcept;
    /** The time of `beat` on this line (extended either way); infinity when the beat stands still. */
    double msAt (double beat) const noexcept;
    /** Where beat 0 lies on this line extended: the origin of every grid laid on it (slot k of a
        step of s beats at originMs + k x s x beatMs, pulse n at originMs + n / 24 x beatMs). */
    double originMs() const noexcept { return moves() ? startMs - startBeat * beatMs : startMs; }
};

/** The transport's beat position as a function of time: beats since the last start, a line per
    segment. Everything that leaves on a beat is laid on it: step k of a voice falls on beat k x
    its step length (in beats), pulse n of our own clock on beat n / 24. A tempo change, a switch
    of the clock source, a fall-back after a clock loss and a clock's return each begin a new
    segment at the moment of the change with the beat reached then, so the beat never jumps and
    neither grid skips or repeats a slot. While a clock is followed, each of its pulses begins a
    segment on the pulse's own beat (its count since the start over 24) at the followed tempo, so
    that leaving it continues from the beat it reached.

    Fixed storage: the last kSegments segments in a ring (older ones are forgotten, and times
    before the oldest kept are read on it extended); nothing allocates.

    Threads: a part of SequencerEngine, called only with the engine lock held (the timer thread,
    the MIDI input thread with each pulse, the message thread at a tempo change or a switch). */
class BeatTimeline final
{
public:
    static constexpr int kSegments = 16;
    /** Beat lengths closer than this share of one are the same tempo (float rounding). */
    static constexpr double kSameBeatShare = 1.0e-9;

    explicit BeatTimeline (const OwnedCriticalSection& engineLock);

    /** Beat 0 at `startMs`, one beat `beatMs` long (TempoGrid::beatLengthMs); the past forgotten. */
    void restart (double startMs, double beatMs) noexcept;

    /** From `nowMs` on, beats of `beatMs`: a new segment beginning with the beat reached at
        `nowMs`. Nothing when the beat length is the current one (kSameBeatShare). */
    void changeTempo (double nowMs, double beatMs) noexcept;

    /** From `line.startMs` on, `line` (a followed clock's pulse, a session's timeline): a new
        segment, whose start beat is the caller's to choose. Nothing when it is the current line. */
    void follow (const BeatLine& line) noexcept;

    /** The segment in force now (the last one begun). */
    const BeatLine& current() const noexcept { return segments[(size_t) head]; }

    /** The beat at `ms`, on the segment in force then. */
    double beatAt (double ms) const noexcept;
    /** The time of `beat`, on the segment in force when it falls; infinity when never. */
    double msAt (double beat) const noexcept;

    /** How many segments have begun since this was made (one per change): grids laid on the
        timeline look at it to see that it changed. */
    std::uint64_t getChanges() const noexcept { return changes; }

private:
    void begin (const BeatLine& line) noexcept;
    const BeatLine& segmentAtMs (double ms) const noexcept;

    const OwnedCriticalSection& engineLock; // held by every caller (debug builds check)

    // Engine lock: timer, MIDI input and message threads.
    std::array<BeatLine, kSegments> segments {};
    int head = 0; // the current segment's place in the ring
    int count = 1; // segments kept, 1..kSegments
    std::uint64_t changes = 0;
};

#pragma once

#include "base/ThreadCheck.h"
#include "engine/VoiceParameters.h"
#include "engine/VoiceTiming.h"
#include "sync/BeatTimeline.h"
#include "sync/SessionTimeline.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

/** Puts the transport's beat timeline on a session's: beat b of the transport on the session's
    beat b0 + b, b0 the bar on which playing started, so that step k of a 1/16 voice falls on beat
    k/4 after that bar (StepScheduler lays the voices on the transport's timeline). It keeps the
    session's timeline as the timer thread last captured it, whether playing waits for the
    session's next bar, and, with start/stop sync, which of the session's Play and Stop are a
    peer's to follow.

    Threads: a part of SequencerEngine, called with the engine lock held (timer and message
    threads); it works on the engine's voices and timing records under that lock. The start/stop
    sync operations are the exception: atomics, called without the lock. */
class SessionAnchoring final
{
public:
    /** Works on the engine's `voices` and their `timing` records (same length and order) under
        `engineLock`, whose holding debug builds check. */
    SessionAnchoring (const std::vector<VoiceParameters>& voices, std::vector<VoiceTiming>& timing,
                      const OwnedCriticalSection& engineLock);

    /** The session became the clock, its tempo `bpm` as last known: the grids play at it until
        the timer's first look, playing (when `playing`) goes on from the session's next bar, and
        the session's transport is followed from the timer's first look. */
    void sessionChosen (double bpm, bool playing) noexcept;

    /** Whether playing, started now, waits for the session's next bar (the timer's next look
        finds it), and whether that start, our own Play, is shared with the peers once its bar is
        known. */
    void setStartPending (bool pending, bool share = false) noexcept
    {
        startPending = pending;
        shareStart = pending && share;
    }
    bool isStartPending() const noexcept { return startPending; }
    /** After startOnBar: whether the start is ours to share (once: the answer is then false). */
    bool takeStartToShare() noexcept { return std::exchange (shareStart, false); }

    /** The session's timeline as the timer thread captured it at its run. */
    void capture (const SessionBeats& beats) noexcept { sessionBeats = beats; }
    /** The timeline last captured. */
    const SessionBeats& getBeats() const noexcept { return sessionBeats; }
    /** The session's tempo as the grids play it, limited to `minBpm`..`maxBpm`: what stays ours
        when the session is left, and what a save writes while it is followed. */
    float playingTempo (float minBpm, float maxBpm) const noexcept
    {
        return std::clamp ((float) sessionBeats.bpm, minBpm, maxBpm);
    }

    /** The pending start: the first bar line of the timeline before which everything of the start
        still lies ahead of `nowMs`: the notes moved by `offsetMs`, and, with `clockLeadMs` above 0,
        the clock's Start that long before the bar (ClockOutputs::startDelayMs). It is remembered as
        the grids' origin, each voice starting from it with nothing played. Returns the notes'
        start (ms), the transport start; the start waits no more. */
    double startOnBar (double nowMs, double offsetMs, double clockLeadMs = 0.0);

    /** The session's timeline as a beat line, its beats counted from the bar playing started
        on: the transport's timeline while the session is the clock. */
    BeatLine line() const noexcept;

    /** Where the beat playing started on lies on the timeline now (ms): the clock's pulse 0,
        so that pulse n stays on beat n/24 after it. */
    double getStartMs() const noexcept { return sessionBeats.msAt (startBeat); }

    /** Message thread: share Play and Stop with the session's peers; a session already playing
        starts us at the timer's next look (on its next bar). */
    void setStartStopSync (bool on) noexcept
    {
        lastSessionPlaying = -1;
        startStopSync = on;
    }
    bool isStartStopSync() const noexcept { return startStopSync.load(); }

    /** Timer thread, without the engine lock: the session's transport at this look. With start/stop
        sync, a change since the last look is a peer's Play (true) or Stop (false) to follow (our
        own come back as the transport we have, which the caller then leaves alone), and at the
        first look a session that plays is a Play to follow; nothing otherwise. */
    std::optional<bool> sessionTransportToFollow (bool sessionPlaying) noexcept;

private:
    const std::vector<VoiceParameters>& voices; // the engine's, under the engine lock
    std::vector<VoiceTiming>& timing; // the engine's, under the engine lock
    const OwnedCriticalSection& engineLock; // held by the grid operations' callers (debug builds check)

    // Engine lock: timer and message threads.
    SessionBeats sessionBeats;
    bool startPending = false;
    bool shareStart = false;
    double startBeat = 0.0;

    std::atomic<bool> startStopSync { false }; // message thread writes, any reads
    // The session's transport at the timer thread's last look; -1: not looked yet (the message
    // thread sets that when Link is chosen or sync turned on, so only a change is followed).
    std::atomic<int> lastSessionPlaying { -1 };
};

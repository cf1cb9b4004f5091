#pragma once

/** A tempo and a beat timeline shared with other programs over the network (a Link session):
    which beat falls at which time, on the engine's clock (ms). A straight line between changes:
    the session keeps the beat at "now" when its tempo changes. */
struct SessionBeats
{
    double bpm = 120.0; // the session's tempo
    double anchorMs = 0.0; // a time on the engine's clock ...
    double anchorBeat = 0.0; // ... and the session's beat at that time

    double beatAt (double ms) const { return anchorBeat + (ms - anchorMs) * bpm / 60000.0; }
    double msAt (double beat) const { return anchorMs + (beat - anchorBeat) * 60000.0 / bpm; }
};

/** What the timer thread reads of the session at one moment. */
struct SessionSnapshot
{
    SessionBeats beats;
    bool playing = false; // the session's shared transport (only meaningful with start/stop sync)
};

/** The engine's seam to a network session of peers sharing tempo and beat phase. The real one is
    Ableton Link (sync/LinkSession); tests use a fake timeline or a real second peer.

    Threads: capture and sharePlayingFrom run only on the engine's timer thread (or a test's thread
    standing for it) and neither allocates nor waits on a lock; the request operations run only on
    the message thread; the queries on any thread. */
class SessionTimeline
{
public:
    /** Beats per bar: playing starts on a multiple of this many beats of the session's timeline. */
    static constexpr double kQuantumBeats = 4.0;

    virtual ~SessionTimeline() = default;

    /** Timer thread: the session's tempo and timeline, and its transport, at `nowMs` (the
        engine's clock). */
    virtual SessionSnapshot capture (double nowMs) = 0;

    /** Message thread: changes the session's tempo for every peer (BPM). */
    virtual void requestTempo (double bpm) = 0;

    /** Message thread: shares our Play or Stop with the peers, from now (only with start/stop
        sync on). */
    virtual void requestPlaying (bool playing) = 0;

    /** Timer thread, as capture (neither allocates nor waits on a lock): shares our Play with the
        peers from `atMs` (the engine's clock), the bar where we start (only with start/stop sync
        on). */
    virtual void sharePlayingFrom (double atMs) = 0;

    /** Message thread: whether Play and Stop are shared with the peers that share theirs. */
    virtual void setStartStopSync (bool on) = 0;

    /** Any thread: whether Play and Stop are shared. */
    virtual bool isStartStopSyncOn() const = 0;

    /** Any thread: the session's tempo as last known (BPM). */
    virtual double getTempo() const = 0;

    /** Any thread: how many other peers are in the session. */
    virtual int getNumPeers() const = 0;
};

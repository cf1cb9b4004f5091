#pragma once

#include "sync/SessionTimeline.h"

#include <vector>

/** A session timeline the test sets by hand: its tempo and beats as one straight line from an
    anchor, a peer's tempo change that keeps the beat at its moment (as a Link session does), and
    the session's transport. Records what the engine asks of it. Message thread only (the tests'
    manual timer runs there too). */
class FakeSessionTimeline final : public SessionTimeline
{
public:
    FakeSessionTimeline (double bpm, double anchorMs, double anchorBeat)
    {
        beats = { bpm, anchorMs, anchorBeat };
        history.push_back (beats);
    }

    /** A peer sets `bpm` at `atMs`: the beat at that moment stays. */
    void peerSetsTempo (double bpm, double atMs)
    {
        beats = { bpm, atMs, beats.beatAt (atMs) };
        history.push_back (beats);
    }

    /** The line in force at `ms` (the last change at or before it). */
    const SessionBeats& beatsAt (double ms) const
    {
        const SessionBeats* found = &history.front();
        for (const auto& b : history)
            if (b.anchorMs <= ms)
                found = &b;
        return *found;
    }

    SessionSnapshot capture (double) override
    {
        ++captures;
        return { beats, playing };
    }

    void requestTempo (double bpm) override { tempoRequests.push_back (bpm); }
    void requestPlaying (bool on) override { playingRequests.push_back (on); }
    void sharePlayingFrom (double atMs) override { sharedStartsMs.push_back (atMs); }
    void setStartStopSync (bool on) override { startStopSync = on; }
    bool isStartStopSyncOn() const override { return startStopSync; }
    double getTempo() const override { return beats.bpm; }
    int getNumPeers() const override { return peers; }

    SessionBeats beats;
    std::vector<SessionBeats> history;
    bool playing = false;
    bool startStopSync = false;
    int peers = 1;
    int captures = 0;
    std::vector<double> tempoRequests;
    std::vector<bool> playingRequests;
    std::vector<double> sharedStartsMs; // our Play, shared from these times
};

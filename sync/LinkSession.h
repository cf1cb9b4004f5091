#pragma once

#include "base/Clock.h"
#include "base/ThreadCheck.h"
#include "sync/SessionTimeline.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class GuardedLink;

/** The engine's session timeline on Ableton Link: tempo, beat phase and (with start/stop sync)
    Play and Stop shared with the peers on the local network. Link itself is created when it is
    first joined and lives as long as this; leaving only disables it, which leaves the session.

    Link runs on sockets of our own (GuardedLink), which refuse the values no real peer sends before
    Link's arithmetic sees them; every state read from Link is checked again before it is used (a
    tempo of 20 to 999 BPM, beats and times far from where its arithmetic overflows): one that fails
    is ignored, the last good one stands, and getNumIgnored counts it with the datagrams refused.

    Link reads CLOCK_MONOTONIC_RAW; the engine's clock is JUCE's high-resolution counter on the
    steady clock. The two differ by an offset and drift apart slowly, so the timer thread pairs
    readings of both (the closest of three, twice a second) and converts every time through them.

    Threads: setEnabled, the requests and setOnChange on the message thread; capture and
    sharePlayingFrom on the engine's timer thread only (Link's allocation-free audio-side capture
    and commit, which it allows from one thread); Link's own threads do the networking and call back (peers, tempo, transport),
    updating the atomics below and calling onChange. */
class LinkSession final : public SessionTimeline
{
public:
    /** `clock` is the engine's, and must outlive this. */
    explicit LinkSession (const Clock& clock);
    /** Leaves the session and ends Link's threads; no callback runs after it. */
    ~LinkSession() override;

    /** Message thread: joins (creating Link the first time) or leaves the session. */
    void setEnabled (bool on);
    /** Any thread: whether we take part in the session now. */
    bool isEnabled() const noexcept { return enabled.load(); }

    /** Any thread: `callback` (may be empty) is called on Link's threads whenever the session's
        tempo, peers or transport change; it must not block for long. Replacing it waits for a
        call in progress, so after setOnChange ({}) returns nothing calls the old one again. */
    void setOnChange (std::function<void()> callback);

    SessionSnapshot capture (double nowMs) override;
    void requestTempo (double bpm) override;
    void requestPlaying (bool playing) override;
    void sharePlayingFrom (double atMs) override;
    void setStartStopSync (bool on) override;
    bool isStartStopSyncOn() const override { return startStopSync.load(); }
    double getTempo() const override { return tempo.load(); }
    int getNumPeers() const override { return peers.load(); }

    /** Any thread: how many of Link's states this session ignored as out of range, and datagrams
        Link's sockets refused (empty, malformed or hostile), since it was made. */
    int getNumIgnored() const noexcept;

private:
    void changed();
    void pairClocks (double nowMs);

    const Clock& clock;
    std::unique_ptr<GuardedLink> link; // message thread creates it, once; lives as long as this
    std::atomic<GuardedLink*> linkForTimer { nullptr }; // the same, for the timer thread

    std::atomic<bool> enabled { false }; // message thread writes, any reads
    std::atomic<bool> startStopSync { false }; // message thread writes, any reads
    std::atomic<double> tempo { 120.0 }; // Link's threads and the message thread write, any reads
    std::atomic<int> peers { 0 }; // Link's threads write, any reads
    std::atomic<int> ignoredStates { 0 }; // any thread counts, any reads
    const std::uint64_t droppedBefore; // Link's refused datagrams when this was made

    std::mutex changeMutex; // guards onChange: Link's threads call it, the message thread replaces it
    std::function<void()> onChange;

    // Timer thread only (the first thread to capture takes the role; debug builds check it):
    // Link's clock minus ours (ms) at the last pairing, and when to pair next.
    ThreadRole timerThread;
    double linkMinusOursMs = 0.0;
    double nextPairingMs = 0.0;
    bool paired = false;
    SessionSnapshot lastGood; // the last snapshot of a state that passed the checks
    bool hasGood = false;
};

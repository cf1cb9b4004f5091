#pragma once

#include "sync/LinkIoContext.h"

#include <ableton/link/Controller.hpp>
#include <ableton/platforms/Config.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>

/** Ableton Link on this program's own IO context (LinkIoContext, whose sockets keep listening and
    refuse hostile datagrams): Link's controller, wrapped as ableton::BasicLink wraps it (which
    takes only a clock and keeps the platform's context). Its session states are Link's own
    records (ClientState), read and written whole.

    Threads: as ableton::Link. Link's threads call the callbacks, under a lock that setting them
    takes too; captureAudioState from one thread only (the real-time one); the rest from any. */
class GuardedLink final
{
public:
    using Clock = ableton::link::platform::Clock;

    /** Starts at `bpm` (20 to 999), disabled. */
    explicit GuardedLink (double bpm);

    GuardedLink (const GuardedLink&) = delete;
    GuardedLink& operator= (const GuardedLink&) = delete;

    void enable (bool on) { controller.enable (on); }
    bool isEnabled() const { return controller.isEnabled(); }
    void enableStartStopSync (bool on) { controller.enableStartStopSync (on); }
    std::size_t numPeers() const { return controller.numPeers(); }
    Clock clock() const { return linkClock; }

    /** Each may be empty; a call in progress ends before the setter returns. */
    void setNumPeersCallback (std::function<void (std::size_t)> callback);
    void setTempoCallback (std::function<void (double)> callback);
    void setStartStopCallback (std::function<void (bool)> callback);

    /** The real-time thread's view: never blocks, allocates nothing. */
    ableton::link::ClientState captureAudioState() const { return controller.clientStateRtSafe(); }
    /** Any other thread's view (may block briefly). */
    ableton::link::ClientState captureAppState() const { return controller.clientState(); }

    /** Any thread but the real-time one: a new tempo from `atMicros` (Link's clock) on, the beat
        at that time kept; `from` is the state it changes, as captured. */
    void commitTempo (const ableton::link::ClientState& from, double bpm, std::chrono::microseconds atMicros);
    /** Any thread but the real-time one: Play or Stop at `atMicros`. */
    void commitPlaying (bool playing, std::chrono::microseconds atMicros);
    /** The real-time thread's (the one that calls captureAudioState): the same, without blocking
        or allocating. */
    void commitPlayingRtSafe (bool playing, std::chrono::microseconds atMicros);

private:
    using Controller = ableton::link::Controller<ableton::link::PeerCountCallback,
                                                 ableton::link::TempoCallback,
                                                 ableton::link::StartStopStateCallback,
                                                 Clock,
                                                 ableton::link::platform::Random,
                                                 LinkIoContext>;

    std::mutex callbackMutex; // guards the three callbacks: Link's threads call them, any thread sets them
    std::function<void (std::size_t)> peersCallback = [] (std::size_t) {};
    std::function<void (double)> tempoCallback = [] (double) {};
    std::function<void (bool)> startStopCallback = [] (bool) {};
    Clock linkClock;
    Controller controller; // last: its threads call the callbacks above until it is gone
};

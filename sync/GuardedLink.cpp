/*
 * Hands Link's controller three lambdas that forward to replaceable callbacks, and turns tempo and
 * transport changes into the client states the controller takes. The lambdas and the setters share
 * callbackMutex, so a callback is never swapped while it runs. Each commit fills in only the half
 * it changes, timeline or start/stop, and leaves the other optional empty.
 */
#include "sync/GuardedLink.h"

using namespace ableton;

GuardedLink::GuardedLink (double bpm)
    : controller (
        link::Tempo (bpm),
        [this] (std::size_t peers)
        {
            const std::lock_guard<std::mutex> lock (callbackMutex);
            if (peersCallback)
                peersCallback (peers);
        },
        [this] (link::Tempo tempo)
        {
            const std::lock_guard<std::mutex> lock (callbackMutex);
            if (tempoCallback)
                tempoCallback (tempo.bpm());
        },
        [this] (bool playing)
        {
            const std::lock_guard<std::mutex> lock (callbackMutex);
            if (startStopCallback)
                startStopCallback (playing);
        },
        linkClock)
{
}

// The mutex is not recursive and is held during the call, so a callback must not call any of these
// setters.
void GuardedLink::setNumPeersCallback (std::function<void (std::size_t)> callback)
{
    const std::lock_guard<std::mutex> lock (callbackMutex);
    peersCallback = std::move (callback);
}

void GuardedLink::setTempoCallback (std::function<void (double)> callback)
{
    const std::lock_guard<std::mutex> lock (callbackMutex);
    tempoCallback = std::move (callback);
}

void GuardedLink::setStartStopCallback (std::function<void (bool)> callback)
{
    const std::lock_guard<std::mutex> lock (callbackMutex);
    startStopCallback = std::move (callback);
}

void GuardedLink::commitTempo (const link::ClientState& from, double bpm, std::chrono::microseconds atMicros)
{
    // As ableton::Link's SessionState::setTempo: the new tempo from atMicros on, the beat there kept.
    const auto desired =
        link::clampTempo (link::Timeline { link::Tempo (bpm), from.timeline.toBeats (atMicros), atMicros });
    // The beat origin stays and only its time moves. From 120 BPM with both origins 0, a change to
    // 60 at 1000000 µs (beat 2) puts the time origin at 1000000 - 2 * 1000000 = -1000000, which
    // still gives beat 2 there.
    auto timeline = from.timeline;
    timeline.tempo = desired.tempo;
    timeline.timeOrigin = desired.fromBeats (timeline.beatOrigin);
    controller.setClientState ({ link::OptionalTimeline { timeline }, {}, linkClock.micros() });
}

void GuardedLink::commitPlaying (bool playing, std::chrono::microseconds atMicros)
{
    controller.setClientState (
        { {}, link::OptionalClientStartStopState { { playing, atMicros, linkClock.micros() } }, linkClock.micros() });
}

void GuardedLink::commitPlayingRtSafe (bool playing, std::chrono::microseconds atMicros)
{
    controller.setClientStateRtSafe (
        { {}, link::OptionalClientStartStopState { { playing, atMicros, linkClock.micros() } }, linkClock.micros() });
}

#include "sync/LinkSession.h"

#include <ableton/Link.hpp>

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>

namespace
{
constexpr double kPairingPeriodMs = 500.0;
constexpr int kPairingTries = 3;

std::chrono::microseconds toMicros (double ms) { return std::chrono::microseconds (std::llround (ms * 1000.0)); }
} // namespace

LinkSession::LinkSession (const Clock& c) : clock (c) {}

LinkSession::~LinkSession()
{
    setOnChange ({});

    if (link != nullptr)
        link->enable (false);
}

void LinkSession::setEnabled (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (on && link == nullptr)
    {
        link = std::make_unique<ableton::Link> (tempo.load());
        link->setNumPeersCallback (
            [this] (std::size_t n)
            {
                peers = (int) n;
                changed();
            });
        link->setTempoCallback (
            [this] (double bpm)
            {
                tempo = bpm;
                changed();
            });
        link->setStartStopCallback ([this] (bool) { changed(); });
        link->enableStartStopSync (startStopSync.load());
        linkForTimer = link.get();
    }

    enabled = on;

    if (link != nullptr)
    {
        link->enable (on);

        if (! on)
            peers = 0; // we left: nobody is with us, whatever Link last reported
    }
}

void LinkSession::setOnChange (std::function<void()> callback)
{
    const std::lock_guard<std::mutex> lock (changeMutex);
    onChange = std::move (callback);
}

void LinkSession::changed()
{
    const std::lock_guard<std::mutex> lock (changeMutex);

    if (onChange)
        onChange();
}

void LinkSession::pairClocks (double nowMs)
{
    auto* l = linkForTimer.load();

    // The tightest of a few readings bracketed by ours: a pre-emption between them only widens one.
    double best = std::numeric_limits<double>::infinity();

    for (int i = 0; i < kPairingTries; ++i)
    {
        const double before = clock.nowMs();
        const double linkMs = (double) l->clock().micros().count() / 1000.0;
        const double after = clock.nowMs();

        if (after - before < best)
        {
            best = after - before;
            linkMinusOursMs = linkMs - 0.5 * (before + after);
        }
    }

    paired = true;
    nextPairingMs = nowMs + kPairingPeriodMs;
}

SessionSnapshot LinkSession::capture (double nowMs)
{
    SessionSnapshot snapshot;
    auto* l = linkForTimer.load();

    if (l == nullptr)
    {
        snapshot.beats = { tempo.load(), nowMs, 0.0 };
        return snapshot;
    }

    if (! paired || nowMs >= nextPairingMs)
        pairClocks (nowMs);

    const auto state = l->captureAudioSessionState();
    const auto linkNow = toMicros (nowMs + linkMinusOursMs);

    snapshot.beats.bpm = state.tempo();
    snapshot.beats.anchorMs = (double) linkNow.count() / 1000.0 - linkMinusOursMs;
    snapshot.beats.anchorBeat = state.beatAtTime (linkNow, kQuantumBeats);
    snapshot.playing = state.isPlaying();
    return snapshot;
}

void LinkSession::requestTempo (double bpm)
{
    JUCE_ASSERT_MESSAGE_THREAD
    tempo = bpm;

    if (link == nullptr)
        return;

    auto state = link->captureAppSessionState();
    state.setTempo (bpm, link->clock().micros());
    link->commitAppSessionState (state);
}

void LinkSession::requestPlaying (bool playing)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (link == nullptr || ! startStopSync.load())
        return;

    auto state = link->captureAppSessionState();
    state.setIsPlaying (playing, link->clock().micros());
    link->commitAppSessionState (state);
}

void LinkSession::setStartStopSync (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    startStopSync = on;

    if (link != nullptr)
        link->enableStartStopSync (on);
}

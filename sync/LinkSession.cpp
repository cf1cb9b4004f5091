/*
 * Keeps one Link object and turns its session state into a beat line on the engine's own clock.
 * The message thread creates the link and publishes it through an atomic pointer; until then
 * capture answers from the local tempo. capture converts times with the offset that pairClocks
 * measures, and sharePlayingFrom reuses that offset, so it does nothing before a first capture has
 * paired the clocks. Link's tempo and peer callbacks store their value before they report through
 * changed(), so a listener reads the new one.
 */
#include "sync/LinkSession.h"

#include "sync/GuardedLink.h"
#include "sync/LinkStateCheck.h"
#include "sync/LinkTraffic.h"

#include <ableton/link/Phase.hpp>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
constexpr double kPairingPeriodMs = 500.0;
constexpr int kPairingTries = 3;

// Rounds to the nearest microsecond: 0.0016 ms becomes 2, not 1. The value must be finite.
std::chrono::microseconds toMicros (double ms) { return std::chrono::microseconds (std::llround (ms * 1000.0)); }
} // namespace

// The dropped count belongs to the whole process, so its value now is the zero point for
// getNumIgnored.
LinkSession::LinkSession (const Clock& c) : clock (c), droppedBefore (LinkTraffic::get().getDropped()) {}

LinkSession::~LinkSession()
{
    // Waits for a callback in progress; later ones find nothing to call.
    setOnChange ({});

    if (link != nullptr)
    {
        // Link's threads run on while it is taken down, after this object's members are gone.
        link->setNumPeersCallback ({});
        link->setTempoCallback ({});
        link->setStartStopCallback ({});
        link->enable (false);
    }
}

void LinkSession::setEnabled (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (on && link == nullptr)
    {
        // Starts from the tempo requested before joining, if there was one.
        link = std::make_unique<GuardedLink> (tempo.load());
        link->setNumPeersCallback (
            [this] (std::size_t n)
            {
                peers = (int) n;
                changed();
            });
        link->setTempoCallback (
            [this] (double bpm)
            {
                if (! LinkStateCheck::isUsableTempo (bpm))
                {
                    ignoredStates.fetch_add (1);
                    return;
                }
                tempo = bpm;
                changed();
            });
        link->setStartStopCallback ([this] (bool) { changed(); });
        link->enableStartStopSync (startStopSync.load());
        // Published last, so the timer thread only sees a link whose callbacks are set.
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
    // Held during the call, so the callback must not call setOnChange: it would lock the same
    // mutex twice.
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
            // Link's reading is taken to lie midway: with 100.0 and 100.2 around 5000.3 the offset
            // is 4900.2, off by about half the 0.2 ms gap at most.
            linkMinusOursMs = linkMs - 0.5 * (before + after);
        }
    }

    paired = true;
    nextPairingMs = nowMs + kPairingPeriodMs;
}

SessionSnapshot LinkSession::capture (double nowMs)
{
    ZENDREL_ASSERT_THREAD_ROLE (timerThread);
    SessionSnapshot snapshot;
    auto* l = linkForTimer.load();

    if (l == nullptr)
    {
        // Beat 0 is anchored at each call's own time, so this line does not advance from call to
        // call.
        snapshot.beats = { tempo.load(), nowMs, 0.0 };
        return snapshot;
    }

    if (! paired || nowMs >= nextPairingMs)
        pairClocks (nowMs);

    const auto state = l->captureAudioState();
    const auto linkNow = toMicros (nowMs + linkMinusOursMs);

    if (LinkStateCheck::isUsable (state.timeline, linkNow))
    {
        snapshot.beats.bpm = state.timeline.tempo.bpm();
        // Taken back from the rounded microsecond, so the anchor is the very instant the beat is
        // computed for.
        snapshot.beats.anchorMs = (double) linkNow.count() / 1000.0 - linkMinusOursMs;
        snapshot.beats.anchorBeat = ableton::link::toPhaseEncodedBeats (state.timeline, linkNow,
                                                                        ableton::link::Beats { kQuantumBeats })
                                        .floating();
        snapshot.playing = state.startStopState.isPlaying;

        if (std::isfinite (snapshot.beats.anchorMs) && LinkStateCheck::isUsableBeat (snapshot.beats.anchorBeat))
        {
            lastGood = snapshot;
            hasGood = true;
            return snapshot;
        }
    }

    // Not a state to play on: the last good one stands (a line, so it goes on in time), or, before
    // any, our own tempo from now.
    ignoredStates.fetch_add (1);
    if (hasGood)
        return lastGood;

    // The second check can fail after the fields were filled in, so they are cleared, playing
    // included.
    snapshot = {};
    snapshot.beats = { tempo.load(), nowMs, 0.0 };
    return snapshot;
}

int LinkSession::getNumIgnored() const noexcept
{
    return ignoredStates.load() + (int) (LinkTraffic::get().getDropped() - droppedBefore);
}

void LinkSession::requestTempo (double bpm)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! std::isfinite (bpm))
        return;

    // NaN has to be gone by here, since clamp would pass it through; 1200 becomes 999.
    bpm = std::clamp (bpm, LinkStateCheck::kMinBpm, LinkStateCheck::kMaxBpm);
    tempo = bpm;

    if (link == nullptr)
        return;

    const auto state = link->captureAppState();
    const auto now = link->clock().micros();

    if (! LinkStateCheck::isUsable (state.timeline, now))
    {
        ignoredStates.fetch_add (1);
        return;
    }

    link->commitTempo (state, bpm, now);
}

void LinkSession::requestPlaying (bool playing)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (link == nullptr || ! startStopSync.load())
        return;

    // Reads Link's clock directly, since the paired offset belongs to the timer thread.
    link->commitPlaying (playing, link->clock().micros());
}

void LinkSession::sharePlayingFrom (double atMs)
{
    ZENDREL_ASSERT_THREAD_ROLE (timerThread);
    auto* l = linkForTimer.load();

    // Paired by the capture that found the bar, in the same run.
    if (l == nullptr || ! paired || ! startStopSync.load() || ! std::isfinite (atMs))
        return;

    l->commitPlayingRtSafe (true, toMicros (atMs + linkMinusOursMs));
}

void LinkSession::setStartStopSync (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    startStopSync = on;

    if (link != nullptr)
        link->enableStartStopSync (on);
}

/*
 * Passes starts, stops and tempo changes to the observer, remembering the last tempo told so that
 * small moves stay quiet.
 */
#include "sync/TransportReport.h"

#include "sync/TempoGrid.h"

#include <cmath>

void TransportReport::setObserver (TransportObserver* newObserver) noexcept
{
    observer = newObserver;
    toldBpm = -1.0f;
}

void TransportReport::started (float bpm) noexcept
{
    if (auto* o = observer.load())
    {
        // Kept, so a tempoIs at this same tempo tells nothing more.
        toldBpm = TempoGrid::playingTempo (bpm);
        o->transportStarted (toldBpm);
    }
}

void TransportReport::stopped() noexcept
{
    if (auto* o = observer.load())
        o->transportStopped();
}

void TransportReport::tempoIs (float bpm) noexcept
{
    auto* o = observer.load();

    if (o == nullptr)
        return;

    const float playing = TempoGrid::playingTempo (bpm); // what plays, 0..1000

    // Drift adds up against the last tempo told: from 120, 120.006 is skipped, then 120.012 is
    // told.
    if (toldBpm >= 0.0f && std::abs (playing - toldBpm) < kStepBpm)
        return;

    toldBpm = playing;
    o->tempoChanged (playing);
}

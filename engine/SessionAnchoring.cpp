#include "engine/SessionAnchoring.h"

#include "base/ExactEquality.h"
#include "engine/VoiceTables.h"
#include "sync/TempoGrid.h"

#include <algorithm>
#include <cmath>

SessionAnchoring::SessionAnchoring (const std::vector<VoiceParameters>& v, std::vector<VoiceTiming>& t,
                                    const OwnedCriticalSection& lock)
    : voices (v), timing (t), engineLock (lock)
{
}

void SessionAnchoring::sessionChosen (double bpm, bool playing) noexcept
{
    sessionBeats.bpm = bpm;
    setStartPending (playing);
    lastSessionPlaying = -1;
}

double SessionAnchoring::startOnBar (double nowMs, double offsetMs, double clockLeadMs)
{
    ZENDREL_ASSERT_HELD (engineLock);
    const auto& beats = sessionBeats;
    startPending = false;
    // What leaves first, against the bar: the notes, or the clock's Start ahead of its pulse 0.
    const double earliestMs = clockLeadMs > 0.0 ? std::min (offsetMs, -clockLeadMs) : offsetMs;
    startBeat =
        std::ceil (beats.beatAt (nowMs - earliestMs) / SessionTimeline::kQuantumBeats) * SessionTimeline::kQuantumBeats;

    // What is left of the bar may be too little for it (the division rounds either way): the bar after.
    while (beats.msAt (startBeat) + earliestMs < nowMs)
        startBeat += SessionTimeline::kQuantumBeats;

    for (size_t i = 0; i < voices.size(); ++i)
    {
        timing[i].sessionStepBeats = (double) stepLengthBeats (voices[i].division);
        timing[i].lastStepIndex = -1;
    }

    return beats.msAt (startBeat) + offsetMs;
}

void SessionAnchoring::follow (double nowMs, double offsetMs, float bpm)
{
    ZENDREL_ASSERT_HELD (engineLock);
    const auto& beats = sessionBeats;

    for (size_t i = 0; i < voices.size(); ++i)
    {
        const auto& voice = voices[i];
        auto& t = timing[i];

        if (! voice.active)
            continue;

        const double d = StepGrid::stepDurationMs (voice.division, bpm);
        if (! TempoGrid::isUsableStepLength (d))
            continue;

        const double stepBeats = (double) stepLengthBeats (voice.division);

        if (! exactlyEqual (t.sessionStepBeats, stepBeats))
        {
            // New step length (or a voice that joined): the slot that holds "now" counts as played.
            t.lastStepIndex = TempoGrid::slotIndex ((beats.beatAt (nowMs - offsetMs) - startBeat) / stepBeats);
            t.sessionStepBeats = stepBeats;
            t.humanizeOffsetMs = 0.0;
        }

        // The origin that puts the next slot exactly on its beat; the scheduler adds the slot's
        // humanize offset and finds the grid unchanged (same step length).
        const auto next = t.lastStepIndex + 1;
        const double slotMs = beats.msAt (startBeat + (double) next * stepBeats) + offsetMs;
        t.stepStartMs = slotMs - (double) next * d;
        t.stepDurationMs = d;
    }
}

std::optional<bool> SessionAnchoring::sessionTransportToFollow (bool sessionPlaying) noexcept
{
    const int now = sessionPlaying ? 1 : 0;
    const int was = lastSessionPlaying.exchange (now);

    if (! startStopSync.load() || was == now)
        return std::nullopt;

    // The first look after joining (or turning sync on): a session that plays is joined playing.
    if (was < 0)
        return sessionPlaying ? std::optional<bool> (true) : std::nullopt;

    return sessionPlaying;
}

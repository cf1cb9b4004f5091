#include "engine/SessionAnchoring.h"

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
        timing[i].stepBeats = (double) stepLengthBeats (voices[i].division);
        timing[i].lastStepIndex = -1;
    }

    return beats.msAt (startBeat) + offsetMs;
}

BeatLine SessionAnchoring::line() const noexcept
{
    // Tempos the clock caps (TempoGrid::beatLengthMs) play at its cap, on the session's beats.
    const auto& beats = sessionBeats;
    const double beatMs = beats.bpm >= 1.0 && beats.bpm <= (double) TempoGrid::kFastestBpm
                              ? 60000.0 / beats.bpm
                              : TempoGrid::beatLengthMs ((float) beats.bpm);
    return { beats.anchorMs, beats.anchorBeat - startBeat, beatMs };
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

#include "engine/SessionAnchoring.h"

#include "engine/VoiceTables.h"
#include "sync/TempoGrid.h"

#include <cmath>

SessionAnchoring::SessionAnchoring (const std::vector<VoiceParameters>& v, std::vector<VoiceTiming>& t,
                                    const OwnedCriticalSection& lock)
    : voices (v), timing (t), engineLock (lock)
{
}

void SessionAnchoring::sessionChosen (double bpm, bool playing) noexcept
{
    sessionBeats.bpm = bpm;
    startPending = playing;
    lastSessionPlaying = -1;
}

double SessionAnchoring::startOnBar (double nowMs, double offsetMs)
{
    ZENDREL_ASSERT_HELD (engineLock);
    const auto& beats = sessionBeats;
    startPending = false;
    startBeat =
        std::ceil (beats.beatAt (nowMs - offsetMs) / SessionTimeline::kQuantumBeats) * SessionTimeline::kQuantumBeats;

    // A negative offset can put the bar's notes before now: the bar after, then.
    while (beats.msAt (startBeat) + offsetMs < nowMs)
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

    if (! startStopSync.load() || was < 0 || was == now)
        return std::nullopt;

    return sessionPlaying;
}

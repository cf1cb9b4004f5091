#pragma once

#include "midi/TransportObserver.h"

#include <atomic>

/** Tells a TransportObserver what the engine's transport does: each start with the tempo it plays
    at (TempoGrid::playingTempo), each stop, and, while playing, each change of that tempo by
    kStepBpm or more; smaller moves (a followed clock's jitter among them) are not told.

    Threads: a part of SequencerEngine, called with the engine lock held (by whichever of its
    threads starts, stops or changes the tempo). The observer is set by the message thread, under
    that lock, and read by any (atomic).
*/
class TransportReport final
{
public:
    /** Smaller moves of the tempo than this (BPM) are not told. */
    static constexpr float kStepBpm = 0.01f;

    /** From now on tells `observer` (null: nobody); the next tempo is told whatever it is. */
    void setObserver (TransportObserver* observer) noexcept;
    bool hasObserver() const noexcept { return observer.load() != nullptr; }

    /** The transport started, at the effective tempo `bpm`. */
    void started (float bpm) noexcept;
    /** The transport stopped. */
    void stopped() noexcept;
    /** While playing: the effective tempo is `bpm` now. */
    void tempoIs (float bpm) noexcept;

private:
    std::atomic<TransportObserver*> observer { nullptr };
    float toldBpm = -1.0f; // engine lock: the tempo last told; < 0: none yet
};

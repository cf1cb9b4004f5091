#pragma once

/** Told what the engine's transport does: every start and stop, and every change of the tempo
    it plays at while playing. Whoever keeps a record of what was played (the capture) implements
    it; the engine knows nothing else of it.

    Threads: called with the engine lock held, on whichever thread started, stopped or changed
    the tempo (the message thread, the MIDI input thread, the engine's timer thread): an
    implementation must be real-time safe (no lock, allocation or system call).
*/
class TransportObserver
{
public:
    virtual ~TransportObserver() = default;

    /** The transport started, playing at `bpm`. */
    virtual void transportStarted (float bpm) noexcept = 0;

    /** The transport stopped. */
    virtual void transportStopped() noexcept = 0;

    /** While playing, the tempo changed to `bpm`. */
    virtual void tempoChanged (float bpm) noexcept = 0;
};

#pragma once

#include "base/Clock.h"
#include "capture/CaptureRecord.h"
#include "capture/SoundSelections.h"
#include "midi/SendObserver.h"
#include "midi/TransportObserver.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

/** A copy of what the capture holds: the newest ten minutes of records, oldest first. */
struct CaptureSnapshot
{
    std::vector<CaptureRecord> records;

    /** Where the span ends, ms on the engine's clock: the moment of the copy while the transport
        plays (notes still sounding then end there), else the last record's time. */
    double endMs = 0.0;

    /** True when at least one note-on lies in the span. */
    bool hasNotes() const noexcept;
};

/** Remembers what was played: every note-on and note-off the output pool really sends (as its
    send observer), every change of the effective tempo and every start and stop (as the engine's
    transport observer), stamped on the engine's clock.

    It keeps the newest kCapacity records in storage allocated (and touched) once, here; a copy of
    the newest kSpanMs of them can be read out at any time.

    Threads: the record functions are called by whichever thread sends (the engine's timer thread,
    the MIDI input thread, the message thread for stops and removals), also by several at once.
    They take no lock, allocate nothing and make no system call: a writer claims a cell with one
    atomic increment and publishes it through the cell's sequence number. takeSnapshot() (the
    message thread, usually) reads the cells without a lock and skips one that a writer is still
    filling, so reading never delays a note.
*/
class CaptureRecorder final : public SendObserver, public TransportObserver
{
public:
    static constexpr std::size_t kCapacity = std::size_t { 1 } << 20;
    static constexpr double kSpanMs = 10.0 * 60.0 * 1000.0;

    /** Stamps records with `clock` (which must outlive the recorder). Allocates the storage. */
    explicit CaptureRecorder (const Clock& clock = SystemClock::get());
    ~CaptureRecorder() override;

    // Sending threads: real-time safe. Values are stored as they go on the wire (channel 1..16,
    // note and velocity 0..127); a slot beyond 63 or a voice number beyond 31 is stored masked.
    void recordNoteOn (int slot, std::uint32_t generation, int channel, int note, int velocity,
                       SendingVoice voice) noexcept;
    void recordNoteOff (int slot, std::uint32_t generation, int channel, int note, SendingVoice voice) noexcept;

    /** The pool sent `message`: a note-on, note-off, control change or program change is
        recorded, anything else ignored. */
    void messageSent (OutputRef output, const juce::MidiMessage& message, SendingVoice voice) noexcept override;

    /** The effective tempo changed to `bpm`; later records carry it. */
    void recordTempo (float bpm) noexcept;
    /** The transport started, playing at `bpm`. */
    void recordStart (float bpm) noexcept;
    void recordStop() noexcept;

    /** The engine's transport, recorded as recordStart, recordStop and recordTempo do. */
    void transportStarted (float bpm) noexcept override { recordStart (bpm); }
    void transportStopped() noexcept override { recordStop(); }
    void tempoChanged (float bpm) noexcept override { recordTempo (bpm); }

    /** Any thread, without a lock: the newest records, at most kSpanMs before the span's end,
        opened by the sound (bank and program) each output and channel was given before them
        (SoundSelections). */
    CaptureSnapshot takeSnapshot() const;

    /** How many records were ever written (also those already overwritten). Any thread. */
    std::uint64_t getNumRecorded() const noexcept { return head.load (std::memory_order_acquire); }

private:
    // A record packed into three words, so that a cell is four atomics: every access is atomic,
    // a torn copy is detected by the sequence number, and ThreadSanitizer has nothing to report.
    struct Cell
    {
        std::atomic<std::uint64_t> sequence; // 2 i + 1 while record i is written, 2 i + 2 once it is complete
        std::atomic<std::uint64_t> words[3];
    };

    void write (const CaptureRecord& record) noexcept;

    const Clock& clock;
    const std::unique_ptr<Cell[]> cells; // kCapacity cells; any thread, atomics
    std::atomic<std::uint64_t> head { 0 }; // records claimed so far; any thread
    std::atomic<float> currentBpm { 120.0f }; // stamped on every record; any thread
    SoundSelections soundSelections; // the sound each output and channel was last given; any thread

    CaptureRecorder (const CaptureRecorder&) = delete;
    CaptureRecorder& operator= (const CaptureRecorder&) = delete;
};

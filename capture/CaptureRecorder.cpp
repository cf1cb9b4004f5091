/*
 * Packs sent messages and transport events into a ring of atomic cells and copies the newest span
 * of them out on request. The record functions only say what happened; write() adds time and
 * tempo, claims an index from head and publishes the cell through its sequence number.
 * takeSnapshot() reads the cells while writers go on, skips those that are incomplete or changed
 * under it, sorts and trims the rest, and lets soundSelections put the earlier sounds in front.
 */
#include "capture/CaptureRecorder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstring>

namespace
{
// The mask below stands in for a modulo, which holds only for a power of two: with 1048576 cells,
// record 1048577 goes to cell 1 again.
static_assert ((CaptureRecorder::kCapacity & (CaptureRecorder::kCapacity - 1)) == 0, "a power of two");
constexpr std::uint64_t kIndexMask = CaptureRecorder::kCapacity - 1;

// Copying the bytes avoids the aliasing rules that a pointer cast would break; both types must be
// trivially copyable.
template <typename To, typename From>
To bitsOf (From value) noexcept
{
    static_assert (sizeof (To) == sizeof (From));
    To bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

// The small fields share 32 bits: kind 3, slot 6, channel - 1 4, note 7, velocity 7, voice number 5.
std::uint32_t packSmall (const CaptureRecord& r) noexcept
{
    // Channel 16 is stored as 15 to fit four bits. A note-off on slot 2, channel 3, note 60, voice
    // number 4 packs to 1 + (2 << 3) + (2 << 9) + (60 << 13) + (4 << 27).
    return (std::uint32_t) ((unsigned) r.kind & 0x7u) | ((r.slot & 0x3Fu) << 3)
           | ((std::uint32_t) ((r.channel - 1) & 0xF) << 9) | ((r.note & 0x7Fu) << 13) | ((r.velocity & 0x7Fu) << 20)
           | ((r.voiceNumber & 0x1Fu) << 27);
}

// The shifts and masks mirror packSmall and must change together with it.
void unpackSmall (std::uint32_t bits, CaptureRecord& r) noexcept
{
    r.kind = (CaptureRecord::Kind) (bits & 0x7u);
    r.slot = (std::uint8_t) ((bits >> 3) & 0x3Fu);
    r.channel = (std::uint8_t) (((bits >> 9) & 0xFu) + 1);
    r.note = (std::uint8_t) ((bits >> 13) & 0x7Fu);
    r.velocity = (std::uint8_t) ((bits >> 20) & 0x7Fu);
    r.voiceNumber = (std::uint8_t) ((bits >> 27) & 0x1Fu);
}

// The pool clamps these the same way before they go on the wire.
std::uint8_t wireChannel (int channel) noexcept { return (std::uint8_t) std::clamp (channel, 1, 16); }
// Data bytes wrap where channels clamp: 128 becomes 0 here, while channel 17 becomes 16.
std::uint8_t wireData (int value) noexcept { return (std::uint8_t) (value & 0x7F); }
// The floor is 1 because a note-on with velocity 0 means a note-off in MIDI.
std::uint8_t wireVelocity (int velocity) noexcept { return (std::uint8_t) std::clamp (velocity, 1, 127); }

// Time and tempo stay at their defaults, since write() ignores them and stamps its own; velocity
// stays 0 unless the caller sets it.
CaptureRecord noteRecord (CaptureRecord::Kind kind, int slot, std::uint32_t generation, int channel, int note,
                          SendingVoice voice) noexcept
{
    CaptureRecord r;
    r.kind = kind;
    r.slot = (std::uint8_t) (slot & 0x3F);
    r.generation = generation;
    r.channel = wireChannel (channel);
    r.note = wireData (note);
    r.voiceId = voice.id;
    r.voiceNumber = (std::uint8_t) (voice.number & 0x1F);
    return r;
}
} // namespace

bool CaptureSnapshot::hasNotes() const noexcept
{
    // Note-offs, tempo changes and sounds put in front do not count, so a span of only those has
    // no notes.
    return std::any_of (records.begin(), records.end(),
                        [] (const CaptureRecord& r) { return r.kind == CaptureRecord::Kind::noteOn; });
}

//==============================================================================================
CaptureRecorder::CaptureRecorder (const Clock& c) : clock (c), cells (new Cell[kCapacity])
{
    // Every page is written now, so that the sending threads never fault one in.
    for (std::size_t i = 0; i < kCapacity; ++i)
    {
        // A complete record's sequence number is at least 2, so takeSnapshot() cannot mistake an
        // unused cell for one.
        cells[i].sequence.store (0, std::memory_order_relaxed);
        for (auto& word : cells[i].words)
            word.store (0, std::memory_order_relaxed);
    }
}

CaptureRecorder::~CaptureRecorder() = default;

void CaptureRecorder::recordNoteOn (int slot, std::uint32_t generation, int channel, int note, int velocity,
                                    SendingVoice voice) noexcept
{
    auto r = noteRecord (CaptureRecord::Kind::noteOn, slot, generation, channel, note, voice);
    r.velocity = wireVelocity (velocity);
    write (r);
}

void CaptureRecorder::recordNoteOff (int slot, std::uint32_t generation, int channel, int note,
                                     SendingVoice voice) noexcept
{
    write (noteRecord (CaptureRecord::Kind::noteOff, slot, generation, channel, note, voice));
}

void CaptureRecorder::messageSent (OutputRef to, const juce::MidiMessage& message, SendingVoice voice) noexcept
{
    // By JUCE's defaults a note-on with velocity 0 fails this test and passes isNoteOff(), so it
    // is recorded as a note-off.
    if (message.isNoteOn())
        recordNoteOn (to.slot, to.generation, message.getChannel(), message.getNoteNumber(), message.getVelocity(), voice);
    else if (message.isNoteOff())
        recordNoteOff (to.slot, to.generation, message.getChannel(), message.getNoteNumber(), voice);
    else if (message.isController())
    {
        auto r = noteRecord (CaptureRecord::Kind::controller, to.slot, to.generation, message.getChannel(),
                             message.getControllerNumber(), voice);
        r.velocity = (std::uint8_t) juce::jlimit (0, 127, message.getControllerValue());
        write (r);
    }
    else if (message.isProgramChange())
        write (noteRecord (CaptureRecord::Kind::program, to.slot, to.generation, message.getChannel(),
                           message.getProgramChangeNumber(), voice));

    // The clock is read again, after write() stamped the record. As long as the clock does not go
    // back, a program that is itself the first record of a span is not earlier than that record,
    // and openSpan() does not repeat it.
    soundSelections.sent (to, message, voice, clock.nowMs());
}

void CaptureRecorder::recordTempo (float bpm) noexcept
{
    // This must precede write(), which takes the tempo from currentBpm, so that the tempo record
    // already carries the new value.
    currentBpm.store (bpm, std::memory_order_relaxed);
    CaptureRecord r;
    r.kind = CaptureRecord::Kind::tempo;
    write (r);
}

void CaptureRecorder::recordStart (float bpm) noexcept
{
    currentBpm.store (bpm, std::memory_order_relaxed);
    CaptureRecord r;
    r.kind = CaptureRecord::Kind::start;
    write (r);
}

void CaptureRecorder::recordStop() noexcept
{
    // currentBpm is left alone, so the stop carries the tempo last stored.
    CaptureRecord r;
    r.kind = CaptureRecord::Kind::stop;
    write (r);
}

void CaptureRecorder::write (const CaptureRecord& record) noexcept
{
    // The time is taken before the index, so a thread held up in between can publish an earlier
    // time at a later index; takeSnapshot() sorts for that.
    const double now = clock.nowMs();
    const float bpm = currentBpm.load (std::memory_order_relaxed);
    // The index also fixes the sequence numbers: record 5 shows 11 while written and 12 once
    // complete. One lap later the same cell shows 2097163 and 2097164, so a reader can tell the
    // laps apart.
    const std::uint64_t index = head.fetch_add (1, std::memory_order_acq_rel);
    auto& cell = cells[index & kIndexMask];

    // The release stores keep the odd sequence number ahead of the new words: a reader that sees
    // any new word also sees that the cell is being written.
    cell.sequence.store (2 * index + 1, std::memory_order_relaxed);
    cell.words[0].store (bitsOf<std::uint64_t> (now), std::memory_order_release);
    cell.words[1].store (((std::uint64_t) bitsOf<std::uint32_t> (bpm) << 32) | record.generation,
                         std::memory_order_release);
    cell.words[2].store (((std::uint64_t) record.voiceId << 32) | packSmall (record), std::memory_order_release);
    cell.sequence.store (2 * index + 2, std::memory_order_release);
}

CaptureSnapshot CaptureRecorder::takeSnapshot() const
{
    CaptureSnapshot snapshot;
    // Reading head once bounds the loop even while writers go on; records claimed later are left
    // out.
    const std::uint64_t end = head.load (std::memory_order_acquire);
    // Only the last lap is still in the ring: with 1048580 records claimed, reading begins at 4.
    const std::uint64_t begin = end > kCapacity ? end - kCapacity : 0;
    snapshot.records.reserve ((std::size_t) (end - begin));

    for (auto index = begin; index < end; ++index)
    {
        const auto& cell = cells[index & kIndexMask];
        const auto complete = 2 * index + 2;

        if (cell.sequence.load (std::memory_order_acquire) != complete)
            continue; // still being written, or already overwritten by a newer record

        const auto w0 = cell.words[0].load (std::memory_order_acquire);
        const auto w1 = cell.words[1].load (std::memory_order_acquire);
        const auto w2 = cell.words[2].load (std::memory_order_acquire);

        // The acquire loads above keep this load from moving ahead of them, so it can be relaxed.
        if (cell.sequence.load (std::memory_order_relaxed) != complete)
            continue; // a writer took the cell over while it was copied

        CaptureRecord r;
        r.timeMs = bitsOf<double> (w0);
        r.bpm = bitsOf<float> ((std::uint32_t) (w1 >> 32));
        r.generation = (std::uint32_t) w1;
        r.voiceId = (std::uint32_t) (w2 >> 32);
        unpackSmall ((std::uint32_t) w2, r);
        snapshot.records.push_back (r);
    }

    // Writers on different threads may publish a moment out of order.
    const auto earlier = [] (const CaptureRecord& a, const CaptureRecord& b) { return a.timeMs < b.timeMs; };
    // The stable sort leaves records with equal times in the order they were claimed, such as a
    // note-off and the next note-on.
    if (! std::is_sorted (snapshot.records.begin(), snapshot.records.end(), earlier))
        std::stable_sort (snapshot.records.begin(), snapshot.records.end(), earlier);

    if (snapshot.records.empty())
    {
        snapshot.endMs = clock.nowMs();
        return snapshot;
    }

    const auto lastTransport =
        std::find_if (snapshot.records.rbegin(), snapshot.records.rend(),
                      [] (const CaptureRecord& r)
                      { return r.kind == CaptureRecord::Kind::start || r.kind == CaptureRecord::Kind::stop; });
    // Without a start or stop among the records the transport counts as running, and the span ends
    // now.
    const bool stopped = lastTransport != snapshot.records.rend() && lastTransport->kind == CaptureRecord::Kind::stop;

    // A sound chosen after the playing stopped (at a load, say) belongs to what plays next, which
    // it opens (openSpan); it does not stretch this span to its time.
    if (stopped)
        while (snapshot.records.size() > 1 && snapshot.records.back().isSoundSelect())
            snapshot.records.pop_back();

    const double lastMs = snapshot.records.back().timeMs;
    snapshot.endMs = stopped ? lastMs : std::max (lastMs, clock.nowMs());

    // For a stop at 700000 ms the span begins at 100000 ms, and a record at exactly that time is
    // kept.
    const double firstKept = snapshot.endMs - kSpanMs;
    const auto firstInSpan = std::find_if (snapshot.records.begin(), snapshot.records.end(),
                                           [firstKept] (const CaptureRecord& r) { return r.timeMs >= firstKept; });
    // While playing, this can remove everything, when the last record is over ten minutes old.
    snapshot.records.erase (snapshot.records.begin(), firstInSpan);
    // This comes after the trimming because openSpan() measures against the first record that is
    // left.
    soundSelections.openSpan (snapshot.records);
    return snapshot;
}

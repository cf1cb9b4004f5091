/*
 * Each test feeds a CaptureRecorder a known run of calls, takes a snapshot and compares its
 * records, its end time or both with values worked out by hand. Records carry the time and tempo
 * in force when they were made, so most tests set a ManualClock before each call, and the order of
 * clock and record calls matters. Lists of records are compared as text, which makes a mismatch
 * readable. The last test uses the real clock and several threads, and checks rules that hold for
 * any interleaving instead of an exact list.
 */
#include "capture/CaptureRecorder.h"

#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace
{
using Kind = CaptureRecord::Kind;

// Times and tempos are printed to three decimals, so two records that differ by less than that
// count as equal here.
std::string describe (const CaptureRecord& r)
{
    return juce::String::formatted ("%.3f kind=%d bpm=%.3f slot=%d gen=%u ch=%d note=%d vel=%d voice=%u/%d", r.timeMs,
                                    (int) r.kind, (double) r.bpm, r.slot, r.generation, r.channel, r.note, r.velocity,
                                    r.voiceId, r.voiceNumber)
        .toStdString();
}

std::vector<std::string> describe (const std::vector<CaptureRecord>& records)
{
    std::vector<std::string> lines;
    for (const auto& r : records)
        lines.push_back (describe (r));
    return lines;
}

// The casts to 8 bits do no clamping, so an expected record must be given the values as they are
// after the recorder has limited them.
CaptureRecord note (Kind kind, double ms, float bpm, int slot, std::uint32_t generation, int channel, int n,
                    int velocity, std::uint32_t voiceId, int voiceNumber)
{
    CaptureRecord r;
    r.kind = kind;
    r.timeMs = ms;
    r.bpm = bpm;
    r.slot = (std::uint8_t) slot;
    r.generation = generation;
    r.channel = (std::uint8_t) channel;
    r.note = (std::uint8_t) n;
    r.velocity = (std::uint8_t) velocity;
    r.voiceId = voiceId;
    r.voiceNumber = (std::uint8_t) voiceNumber;
    return r;
}

// Slot, channel, note and voice keep the defaults of CaptureRecord. As describe prints them too, a
// start, stop or tempo record that carried anything else there would fail the comparison.
CaptureRecord mark (Kind kind, double ms, float bpm)
{
    CaptureRecord r;
    r.kind = kind;
    r.timeMs = ms;
    r.bpm = bpm;
    return r;
}

// The clock must stay above the recorder: members are built in the order they are declared, and
// the recorder is built from the clock.
struct Recording
{
    ManualClock clock { 5000.0 };
    CaptureRecorder recorder { clock };
};
} // namespace

// What goes in comes out, field by field, as it went on the wire: the packing loses nothing in
// range, and out-of-range values are clamped the way the pool clamps them.
TEST (CaptureRecorder, KeepsEveryFieldOfEveryKindAsSentOnTheWire)
{
    Recording rec;
    auto& r = rec.recorder;

    rec.clock.setMs (5000.25);
    // This tempo is repeated in every record up to recordTempo, which is why the expected notes
    // before it have 133.5 and those after it 87.25.
    r.recordStart (133.5f);
    rec.clock.setMs (5001.0);
    // The top of each range, then the bottom with the note-off below. A field packed too narrowly
    // would lose bits here or spill into its neighbour.
    r.recordNoteOn (63, 0xFFFFFFFFu, 16, 127, 127, { 0xFFFFFFFFu, 16 });
    r.recordNoteOff (0, 0, 1, 0, { 1, 1 });
    rec.clock.setMs (5002.5);
    r.recordNoteOn (5, 7, 0, 200, 300, { 9, 3 }); // channel 0 -> 1, note & 0x7F, velocity -> 127
    r.recordNoteOn (5, 7, 17, 60, 0, { 9, 3 }); // channel 17 -> 16, velocity 0 -> 1
    r.recordTempo (87.25f);
    rec.clock.setMs (5010.0);
    r.recordNoteOff (2, 3, 4, 61, { 12, 2 });
    r.recordStop();

    const std::vector<CaptureRecord> expected {
        mark (Kind::start, 5000.25, 133.5f),
        note (Kind::noteOn, 5001.0, 133.5f, 63, 0xFFFFFFFFu, 16, 127, 127, 0xFFFFFFFFu, 16),
        note (Kind::noteOff, 5001.0, 133.5f, 0, 0, 1, 0, 0, 1, 1),
        note (Kind::noteOn, 5002.5, 133.5f, 5, 7, 1, 200 & 0x7F, 127, 9, 3),
        note (Kind::noteOn, 5002.5, 133.5f, 5, 7, 16, 60, 1, 9, 3),
        mark (Kind::tempo, 5002.5, 87.25f),
        note (Kind::noteOff, 5010.0, 87.25f, 2, 3, 4, 61, 0, 12, 2),
        mark (Kind::stop, 5010.0, 87.25f),
    };

    // The note given as 200 comes back as 200 & 0x7F = 72, while its velocity of 300 is clamped to
    // 127: notes wrap, velocities do not.
    const auto snapshot = r.takeSnapshot();
    EXPECT_EQ (describe (snapshot.records), describe (expected));
    EXPECT_EQ (snapshot.endMs, 5010.0) << "stopped: the span ends at the stop";
    EXPECT_TRUE (snapshot.hasNotes());
    EXPECT_EQ (r.getNumRecorded(), 8u);
}

TEST (CaptureRecorder, SpanEndsNowWhilePlayingAndAtTheLastRecordOnceStopped)
{
    struct Case
    {
        const char* name;
        bool stopAfterNotes;
        double expectedEnd;
    };

    // The note is at 6000 and the clock is read at 9000. While playing, the three silent seconds
    // belong to the span; after a stop they do not.
    for (const auto& c : { Case { "playing", false, 9000.0 }, Case { "stopped", true, 6000.0 } })
    {
        SCOPED_TRACE (c.name);
        Recording rec;
        rec.recorder.recordStart (120.0f);
        rec.clock.setMs (6000.0);
        rec.recorder.recordNoteOn (0, 1, 1, 60, 100, { 1, 1 });
        if (c.stopAfterNotes)
            rec.recorder.recordStop();

        rec.clock.setMs (9000.0);
        EXPECT_EQ (rec.recorder.takeSnapshot().endMs, c.expectedEnd);
    }
}

TEST (CaptureRecorder, NothingRecordedGivesAnEmptySnapshot)
{
    Recording rec;
    const auto empty = rec.recorder.takeSnapshot();
    EXPECT_TRUE (empty.records.empty());
    EXPECT_FALSE (empty.hasNotes());

    // A start and a tempo change, but no note: still nothing to capture.
    rec.recorder.recordStart (120.0f);
    // The snapshot now has records, so hasNotes has to look at their kinds and not merely at
    // whether the list is empty.
    rec.recorder.recordTempo (121.0f);
    EXPECT_FALSE (rec.recorder.takeSnapshot().hasNotes());
}

// Both limits drop the oldest records first: the 2^20 records of the storage, and the ten
// minutes before the span's end.
TEST (CaptureRecorder, LimitsDropTheOldestFirst)
{
    {
        SCOPED_TRACE ("2^20 records");
        Recording rec;
        // Five records too many push out generations 0 to 4, so the oldest one left is generation
        // 5.
        constexpr std::uint32_t kExtra = 5;
        const auto total = (std::uint32_t) CaptureRecorder::kCapacity + kExtra;

        // Generation numbers the records in order; all lie within a few seconds.
        for (std::uint32_t i = 0; i < total; ++i)
        {
            // A thousandth of a millisecond apart, the 1048581 records cover about 1.05 seconds,
            // so the ten-minute limit drops none and only the storage limit is tested.
            rec.clock.setMs (5000.0 + i * 0.001);
            rec.recorder.recordNoteOn (1, i, 1, 60, 100, { 1, 1 });
        }

        const auto snapshot = rec.recorder.takeSnapshot();
        ASSERT_EQ (snapshot.records.size(), CaptureRecorder::kCapacity);
        EXPECT_EQ (snapshot.records.front().generation, kExtra);
        EXPECT_EQ (snapshot.records.back().generation, total - 1);

        // FAIL leaves the test at the first gap, which spares the log up to a million messages.
        for (size_t i = 0; i < snapshot.records.size(); ++i)
        {
            if (snapshot.records[i].generation != kExtra + i)
                FAIL() << "record " << i << " is generation " << snapshot.records[i].generation;
        }
    }
    {
        SCOPED_TRACE ("ten minutes");
        Recording rec;
        rec.recorder.recordStart (120.0f);

        // One note a second for eleven minutes, then a stop.
        for (int second = 0; second < 11 * 60; ++second)
        {
            rec.clock.setMs (5000.0 + second * 1000.0);
            rec.recorder.recordNoteOn (0, (std::uint32_t) second, 1, 60, 100, { 1, 1 });
        }
        rec.recorder.recordStop();

        const auto snapshot = rec.recorder.takeSnapshot();
        // The last note, second 659, is at 664000 ms, so the span begins at 64000 ms, the time of
        // second 59. That note lies exactly on the limit and is kept; the start record at 5000 ms
        // is dropped.
        const double end = 5000.0 + (11 * 60 - 1) * 1000.0;
        EXPECT_EQ (snapshot.endMs, end);
        ASSERT_FALSE (snapshot.records.empty());
        EXPECT_EQ (snapshot.records.front().timeMs, end - CaptureRecorder::kSpanMs);
        EXPECT_EQ (snapshot.records.front().generation, 59u);
        EXPECT_EQ (snapshot.records.size(), 10u * 60u + 1u + 1u) << "600 s of notes, both ends included, and the stop";
    }
}

// Several threads record at once while another reads copies: every copy holds only whole
// records, each writer's records in its own order, and once the writers are done the copy holds
// everything. Run under ThreadSanitizer this also shows the recorder is free of data races.
TEST (CaptureRecorder, ConcurrentWritersAndReaderSeeWholeRecordsInOrder)
{
    CaptureRecorder recorder (SystemClock::get());
    // Four writers make 80000 records, well under the 2^20 the storage holds. Raising these
    // numbers beyond that would drop records and break the final count.
    constexpr int kWriters = 4;
    constexpr std::uint32_t kPerWriter = 20000;
    std::atomic<bool> go { false };
    std::vector<std::thread> writers;

    for (int w = 0; w < kWriters; ++w)
    {
        // The writer number is captured by value because the loop changes it while the threads
        // run; everything else is shared by reference and outlives them through the joins below.
        writers.emplace_back (
            [&, w]
            {
                while (! go.load())
                    std::this_thread::yield();

                // Every field is derived from the sequence number, so a torn record shows.
                for (std::uint32_t i = 0; i < kPerWriter; ++i)
                    recorder.recordNoteOn (w, i, (int) (i % 16) + 1, (int) (i % 128), (int) (i % 127) + 1,
                                           { i, w + 1 });
            });
    }

    // An ASSERT inside a lambda returns from the lambda only, so after a failure the test still
    // goes on to join its threads.
    auto check = [&] (const CaptureSnapshot& snapshot, bool complete)
    {
        // Starting at -1 lets generation 0 pass the greater-than check, and the signed 64-bit type
        // holds both -1 and every generation.
        std::vector<std::int64_t> last (kWriters, -1);
        std::vector<std::uint32_t> count (kWriters, 0);

        for (const auto& r : snapshot.records)
        {
            const int w = r.voiceNumber - 1;
            ASSERT_TRUE (w >= 0 && w < kWriters);
            ASSERT_EQ (r.slot, w);
            ASSERT_EQ (r.voiceId, r.generation);
            // Generation 17, for example, must have channel 2, note 17 and velocity 18. Fields
            // mixed from two records would break one of these sums.
            ASSERT_EQ (r.channel, r.generation % 16 + 1);
            ASSERT_EQ (r.note, r.generation % 128);
            ASSERT_EQ (r.velocity, r.generation % 127 + 1);
            ASSERT_GT ((std::int64_t) r.generation, last[(size_t) w]) << "a writer's records out of order";
            last[(size_t) w] = r.generation;
            ++count[(size_t) w];
        }

        if (! complete)
            return;

        // Generations strictly rise within a writer, so a count of 20000 means that none is
        // missing and none is doubled.
        for (int w = 0; w < kWriters; ++w)
            EXPECT_EQ (count[(size_t) w], kPerWriter);
    };

    // Released only once all threads exist, so that the writers overlap with each other and with
    // the copies taken below.
    go = true;
    for (int copies = 0; copies < 20; ++copies)
        check (recorder.takeSnapshot(), false);

    for (auto& t : writers)
        t.join();

    check (recorder.takeSnapshot(), true);
}

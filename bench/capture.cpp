// What the capture costs: a record on the sending path (alone, and while another thread copies the
// storage out), a copy of full storage on the message thread, and turning ten minutes of 16 busy
// voices into a MIDI file.
//   bench_capture
#include "capture/CaptureMidiFile.h"
#include "tests/support/ManualClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>
#include <vector>

namespace
{
using Steady = std::chrono::steady_clock;

double msSince (Steady::time_point begin)
{
    return std::chrono::duration<double, std::milli> (Steady::now() - begin).count();
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

/** ns per record, median of batches of 10 000, while `copying` threads copy the storage out. */
double recordNs (CaptureRecorder& recorder, bool copying)
{
    std::atomic<bool> running { copying };
    std::thread reader (
        [&]
        {
            while (running.load())
                (void) recorder.takeSnapshot();
        });

    std::vector<double> perRecord;
    for (int batch = 0; batch < 200; ++batch)
    {
        const auto begin = Steady::now();
        for (int i = 0; i < 10000; ++i)
            recorder.recordNoteOn (i & 63, (std::uint32_t) i, 1 + (i & 15), i & 127, 100, { 7, 3 });
        perRecord.push_back (msSince (begin) * 1.0e6 / 10000.0);
    }

    running = false;
    reader.join();
    return median (perRecord);
}

/** Ten minutes of 16 voices at 1/32 and 300 BPM (640 note-ons and as many note-offs a second). */
void playTenBusyMinutes (ManualClock& clock, CaptureRecorder& recorder)
{
    constexpr double kStepMs = 60000.0 / 300.0 / 8.0;
    int sounding[16];
    std::fill (std::begin (sounding), std::end (sounding), -1);
    recorder.recordStart (300.0f);

    for (int step = 0; step * kStepMs < CaptureRecorder::kSpanMs; ++step)
    {
        clock.setMs (1000.0 + step * kStepMs);
        for (int v = 0; v < 16; ++v)
        {
            const SendingVoice voice { (std::uint32_t) v + 1, v + 1 };
            if (sounding[v] >= 0)
                recorder.recordNoteOff (v % 4, 1, v + 1, sounding[v], voice);
            sounding[v] = 36 + v * 4 + step % 5;
            recorder.recordNoteOn (v % 4, 1, v + 1, sounding[v], 100, voice);
        }
    }

    recorder.recordStop();
}
} // namespace

int main()
{
    ManualClock clock;
    CaptureRecorder recorder (clock);

    const double alone = recordNs (recorder, false);
    const double whileCopying = recordNs (recorder, true);

    // The storage is full now: copy it out as the Capture button does.
    std::vector<double> copies;
    size_t copied = 0;
    for (int i = 0; i < 10; ++i)
    {
        const auto begin = Steady::now();
        copied = recorder.takeSnapshot().records.size();
        copies.push_back (msSince (begin));
    }

    CaptureRecorder busy (clock);
    playTenBusyMinutes (clock, busy);
    const auto snapshot = busy.takeSnapshot();
    const auto begin = Steady::now();
    const auto bytes = CaptureMidiFile::toBytes (CaptureMidiFile::build (snapshot, {}));
    const double fileMs = msSince (begin);

    std::printf ("%-40s %12s\n", "measure", "value");
    std::printf ("%-40s %12.1f\n", "record ns (median)", alone);
    std::printf ("%-40s %12.1f\n", "record ns while copying out (median)", whileCopying);
    std::printf ("%-40s %12zu\n", "records in a full copy", copied);
    std::printf ("%-40s %12.1f\n", "copy of full storage ms (median)", median (copies));
    std::printf ("%-40s %12zu\n", "records in 10 busy minutes", snapshot.records.size());
    std::printf ("%-40s %12.1f\n", "MIDI file of them ms", fileMs);
    std::printf ("%-40s %12.2f\n", "MIDI file MB", (double) bytes.getSize() / 1.0e6);
    std::printf ("capture record_ns=%.1f record_copying_ns=%.1f copy_full_ms=%.1f file_records=%zu file_ms=%.1f "
                 "file_mb=%.2f\n",
                 alone, whileCopying, median (copies), snapshot.records.size(), fileMs,
                 (double) bytes.getSize() / 1.0e6);
    return 0;
}

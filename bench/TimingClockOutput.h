// The clock-output part of the timing benchmark: Timing Clock to one output at offset 0 from the
// engine's own timer thread or from the 1 ms juce::HighResolutionTimer reference, stamped at the
// device seam, with its figures against the ideal grid.
#pragma once

#include "base/ExactEquality.h"
#include "bench/BenchFigures.h"
#include "bench/PulseFigures.h"
#include "bench/ReferenceTimer.h"
#include "engine/SequencerEngine.h"
#include "sync/ClockPulseGrid.h"
#include "sync/MidiClock.h"
#include "tests/support/RecordingMidiDevices.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace TimingClockOutput
{
using BenchFigures::cpuSeconds;
using BenchFigures::median;

/** One clock-output run: pulses at `bpm` to one output at offset 0, no voice playing. */
struct ClockRun
{
    const char* player = "";
    float bpm = 0.0f;
    int round = 0;
    PulseFigures figures;
    double cpuPct = 0, wakeupsPerS = 0;
};

/** Clock output for `seconds` at `bpm`, from the engine's thread (drawing from `seed`) or from
    the 1 ms reference. */
inline ClockRun runClock (bool reference, float bpm, double seconds, std::uint32_t seed)
{
    RecordingMidiDevices devices { SystemClock::get() };
    devices.addOutput ("bench", "Bench");
    devices.reserveSent ((size_t) (seconds * 130.0) + 1000);
    MIDIOutputPool pool { devices };
    pool.refreshDevices();
    const auto mode = reference ? SequencerEngine::TimerMode::manual : SequencerEngine::TimerMode::realTime;
    SequencerEngine engine (pool, SystemClock::get(), seed, mode);
    engine.getVoice (0)->active = false; // the clock alone
    engine.setTempo (bpm);
    engine.setClockWhileStopped (false);
    engine.setClockOutput ("bench", "Bench", true, 0.0f);

    ReferenceTimer timer (engine);
    ClockRun run;
    run.player = reference ? "reference" : "engine";
    run.bpm = bpm;

    const auto wakeups = [&] { return reference ? (double) timer.callbacks.load() : (double) engine.getTimerRuns(); };
    const double wakeupsBefore = wakeups();
    const double cpuBefore = cpuSeconds();
    const double wallBefore = juce::Time::getMillisecondCounterHiRes();
    engine.start();
    const double origin = engine.getTransportStartMs();
    if (reference)
        timer.startTimer (1);
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    const double stopMs = SystemClock::get().nowMs();
    if (reference)
        timer.stopTimer();
    engine.stop();
    const double wallS = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
    run.cpuPct = 100.0 * (cpuSeconds() - cpuBefore) / wallS;
    run.wakeupsPerS = (wakeups() - wakeupsBefore) / wallS;

    const double beat = ClockPulseGrid::beatMs (bpm);
    std::vector<PulseSample> pulses;
    for (const auto& s : devices.getSent())
    {
        if (! s.message.isMidiClock())
            continue;
        const auto n = (std::int64_t) std::llround ((s.message.getTimeStamp() - origin) / (beat / MidiClock::kPulsesPerBeat));
        pulses.push_back ({ 0, n, ClockPulseGrid::pulseTimeMs (origin, beat, n), s.timeMs });
    }
    // Every pulse due from the start to a moment before Stop should have left (one still on its
    // way at Stop is not counted).
    run.figures = PulseFigures::of (pulses, { PulseFigures::expectedPulses (origin, stopMs - 5.0, bpm) });
    return run;
}

inline void printClockRun (const ClockRun& r)
{
    const auto& f = r.figures;
    std::printf ("%5d  %-9s  %4.0f  %7zu  %7.3f  %7.3f  %7.3f  %7.3f  %9.2f  %7.3f  %9.1f  %9.1f  %5ld  %7ld  %9.1f  %7.2f\n",
                 r.round, r.player, r.bpm, f.pulses, f.p50, f.p99, f.absP99, f.worst, 100.0 * f.earlyShare, f.earliest,
                 f.intervalSdUs, f.intervalP99Us, f.lost, f.doubled, r.wakeupsPerS, r.cpuPct);
}

template <typename Field>
double medianOfClock (const std::vector<ClockRun>& runs, const char* player, float bpm, Field field)
{
    std::vector<double> values;
    for (const auto& r : runs)
        if (std::string (r.player) == player && exactlyEqual (r.bpm, bpm))
            values.push_back ((double) field (r));
    return median (values);
}

} // namespace TimingClockOutput

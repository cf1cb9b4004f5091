// How tightly the engine keeps time on its real 1 ms timer: 16 voices at 1/32 and 300 BPM play
// into the recording MIDI fake, which stamps every message on the high-resolution clock.
//   bench_timing [--seconds N] [--load]
// --load keeps every core busy with stress-ng while it runs.
#include "engine/SequencerEngine.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingMidiDevices.h"

#include <juce_events/juce_events.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

namespace
{
constexpr int kVoices = 16;
constexpr int kDivision = 5; // 1/32
constexpr float kBpm = 300.0f;

void makeVoicesSteady (SequencerEngine& engine, const juce::String& device)
{
    while (engine.getNumVoices() < kVoices)
        engine.addVoice();

    for (int i = 0; i < kVoices; ++i)
    {
        auto* voice = engine.getVoice (i);
        voice->division = kDivision;
        voice->lock = 1.0f;
        voice->mutation = 0.0f;
        voice->humanize = 0.0f;
        voice->midiChannel = i + 1;
        for (auto& gate : voice->gatePattern)
            gate = true;
        engine.setVoiceDevice (voice, device, "Bench");
    }
    engine.setTempo (kBpm);
}

double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1.0e-6
           + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1.0e-6;
}

double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto index = (size_t) std::min ((double) values.size() - 1.0, p * (double) (values.size() - 1) + 0.5);
    return values[index];
}

/** The cost of one timer callback when no step is due, with 16 voices, in ns (median of batches). */
double idleCallbackNs()
{
    ManualClock clock;
    RecordingMidiDevices devices (clock);
    devices.addOutput ("bench", "Bench");
    MIDIOutputPool pool (devices);
    pool.refreshDevices();
    SequencerEngine engine (pool, clock, 1, SequencerEngine::TimerMode::manual);
    makeVoicesSteady (engine, "bench");
    engine.start();
    engine.hiResTimerCallback(); // every voice plays its first step; after that nothing is due

    constexpr int kBatch = 10000;
    std::vector<double> perCall;
    for (int batch = 0; batch < 200; ++batch)
    {
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i)
            engine.hiResTimerCallback();
        const auto end = std::chrono::steady_clock::now();
        perCall.push_back (std::chrono::duration<double, std::nano> (end - begin).count() / kBatch);
    }
    return percentile (perCall, 0.5);
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 60.0;
    bool load = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--load")
            load = true;
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::String (argv[++i]).getDoubleValue();
    }


    if (load)
    {
        const auto cores = (int) std::thread::hardware_concurrency();
        const auto command = "stress-ng --cpu " + juce::String (cores) + " --timeout "
                             + juce::String ((int) seconds + 5) + "s --quiet >/dev/null 2>&1 &";
        if (std::system (command.toRawUTF8()) != 0)
            std::printf ("could not start stress-ng; the run has no load\n");
        std::this_thread::sleep_for (std::chrono::seconds (1));
    }

    RecordingMidiDevices devices (SystemClock::get());
    devices.addOutput ("bench", "Bench");
    MIDIOutputPool pool (devices);
    pool.refreshDevices();
    SequencerEngine engine (pool);
    makeVoicesSteady (engine, "bench");

    const double stepMs = stepLengthBeats (kDivision) * 60000.0 / kBpm;
    const double cpuBefore = cpuSeconds();
    const double wallBefore = juce::Time::getMillisecondCounterHiRes();
    engine.start();
    const double origin = engine.getTransportStartMs();
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    engine.stop();
    const double wallMs = juce::Time::getMillisecondCounterHiRes() - wallBefore;
    const double cpuPct = 100.0 * (cpuSeconds() - cpuBefore) / (wallMs / 1000.0);

    if (load)
        [[maybe_unused]] const int ignored = std::system ("pkill stress-ng >/dev/null 2>&1");

    // Each note-on belongs to the nearest grid slot of its voice; its lateness is how far after
    // the slot's ideal time (transport start + n x step) it went out.
    const auto slots = (long) std::floor (seconds * 1000.0 / stepMs) - 1; // the last slot may be cut off
    std::vector<double> lateness;
    std::map<std::pair<int, long>, int> perSlot;
    for (const auto& sent : devices.getSent())
    {
        if (! sent.message.isNoteOn())
            continue;
        const double sinceStart = sent.timeMs - origin;
        const auto slot = (long) std::llround (sinceStart / stepMs);
        if (slot >= slots)
            continue;
        lateness.push_back (sinceStart - (double) slot * stepMs);
        ++perSlot[{ sent.message.getChannel(), slot }];
    }

    long lost = 0, doubled = 0;
    for (int channel = 1; channel <= kVoices; ++channel)
    {
        for (long slot = 0; slot < slots; ++slot)
        {
            const auto it = perSlot.find ({ channel, slot });
            const int n = it == perSlot.end() ? 0 : it->second;
            lost += n == 0 ? 1 : 0;
            doubled += n > 1 ? 1 : 0;
        }
    }

    const double idleNs = idleCallbackNs();
    const double p50 = percentile (lateness, 0.5), p99 = percentile (lateness, 0.99), worst = percentile (lateness, 1.0);

    std::printf ("%-28s %12s\n", "measure", "value");
    std::printf ("%-28s %12.1f\n", "run seconds", seconds);
    std::printf ("%-28s %12s\n", "load", load ? "all cores" : "none");
    std::printf ("%-28s %12zu\n", "note-ons on the grid", lateness.size());
    std::printf ("%-28s %12ld\n", "slots expected", slots * kVoices);
    std::printf ("%-28s %12ld\n", "slots silent (lost)", lost);
    std::printf ("%-28s %12ld\n", "slots doubled", doubled);
    std::printf ("%-28s %12.3f\n", "lateness p50 ms", p50);
    std::printf ("%-28s %12.3f\n", "lateness p99 ms", p99);
    std::printf ("%-28s %12.3f\n", "lateness max ms", worst);
    std::printf ("%-28s %12.0f\n", "idle callback ns (median)", idleNs);
    std::printf ("%-28s %12.2f\n", "cpu % of one core", cpuPct);
    std::printf ("timing load=%d voices=%d division=1/32 bpm=%d events=%zu lost=%ld doubled=%ld p50_ms=%.3f "
                 "p99_ms=%.3f max_ms=%.3f idle_callback_ns=%.0f cpu_pct=%.2f\n",
                 load ? 1 : 0, kVoices, (int) kBpm, lateness.size(), lost, doubled, p50, p99, worst, idleNs, cpuPct);
    return 0;
}

// What MIDI Start and Stop cost the MIDI input thread. 16 voices at 1/32 and 300 BPM play into the
// recording MIDI fake on the engine's own timer thread; a thread standing in for the MIDI input
// thread hands Start and Stop to the clock follower, wired to the engine as the main screen wires
// it, and times each call: the time the input thread is kept from its next message. Between them
// the engine plays (or rests) for a few milliseconds, so every Start and Stop meets a running
// system.
//
//   bench_transport [--pairs N]
#include "engine/SequencerEngine.h"
#include "sync/MIDIClockSync.h"
#include "tests/support/RecordingMidiDevices.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
constexpr int kVoices = 16;
constexpr int kDivision = 5; // 1/32
constexpr float kBpm = 300.0f;

double percentile (const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0.0;
    const auto index = (size_t) std::min ((double) sorted.size() - 1.0, p * (double) (sorted.size() - 1) + 0.5);
    return sorted[index];
}

/** Microseconds that `message` keeps the follower's caller busy. */
double timeOf (MIDIClockSync& follower, const juce::MidiMessage& message)
{
    const auto begin = std::chrono::steady_clock::now();
    follower.handleIncomingMidiMessage (nullptr, message);
    return std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - begin).count();
}

void printRow (const char* what, std::vector<double>& us)
{
    std::sort (us.begin(), us.end());
    std::printf ("%-6s  %7zu  %8.1f  %8.1f  %8.1f\n", what, us.size(), percentile (us, 0.5), percentile (us, 0.99),
                 us.empty() ? 0.0 : us.back());
}
} // namespace

int main (int argc, char** argv)
{
    int pairs = 2000;
    for (int i = 1; i + 1 < argc; ++i)
        if (juce::String (argv[i]) == "--pairs")
            pairs = std::max (10, juce::String (argv[++i]).getIntValue());

    RecordingMidiDevices devices { SystemClock::get() };
    devices.addOutput ("bench", "Bench");
    devices.reserveSent ((size_t) pairs * 200 + 1000);
    MIDIOutputPool pool { devices };
    pool.refreshDevices();
    MIDIClockSync follower;
    SequencerEngine engine (pool, SystemClock::get(), 1, SequencerEngine::TimerMode::realTime);
    engine.setClockFollower (&follower);

    while (engine.getNumVoices() < kVoices)
        engine.addVoice();
    for (int i = 0; i < kVoices; ++i)
    {
        auto* voice = engine.getVoice (i);
        voice->division = kDivision;
        voice->midiChannel = i + 1;
        for (auto& gate : voice->gatePattern)
            gate = true;
        engine.setVoiceDevice (voice, "bench", "Bench");
    }
    engine.setTempo (kBpm);

    follower.onStart = [&engine]
    {
        engine.start();
        engine.resetStepPositions();
    };
    follower.onStop = [&engine] { engine.stop(); };

    std::vector<double> starts, stops;
    starts.reserve ((size_t) pairs);
    stops.reserve ((size_t) pairs);

    std::thread input (
        [&]
        {
            for (int i = 0; i < pairs; ++i)
            {
                starts.push_back (timeOf (follower, juce::MidiMessage::midiStart()));
                std::this_thread::sleep_for (std::chrono::milliseconds (3)); // a few steps sound
                stops.push_back (timeOf (follower, juce::MidiMessage::midiStop()));
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    input.join();

    std::printf ("MIDI Start and Stop on the input thread, 16 voices x 1/32 at 300 BPM, %d of each\n", pairs);
    std::printf ("%-6s  %7s  %8s  %8s  %8s\n", "call", "count", "p50_us", "p99_us", "max_us");
    printRow ("start", starts);
    printRow ("stop", stops);
    std::printf ("transport pairs=%d start_p50_us=%.1f start_p99_us=%.1f start_max_us=%.1f stop_p50_us=%.1f "
                 "stop_p99_us=%.1f stop_max_us=%.1f\n",
                 pairs, percentile (starts, 0.5), percentile (starts, 0.99), starts.back(), percentile (stops, 0.5),
                 percentile (stops, 0.99), stops.back());
    return 0;
}

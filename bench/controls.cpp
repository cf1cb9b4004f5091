// Learned controls while the voices play: 16 voices at 1/32 and 300 BPM into the recording MIDI
// fake, and an input thread that sends 1000 control changes a second, round the 16 voices'
// velocities, each bound to a CC of its own, into the learner as the input pool would.
//
// For each message it times arrival (the moment the listener is called) to engine (the moment the
// voice's field holds the value, which the learner writes before it returns), and counts how many
// values went by the message thread instead (only a tempo on Link does). The message thread runs
// its loop meanwhile (the learner's service timer); its CPU share is printed. Each round plays once
// with the control changes, once without, and once with the same input thread sending a controller
// no binding listens to (what the thread's wake-ups alone cost the notes), in turn, and compares
// the notes' lateness (sent minus meant, the note's time stamp).
//
//   bench_controls [--seconds N] [--rounds N]
#include "bench/BenchFigures.h"
#include "bench/BenchVoices.h"
#include "engine/BindableControls.h"
#include "engine/SequencerEngine.h"
#include "session/MidiLearn.h"
#include "tests/support/RecordingMidiDevices.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
using BenchFigures::percentile;
using BenchFigures::threadCpuSeconds;
constexpr float kBpm = 300.0f;
constexpr std::uint32_t kSeed = 3;
constexpr int kControlsPerSecond = 1000;
constexpr int kFirstController = 20; // voice i's velocity on CC 20 + i, channel 1

struct Run
{
    std::vector<double> arrivalMs; // per control change
    std::vector<double> latenessMs; // per note-on
    long viaMessageThread = 0;
    double messageCpuPct = 0.0;
};

void bindVelocities (MidiLearn& learner)
{
    std::vector<MidiBinding> bindings;
    for (int voice = 0; voice < BenchVoices::kVoices; ++voice)
    {
        MidiBinding b;
        b.control = BindableControls::indexOf ("velocity");
        b.voice = voice;
        b.inputId = "bench-in";
        b.number = kFirstController + voice;
        b.mode = MidiBinding::Mode::jump;
        bindings.push_back (b);
    }
    learner.loadBindings (bindings);
    learner.setInputSlots ({ { "bench-in", "Bench In" } });
}

enum class Input
{
    none, // no input thread
    unbound, // the input thread sends a controller no binding listens to
    bound // 1000 control changes a second into the 16 bound controls
};

Run play (double seconds, Input input)
{
    RecordingMidiDevices devices { SystemClock::get() };
    devices.addOutput ("bench", "Bench");
    devices.reserveSent ((size_t) (seconds * 1500.0) + 1000);
    MIDIOutputPool pool { devices };
    pool.refreshDevices();
    SequencerEngine engine (pool, SystemClock::get(), kSeed);
    BenchVoices::setUp (engine, "bench", kBpm);
    BenchVoices::setHumanize (engine, 0.0f); // each note meant for its slot: its time stamp
    MidiLearn learner (engine);
    bindVelocities (learner);

    Run run;
    run.arrivalMs.reserve ((size_t) (seconds * kControlsPerSecond) + 100);
    std::atomic<bool> sending { input != Input::none };
    const int controllerOffset = input == Input::bound ? 0 : 100; // 120..: bound to nothing

    engine.start();
    std::thread inputThread (
        [&]
        {
            using clock = std::chrono::steady_clock;
            auto next = clock::now();
            for (int i = 0; sending; ++i)
            {
                next += std::chrono::microseconds (1000000 / kControlsPerSecond);
                std::this_thread::sleep_until (next);
                const int voice = i % BenchVoices::kVoices;
                const auto message = juce::MidiMessage::controllerEvent (
                    1, kFirstController + controllerOffset + voice % 8, 1 + i % 126);
                const double arrival = juce::Time::getMillisecondCounterHiRes();
                learner.handleInputMessage (0, message, arrival);
                const double reached = juce::Time::getMillisecondCounterHiRes();
                run.arrivalMs.push_back (reached - arrival);
            }
        });

    const double cpuBefore = threadCpuSeconds();
    const double wallBefore = juce::Time::getMillisecondCounterHiRes();
    juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (seconds * 1000.0));
    const double wallMs = juce::Time::getMillisecondCounterHiRes() - wallBefore;
    run.messageCpuPct = 100.0 * (threadCpuSeconds() - cpuBefore) / (wallMs / 1000.0);
    sending = false;
    inputThread.join();
    engine.stop();

    run.viaMessageThread = (long) learner.getMessageThreadValues();

    for (const auto& s : devices.getSent())
        if (s.message.isNoteOn())
            run.latenessMs.push_back (s.timeMs - s.message.getTimeStamp());
    return run;
}

struct Figures
{
    double p50 = 0, p99 = 0, worst = 0;
    size_t count = 0;
};

Figures figuresOf (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return { percentile (values, 0.5), percentile (values, 0.99), values.empty() ? 0.0 : values.back(), values.size() };
}
} // namespace

int main (int argc, char** argv)
{
    juce::MessageManager::getInstance(); // this thread is the message thread
    const double seconds = BenchFigures::option (argc, argv, "--seconds", 5.0, 1.0);
    const int rounds = (int) BenchFigures::option (argc, argv, "--rounds", 3.0, 1.0);

    std::vector<double> arrival, lateWith, lateWithout, lateUnbound;
    long viaMessageThread = 0;
    double messageCpu = 0.0;

    std::printf ("%-6s %-10s %8s %10s %10s %10s %10s\n", "round", "player", "count", "p50_ms", "p99_ms", "max_ms",
                 "msg_cpu%");
    const char* names[] = { "notes", "notes+idle", "notes+cc" };
    for (int round = 1; round <= rounds; ++round)
        for (int k = 0; k < 3; ++k)
        {
            const auto input = (Input) ((round + k) % 3);
            const auto run = play (seconds, input);
            const auto late = figuresOf (run.latenessMs);
            std::printf ("%-6d %-10s %8zu %10.3f %10.3f %10.3f %10.2f\n", round, names[(int) input], late.count,
                         late.p50, late.p99, late.worst, run.messageCpuPct);
            auto& lateness = input == Input::bound ? lateWith : input == Input::unbound ? lateUnbound : lateWithout;
            lateness.insert (lateness.end(), run.latenessMs.begin(), run.latenessMs.end());
            if (input == Input::bound)
            {
                const auto a = figuresOf (run.arrivalMs);
                std::printf ("%-6d %-10s %8zu %10.4f %10.4f %10.4f\n", round, "cc->engine", a.count, a.p50, a.p99,
                             a.worst);
                arrival.insert (arrival.end(), run.arrivalMs.begin(), run.arrivalMs.end());
                viaMessageThread += run.viaMessageThread;
                messageCpu += run.messageCpuPct / rounds;
            }
        }

    const auto a = figuresOf (arrival), with = figuresOf (lateWith), without = figuresOf (lateWithout),
               idle = figuresOf (lateUnbound);
    const double share = a.count > 0 ? 100.0 * (double) viaMessageThread / (double) a.count : 0.0;
    std::printf ("controls voices=%d division=1/32 bpm=%.0f cc_per_s=%d bound=%d ccs=%zu arrival_p50_ms=%.4f "
                 "arrival_p99_ms=%.4f arrival_max_ms=%.3f msg_thread_share_pct=%.2f msg_thread_cpu_pct=%.2f "
                 "late_p99_ms=%.3f late_p99_without_ms=%.3f late_ratio=%.2f late_p99_idle_input_ms=%.3f\n",
                 BenchVoices::kVoices, (double) kBpm, kControlsPerSecond, BenchVoices::kVoices, a.count, a.p50, a.p99,
                 a.worst, share, messageCpu, with.p99, without.p99, without.p99 > 0.0 ? with.p99 / without.p99 : 0.0,
                 idle.p99);
    juce::MessageManager::deleteInstance();
    return 0;
}

// What the 2-second device refresh costs on the message thread with many devices: the recording
// fake holding 64 outputs and 16 inputs, 16 voices each on an output of its own. Timed twice: the
// session's refresh alone (list, reopen, route every voice, list the inputs), and the screen's
// whole housekeeping tick (that refresh, then every row's device menu, the clock menu, the lamp
// and the readout). The fake answers at once: a real system's listing adds the driver's time.
// Usage: bench_device_refresh [--rounds N]
#include "session/Session.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/RecordingMidiDevices.h"
#include "ui/main/MainComponent.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
constexpr int kOutputs = 64;
constexpr int kInputs = 16;
constexpr int kVoices = 16;

void fill (RecordingMidiDevices& devices)
{
    for (int i = 0; i < kOutputs; ++i)
        devices.addOutput ("out-" + juce::String (i + 1), "Synth " + juce::String (i + 1));
    for (int i = 0; i < kInputs; ++i)
        devices.addInput ("in-" + juce::String (i + 1), "Clock " + juce::String (i + 1));
}

void routeVoices (SequencerEngine& engine)
{
    while (engine.getNumVoices() < kVoices)
        engine.addVoice();
    for (int i = 0; i < kVoices; ++i)
        engine.setVoiceDevice (engine.getVoice (i), "out-" + juce::String (i * 4 + 1),
                               "Synth " + juce::String (i * 4 + 1));
}

struct Figures
{
    double p50 = 0, p99 = 0, max = 0;
};

Figures time (int rounds, const std::function<void()>& work)
{
    std::vector<double> ms;
    ms.reserve ((size_t) rounds);
    work(); // the first opens every output
    for (int i = 0; i < rounds; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }
    std::sort (ms.begin(), ms.end());
    return { ms[ms.size() / 2], ms[std::min (ms.size() - 1, ms.size() * 99 / 100)], ms.back() };
}
} // namespace

int main (int argc, char** argv)
{
    int rounds = 500;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp (argv[i], "--rounds") == 0)
            rounds = std::max (1, std::atoi (argv[i + 1]));

    const juce::ScopedJuceInitialiser_GUI juce;
    ManualClock clock;

    RecordingMidiDevices sessionDevices (clock);
    fill (sessionDevices);
    Session session ({ sessionDevices, clock, SequencerEngine::TimerMode::manual, 1 });
    routeVoices (session.getEngine());
    const auto refresh = time (rounds, [&] { session.refreshDevices(); });

    RecordingMidiDevices screenDevices (clock);
    fill (screenDevices);
    RecordingDialogs dialogs;
    ManualClock calendar { 1.8e12 };
    MainComponent screen (
        { screenDevices, clock, SequencerEngine::TimerMode::manual, 1, {}, "1.0.0", calendar, dialogs });
    // The voices are added as the user adds them, so that the list has a row for each.
    auto* list = screen.findChildWithID ("voiceList");
    for (auto* child : list->getChildren())
        if (auto* add = dynamic_cast<VoiceListComponent::AddButton*> (child))
            while (screen.getEngine().getNumVoices() < kVoices)
                add->onClick();
    routeVoices (screen.getEngine());
    const auto housekeeping = time (rounds, [&] { screen.timerCallback(); });

    std::printf ("%-34s %9s %9s %9s\n", "message thread, ms", "p50", "p99", "max");
    std::printf ("%-34s %9.3f %9.3f %9.3f\n", "Session::refreshDevices", refresh.p50, refresh.p99, refresh.max);
    std::printf ("%-34s %9.3f %9.3f %9.3f\n", "housekeeping tick (whole)", housekeeping.p50, housekeeping.p99,
                 housekeeping.max);
    std::printf ("device_refresh outputs=%d inputs=%d voices=%d rounds=%d refresh_p50_ms=%.3f refresh_p99_ms=%.3f "
                 "refresh_max_ms=%.3f tick_p50_ms=%.3f tick_p99_ms=%.3f tick_max_ms=%.3f\n",
                 kOutputs, kInputs, kVoices, rounds, refresh.p50, refresh.p99, refresh.max, housekeeping.p50,
                 housekeeping.p99, housekeeping.max);
    return 0;
}

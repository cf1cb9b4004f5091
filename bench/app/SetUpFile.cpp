// Writes the set-up the program benchmark opens: N voices, every step sounding, at 1/32 and
// 300 BPM. Made by the engine and the configuration file themselves, so the file is exactly what
// the program saves. Usage: bench_app_setup VOICES FILE
#include "engine/SequencerEngine.h"
#include "midi/MIDIOutputPool.h"
#include "setup/ConfigurationFile.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingMidiDevices.h"

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int kDivision = 5; // 1/32
constexpr float kBpm = 300.0f;
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: bench_app_setup VOICES FILE\n");
        return 2;
    }

    const int voices = juce::jlimit (1, kMaxVoices, std::atoi (argv[1]));
    const juce::ScopedJuceInitialiser_GUI juce;

    ManualClock clock;
    RecordingMidiDevices devices (clock);
    MIDIOutputPool pool (devices);
    SequencerEngine engine (pool, clock, 1, SequencerEngine::TimerMode::manual);

    while (engine.getNumVoices() < voices)
        engine.addVoice();

    for (int i = 0; i < voices; ++i)
    {
        auto* voice = engine.getVoice (i);
        voice->division = kDivision;
        voice->midiChannel = i % 16 + 1;
        for (auto& gate : voice->gatePattern)
            gate = true;
    }
    engine.setTempo (kBpm);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    const auto outcome = ConfigurationFile::save (engine, file);

    if (outcome.kind != ConfigurationOutcome::Kind::saved)
    {
        std::fprintf (stderr, "bench_app_setup: cannot write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}

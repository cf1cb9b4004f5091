// Plays a demo set-up (16 generated voices on four devices, 30 s, with humanize and a tempo change
// half-way) through the engine on a manual clock into the recording MIDI fake, with the capture
// recorder listening, and saves the capture as a MIDI file, as the Capture button would.
//   zendrel_capture_demo OUTPUT.mid

#include "capture/CaptureMidiFile.h"
#include "tests/support/EngineRig.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
constexpr double kSeconds = 30.0;

void setUpVoices (EngineRig& rig)
{
    const juce::StringArray devices { "dev-a", "dev-b", "dev-c", "dev-d" };
    rig.devices.addOutput ("dev-c", "Bass Station");
    rig.devices.addOutput ("dev-d", "Drum Machine");
    rig.pool->refreshDevices();

    RandomSource random (7);

    while (rig.engine->getNumVoices() < kMaxVoices)
        rig.engine->addVoice();

    for (int i = 0; i < kMaxVoices; ++i)
    {
        auto* voice = rig.engine->getVoice (i);
        voice->division = 2 + i % 4; // 1/4, 1/8, 1/16, 1/32
        voice->humanize = 0.25f;
        voice->lock = 0.8f;
        voice->octaveMin = 1 + i % 5;
        voice->octaveMax = voice->octaveMin + 1;
        voice->regenerate (random);
        rig.engine->setVoiceDevice (voice, devices[i % devices.size()], {});
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: zendrel_capture_demo OUTPUT.mid\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    EngineRig rig (2026);
    CaptureRecorder recorder (rig.clock);
    rig.engine->setCaptureRecorder (&recorder);
    setUpVoices (rig);

    rig.engine->start();
    rig.playFor (kSeconds * 500.0);
    rig.engine->setTempo (132.0f);
    rig.playFor (kSeconds * 500.0);
    rig.engine->stop();

    const auto names = [&rig] (int slot, std::uint32_t) { return rig.pool->getOutputName (slot); };
    output.getParentDirectory().createDirectory();
    const auto outcome = CaptureMidiFile::save (recorder.takeSnapshot(), names, output);
    rig.engine->setCaptureRecorder (nullptr);

    if (outcome.kind != CaptureOutcome::Kind::saved)
    {
        std::cerr << "zendrel_capture_demo: " << outcome.getTitle() << ": " << outcome.getText() << "\n";
        return 1;
    }

    std::cout << output.getFullPathName() << "\n";
    return 0;
}

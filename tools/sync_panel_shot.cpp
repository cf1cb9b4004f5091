// Paints the main screen's header and the sync panel while Zendrel follows a MIDI clock, into one
// PNG: the whole screen without a window over the recording MIDI fake, a manual clock, and a
// sender at 123.4 BPM whose pulses wander by about 0.6 ms, with a late one now and then and one
// dropout, smoothing on.
//   zendrel_sync_panel_shot OUTPUT.png

#include "engine/BindableControls.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/RecordingMidiDevices.h"
#include "tools/SheetOutput.h"
#include "ui/main/MainComponent.h"
#include "ui/widgets/Palette.h"

#include <iostream>
#include <random>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: zendrel_sync_panel_shot OUTPUT.png\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    ManualClock clock, calendar { 1.8e12 };
    RecordingMidiDevices devices { clock };
    RecordingDialogs dialogs;
    devices.addOutput ("out-1", "Synth A");
    devices.addOutput ("out-2", "Drum Box");
    devices.addInput ("in-1", "Sequencer Clock");

    MainComponent screen (MainComponent::Services {
        devices, clock, SequencerEngine::TimerMode::manual, 42, {}, "1.0.0", calendar, dialogs });
    screen.setSize (1700, 700);
    auto& engine = screen.getEngine();
    engine.setVoiceDevice (engine.getVoice (0), "out-1", "Synth A");
    engine.setClockOutput ("out-2", "Drum Box", true, -4.0f);
    engine.setSmoothing (true);
    screen.timerCallback();

    // Follow the input, as choosing it in the clock menu does.
    juce::ComboBox* menu = nullptr;
    for (auto* c : screen.getChildren())
        if (auto* found = dynamic_cast<juce::ComboBox*> (c->findChildWithID ("clockSourceMenu")))
            menu = found;
    if (menu == nullptr)
    {
        std::cerr << "no clock menu\n";
        return 1;
    }
    menu->setSelectedId (3, juce::sendNotificationSync); // the first input, after Internal and Link

    std::mt19937 random (5);
    std::normal_distribution<double> jitter (0.0, 0.6);
    std::uniform_real_distribution<double> chance (0.0, 1.0);
    const double pulseMs = 60000.0 / (123.4 * 24.0);
    devices.feedInput ("in-1", juce::MidiMessage::midiStart());
    const double origin = clock.nowMs() + 2.0;

    // 160 beats: a whole minute after the dropout, so that the drift shows.
    for (int k = 0; k < 24 * 160; ++k)
    {
        if (k >= 600 && k < 640)
            continue; // a dropout of 40 pulses
        const double at = origin + k * pulseMs + jitter (random) + (chance (random) < 0.01 ? 5.0 : 0.0);
        while (clock.nowMs() < at)
            clock.setMs (std::min (at, std::max (engine.runDueWork(), clock.nowMs() + 0.1)));
        devices.feedInput ("in-1", juce::MidiMessage::midiClock());
        if (k % 240 == 0)
            screen.timerCallback();
    }
    // The sync offset and the tempo bound to a controller (their marks).
    auto& learner = screen.getSession().getMidiLearn();
    std::vector<MidiBinding> bindings (2);
    for (size_t i = 0; i < bindings.size(); ++i)
    {
        bindings[i].control = BindableControls::indexOf (i == 0 ? "tempo" : "syncOffset");
        bindings[i].inputId = "in-1";
        bindings[i].number = 20 + (int) i;
    }
    learner.loadBindings (bindings);
    if (auto* header = dynamic_cast<HeaderComponent*> (screen.findChildWithID ("header")))
        header->getLearnableControls().refresh();

    screen.timerCallback();
    screen.showSyncPanel();
    screen.timerCallback();

    auto* panel = dialogs.panel.get();
    if (panel == nullptr)
    {
        std::cerr << "no sync panel\n";
        return 1;
    }

    // The header above, the panel below it at the right, as the call-out box shows it.
    constexpr int kHeaderHeight = 64, kGap = 12;
    const auto header = screen.createComponentSnapshot ({ 0, 0, screen.getWidth(), kHeaderHeight });
    juce::Image sheet (juce::Image::RGB, screen.getWidth(), kHeaderHeight + kGap + panel->getHeight() + kGap, true);
    juce::Graphics g (sheet);
    g.fillAll (KestrineDesign::Palette::panel);
    g.drawImageAt (header, 0, 0);
    g.drawImageAt (panel->createComponentSnapshot (panel->getLocalBounds()),
                   screen.getWidth() - panel->getWidth() - kGap, kHeaderHeight + kGap);
    return writeSheet (sheet, argv[1]);
}

#pragma once

#include "tests/support/RecordingDialogs.h"
#include "tests/support/RecordingMidiDevices.h"
#include "ui/main/MainComponent.h"
#include "update/WallClock.h"

/** What a main window in a test touches instead of the world: the recording MIDI fake with one
    output ("out-1", "Synth A", so no start-up notice), recorded dialogs, the real clocks and timer,
    and a release address of the test's choosing (none: no check thread is ever started). */
struct WindowWorld
{
    explicit WindowWorld (const juce::String& releaseAddress = {}) : releaseInfoUrl (releaseAddress)
    {
        devices.addOutput ("out-1", "Synth A");
    }

    MainComponent::Services services()
    {
        return { devices,
                 SystemClock::get(),
                 SequencerEngine::TimerMode::realTime,
                 7,
                 releaseInfoUrl,
                 "1.0.0",
                 WallClock::get(),
                 dialogs };
    }

    RecordingMidiDevices devices { SystemClock::get() };
    RecordingDialogs dialogs;
    juce::String releaseInfoUrl;
};

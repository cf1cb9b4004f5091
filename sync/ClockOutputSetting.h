#pragma once

#include <juce_core/juce_core.h>

/** One output chosen to get Zendrel's MIDI clock, as the set-up keeps it: its device (known by
    its name, as a voice's: kept while away and given clock again when listed) and its send
    offset in ms (-50..+50). */
struct ClockOutputSetting
{
    juce::String deviceID;
    juce::String deviceName;
    float offsetMs = 0.0f;
};

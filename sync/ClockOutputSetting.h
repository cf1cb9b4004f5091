#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One output chosen to get Zendrel's MIDI clock, as the set-up keeps it: its device (known by
    its name, as a voice's: kept while away and given clock again when listed) and its send
    offset in ms (-50..+50). */
struct ClockOutputSetting
{
    juce::String deviceID;
    juce::String deviceName;
    float offsetMs = 0.0f;

    /** The entry of `settings` that names the device `identifier` / `name`: the one with that
        identifier, else the first with that (non-empty) name, as a device found again elsewhere
        is; -1 for none. One device never gets two entries, so never two lanes. */
    static int find (const std::vector<ClockOutputSetting>& settings, const juce::String& identifier,
                     const juce::String& name)
    {
        for (size_t i = 0; i < settings.size(); ++i)
            if (settings[i].deviceID == identifier)
                return (int) i;

        if (name.isNotEmpty())
            for (size_t i = 0; i < settings.size(); ++i)
                if (settings[i].deviceName == name)
                    return (int) i;

        return -1;
    }
};

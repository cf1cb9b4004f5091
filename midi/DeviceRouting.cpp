/*
 * Tries the strictest match first and returns at the first that holds.
 */
#include "midi/DeviceRouting.h"

DeviceRouting::Decision DeviceRouting::decide (const juce::String& keptIdentifier, const juce::String& keptName,
                                               const juce::Array<juce::MidiDeviceInfo>& listed)
{
    if (keptIdentifier.isEmpty())
        return {};

    const auto at = [&listed] (Kind kind, int index) {
        return Decision { kind, index, listed[index].identifier, listed[index].name };
    };

    // Runs before the name search: with two outputs named alike, searching by name first could
    // pick the wrong one.
    for (int i = 0; i < listed.size(); ++i)
        if (listed[i].identifier == keptIdentifier && (keptName.isEmpty() || listed[i].name == keptName))
            return at (Kind::listed, i);

    if (keptName.isNotEmpty())
        for (int i = 0; i < listed.size(); ++i)
            if (listed[i].name == keptName)
                return at (Kind::moved, i);

    // Also reached when the kept identifier now belongs to a device of another name.
    return { Kind::away, -1, {}, {} };
}

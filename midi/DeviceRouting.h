#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Decides which listed output a voice is on, from the identifier and name it keeps (as saved, or
    as last chosen) and the devices the system lists now. The one place this is decided: the voice
    row shows the decision, the engine routes the voice by it, the pool reopens by it.

    A device is known by its name: identifiers on Linux are client and port numbers that the
    system hands out again, so a listed device whose name differs from the kept name is another
    device, even at the kept identifier.
*/
struct DeviceRouting final
{
    enum class Kind
    {
        none, // no identifier kept: "No Device"
        listed, // listed under the kept identifier and name
        moved, // not there, but a device of the kept name is listed under another identifier
        away // nothing of the kept name is listed: silent until it is
    };

    struct Decision
    {
        Kind kind = Kind::none;
        int index = -1; // listed and moved: the device's position in the list
        juce::String identifier; // listed and moved: where the voice plays now
        juce::String name; // listed and moved: the device's listed name

        bool plays() const noexcept { return kind == Kind::listed || kind == Kind::moved; }
    };

    /** The device the voice is on. An empty kept name (a hand-written file) trusts the identifier.
        Of several devices under the kept name, the one at the kept identifier is the voice's;
        otherwise the first of them. Pure: any thread. */
    static Decision decide (const juce::String& keptIdentifier, const juce::String& keptName,
                            const juce::Array<juce::MidiDeviceInfo>& listed);
};

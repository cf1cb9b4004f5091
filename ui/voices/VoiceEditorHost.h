#pragma once

#include "engine/PlayedLoop.h"
#include "engine/VoiceParameters.h"
#include "midi/DeviceRouting.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

/** What the voice list and its rows ask of the running system, in value types: the voices, the
    MIDI outputs listed now, each voice's routing, and its loop history. The rows edit the fields
    of their voice records themselves; what changes more than a field (the device strings, the
    voice list, a loop put back) goes through here. The main screen implements it over its Session;
    tests over an engine of their own.

    Message thread only. Voice records are valid until the next addVoice, removeVoice or load. */
class VoiceEditorHost
{
public:
    virtual ~VoiceEditorHost() = default;

    // The voice list -----------------------------------------------------------------------------

    virtual int getNumVoices() const = 0;
    /** The voice record, or null for a bad index. */
    virtual VoiceParameters* getVoice (int index) = 0;
    /** Appends a generated voice; nothing at kMaxVoices. */
    virtual void addVoice() = 0;
    /** Removes the voice; nothing for a bad index or the last voice. */
    virtual void removeVoice (int index) = 0;

    // One voice ----------------------------------------------------------------------------------

    /** The MIDI outputs listed now, in the system's order. */
    virtual juce::Array<juce::MidiDeviceInfo> getOutputDevices() const = 0;
    /** Stores the voice's device (empty for "No Device") and routes the voice by it. */
    virtual void setVoiceDevice (VoiceParameters& voice, const juce::String& identifier, const juce::String& name) = 0;
    /** After the outputs were listed again: routes the voice anew and returns the decision. */
    virtual DeviceRouting::Decision refreshVoiceDevice (VoiceParameters& voice) = 0;
    /** The voice's division or `active` flag changed: its next step is planned anew. */
    virtual void voiceTimingEdited() = 0;
    /** The loops the voice played, newest first. */
    virtual std::vector<PlayedLoop> getLoopHistory (const VoiceParameters& voice) const = 0;
    /** Puts `loop` back into the voice from its next step on; false when it cannot. */
    virtual bool restoreLoop (VoiceParameters& voice, const PlayedLoop& loop) = 0;
};

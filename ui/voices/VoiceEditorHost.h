#pragma once

#include "engine/LoopHistory.h"
#include "engine/UserScales.h"
#include "engine/VoiceParameters.h"
#include "midi/DeviceRouting.h"
#include "ui/voices/MidiLearnHost.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** A scale read from a Scala file for the scale editor, or why it was not. */
struct ImportedScale
{
    bool accepted = false;
    juce::String description; // the file's description line; may be empty
    std::uint16_t pitchClasses = 0; // bit i = i semitones above the root
    juce::String text; // what the box says: the degrees and their rounding, or the refusal
};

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
    /** Turns the voice's controller lane (0..1) on, its values drawn anew from its range, or off. */
    virtual void setCcLaneEnabled (VoiceParameters& voice, int lane, bool on) = 0;
    /** The voice's program and bank (each 0..127 or none), sent to its synth before its next note,
        at once while stopped. */
    virtual void setVoiceProgram (VoiceParameters& voice, const ProgramSetting& setting) = 0;

    // The set-up's own scales (a voice takes one by writing its `userScale` slot) ----------------

    /** The table of the set-up's scales (UserScales), to read. */
    virtual const UserScales& getUserScales() const = 0;
    /** A new scale under a name not taken; its slot, or -1 when the set-up holds kMaxScales. */
    virtual int addUserScale (const juce::String& name, std::uint16_t pitchClasses) = 0;
    /** New pitch classes (1..12 of them) for a scale; false for an empty slot or none. */
    virtual bool setUserScalePitchClasses (int slot, std::uint16_t pitchClasses) = 0;
    /** Renames a scale (made unique); false for an empty slot. */
    virtual bool renameUserScale (int slot, const juce::String& name) = 0;
    /** Deletes a scale; the voices on it play Chromatic. Returns their indexes. */
    virtual std::vector<int> deleteUserScale (int slot) = 0;

    // What the editor shows outside its rows -------------------------------------------------------

    /** Lets the user choose a Scala file and reads it; returns at once, `onImported` runs later
        with the scale read, and not at all when the dialog was cancelled. */
    virtual void importScalaFile (std::function<void (const ImportedScale&)> onImported) = 0;
    /** An asynchronous message box with one OK button: information, or a warning. */
    virtual void showMessage (bool isWarning, const juce::String& title, const juce::String& text) = 0;
    /** Shows `panel` in a box pointing at `target` (screen coordinates) until the user clicks
        elsewhere; the box owns the panel. */
    virtual void showPanel (std::unique_ptr<juce::Component> panel, juce::Rectangle<int> target) = 0;

    /** MIDI learn for the rows' controls; none (nothing to learn) unless the host has it. */
    virtual MidiLearnHost* getMidiLearn() { return nullptr; }
};

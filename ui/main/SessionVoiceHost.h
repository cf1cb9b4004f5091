#pragma once

#include "ui/main/ScreenDialogs.h"
#include "ui/main/SessionMidiLearnHost.h"
#include "ui/voices/VoiceEditorHost.h"

class Session;

/** The voice list's host on the main screen: the session's engine holds the voices and routes
    them, the session lists the outputs, the screen's dialogs show its boxes and choose its files,
    and its panels stay inside `screen`. Message thread only; all three must outlive it. */
class SessionVoiceHost final : public VoiceEditorHost
{
public:
    SessionVoiceHost (Session& s, ScreenDialogs& d, const juce::Component& screenArea)
        : session (s), dialogs (d), screen (screenArea), midiLearn (s)
    {
    }

    int getNumVoices() const override;
    VoiceParameters* getVoice (int index) override;
    void addVoice() override;
    void removeVoice (int index) override;

    juce::Array<juce::MidiDeviceInfo> getOutputDevices() const override;
    void setVoiceDevice (VoiceParameters& voice, const juce::String& identifier, const juce::String& name) override;
    DeviceRouting::Decision refreshVoiceDevice (VoiceParameters& voice) override;
    void voiceTimingEdited() override;
    std::vector<PlayedLoop> getLoopHistory (const VoiceParameters& voice) const override;
    bool restoreLoop (VoiceParameters& voice, const PlayedLoop& loop) override;
    void setCcLaneEnabled (VoiceParameters& voice, int lane, bool on) override;
    void setVoiceProgram (VoiceParameters& voice, const ProgramSetting& setting) override;

    const UserScales& getUserScales() const override;
    int addUserScale (const juce::String& name, std::uint16_t pitchClasses) override;
    bool setUserScalePitchClasses (int slot, std::uint16_t pitchClasses) override;
    bool renameUserScale (int slot, const juce::String& name) override;
    std::vector<int> deleteUserScale (int slot) override;

    void importScalaFile (std::function<void (const ImportedScale&)> onImported) override;
    void showMessage (bool isWarning, const juce::String& title, const juce::String& text) override;
    void showPanel (std::unique_ptr<juce::Component> panel, juce::Rectangle<int> target) override;
    MidiLearnHost* getMidiLearn() override { return &midiLearn; }

private:
    Session& session;
    ScreenDialogs& dialogs;
    const juce::Component& screen;
    std::unique_ptr<juce::FileChooser> fileChooser; // the open Scala dialog's, until the next
    SessionMidiLearnHost midiLearn;
};

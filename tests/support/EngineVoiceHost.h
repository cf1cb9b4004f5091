#pragma once

#include "engine/SequencerEngine.h"
#include "midi/MIDIOutputPool.h"
#include "setup/ScalaImport.h"
#include "ui/voices/VoiceEditorHost.h"

/** The voice editor's host over a bare engine and its pool (an EngineRig's), as the main screen's
    is over its session: for the rows and lists that tests and the voice gallery build. */
class EngineVoiceHost final : public VoiceEditorHost
{
public:
    EngineVoiceHost (SequencerEngine& e, const MIDIOutputPool& p) : engine (e), pool (p) {}

    int getNumVoices() const override { return engine.getNumVoices(); }
    VoiceParameters* getVoice (int index) override { return engine.getVoice (index); }
    void addVoice() override { engine.addVoice(); }
    void removeVoice (int index) override { engine.removeVoice (index); }

    juce::Array<juce::MidiDeviceInfo> getOutputDevices() const override { return pool.getAvailableDevices(); }
    void setVoiceDevice (VoiceParameters& voice, const juce::String& identifier, const juce::String& name) override
    {
        engine.setVoiceDevice (&voice, identifier, name);
    }
    DeviceRouting::Decision refreshVoiceDevice (VoiceParameters& voice) override
    {
        return engine.refreshVoiceDevice (&voice);
    }
    void voiceTimingEdited() override { engine.voiceTimingEdited(); }
    std::vector<PlayedLoop> getLoopHistory (const VoiceParameters& voice) const override
    {
        return engine.getLoopHistory (&voice);
    }
    bool restoreLoop (VoiceParameters& voice, const PlayedLoop& loop) override { return engine.restoreLoop (&voice, loop); }

    void setCcLaneEnabled (VoiceParameters& voice, int lane, bool on) override
    {
        engine.setCcLaneEnabled (&voice, lane, on);
    }
    void setVoiceProgram (VoiceParameters& voice, const ProgramSetting& setting) override
    {
        engine.setVoiceProgram (&voice, setting);
    }

    const UserScales& getUserScales() const override { return engine.getUserScales(); }
    int addUserScale (const juce::String& name, std::uint16_t pitchClasses) override
    {
        return engine.getUserScales().add (name, pitchClasses);
    }
    bool setUserScalePitchClasses (int slot, std::uint16_t pitchClasses) override
    {
        return engine.getUserScales().setPitchClasses (slot, pitchClasses);
    }
    bool renameUserScale (int slot, const juce::String& name) override { return engine.getUserScales().rename (slot, name); }
    std::vector<int> deleteUserScale (int slot) override { return engine.deleteUserScale (slot); }

    /** Reads scalaFileToChoose as if the user had chosen it; nothing (a cancelled dialog) when it is empty. */
    void importScalaFile (std::function<void (const ImportedScale&)> onImported) override
    {
        if (scalaFileToChoose == juce::File())
            return;

        const auto result = ScalaImport::read (scalaFileToChoose);
        onImported ({ result.accepted, result.description, result.pitchClasses, result.getText() });
    }
    void showMessage (bool isWarning, const juce::String& title, const juce::String& text) override
    {
        messages.push_back ({ isWarning, title, text });
    }
    /** Keeps the panel (as the box would) for the test to look at. */
    void showPanel (std::unique_ptr<juce::Component> panel, juce::Rectangle<int>) override
    {
        shownPanel = std::move (panel);
    }

    MidiLearnHost* getMidiLearn() override { return midiLearn; }

    struct Message
    {
        bool isWarning;
        juce::String title, text;
    };

    juce::File scalaFileToChoose;
    std::vector<Message> messages;
    std::unique_ptr<juce::Component> shownPanel;
    MidiLearnHost* midiLearn = nullptr; // none: the rows learn nothing

private:
    SequencerEngine& engine;
    const MIDIOutputPool& pool;
};

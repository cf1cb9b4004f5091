#pragma once

#include "engine/SequencerEngine.h"
#include "midi/MIDIOutputPool.h"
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

private:
    SequencerEngine& engine;
    const MIDIOutputPool& pool;
};

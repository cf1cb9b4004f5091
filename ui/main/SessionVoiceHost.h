#pragma once

#include "ui/voices/VoiceEditorHost.h"

class Session;

/** The voice list's host on the main screen: the session's engine holds the voices and routes
    them, the session lists the outputs. Message thread only; the session must outlive it. */
class SessionVoiceHost final : public VoiceEditorHost
{
public:
    explicit SessionVoiceHost (Session& s) : session (s) {}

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

private:
    Session& session;
};

#include "ui/main/SessionVoiceHost.h"

#include "session/Session.h"

int SessionVoiceHost::getNumVoices() const { return session.getEngine().getNumVoices(); }

VoiceParameters* SessionVoiceHost::getVoice (int index) { return session.getEngine().getVoice (index); }

void SessionVoiceHost::addVoice() { session.getEngine().addVoice(); }

void SessionVoiceHost::removeVoice (int index) { session.getEngine().removeVoice (index); }

juce::Array<juce::MidiDeviceInfo> SessionVoiceHost::getOutputDevices() const { return session.getOutputDevices(); }

void SessionVoiceHost::setVoiceDevice (VoiceParameters& voice, const juce::String& identifier, const juce::String& name)
{
    session.getEngine().setVoiceDevice (&voice, identifier, name);
}

DeviceRouting::Decision SessionVoiceHost::refreshVoiceDevice (VoiceParameters& voice)
{
    return session.getEngine().refreshVoiceDevice (&voice);
}

void SessionVoiceHost::voiceTimingEdited() { session.getEngine().voiceTimingEdited(); }

std::vector<PlayedLoop> SessionVoiceHost::getLoopHistory (const VoiceParameters& voice) const
{
    return session.getEngine().getLoopHistory (&voice);
}

bool SessionVoiceHost::restoreLoop (VoiceParameters& voice, const PlayedLoop& loop)
{
    return session.getEngine().restoreLoop (&voice, loop);
}

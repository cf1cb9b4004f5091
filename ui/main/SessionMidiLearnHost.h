#pragma once

#include "ui/voices/MidiLearnHost.h"

class Session;

/** The screen's controls' MIDI learn over the session's learner (MidiLearn). Message thread only;
    the session must outlive it. */
class SessionMidiLearnHost final : public MidiLearnHost
{
public:
    explicit SessionMidiLearnHost (Session& s) : session (s) {}

    bool learn (int control, int voice) override;
    void cancelLearning() override;
    bool isLearning (int control, int voice) const override;
    void forget (int control, int voice) override;
    void setMode (int control, int voice, MidiBinding::Mode mode) override;
    std::vector<MidiBinding> getBindingsOf (int control, int voice) const override;
    juce::String describe (const MidiBinding& binding) const override;
    std::uint32_t getValueChanges() const override;
    std::uint32_t getBindingChanges() const override;

private:
    Session& session;
};

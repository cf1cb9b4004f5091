#pragma once

#include "session/MidiLearn.h"
#include "ui/voices/MidiLearnHost.h"

/** MIDI learn for the rows over a learner of the test's own engine, as the screen's
    (SessionMidiLearnHost) is over its session's: for the rows that tests and the voice gallery build. */
class LearnerMidiHost final : public MidiLearnHost
{
public:
    explicit LearnerMidiHost (MidiLearn& l) : learner (l) {}

    bool learn (int control, int voice) override { return learner.learn ({ control, voice }); }
    void cancelLearning() override { learner.cancelLearning(); }
    bool isLearning (int control, int voice) const override
    {
        const auto learning = learner.getLearning();
        return learning.has_value() && *learning == MidiLearn::Target { control, voice };
    }
    void forget (int control, int voice) override { learner.forget ({ control, voice }); }
    void setMode (int control, int voice, MidiBinding::Mode mode) override
    {
        learner.setMode ({ control, voice }, mode);
    }
    std::vector<MidiBinding> getBindingsOf (int control, int voice) const override
    {
        return learner.getBindingsOf ({ control, voice });
    }
    juce::String describe (const MidiBinding& binding) const override { return MidiLearn::describe (binding); }
    std::uint32_t getValueChanges() const override { return learner.getValueChanges(); }
    std::uint32_t getBindingChanges() const override { return learner.getBindingChanges(); }

private:
    MidiLearn& learner;
};

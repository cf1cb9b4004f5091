/*
 * Answers the screen's MIDI learn calls by handing each one to the session's learner, with the
 * control and voice numbers packed into one target. It keeps nothing but the session reference, so
 * every answer is the learner's state at the time of the call.
 */
#include "ui/main/SessionMidiLearnHost.h"

#include "session/Session.h"

bool SessionMidiLearnHost::learn (int control, int voice) { return session.getMidiLearn().learn ({ control, voice }); }

void SessionMidiLearnHost::cancelLearning() { session.getMidiLearn().cancelLearning(); }

bool SessionMidiLearnHost::isLearning (int control, int voice) const
{
    // Nothing may be waiting to learn, so the optional is tested before it is read; control and
    // voice must then both match, and the same control on another voice answers false.
    const auto learning = session.getMidiLearn().getLearning();
    return learning.has_value() && *learning == MidiLearn::Target { control, voice };
}

void SessionMidiLearnHost::forget (int control, int voice) { session.getMidiLearn().forget ({ control, voice }); }

void SessionMidiLearnHost::setMode (int control, int voice, MidiBinding::Mode mode)
{
    session.getMidiLearn().setMode ({ control, voice }, mode);
}

std::vector<MidiBinding> SessionMidiLearnHost::getBindingsOf (int control, int voice) const
{
    return session.getMidiLearn().getBindingsOf ({ control, voice });
}

juce::String SessionMidiLearnHost::describe (const MidiBinding& binding) const { return MidiLearn::describe (binding); }

std::uint32_t SessionMidiLearnHost::getValueChanges() const { return session.getMidiLearn().getValueChanges(); }

std::uint32_t SessionMidiLearnHost::getBindingChanges() const { return session.getMidiLearn().getBindingChanges(); }

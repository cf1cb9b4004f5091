#pragma once

#include "engine/MidiBinding.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** What the screen's controls ask of MIDI learn: learning, forgetting and the mode of a control's
    bindings, what they are, and whether learned values or bindings changed (for the controls to
    show them). A control is a BindableControls index with the voice's index (-1 for the header's).
    The main screen implements it over its Session's learner. Message thread only. */
class MidiLearnHost
{
public:
    virtual ~MidiLearnHost() = default;

    /** The next controller or key binds to the control; false when the set-up holds the most bindings. */
    virtual bool learn (int control, int voice) = 0;
    virtual void cancelLearning() = 0;
    virtual bool isLearning (int control, int voice) const = 0;
    virtual void forget (int control, int voice) = 0;
    virtual void setMode (int control, int voice, MidiBinding::Mode mode) = 0;
    virtual std::vector<MidiBinding> getBindingsOf (int control, int voice) const = 0;
    /** "CC 7, channel 1, Knobs (Pickup)". */
    virtual juce::String describe (const MidiBinding& binding) const = 0;
    /** Grow whenever a learned message moved a control, and whenever the bindings change. */
    virtual std::uint32_t getValueChanges() const = 0;
    virtual std::uint32_t getBindingChanges() const = 0;
};

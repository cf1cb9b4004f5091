#pragma once

#include <juce_core/juce_core.h>

/** One binding of a control to a MIDI message, as the set-up saves it: which control (an index
    into BindableControls, and the voice's index for a voice's control), the input by name and
    identifier (as a voice names its device), and the message: a controller or a note on a channel. */
struct MidiBinding
{
    enum class Source
    {
        controller, // CC `number` (0..127; 0..31 pair with 32..63 into 14 bits when both arrive)
        note // note `number`: each press toggles
    };

    enum class Mode
    {
        pickup, // takes over only once the incoming value meets the control's
        jump // every value is taken at once
    };

    static constexpr int kMaxBindings = 256;

    int control = 0; // BindableControls index
    int voice = -1; // the voice's index for a voice's control, else -1
    juce::String inputId, inputName;
    int channel = 1; // 1..16
    Source source = Source::controller;
    int number = 0; // 0..127
    Mode mode = Mode::pickup;

    /** Whether both name the same control of the same voice and the same message of the same input. */
    bool sameAs (const MidiBinding& other) const
    {
        return control == other.control && voice == other.voice && inputId == other.inputId
               && inputName == other.inputName && channel == other.channel && source == other.source
               && number == other.number;
    }
};

#pragma once

#include "engine/MidiBinding.h"

#include <juce_core/juce_core.h>

#include <vector>

/** What reading a document's "midiMap" came to, for the load box: each count 0 when nothing happened. */
struct MidiMapReport
{
    bool notAList = false; // the member was there but no array: no binding read
    int leftOut = 0; // bindings beyond MidiBinding::kMaxBindings
    int refused = 0; // entries that were no binding (wrong types, unknown control or voice)
    int limited = 0; // bindings taken with a channel, number or mode brought into range

    /** The load box's lines for these, each after a line break; empty when all is well. */
    juce::String getText() const;
};

/** The set-up's "midiMap" member: an array of bindings, written only when there are any. Each is
    an object: "control" (a BindableControls key), "voice" (the voice's index, for a voice's
    control), "midiDeviceID" and "midiDeviceName" (the input), "channel" (1..16), "type" ("cc" or
    "note"), "number" (0..127) and "mode" ("pickup" or "jump"). Plain functions, no lock. */
namespace MidiMapDocument
{
/** Adds "midiMap" to `document` when `bindings` is not empty. */
void write (juce::DynamicObject& document, const std::vector<MidiBinding>& bindings);

struct Reading
{
    std::vector<MidiBinding> bindings; // at most MidiBinding::kMaxBindings, in file order
    MidiMapReport report;
};

/** The bindings of `document`'s "midiMap" (none without one), checked and limited: an entry of
    the wrong shape, naming an unknown control, a voice the document does not hold, a note for a
    control that is no toggle, or no input, is refused; a channel, number or mode out of range is
    limited; the first kMaxBindings are kept. */
Reading read (const juce::var& document);
} // namespace MidiMapDocument

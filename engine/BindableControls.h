#pragma once

#include "engine/VoiceParameters.h"

#include <juce_core/juce_core.h>

class SequencerEngine;

/** The controls a MIDI controller can be bound to (the header's and each voice row's), as one
    table: a control is one line of it, so that a new one becomes bindable by adding its line.

    Each control has a value in its own units: a level 0..1, an item index 0..numValues - 1 (menus
    and whole-number sliders), or 0 and 1 for a toggle. read and write take the engine and, for a
    voice's control, the voice's record; a voice's are called with the engine lock held (the
    records cannot move meanwhile), the header's without. Both are safe on the MIDI input thread:
    they write single relaxed fields or call the engine's setters that are safe there, allocate
    nothing and take no lock but the engine's. The one exception is the tempo while Link is the
    clock source, which `messageThreadOnLink` marks: Link's app-session calls stay on the message
    thread.
*/
namespace BindableControls
{
enum class Kind
{
    level, // continuous: follows a CC's position
    steps, // numValues items: the CC range cut into that many equal parts
    toggle // on or off: CC >= 64 is on, or each press of a note toggles it
};

struct Control
{
    const char* key; // its name in the set-up file
    const char* caption; // what the tooltip and the load box call it
    Kind kind;
    int numValues; // steps: how many (at least 2); a level 0, a toggle 2
    bool perVoice;
    bool messageThreadOnLink;
    double (*read) (const SequencerEngine& engine, const VoiceParameters* voice) noexcept;
    void (*write) (SequencerEngine& engine, VoiceParameters* voice, double value) noexcept;
};

/** How many controls the table holds. */
int size() noexcept;
/** Control `index` (0..size() - 1); the first for an index outside. */
const Control& get (int index) noexcept;
/** The index of the control saved under `key`, or -1. */
int indexOf (const juce::String& key) noexcept;
} // namespace BindableControls

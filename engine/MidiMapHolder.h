#pragma once

#include "engine/MidiBinding.h"

#include <vector>

/** Whatever keeps the set-up's MIDI bindings (the session's learner): the engine asks it for them
    when it writes its state, hands it a loaded document's, and tells it a voice is going, so that
    the voice's bindings go with it and later voices keep theirs.

    Message thread only, never with the engine lock held (the holder's own lock comes before it). */
class MidiMapHolder
{
public:
    virtual ~MidiMapHolder() = default;

    /** The bindings to save, in order. */
    virtual std::vector<MidiBinding> getBindings() const = 0;
    /** Replaces every binding by a loaded set-up's (already checked and limited). */
    virtual void loadBindings (const std::vector<MidiBinding>& bindings) = 0;
    /** Voice `index` is about to be removed: its bindings go, later voices' move down one place. */
    virtual void voiceRemoved (int index) = 0;
};

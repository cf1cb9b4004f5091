#pragma once

#include "engine/VoiceProgram.h"

#include <juce_core/juce_core.h>

#include <vector>

/** What reading the voices' programs and banks came to, for the load box: each count 0 and the
    list empty when all is well. */
struct ProgramLoadReport
{
    int refused = 0; // values that were no whole number (a string, a fraction, true…): read as none
    int limited = 0; // whole numbers beyond 0..127: limited to the nearest
    // One entry per device and channel whose voices ask for different settings: their indexes
    // (0-based), the lowest (the one sent) first, then those that differ from it.
    std::vector<std::vector<int>> conflicts;

    /** The load box's lines for these, each after a line break; empty when all is well. */
    juce::String getText() const;
};

/** A voice's "program", "bankMsb" and "bankLsb" in the configuration document: each a whole
    number 0..127 as sent (the program shown 1..128), written only when set, so that a voice without
    them saves as before and an older version, which ignores them, reads the rest. A value that is no
    whole number is read as none; one beyond 0..127 is limited. */
namespace VoiceProgramDocument
{
/** Adds the set members of `setting` to the voice's object (nothing when `voiceObject` is none). */
void write (const ProgramSetting& setting, juce::var& voiceObject);

/** The setting a voice's object holds (none for a member it lacks), counting into `report` what
    was refused or limited when one is given. */
ProgramSetting read (const juce::var& voiceObject, ProgramLoadReport* report = nullptr);

/** What reading the programs of `voices` (the document's, the first kMaxVoices of them) comes to:
    the values refused or limited, and the outputs and channels (a voice's device identifier and
    channel as the file gives them) whose voices with a program ask for different settings; the
    lowest of them is the one sent. */
ProgramLoadReport describe (const juce::Array<juce::var>& voices);
} // namespace VoiceProgramDocument

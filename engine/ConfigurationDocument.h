#pragma once

#include "sync/ClockOutputSetting.h"
#include "engine/MidiMapDocument.h"
#include "engine/KeysSettings.h"
#include "engine/UserScales.h"
#include "engine/VoiceParameters.h"
#include "engine/VoiceProgramDocument.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The engine's set-up as the configuration document holds it. */
struct EngineSetUp
{
    float tempo = 120.0f;
    float syncOffsetMs = 0.0f;
    std::vector<VoiceParameters> voices; // a voice's userScale is an index into `scales` here
    std::vector<UserScale> scales; // the set-up's own scales, in menu order
    std::vector<ClockOutputSetting> clockOutputs; // none by default
    bool clockWhileStopped = true;
    bool smoothing = false; // steps on the followed clock's fitted grid
    bool linkStartStopSync = false; // Play and Stop shared with a Link session's peers
    std::vector<MidiBinding> midiMap; // written only when there are any
    KeysSettings keys; // the transpose keyboard (KeysDocument)
};

/** The clock settings a document gives: the defaults when it has none. */
struct SyncSetUp
{
    /** One entry per device, at most ClockOutputRouting::kMaxClockOutputs: an entry naming a device
        listed before it (the same identifier, or the same name, as the engine finds a device
        giving clock) is merged into that one, whose settings win; mergedClockOutputs counts those. */
    std::vector<ClockOutputSetting> clockOutputs;
    int mergedClockOutputs = 0;
    bool clockWhileStopped = true;
    bool smoothing = false;
    bool linkStartStopSync = false; // written only when on
};

/** What a configuration document changes in the set-up: each part only when the document has it.
    Voices are filled from the file (no regeneration); at most kMaxVoices, possibly none. */
struct SetUpChanges
{
    std::optional<float> tempo;        // as stored, narrowed to float (no clamping here)
    std::optional<float> syncOffsetMs; // limited to the engine's range
    std::optional<std::vector<VoiceParameters>> voices; // userScale: an index into `scales`
    std::vector<UserScale> scales; // always applied: the file's scales replace the set-up's
    SyncSetUp sync; // always applied: a document without "sync" has no clock output
    std::vector<MidiBinding> midiMap; // always applied (MidiMapDocument::read)
    KeysSettings keys; // always applied: a document without "keys" has them off
};

/** What reading a document's scales, controller lanes and programs came to, for the load box: each
    count 0 when nothing happened. */
struct LoadReport
{
    int leftOut = 0; // scales beyond UserScales::kMaxScales
    int refused = 0; // entries that were no scale: not an object, or no 1..12 pitch classes of 0..11
    juce::StringArray renamed; // names given to scales whose name was taken before them
    int voicesOffScale = 0; // voices naming a scale the file does not hold: they play Chromatic
    int lanesRefused = 0; // "ccLanes" entries that were no lane (CcLane::fromVar)
    int lanesLeftOut = 0; // lanes beyond CcLane::kMaxLanes in a voice
    ProgramLoadReport programs; // the voices' programs and banks (VoiceProgramDocument::describe)
    MidiMapReport midiMap; // what became of the "midiMap" member
    int keysRefused = 0; // keys settings and "followsKeys" refused or limited (KeysDocument)
    int rhythmRefused = 0; // a voice's "gateMode" or "direction" that names none (RhythmDocument::read)

    /** The load box's lines for these, each after a line break; empty when all is well. */
    juce::String getText() const;
};

/** The conversion between the engine's set-up and the configuration document: a juce::var tree
    of "version", "globalParameters", "voices", "scales" (only when the set-up has any) and, only when a clock setting differs from its
    default, "sync" (so that a set-up without clock output saves exactly as it did before there
    was any, and older versions, which ignore it, read the rest), as getState produces and
    setState consumes it.
    Plain functions, no engine and no lock: the engine copies its set-up out or applies the
    changes under its own lock.
*/
namespace ConfigurationDocument
{
/** The document for `setUp`, its members in file order. */
juce::var toDocument (const EngineSetUp& setUp);

/** What `document` changes; nothing at all when it is not an object. The sync offset and the clock
    outputs' offsets are limited to minOffsetMs..maxOffsetMs. */
std::optional<SetUpChanges> fromDocument (const juce::var& document, float minOffsetMs, float maxOffsetMs);

/** How many of `document`'s clock outputs fromDocument merges into one listed before them
    (SyncSetUp::mergedClockOutputs); 0 for a document that is not an object. */
int countMergedClockOutputs (const juce::var& document);

/** What reading `document`'s scales, the voices' "userScale", their "ccLanes" and their programs
    came to (fromDocument's view). */
LoadReport describeLoad (const juce::var& document);
} // namespace ConfigurationDocument

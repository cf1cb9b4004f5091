#pragma once

#include "base/Relaxed.h"
#include "engine/CcLane.h"
#include "engine/LoopHistory.h"
#include "engine/LoopHistory.h"
#include "engine/StepGenerator.h"
#include "engine/UserScales.h"
#include "engine/VoiceProgram.h"
#include "engine/VoiceTables.h"
#include "engine/VoiceRhythm.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The record of one voice: its pattern, playback position, output and generation settings.

    Threads: the engine's timer and MIDI threads read every field and write `sequence`,
    `gatePattern`, `currentStep`, `currentNote` and `history` (under the engine lock); the editor writes the
    scalar parameter fields from the message thread without a lock; the step display reads the
    pattern without a lock. Every scalar and every pattern entry is therefore Relaxed (tear-free).
    The two device strings are written only under the engine lock (SequencerEngine::setVoiceDevice)
    and read by the engine only under it. The arrays change length only while the engine lock is
    held by a load that replaces whole records.
*/
struct VoiceParameters
{
    VoiceParameters();

    /** Redraws all 32 notes and gates from scale, root, octave range and gate probability; a voice
        on a user scale draws from `userScales` (none given: the built-in `scale`). */
    void regenerate (RandomSource& random, const UserScales* userScales = nullptr);

    /** Lets one step keep, replace or nudge its note, as `lock` and `mutation` decide, drawing a
        replaced note as regenerate does; then each lane that is on evolves its value of the step
        (after the note's draws, so that a voice without lanes draws as before). A step outside the
        arrays does nothing and draws nothing. Real-time safe: no allocation, no lock. */
    void evolveStep (int step, RandomSource& random, const UserScales* userScales = nullptr);

    /** Takes the draws evolveStep would take for the step and changes nothing: a voice holding its
        loop draws from the shared source as if it evolved, so no other voice hears a difference.
        Real-time safe. */
    void holdStep (int step, RandomSource& random, const UserScales* userScales = nullptr);

    /** The degrees this voice draws from: its user scale's pitch classes when it is on one (an
        emptied slot gives Chromatic), else the built-in `scale`'s intervals. No allocation. */
    ScaleDegrees getScaleDegrees (const UserScales* userScales) const noexcept;

    /** Steps 0..length-1 of the pattern as they stand now, with the loop's length (1..32). */
    PlayedLoop currentLoop() const;

    /** Puts `loop` back into the pattern: its notes and gates into steps 0..length-1 and its
        length; the steps beyond keep theirs. The loop it replaces becomes the newest of the
        history, so that a restore can be undone. Draws nothing; a loop of length 0 does nothing. */
    void restoreLoop (const PlayedLoop& loop);

    /** The saved fields as a configuration object (20 members in file order, and "history" as a
        21st when the voice has played any loop). */
    juce::var toVar() const;

    /** Applies a configuration object in place: device, channel and "active" are always taken
        (absent: empty, 1, false); every other member only when present. Values are converted and
        limited, arrays truncated or padded to 32 entries. A non-object changes nothing. */
    void fromVar (const juce::var& voiceObject);

    std::vector<Relaxed<int>> sequence;      // MIDI note of each step, 0..127
    std::vector<Relaxed<bool>> gatePattern;  // true = the step sounds
    Relaxed<int> currentNote { -1 };         // note switched on and not yet off, -1 = none
    Relaxed<bool> active { true };
    Relaxed<int> currentStep { 0 };          // the step played last (playhead)
    juce::String midiDeviceID;               // empty = "No Device"
    juce::String midiDeviceName;
    Relaxed<int> midiChannel { 1 };          // 1..16
    Relaxed<bool> lockToGlobalTempo { true };
    Relaxed<int> division { 3 };             // index into the division table, 0..5
    Relaxed<int> sequenceLength { 16 };      // 1..32 steps in the loop
    Relaxed<int> scale { 0 };                // 0..15; Chromatic while on a user scale
    Relaxed<int> userScale { -1 };           // slot in the engine's UserScales, -1 = the built-in `scale`
    Relaxed<int> rootNote { 0 };             // 0..11
    Relaxed<int> octaveMin { 3 };            // 0..8
    Relaxed<int> octaveMax { 5 };            // 0..8
    Relaxed<float> lock { 0.5f };            // probability that a step keeps its note
    Relaxed<float> mutation { 0.0f };        // probability that a kept step is nudged
    Relaxed<float> gateProbability { 1.0f }; // probability that a new step sounds
    Relaxed<int> velocity { 100 };           // 1..127
    Relaxed<float> humanize { 0.0f };        // 0..1; below 0.001 it is off
    Relaxed<bool> isMuted { false };
    Relaxed<bool> isSolo { false };
    Relaxed<bool> followsKeys { true };     // moved by the transpose keyboard (KeyTranspose)
    std::array<CcLane, CcLane::kMaxLanes> ccLanes; // off by default
    VoiceProgram program;                    // none by default; under the engine lock
    LoopHistory history;                     // the last loops played, kept at each wrap
    VoiceRhythm rhythm;                      // swing, gate mode, ratchets, direction (defaults: none)

private:
    // evolveStep (`change`) or holdStep: the same draws, written only when changing.
    void drawStep (int step, RandomSource& random, const UserScales* userScales, bool change);
    // The note and gate part: what lock and mutation make of a step's `note` and `gate`; true when
    // they changed it.
    bool evolveNote (int& note, bool& gate, RandomSource& random, const UserScales* userScales) const;
};

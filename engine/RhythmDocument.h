#pragma once

#include "engine/VoiceRhythm.h"

#include <juce_core/juce_core.h>

/** A voice's rhythm settings in the configuration document: "swing" (0.5..0.75), "gateMode"
    ("probability" or "euclidean"), "euclidHits" and "euclidRotation" (integers), "ratchetProbability"
    (0..1), "ratchetCount" (2..4), "ratchetDecay" (0..0.5) and "direction" ("forward", "reverse",
    "pendulum", "random"), members of the voice's object. Each is written only when it differs from
    its default, so a straight voice saves as before and an older reader plays it straight.
    Plain functions, no lock (the engine copies its set-up out and applies it under its own).
*/
namespace RhythmDocument
{
/** Adds the members of `rhythm` that are not default to `voiceObject` (a voice's object). */
void write (const VoiceRhythm& rhythm, juce::var& voiceObject);

/** Takes the members `voiceObject` has into `rhythm`: numbers converted and limited to their
    ranges (hits and rotation to a pattern of `length` steps), a gate mode or direction that is
    none of the names refused (the setting keeps its value). Returns how many were refused. */
int read (VoiceRhythm& rhythm, const juce::var& voiceObject, int length);

/** How many of `voiceObject`'s members read() refuses. */
int countRefused (const juce::var& voiceObject);
} // namespace RhythmDocument

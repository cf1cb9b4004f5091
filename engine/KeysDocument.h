#pragma once

#include "engine/KeysSettings.h"
#include "engine/VoiceParameters.h"

#include <juce_core/juce_core.h>

/** The transpose keyboard's part of the configuration document: a "keys" object beside "sync",
    written only when a setting differs from its default, and each voice's "followsKeys", written
    only when off. A document without them loads the defaults, as before they existed.

    "keys": "inputId" and "inputName" (strings; absent: "Off"), "channel" (0 = Omni, 1..16),
    "centreNote" (0..127), "mode" ("chromatic" or "inScale"), "latch" (boolean); each member only
    when not at its default. Plain functions, no thread of their own.
*/
namespace KeysDocument
{
/** The "keys" value for `settings`, or void when every setting is at its default. */
juce::var toVar (const KeysSettings& settings);

/** What a "keys" value holds. A member of the wrong type keeps its default and counts in
    `refused`; a number out of range is limited and counts there too. */
KeysSettings fromVar (const juce::var& keys, int* refused = nullptr);

/** Adds "followsKeys" to a voice's object when the voice does not follow keys. */
void writeVoice (const VoiceParameters& voice, juce::var& voiceObject);

/** Takes "followsKeys" from a voice's object (absent: on); a value that is not a boolean
    counts in `refused` and leaves it on. */
void readVoice (VoiceParameters& voice, const juce::var& voiceObject, int* refused = nullptr);

/** The load box's line for `refused` settings (empty for none), after a line break. */
juce::String describeRefused (int refused);
} // namespace KeysDocument

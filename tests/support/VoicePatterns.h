#pragma once

#include "engine/VoiceParameters.h"

#include <vector>

/** A voice's 32 notes and 32 gates as plain vectors, for comparing whole patterns in tests. */
inline std::vector<int> notesOf (const VoiceParameters& voice)
{
    return { voice.sequence.begin(), voice.sequence.end() };
}

inline std::vector<bool> gatesOf (const VoiceParameters& voice)
{
    return { voice.gatePattern.begin(), voice.gatePattern.end() };
}

// The voices the timing benchmarks play: 16 voices x 1/32 with humanize 0.5, so that notes fall at
// hundreds of distinct times a second.
#pragma once

#include "engine/SequencerEngine.h"

namespace BenchVoices
{
constexpr int kVoices = 16;
constexpr int kDivision = 5; // 1/32
constexpr float kHumanize = 0.5f;

/** Every voice's humanize. */
inline void setHumanize (SequencerEngine& engine, float amount)
{
    for (int i = 0; i < engine.getNumVoices(); ++i)
        engine.getVoice (i)->humanize = amount;
}

/** kVoices voices at kDivision on `device`, each on its own channel, every step sounding, at `bpm`. */
inline void setUp (SequencerEngine& engine, const juce::String& device, float bpm)
{
    while (engine.getNumVoices() < kVoices)
        engine.addVoice();

    for (int i = 0; i < kVoices; ++i)
    {
        auto* voice = engine.getVoice (i);
        voice->division = kDivision;
        voice->lock = 1.0f;
        voice->mutation = 0.0f;
        voice->humanize = kHumanize;
        voice->midiChannel = i + 1;
        for (auto& gate : voice->gatePattern)
            gate = true;
        engine.setVoiceDevice (voice, device, {});
    }
    engine.setTempo (bpm);
}
} // namespace BenchVoices

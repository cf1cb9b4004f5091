#pragma once

#include "base/Relaxed.h"
#include "engine/StepGenerator.h"
#include "engine/VoiceTables.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>

/** One controller lane of a voice: a MIDI CC number, a range, and a value per step of the voice's
    pattern that drifts with the voice's lock and mutation (or a lock of its own), so that the lane
    evolves with the notes. Off by default.

    Threads: as the voice record's (VoiceParameters): the editor writes the settings from the
    message thread, the engine writes the values under its lock; every field is Relaxed. */
struct CcLane
{
    static constexpr int kMaxLanes = 2; // per voice
    static constexpr int kMaxController = 119; // 120..127 are channel mode messages
    static constexpr int kDefaultController = 74; // brightness: a lane that is heard at once

    CcLane() { values.fill (Relaxed<int> (64)); }

    /** Whether `controller` may carry a lane: 0..119 but bank select (0, 32) and the parameter
        number controls (6, 38, 98..101), which would change a synth's bank or parameters at every step. */
    static constexpr bool isAllowedController (int controller) noexcept
    {
        return controller >= 0 && controller <= kMaxController && controller != 0 && controller != 32
               && controller != 6 && controller != 38 && ! (controller >= 98 && controller <= 101);
    }

    /** How far one mutation moves a value at most: a sixteenth of the range, at least 1. */
    static int nudgeStep (int minValue, int maxValue) noexcept
    {
        return std::max (1, (std::abs (maxValue - minValue) + 1) / 16);
    }

    /** The lower and upper ends of the range, whichever way round they were set (0..127). */
    int low() const noexcept { return std::clamp (std::min (minValue.load(), maxValue.load()), 0, 127); }
    int high() const noexcept { return std::clamp (std::max (minValue.load(), maxValue.load()), 0, 127); }

    /** The lock this lane evolves with: its own, or the voice's `voiceLock`. */
    float effectiveLock (float voiceLock) const noexcept { return followsVoiceLock ? voiceLock : lock.load(); }

    /** Draws every step's value anew from the range. */
    void regenerate (RandomSource& random)
    {
        for (auto& value : values)
            value = std::uniform_int_distribution<int> (low(), high()) (random);
    }

    /** Lets one step keep (with probability `lockAmount`, nudged by `mutation`) or redraw its
        value, as a step's note does. Real-time safe. */
    void evolveStep (int step, float lockAmount, float mutation, RandomSource& random)
    {
        if (step >= 0 && step < kPatternSteps)
            values[(size_t) step] = evolvedValue (values[(size_t) step], lockAmount, mutation, random);
    }

    /** The value a step holding `current` evolves to, as evolveStep decides it; changes nothing
        (a held step draws the same and keeps its value). Real-time safe. */
    int evolvedValue (int current, float lockAmount, float mutation, RandomSource& random) const
    {
        if (drawUnit (random) > lockAmount)
            return std::uniform_int_distribution<int> (low(), high()) (random);

        int kept = std::clamp (current, low(), high()); // the range may have moved

        if (mutation > 0.0f && mutation > drawUnit (random))
        {
            const int reach = nudgeStep (low(), high());
            kept = std::clamp (kept + std::uniform_int_distribution<int> (-reach, reach) (random), low(), high());
        }

        return kept;
    }

    /** The lane as a voice's "ccLanes" entry: "controller", "min", "max", "lock" (only when it has
        its own) and "values" (all 32). */
    juce::var toVar() const;

    /** Turns the lane on from such an entry: the range limited to 0..127, the lock to 0..1, the
        values to the range (the first 32; missing ones the range's low end). False, and the lane
        unchanged, when the entry is not an object or its "controller" is not a number that
        isAllowedController. */
    bool fromVar (const juce::var& entry);

    Relaxed<bool> enabled { false };
    Relaxed<int> controller { kDefaultController }; // isAllowedController
    Relaxed<int> minValue { 0 }; // 0..127
    Relaxed<int> maxValue { 127 }; // 0..127
    Relaxed<bool> followsVoiceLock { true };
    Relaxed<float> lock { 0.5f }; // 0..1, while not following the voice's
    std::array<Relaxed<int>, kPatternSteps> values; // one per step, within the range
};

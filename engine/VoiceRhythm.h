#pragma once

#include "base/Relaxed.h"
#include "engine/EuclideanPattern.h"

#include <algorithm>
#include <cstdint>

/** A voice's rhythm settings beyond its step length: swing, the gate mode (probability or
    Euclidean hits), ratchets and the play direction. The defaults play exactly as a voice without
    them: straight, forward, gates by probability, no repeats.

    Threads: part of VoiceParameters, with its rule: the editor writes single fields from the
    message thread without a lock, the engine's threads and the step display read them; every
    field is Relaxed (tear-free). */
struct VoiceRhythm
{
    enum GateMode : int
    {
        probabilityGate = 0,
        euclideanGate = 1
    };
    enum Direction : int
    {
        forward = 0,
        reverse = 1,
        pendulum = 2,
        random = 3
    };

    static constexpr float kStraight = 0.5f, kMaxSwing = 0.75f;
    static constexpr int kDefaultHits = 4;
    static constexpr int kMinRatchetCount = 2, kMaxRatchetCount = 4;
    static constexpr float kMaxRatchetDecay = 0.5f;

    Relaxed<float> swing { kStraight }; // 0.5 (straight) .. 0.75: where an odd slot falls in its pair
    Relaxed<int> gateMode { probabilityGate };
    Relaxed<int> euclidHits { kDefaultHits }; // 0 .. the pattern length
    Relaxed<int> euclidRotation { 0 }; // 0 .. the pattern length - 1
    Relaxed<float> ratchetProbability { 0.0f }; // 0..1: the chance that a sounding step repeats
    Relaxed<int> ratchetCount { kMinRatchetCount }; // 2..4 notes in a step that repeats
    Relaxed<float> ratchetDecay { 0.0f }; // 0..0.5: velocity lost at each repeat
    Relaxed<int> direction { forward };

    // Not a setting: which steps (bit = step) sent repeats when they last played, written by the
    // engine at each step (engine lock) and read by the step display without it. Not saved.
    Relaxed<std::uint32_t> ratchetedSteps { 0u };

    /** Keeps the hits (0..length) and rotation (0..length-1) within a pattern of `length` steps. */
    void fitToLength (int length) noexcept
    {
        const int n = std::max (1, length);
        euclidHits = std::clamp (euclidHits.load(), 0, n);
        euclidRotation = std::clamp (euclidRotation.load(), 0, n - 1);
    }

    bool isEuclidean() const noexcept { return gateMode.load() == euclideanGate; }

    /** Whether the gate mode lets `step` of a pattern `length` steps long sound: any step by
        probability (its stored gate decides), only a hit when Euclidean. */
    bool letsStepSound (int step, int length) const noexcept
    {
        if (! isEuclidean())
            return true;
        const auto hits = EuclideanPattern::stepHits (euclidHits, length, euclidRotation);
        return step >= 0 && step < EuclideanPattern::kMaxSteps && ((hits >> step) & 1u) != 0;
    }

    /** Marks whether `step` (0..31) sent repeats this time it played. */
    void markRatcheted (int step, bool ratcheted) noexcept
    {
        if (step < 0 || step >= 32)
            return;
        const auto bit = std::uint32_t (1) << step;
        ratchetedSteps = ratcheted ? (ratchetedSteps.load() | bit) : (ratchetedSteps.load() & ~bit);
    }
};

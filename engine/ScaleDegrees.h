#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

/** The semitones above the root that a voice draws its notes from, in ascending order: a fixed
    array, so that the steps can build one on the real-time path without allocating. */
struct ScaleDegrees
{
    static constexpr int kMaxDegrees = 12;
    /** Every pitch class: bit i stands for i semitones above the root. */
    static constexpr std::uint16_t kAllPitchClasses = 0x0FFF;

    std::array<int, kMaxDegrees> intervals {};
    int count = 0; // 1..12 for any scale built here

    /** The degrees of a set of pitch classes (bit i = i semitones above the root); an empty set
        gives all twelve (Chromatic), so that a voice always has something to play. */
    static ScaleDegrees fromPitchClasses (std::uint16_t pitchClasses) noexcept
    {
        pitchClasses &= kAllPitchClasses;
        if (pitchClasses == 0)
            pitchClasses = kAllPitchClasses;

        ScaleDegrees degrees;
        for (int semitone = 0; semitone < kMaxDegrees; ++semitone)
            if ((pitchClasses & (1u << semitone)) != 0)
                degrees.intervals[(std::size_t) degrees.count++] = semitone;
        return degrees;
    }

    /** The pitch classes of a list of intervals (each taken modulo 12). */
    static std::uint16_t pitchClassesOf (const std::vector<int>& intervals) noexcept
    {
        std::uint16_t mask = 0;
        for (auto interval : intervals)
            mask = (std::uint16_t) (mask | (1u << (((interval % 12) + 12) % 12)));
        return mask;
    }
};

#pragma once

#include "sync/MidiClock.h"
#include "sync/TempoGrid.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

/** Most voices the engine holds. */
static constexpr int kMaxVoices = 16;

/** The built-in scale that plays every semitone: what a voice on a lost user scale falls back to. */
static constexpr int kChromaticScale = 15;

/** Entries in every voice's note and gate arrays. */
static constexpr int kPatternSteps = 32;


/** The semitone intervals of scale index `scale` above the root; an unknown index gives Major.
    The table itself, read in place (the steps read it on the real-time path). */
const std::vector<int>& getScaleIntervals (int scale);

/** Length of one step of `division` in beats: 4 / 2^division, in single precision. */
float stepLengthBeats (int division);

/** MIDI clock ticks per step of `division`: the integer part of stepLengthBeats * 24, at least 1. */
int ticksPerStep (int division);

/** Menu texts, in menu order (item id = index + 1). */
const juce::StringArray& getScaleNames();
const juce::StringArray& getRootNoteNames();
const juce::StringArray& getDivisionLabels();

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

    /** A built-in scale's intervals (getScaleIntervals) as degrees, the first kMaxDegrees of them. */
    static ScaleDegrees fromIntervals (const std::vector<int>& intervals) noexcept
    {
        ScaleDegrees degrees;
        for (auto interval : intervals)
            if (degrees.count < kMaxDegrees)
                degrees.intervals[(std::size_t) degrees.count++] = interval;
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

/** The voices' grid arithmetic: step lengths from tempo and division, and the grid of MIDI clock
    ticks a voice steps on. Plain functions of their arguments, all times in ms; the tempo, slot and
    timer-grid arithmetic they build on is TempoGrid's.
*/
namespace StepGrid
{
/** One step of `division` at `bpm`, in ms (double precision); 0 for a tempo no clock can run on
    (TempoGrid::beatLengthMs). */
inline double stepDurationMs (int division, float bpm)
{
    return (double) stepLengthBeats (division) * TempoGrid::beatLengthMs (bpm);
}

/** The first tick after `tick` on the grid of steps of `ticksPerStep` ticks counted from
    `origin`, or the origin itself when `tick` lies before it. */
inline int nextGridTickAfter (int origin, int tick, int ticksPerStep)
{
    const int g = tick - origin;
    return g < 0 ? origin : origin + g - g % ticksPerStep + ticksPerStep;
}
} // namespace StepGrid

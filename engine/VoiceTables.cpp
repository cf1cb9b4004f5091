/*
 * Holds the fixed scale, root and division tables and turns a division into a step length in beats
 * or clock ticks. The tables are tied together by position alone: a scale index picks both its
 * intervals and its name, a division index both its label and its length. Reordering one list
 * without its partner makes the menus show something other than what plays.
 */
#include "engine/VoiceTables.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Same order as getScaleNames, and index 15 must stay the chromatic row, since kChromaticScale
// points at it.
const std::array<std::vector<int>, 16> kScales {{
    { 0, 2, 4, 5, 7, 9, 11 },                   // Major
    { 0, 2, 3, 5, 7, 8, 10 },                   // Minor
    { 0, 2, 3, 5, 7, 9, 10 },                   // Dorian
    { 0, 1, 3, 5, 7, 8, 10 },                   // Phrygian
    { 0, 2, 4, 6, 7, 9, 11 },                   // Lydian
    { 0, 2, 4, 5, 7, 9, 10 },                   // Mixolydian
    { 0, 2, 3, 5, 7, 8, 10 },                   // Aeolian
    { 0, 1, 3, 5, 6, 8, 10 },                   // Locrian
    { 0, 2, 4, 7, 9 },                          // Pent Maj
    { 0, 3, 5, 7, 10 },                         // Pent Min
    { 0, 3, 5, 6, 7, 10 },                      // Blues
    { 0, 2, 3, 5, 7, 8, 11 },                   // Harm Min
    { 0, 2, 3, 5, 7, 9, 11 },                   // Mel Min
    { 0, 2, 3, 5, 6, 8, 9, 11 },                // Diminished
    { 0, 2, 4, 6, 8, 10 },                      // Whole Tone
    { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },   // Chromatic
}};
} // namespace

const std::vector<int>& getScaleIntervals (int scale)
{
    if (scale < 0 || scale >= (int) kScales.size())
        return kScales[0];

    return kScales[(size_t) scale];
}

float stepLengthBeats (int division)
{
    // 4 / 2^division, exactly, without pow (the timer's work asks for it for every voice at every run).
    return std::ldexp (4.0f, -division);
}

int ticksPerStep (int division)
{
    // Division 4 gives 0.25 * 24 = 6 ticks. The floor of 1 keeps nextGridTickAfter from taking a
    // remainder by zero.
    return std::max (1, (int) (stepLengthBeats (division) * (float) MidiClock::kPulsesPerBeat));
}

const juce::StringArray& getScaleNames()
{
    static const juce::StringArray names { "Major", "Minor", "Dorian", "Phrygian", "Lydian", "Mixolydian",
                                           "Aeolian", "Locrian", "Pent Maj", "Pent Min", "Blues", "Harm Min",
                                           "Mel Min", "Diminished", "Whole Tone", "Chromatic" };
    return names;
}

const juce::StringArray& getRootNoteNames()
{
    // The index is the number of semitones above C.
    static const juce::StringArray names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names;
}

const juce::StringArray& getDivisionLabels()
{
    // The index is the division: "1/16" at 4 matches 4 / 2^4 = 0.25 beats.
    static const juce::StringArray labels { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" };
    return labels;
}

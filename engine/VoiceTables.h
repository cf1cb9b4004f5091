#pragma once

#include "sync/MidiClock.h"

#include <juce_core/juce_core.h>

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

#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Standard MIDI Files read back by programs that are not ours: `midicsv` (which parses the file
    and prints every event as a line of CSV) and `fluidsynth` (which plays it into a WAV file). */
namespace ExternalMidiReaders
{
/** One line of midicsv's output: "track, tick, type, fields...". Quoted fields come unquoted. */
struct CsvEvent
{
    int track = 0;
    juce::int64 tick = 0;
    juce::String type;
    juce::StringArray fields;

    int field (int index) const { return fields[index].getIntValue(); }
};

struct CsvFile
{
    bool parsed = false; // midicsv ran and accepted the file
    juce::String output; // what midicsv printed (its error, when it refused the file)
    int format = -1, numTracks = 0, division = 0;
    std::vector<CsvEvent> events;

    /** The events of track `track` (1 = the first track), in file order. */
    std::vector<CsvEvent> ofTrack (int track) const;
    /** The track's Title_t text, empty when it has none. */
    juce::String trackName (int track) const;
    /** The time of `tick` in ms after tick 0, through the Tempo events of track 1 as a reader
        applies them (120 BPM until the first). */
    double msAt (juce::int64 tick) const;
};

/** Runs `midicsv file`. */
CsvFile readWithMidicsv (const juce::File& file);

struct Rendering
{
    bool rendered = false; // fluidsynth ran and wrote a WAV file that could be read
    juce::String output;
    double seconds = 0.0; // the WAV file's length
    int peak = 0; // the largest absolute 16-bit sample
    std::vector<double> loudness; // RMS of every kWindowMs of the sound, both channels

    static constexpr double kWindowMs = 50.0;

    /** Pearson's correlation of the two loudness curves over the length of the shorter. */
    double similarityTo (const Rendering& other) const;
};

/** Runs `fluidsynth -ni -F wav SOUNDFONT file` with the small General MIDI sound font. */
Rendering renderWithFluidsynth (const juce::File& file, const juce::File& wav);

/** Runs `csvmidi` on `csv` (midicsv's format), writing `file`: a MIDI file made by a writer
    that is not ours. */
bool writeWithCsvmidi (const juce::String& csv, const juce::File& file);

/** The sound font that renderWithFluidsynth uses. */
juce::File soundFont();
} // namespace ExternalMidiReaders

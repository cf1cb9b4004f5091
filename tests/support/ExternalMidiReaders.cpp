/*
 * Hands MIDI files to command-line programs and turns what they produce into values that can be
 * compared. midicsv's text becomes a list of events with tracks, ticks and fields, from which
 * names and times in milliseconds are worked out; csvmidi goes the other way, from text to a MIDI
 * file. fluidsynth renders a file to WAV, which is reduced to a peak, a length and a loudness
 * curve. Each path goes through one helper that runs the program and reports failure as false, so
 * callers look at the result's flag before its data.
 */
#include "tests/support/ExternalMidiReaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ExternalMidiReaders
{
namespace
{
constexpr int kTimeoutMs = 120000;

/** Runs a program to its end; its standard output and error, or empty when it failed to run. */
bool run (const juce::StringArray& command, juce::String& output)
{
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;

    // Reading to the end before waiting keeps the pipe drained, so a program with much to say does
    // not block on a full one. The text is kept even when the exit code then makes the result
    // false.
    output = process.readAllProcessOutput();
    return process.waitForProcessToFinish (kTimeoutMs) && process.getExitCode() == 0;
}

/** Splits one CSV line at commas outside double quotes; quotes ("" inside) are removed. */
juce::StringArray splitCsv (const juce::String& line)
{
    juce::StringArray fields;
    juce::String current;
    bool quoted = false;

    for (auto p = line.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '"')
        {
            // Inside quotes a doubled quote stands for one: "a ""b"", c" becomes the single field
            // a "b", c. At the line's last character the look ahead meets the terminating null,
            // which is no quote.
            if (quoted && *(p + 1) == '"')
            {
                current += '"';
                ++p;
            }
            else
            {
                quoted = ! quoted;
            }
        }
        else if (c == ',' && ! quoted)
        {
            fields.add (current.trim());
            current.clear();
        }
        else
        {
            current += juce::String::charToString (c);
        }
    }

    // The last field has no comma after it, so it is added here; even an empty line gives one
    // field.
    fields.add (current.trim());
    return fields;
}

juce::uint32 le32 (const char* p)
{
    // Copied rather than cast, since a chunk may start at an address not aligned for the type.
    juce::uint32 v;
    std::memcpy (&v, p, 4);
    return juce::ByteOrder::swapIfBigEndian (v);
}

juce::uint16 le16 (const char* p)
{
    juce::uint16 v;
    std::memcpy (&v, p, 2);
    return juce::ByteOrder::swapIfBigEndian (v);
}
} // namespace

std::vector<CsvEvent> CsvFile::ofTrack (int track) const
{
    std::vector<CsvEvent> result;
    std::copy_if (events.begin(), events.end(), std::back_inserter (result),
                  [track] (const CsvEvent& e) { return e.track == track; });
    return result;
}

juce::String CsvFile::trackName (int track) const
{
    for (const auto& e : ofTrack (track))
        if (e.type == "Title_t")
            return e.fields[0];

    return {};
}

// Adds up the stretches between tempo changes, each at its own tempo. With division 480, tempo
// 500000 from the start and 250000 at tick 960, tick 1440 is at 1000 + 250 = 1250 ms. Needs a
// non-zero division and track 1's events in tick order.
double CsvFile::msAt (juce::int64 tick) const
{
    double ms = 0.0;
    juce::int64 from = 0;
    // The MIDI file default, 120 beats a minute, holds until the first tempo event.
    double usPerQuarter = 500000.0;

    for (const auto& e : ofTrack (1))
    {
        if (e.type != "Tempo" || e.tick >= tick)
            continue;

        ms += (double) (e.tick - from) * usPerQuarter / (1000.0 * division);
        from = e.tick;
        usPerQuarter = e.field (0);
    }

    return ms + (double) (tick - from) * usPerQuarter / (1000.0 * division);
}

CsvFile readWithMidicsv (const juce::File& file)
{
    CsvFile csv;
    csv.parsed = run ({ "midicsv", file.getFullPathName() }, csv.output);

    if (! csv.parsed)
        return csv;

    for (const auto& line : juce::StringArray::fromLines (csv.output))
    {
        if (line.trim().isEmpty())
            continue;

        auto fields = splitCsv (line);
        CsvEvent e;
        e.track = fields[0].getIntValue();
        e.tick = fields[1].getLargeIntValue();
        e.type = fields[2];
        // Track, tick and type are taken off, so field 0 is the event's first own value, such as a
        // tempo event's microseconds per quarter.
        fields.removeRange (0, 3);
        e.fields = fields;

        if (e.type == "Header")
        {
            csv.format = e.field (0);
            csv.numTracks = e.field (1);
            csv.division = e.field (2);
        }

        csv.events.push_back (e);
    }

    return csv;
}

// The correlation of the two loudness curves over their common length, from -1 to 1. Overall
// volume drops out: { 1, 2, 3 } against { 2, 4, 6 } gives 4 / sqrt (2 * 8) = 1.
double Rendering::similarityTo (const Rendering& other) const
{
    const auto n = std::min (loudness.size(), other.loudness.size());

    if (n < 2)
        return 0.0;

    double meanA = 0.0, meanB = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        meanA += loudness[i] / (double) n;
        meanB += other.loudness[i] / (double) n;
    }

    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double a = loudness[i] - meanA, b = other.loudness[i] - meanB;
        ab += a * b;
        aa += a * a;
        bb += b * b;
    }

    // A curve that never varies has no correlation and would divide by zero, so it counts as 0.
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

bool writeWithCsvmidi (const juce::String& csv, const juce::File& file)
{
    // Deleted when this goes out of scope, which is after run has waited for csvmidi to finish.
    juce::TemporaryFile text (".csv");
    juce::String output;
    return text.getFile().replaceWithText (csv)
           && run ({ "csvmidi", text.getFile().getFullPathName(), file.getFullPathName() }, output);
}

juce::File soundFont() { return juce::File ("/usr/share/sounds/sf2/TimGM6mb.sf2"); }

Rendering renderWithFluidsynth (const juce::File& file, const juce::File& wav)
{
    Rendering rendering;
    // Removes an earlier rendering, so that it cannot be taken for this one's result.
    wav.deleteFile();

    if (! run (
            { "fluidsynth", "-ni", "-F", wav.getFullPathName(), soundFont().getFullPathName(), file.getFullPathName() },
            rendering.output))
        return rendering;

    juce::MemoryBlock bytes;
    if (! wav.loadFileAsData (bytes) || bytes.getSize() < 12)
        return rendering;

    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();

    if (std::memcmp (data, "RIFF", 4) != 0 || std::memcmp (data + 8, "WAVE", 4) != 0)
        return rendering;

    int channels = 0, sampleRate = 0, bits = 0;

    for (size_t at = 12; at + 8 <= size;)
    {
        const auto chunkSize = (size_t) le32 (data + at + 4);
        const auto* body = data + at + 8;
        // A chunk may claim more bytes than the file holds; only those present are read.
        const auto available = std::min (chunkSize, size - at - 8);

        if (std::memcmp (data + at, "fmt ", 4) == 0 && available >= 16)
        {
            channels = le16 (body + 2);
            sampleRate = (int) le32 (body + 4);
            bits = le16 (body + 14);
        }
        else if (std::memcmp (data + at, "data", 4) == 0 && channels > 0 && sampleRate > 0 && bits == 16)
        {
            const auto frames = available / (size_t) (2 * channels);
            // At least one frame, since the window length is a divisor below.
            const auto framesPerWindow = (size_t) std::max (1.0, sampleRate * Rendering::kWindowMs / 1000.0);
            rendering.seconds = (double) frames / sampleRate;
            double sumOfSquares = 0.0;

            for (size_t frame = 0; frame < frames; ++frame)
            {
                for (int c = 0; c < channels; ++c)
                {
                    // The cast to 16 bits restores the sign (0xFFFF is -1); held as an int, even
                    // -32768 has an absolute value that fits.
                    const int sample = (juce::int16) le16 (body + 2 * (frame * (size_t) channels + (size_t) c));
                    rendering.peak = std::max (rendering.peak, std::abs (sample));
                    sumOfSquares += (double) sample * sample;
                }

                // Closes a window when it is full or the sound ends. A short last window is still
                // divided by the full length, as if silence filled the rest.
                if ((frame + 1) % framesPerWindow == 0 || frame + 1 == frames)
                {
                    rendering.loudness.push_back (
                        std::sqrt (sumOfSquares / (double) (framesPerWindow * (size_t) channels)));
                    sumOfSquares = 0.0;
                }
            }

            rendering.rendered = true;
        }

        // RIFF chunks are padded to an even length: a 5-byte body moves on by 8 + 5 + 1 = 14.
        at += 8 + chunkSize + (chunkSize & 1);
    }

    return rendering;
}
} // namespace ExternalMidiReaders

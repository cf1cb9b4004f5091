#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

/** What importing a Scala scale file came to: the scale it gives, or why it was refused. */
struct ScalaImportResult
{
    bool accepted = false;
    juce::String refusal; // accepted false: the reason, as the box says it
    juce::String description; // the file's description line (trimmed)
    std::uint16_t pitchClasses = 0; // bit i = i semitones above the root; the root always in
    int degrees = 0; // the file's pitches, the octave included
    int merged = 0; // degrees that landed on a semitone taken already (the root's included)
    juce::StringArray roundedFar; // the degrees moved by more than kFarRoundingCents: "3 (315.6 cents)"

    /** The box's text: the refusal, or "7 degrees; 3 rounded by more than 10 cents: …". */
    juce::String getText() const;
};

/** Reading a Scala scale file (.scl): comment lines starting with "!", a description line, the
    number of pitches, then one pitch a line, in cents (a number with a ".") or as a ratio ("3/2",
    "2"); text after the pitch is ignored. Zendrel plays MIDI notes, so each degree is rounded to the
    nearest semitone above the root and degrees on one semitone merge. The scale must repeat at the
    octave (its last pitch 2/1 or 1200 cents). Any thread; plain functions.
*/
namespace ScalaImport
{
constexpr std::size_t kMaxFileBytes = 64 * 1024;
constexpr int kMaxDegrees = 128;
constexpr double kFarRoundingCents = 10.0;

/** The scale of a file's text. */
ScalaImportResult parse (const juce::String& text);

/** The scale of `numBytes` bytes of file content (UTF-8, or Windows-1252 where it is not). */
ScalaImportResult parseData (const void* data, std::size_t numBytes);

/** Reads `file` (a regular file only, at most kMaxFileBytes) and parses it. */
ScalaImportResult read (const juce::File& file);
} // namespace ScalaImport

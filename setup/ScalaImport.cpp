/*
 * Turns the text of a Scala file into a set of semitones above the root, one bit each, or into a
 * sentence saying why it was refused. read() loads the bytes, parseData() checks their size and
 * decodes them, and parse() walks the lines in order with one cursor. The first problem found
 * returns a fresh result, so a refusal carries no half-built scale. getText() words either outcome
 * for the box.
 */
#include "setup/ScalaImport.h"

#include "base/SafeJson.h"
#include "setup/RegularFile.h"

#include <cmath>
#include <optional>

namespace
{
constexpr double kOctaveCents = 1200.0;
// In cents: it absorbs the rounding of a computed octave, while a last pitch of 1199.9 is still
// refused.
constexpr double kOctaveTolerance = 0.001;

ScalaImportResult refused (const juce::String& reason)
{
    ScalaImportResult result;
    result.refusal = reason;
    return result;
}

/** A line as the box quotes it: trimmed, at most 40 characters. */
juce::String quoted (const juce::String& line)
{
    const auto trimmed = line.trim();
    return "\"" + (trimmed.length() > 40 ? trimmed.substring (0, 40) + "..." : trimmed) + "\"";
}

bool isDigits (const juce::String& text) { return text.isNotEmpty() && text.containsOnly ("0123456789"); }

/** The pitch a line gives, in cents above the root; nothing when it is no pitch. */
std::optional<double> readPitch (const juce::String& line)
{
    // "3/2 fifth" gives "3/2". A blank line gives an empty token, which fails the digit checks
    // below and so is no pitch.
    const auto token = line.trim().upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);

    if (token.containsChar ('.'))
    {
        // A sign is taken only on a value in cents: "-5.0" is a pitch, "-3/2" fails the digit
        // check of the ratio branch.
        const auto unsignedPart = token.startsWithChar ('-') || token.startsWithChar ('+') ? token.substring (1) : token;
        const auto digits = unsignedPart.removeCharacters (".");

        // Checked before converting, so that "1.2.3", "7.x" and a lone "." are refused; "700." and
        // ".5" pass.
        if (unsignedPart.indexOfChar ('.') != unsignedPart.lastIndexOfChar ('.') || ! isDigits (digits))
            return std::nullopt;

        return token.getDoubleValue();
    }

    const auto numerator = token.upToFirstOccurrenceOf ("/", false, false);
    const auto denominator = token.containsChar ('/') ? token.fromFirstOccurrenceOf ("/", false, false) : juce::String ("1");

    if (! isDigits (numerator) || ! isDigits (denominator))
        return std::nullopt;

    const double n = numerator.getDoubleValue(), d = denominator.getDoubleValue();

    // A zero on either side has no usable logarithm, and a very long run of digits can overflow a
    // double to infinity.
    if (! (n > 0.0 && d > 0.0 && std::isfinite (n) && std::isfinite (d)))
        return std::nullopt;

    // 3/2 gives 1200 x log2 (1.5), about 701.96 cents; a ratio below 1 gives negative cents.
    return kOctaveCents * std::log2 (n / d);
}

juce::String centsText (double cents) { return juce::String (cents, 1) + " cents"; }
} // namespace

juce::String ScalaImportResult::getText() const
{
    // Past this point the scale was accepted, so the counts below describe a complete parse.
    if (! accepted)
        return refusal;

    juce::String text;
    text << degrees << (degrees == 1 ? " degree" : " degrees");

    if (roundedFar.isEmpty())
        text << ", each within " << (int) ScalaImport::kFarRoundingCents << " cents of a semitone.";
    else
        text << "; " << roundedFar.size() << " rounded by more than " << (int) ScalaImport::kFarRoundingCents
             << " cents: " << roundedFar.joinIntoString (", ") << ".";

    if (merged > 0)
        text << "\n" << merged << (merged == 1 ? " degree landed" : " degrees landed")
             << " on a semitone taken already and merged.";

    return text;
}

ScalaImportResult ScalaImport::parse (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);

    // Blank lines at the end (a final line break among them) are no pitches.
    while (! lines.isEmpty() && lines[lines.size() - 1].trim().isEmpty())
        lines.remove (lines.size() - 1);

    // Comment lines are skipped wherever they are; every other line counts, blank ones too.
    int next = 0;
    // Gives an index rather than the text, so that a refusal can name the line as the file numbers
    // it, comments included. Each call uses up a line, so description, count and pitches must be
    // asked for in that order.
    auto nextLine = [&lines, &next]() -> std::optional<int>
    {
        while (next < lines.size() && lines[next].startsWithChar ('!'))
            ++next;
        if (next >= lines.size())
            return std::nullopt;
        return next++;
    };

    const auto descriptionLine = nextLine();
    const auto countLine = nextLine();

    if (! descriptionLine.has_value() || ! countLine.has_value())
        return refused ("The file holds no scale: a Scala file has a description line, then the number of pitches.");

    const auto countText = lines[*countLine].trim().upToFirstOccurrenceOf (" ", false, false);

    if (! isDigits (countText))
        return refused ("Line " + juce::String (*countLine + 1) + " should give the number of pitches: "
                        + quoted (lines[*countLine]) + ".");

    // The length is checked first: a longer run of digits might not fit the int that the
    // comparison needs.
    if (countText.length() > 6 || countText.getIntValue() > kMaxDegrees)
        return refused ("The scale has more than " + juce::String (kMaxDegrees) + " degrees.");

    const int count = countText.getIntValue();

    if (count == 0)
        return refused ("The scale has no degrees.");

    ScalaImportResult result;
    result.description = lines[*descriptionLine].trim();
    result.degrees = count;
    result.pitchClasses = 1; // the root, 1/1, which the file does not list
    double lastCents = 0.0;

    for (int degree = 1; degree <= count; ++degree)
    {
        const auto line = nextLine();

        if (! line.has_value())
            return refused ("The file ends after " + juce::String (degree - 1) + " of its " + juce::String (count)
                            + " pitches.");

        const auto cents = readPitch (lines[*line]);

        if (! cents.has_value())
            return refused ("Line " + juce::String (*line + 1) + " is not a pitch: " + quoted (lines[*line]) + ".");

        // Set before the loop can end, because the octave check after it reads the last pitch from
        // here. That last degree sets no bit and is never counted as merged or far rounded.
        lastCents = *cents;

        if (degree == count)
            break; // the octave: the root again

        // 315.6 cents gives semitone 3; a tie such as 350.0 goes away from zero, to 4.
        const auto semitone = (long) std::lround (*cents / 100.0);
        // Folds into one octave: 13 becomes 1. The remainder of a negative number is negative in
        // C++, so 12 is added before the second one: -1 becomes 11.
        const auto bit = (std::uint16_t) (1u << (int) (((semitone % 12) + 12) % 12));

        if ((result.pitchClasses & bit) != 0)
            ++result.merged;
        result.pitchClasses = (std::uint16_t) (result.pitchClasses | bit);

        // Measured against the semitone before folding, so a pitch above the octave is judged by
        // its own rounding: 315.6 is 15.6 from 300 and is listed.
        if (std::abs (*cents - 100.0 * (double) semitone) > kFarRoundingCents)
            result.roundedFar.add (juce::String (degree) + " (" + centsText (*cents) + ")");
    }

    // Reached only when every listed pitch was readable, so a bad line is reported before a wrong
    // octave. Lines after the last counted pitch are not looked at.
    if (std::abs (lastCents - kOctaveCents) > kOctaveTolerance)
        return refused ("The scale does not repeat at the octave: its last degree is " + centsText (lastCents)
                        + ", not 2/1 (1200 cents).");

    result.accepted = true;
    return result;
}

ScalaImportResult ScalaImport::parseData (const void* data, std::size_t numBytes)
{
    // read() passes on at most one byte over the limit, which is what makes an oversized file end
    // here.
    if (numBytes > kMaxFileBytes)
        return refused ("The file is larger than " + juce::String ((int) (kMaxFileBytes / 1024)) + " KiB.");

    return parse (SafeJson::decode (data, numBytes));
}

ScalaImportResult ScalaImport::read (const juce::File& file)
{
    juce::MemoryBlock bytes;

    // One byte more than the limit is enough to know that a file is too large.
    if (! RegularFile::read (file, kMaxFileBytes + 1, bytes))
        return refused ("The file could not be read.");

    return parseData (bytes.getData(), bytes.getSize());
}

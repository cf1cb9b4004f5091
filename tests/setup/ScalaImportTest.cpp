/*
 * Checks the Scala importer through its three entries: parse on text, parseData on raw bytes and
 * read on a file. A table of small scales runs through parse, each with the exact text it must
 * produce, so a change of wording or rounding in the importer shows up here. Two helpers build the
 * inputs and expected masks. The other tests cover line endings, the description, the size limit
 * and files that cannot be read.
 */
#include "setup/ScalaImport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace
{
// Sets bit n for semitone n, so { 0, 2 } gives binary 101, or 5. Semitones must lie in 0 to 15;
// higher bits are lost in the 16-bit cast.
std::uint16_t maskOf (std::initializer_list<int> semitones)
{
    std::uint16_t mask = 0;
    for (auto s : semitones)
        mask = (std::uint16_t) (mask | (1u << s));
    return mask;
}

// The last degree is written as 1200.000 whatever the step, so the list ends on the octave and
// only its length can be refused. Three decimals keep the point that marks a value as cents, not a
// ratio.
juce::String degreesInCents (int count, double step)
{
    juce::String text = "many\n" + juce::String (count) + "\n";
    for (int i = 1; i <= count; ++i)
        text << juce::String (i == count ? 1200.0 : step * i, 3) << "\n";
    return text;
}
} // namespace

TEST (ScalaImport, ATableOfFilesGivesPitchClassesOrTheRefusal)
{
    struct Case
    {
        const char* what;
        juce::String file;
        bool accepted;
        std::uint16_t pitchClasses; // accepted
        juce::String text; // the box's text
    };

    // In "degrees that merge", 20.0 and 40.0 both round to semitone 0 and 160.0 rounds to 2, which
    // leaves the mask { 0, 2 } and two merged degrees; the closing 1200.0 is not counted as
    // merged.
    const Case cases[] = {
        { "12-tone equal", "! 12tet.scl\n!\n12-tone equal temperament\n 12\n!\n 100.0\n 200.\n 300.0\n 400.0\n"
                           " 500.0\n 600.0\n 700.0\n 800.0\n 900.0\n 1000.0\n 1100.0\n 2/1\n",
          true, 0x0FFF, "12 degrees, each within 10 cents of a semitone." },
        { "just major", "! ji_major.scl\nJust major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n", true,
          maskOf ({ 0, 2, 4, 5, 7, 9, 11 }),
          "7 degrees; 3 rounded by more than 10 cents: 2 (386.3 cents), 5 (884.4 cents), 6 (1088.3 cents)." },
        { "ratios with text after them", "Pelog-like\n7\n 16/15 minor second\n6/5\n 4/3\n3/2 fifth\n8/5\n9/5\n2\n",
          true, maskOf ({ 0, 1, 3, 5, 7, 8, 10 }),
          "7 degrees; 4 rounded by more than 10 cents: 1 (111.7 cents), 2 (315.6 cents), 5 (813.7 cents), "
          "6 (1017.6 cents)." },
        { "cents with comments between", "! slendro.scl\n!\nSlendro in cents\n5\n! the degrees\n240.0\n480.0\n"
                                         "! middle\n720.0\n960.0\n1200.0\n",
          true, maskOf ({ 0, 2, 5, 7, 10 }),
          "5 degrees; 4 rounded by more than 10 cents: 1 (240.0 cents), 2 (480.0 cents), 3 (720.0 cents), "
          "4 (960.0 cents)." },
        { "degrees that merge", "Crowded\n4\n20.0\n40.0\n160.0\n1200.0\n", true, maskOf ({ 0, 2 }),
          "4 degrees; 3 rounded by more than 10 cents: 1 (20.0 cents), 2 (40.0 cents), 3 (160.0 cents).\n"
          "2 degrees landed on a semitone taken already and merged." },
        { "no octave", "Tritave\n3\n3/2\n7/4\n3/1\n", false, 0,
          "The scale does not repeat at the octave: its last degree is 1902.0 cents, not 2/1 (1200 cents)." },
        { "200 degrees", degreesInCents (200, 6.0), false, 0, "The scale has more than 128 degrees." },
        { "a bad line", "Bad\n3\n200.0\nfifth\n2/1\n", false, 0, "Line 4 is not a pitch: \"fifth\"." },
        { "a zero denominator", "Bad\n2\n3/0\n2/1\n", false, 0, "Line 3 is not a pitch: \"3/0\"." },
        { "a count that is no number", "Bad\nseven\n2/1\n", false, 0,
          "Line 2 should give the number of pitches: \"seven\"." },
        { "fewer pitches than counted", "Short\n5\n9/8\n5/4\n", false, 0, "The file ends after 2 of its 5 pitches." },
        { "empty", "", false, 0,
          "The file holds no scale: a Scala file has a description line, then the number of pitches." },
        { "only comments", "! nothing\n! here\n", false, 0,
          "The file holds no scale: a Scala file has a description line, then the number of pitches." },
        { "no degrees", "Nothing\n0\n", false, 0, "The scale has no degrees." },
    };

    for (const auto& c : cases)
    {
        // Every row fails at the same source lines, so the trace names the row.
        SCOPED_TRACE (c.what);
        const auto result = ScalaImport::parse (c.file);
        EXPECT_EQ (result.accepted, c.accepted);
        EXPECT_EQ (result.getText(), c.text);
        // Refused rows carry 0 only as a filler; their mask is not compared.
        if (c.accepted)
        {
            EXPECT_EQ (result.pitchClasses, c.pitchClasses);
        }
    }
}

TEST (ScalaImport, TheDescriptionAndCrLfLinesAreRead)
{
    // A comment comes before the description, whose surrounding spaces must go along with the
    // carriage returns. The closing 2/1 counts as one of the 7 degrees.
    const auto result = ScalaImport::parse ("!x\r\n  Just major \r\n7\r\n9/8\r\n5/4\r\n4/3\r\n3/2\r\n5/3\r\n15/8\r\n2/1\r\n");
    ASSERT_TRUE (result.accepted) << result.getText();
    EXPECT_EQ (result.description, "Just major");
    EXPECT_EQ (result.degrees, 7);
}

TEST (ScalaImport, FilesAreBoundedAndOnlyRegularFilesAreRead)
{
    juce::MemoryBlock big;
    // One byte over the limit, zero-filled so that the contents are defined: the size must be the
    // reason given.
    big.setSize (ScalaImport::kMaxFileBytes + 1, true);
    EXPECT_EQ (ScalaImport::parseData (big.getData(), big.getSize()).getText(), "The file is larger than 64 KiB.");

    ScratchFolder folder;
    const auto file = folder / "major.scl";
    ASSERT_TRUE (file.replaceWithText ("Major\n7\n200.\n400.\n500.\n700.\n900.\n1100.\n1200.\n"));
    const auto read = ScalaImport::read (file);
    EXPECT_TRUE (read.accepted);
    EXPECT_EQ (read.pitchClasses, maskOf ({ 0, 2, 4, 5, 7, 9, 11 }));

    EXPECT_EQ (ScalaImport::read (folder / "missing.scl").getText(), "The file could not be read.");
    // A folder exists but is no regular file, so it must be refused too; the wording is left open.
    EXPECT_FALSE (ScalaImport::read (folder.folder).accepted);
}

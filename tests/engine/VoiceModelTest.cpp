/*
 * Pins what a fresh voice record holds, that copies of it are separate values, and the tables that
 * turn stored indexes into scale intervals, step lengths and menu texts. Each test builds its own
 * data or calls free functions, so no order of tests matters.
 */
#include "engine/VoiceParameters.h"

#include <gtest/gtest.h>

TEST (VoiceModel, DefaultRecordHasEveryDefault)
{
    const VoiceParameters v;

    // Fatal on purpose: with fewer than 32 entries the loop below would index past the end.
    ASSERT_EQ (v.sequence.size(), 32u);
    ASSERT_EQ (v.gatePattern.size(), 32u);
    for (size_t i = 0; i < 32; ++i)
    {
        EXPECT_EQ (v.sequence[i], 60);
        EXPECT_TRUE (v.gatePattern[i]);
    }

    EXPECT_EQ (v.sequenceLength, 16);
    EXPECT_EQ (v.division, 3);
    EXPECT_EQ (v.scale, 0);
    EXPECT_EQ (v.rootNote, 0);
    EXPECT_EQ (v.octaveMin, 3);
    EXPECT_EQ (v.octaveMax, 5);
    EXPECT_FLOAT_EQ (v.lock, 0.5f);
    EXPECT_FLOAT_EQ (v.mutation, 0.0f);
    EXPECT_FLOAT_EQ (v.gateProbability, 1.0f);
    EXPECT_EQ (v.velocity, 100);
    EXPECT_FLOAT_EQ (v.humanize, 0.0f);
    EXPECT_EQ (v.midiChannel, 1);
    EXPECT_TRUE (v.midiDeviceID.isEmpty());
    EXPECT_TRUE (v.midiDeviceName.isEmpty());
    EXPECT_TRUE (v.active);
    EXPECT_TRUE (v.lockToGlobalTempo);
    EXPECT_FALSE (v.isMuted);
    EXPECT_FALSE (v.isSolo);
    // -1 lies outside MIDI's notes 0 to 127, so it cannot be mistaken for a sounding note.
    EXPECT_EQ (v.currentNote, -1);
    EXPECT_EQ (v.currentStep, 0);
}

TEST (VoiceModel, CopiesAreIndependentValues)
{
    VoiceParameters a;
    a.sequence[3] = 72;
    a.velocity = 20;

    VoiceParameters b = a;
    // Changes one array entry and one plain member of the copy; if the array were shared,
    // a.sequence[3] would read 40 below.
    b.sequence[3] = 40;
    b.velocity = 90;

    EXPECT_EQ (a.sequence[3], 72);
    EXPECT_EQ (a.velocity, 20);
    EXPECT_EQ (b.sequence[3], 40);
}

TEST (VoiceTables, ScaleTable)
{
    struct Case { int index; std::vector<int> intervals; };
    const Case cases[] = {
        { 0, { 0, 2, 4, 5, 7, 9, 11 } },
        { 1, { 0, 2, 3, 5, 7, 8, 10 } },
        { 6, { 0, 2, 3, 5, 7, 8, 10 } },
        { 8, { 0, 2, 4, 7, 9 } },
        { 10, { 0, 3, 5, 6, 7, 10 } },
        { 13, { 0, 2, 3, 5, 6, 8, 9, 11 } },
        { 15, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { 16, { 0, 2, 4, 5, 7, 9, 11 } },  // unknown indexes give Major
        { -1, { 0, 2, 4, 5, 7, 9, 11 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getScaleIntervals (c.index), c.intervals) << "scale " << c.index;

    // Sweeps every known index, including those the table above leaves out: five notes is a
    // pentatonic scale, twelve the chromatic one.
    for (int i = 0; i < 16; ++i)
    {
        const auto size = getScaleIntervals (i).size();
        EXPECT_GE (size, 5u);
        EXPECT_LE (size, 12u);
    }
}

TEST (VoiceTables, DivisionTable)
{
    struct Case { int division; float beats; int ticks; };
    // Ticks are beats times 24, cut to a whole number: division 3 gives 0.5 * 24 = 12, while
    // division 6 gives 1.5 and so 1.
    const Case cases[] = { { 0, 4.0f, 96 }, { 1, 2.0f, 48 }, { 2, 1.0f, 24 }, { 3, 0.5f, 12 },
                           { 4, 0.25f, 6 }, { 5, 0.125f, 3 }, { 6, 0.0625f, 1 } };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (stepLengthBeats (c.division), c.beats) << "division " << c.division;
        EXPECT_EQ (ticksPerStep (c.division), c.ticks) << "division " << c.division;
    }
}

TEST (VoiceTables, MenuTexts)
{
    EXPECT_EQ (getScaleNames().size(), 16);
    EXPECT_EQ (getScaleNames()[0], "Major");
    EXPECT_EQ (getScaleNames()[8], "Pent Maj");
    EXPECT_EQ (getScaleNames()[15], "Chromatic");
    // Joining the names checks their number, order and spelling in one comparison.
    EXPECT_EQ (getRootNoteNames().joinIntoString (" "), "C C# D D# E F F# G G# A A# B");
    EXPECT_EQ (getDivisionLabels().joinIntoString (" "), "1/1 1/2 1/4 1/8 1/16 1/32");
}

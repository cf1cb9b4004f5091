/*
 * Pins down how random notes, gates and humanize offsets are drawn and how a 32-step pattern
 * evolves on each pass. Each test seeds its own RandomSource, so a run repeats exactly and no test
 * depends on another. A pattern is filled by regenerate or set by hand, then evolveStep is called
 * step by step and the result is compared with a snapshot, a set of permitted values or the state
 * of a second generator. Lock decides whether a step is kept, mutation whether a kept note is
 * nudged, and gateProbability whether a drawn step sounds.
 */
#include "engine/StepGenerator.h"
#include "engine/VoiceParameters.h"
#include "tests/support/VoicePatterns.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Works out the expected pitches without the generator: root + interval + 12 x octave, so root 0
// in octaves 3 to 5 begins at 36. Clamped pitches merge in the set: root 11 in octave 10 starts at
// 131, which leaves only 127. The bounds must be in ascending order, as reversed ones give an
// empty set.
std::set<int> notesOfScale (int scale, int root, int octaveLow, int octaveHigh)
{
    std::set<int> notes;
    for (int octave = octaveLow; octave <= octaveHigh; ++octave)
        for (int interval : getScaleIntervals (scale))
            notes.insert (std::clamp (root + interval + 12 * octave, 0, 127));
    return notes;
}
} // namespace

TEST (StepGenerator, GenerateNoteYieldsExactlyTheScaleNotesInRange)
{
    // The expected octaves stand apart from the ones passed in because reversed bounds (5, 3) must
    // draw from octave 5 alone.
    struct Case { int scale, root, omin, omax, lowOctave, highOctave; };
    const Case cases[] = {
        { 0, 0, 3, 5, 3, 5 },    // the defaults: C major, 36..71
        { 9, 4, 2, 2, 2, 2 },    // E minor pentatonic, one octave
        { 15, 11, 8, 8, 8, 8 },  // root B in octave 8, chromatic: 107..118
        { 0, 0, 5, 3, 5, 5 },    // reversed bounds: always the minimum
        { 15, 11, 10, 10, 10, 10 }, // above 127: clamped
    };

    for (const auto& c : cases)
    {
        RandomSource random (1234);
        std::set<int> seen;
        // The sets are compared for equality, so every note of the scale has to turn up at least
        // once; too few draws could fail a correct generator.
        for (int i = 0; i < 5000; ++i)
            seen.insert (generateNote (c.scale, c.root, c.omin, c.omax, random));

        EXPECT_EQ (seen, notesOfScale (c.scale, c.root, c.lowOctave, c.highOctave))
            << "scale " << c.scale << " root " << c.root << " octaves " << c.omin << ".." << c.omax;
    }

    // The octave 8 case again with its ends written out, independent of notesOfScale: 11 + 96 =
    // 107, and 11 semitones up is 118.
    RandomSource random (5);
    std::set<int> chromaticB;
    for (int i = 0; i < 2000; ++i)
        chromaticB.insert (generateNote (15, 11, 8, 8, random));
    EXPECT_EQ (*chromaticB.begin(), 107);
    EXPECT_EQ (*chromaticB.rbegin(), 118);
}

TEST (StepGenerator, RegenerateRewritesAllStepsWithGateProbability)
{
    // Probabilities 1 and 0 must hold exactly for all 32 steps; 0.5 averages 16 open gates, and 4
    // to 28 leaves wide room for chance.
    struct Case { float gateProbability; int minOpen, maxOpen; };
    const Case cases[] = { { 1.0f, 32, 32 }, { 0.0f, 0, 0 }, { 0.5f, 4, 28 } };

    for (const auto& c : cases)
    {
        RandomSource random (77);
        VoiceParameters v;
        v.sequenceLength = 4; // the whole pattern is rewritten whatever the length
        v.gateProbability = c.gateProbability;
        v.regenerate (random);

        const auto gates = gatesOf (v);
        const auto open = (int) std::count (gates.begin(), gates.end(), true);
        EXPECT_GE (open, c.minOpen);
        EXPECT_LE (open, c.maxOpen);

        // The voice keeps its default scale, root and octaves, so these arguments must match those
        // defaults.
        const auto allowed = notesOfScale (0, 0, 3, 5);
        for (int note : notesOf (v))
            EXPECT_EQ (allowed.count (note), 1u) << note;
    }
}

TEST (StepGenerator, FullLockRepeatsTheLoopExactly)
{
    RandomSource random (3);
    VoiceParameters v;
    v.regenerate (random);
    v.lock = 1.0f;
    v.mutation = 0.0f;
    const auto notes = notesOf (v);
    const auto gates = gatesOf (v);

    for (int pass = 0; pass < 200; ++pass)
        for (int step = 0; step < 32; ++step)
            v.evolveStep (step, random);

    EXPECT_EQ (notesOf (v), notes);
    EXPECT_EQ (gatesOf (v), gates);
}

TEST (StepGenerator, FullMutationNudgesEveryKeptStepByAtMostTwoSemitones)
{
    RandomSource random (11);
    VoiceParameters v;
    v.regenerate (random);
    // A half-open pattern makes the gate comparison below meaningful, since both open and closed
    // steps have to survive the nudges.
    v.gateProbability = 0.5f;
    v.regenerate (random);
    // Both ends of the MIDI range are planted so that the range checks meet notes that a nudge
    // could push out.
    v.sequence[0] = 127;
    v.sequence[1] = 0;
    v.lock = 1.0f;
    v.mutation = 1.0f;
    const auto gates = gatesOf (v);

    std::set<int> moves;
    for (int pass = 0; pass < 100; ++pass)
    {
        // The snapshot is renewed on each pass because nudges add up: two passes can move a note
        // by four semitones.
        const auto before = notesOf (v);
        for (int step = 0; step < 32; ++step)
            v.evolveStep (step, random);
        const auto after = notesOf (v);

        for (size_t i = 0; i < 32; ++i)
        {
            const int move = after[i] - before[i];
            EXPECT_LE (std::abs (move), 2);
            EXPECT_GE (after[i], 0);
            EXPECT_LE (after[i], 127);
            // Nearer the ends clamping can shorten a move: from 126 a nudge of +2 stops at 127 and
            // would count as +1.
            if (before[i] >= 2 && before[i] <= 125)
                moves.insert (move);
        }
        EXPECT_EQ (gatesOf (v), gates);
    }

    EXPECT_EQ (moves, (std::set<int> { -2, -1, 0, 1, 2 }));
}

TEST (StepGenerator, NudgesClampAtTheEndsOfTheMidiRange)
{
    for (int note : { 0, 127 })
    {
        RandomSource random (21);
        VoiceParameters v;
        v.lock = 1.0f;
        v.mutation = 1.0f;
        std::set<int> seen;
        for (int i = 0; i < 200; ++i)
        {
            // Put back before every nudge, otherwise the note would wander away from the end and
            // leave the three expected values.
            v.sequence[0] = note;
            v.evolveStep (0, random);
            seen.insert (v.sequence[0]);
        }
        EXPECT_EQ (seen, note == 0 ? (std::set<int> { 0, 1, 2 }) : (std::set<int> { 125, 126, 127 }));
    }
}

TEST (StepGenerator, SilenceWithoutLockAndGateStaysSilent)
{
    RandomSource random (8);
    VoiceParameters v;
    v.regenerate (random);
    v.lock = 0.0f;
    v.gateProbability = 0.0f;

    // One pass is enough, since with lock at 0 every step is replaced and a gate probability of 0
    // makes each a rest.
    for (int step = 0; step < 32; ++step)
        v.evolveStep (step, random);
    EXPECT_EQ (gatesOf (v), std::vector<bool> (32, false));

    v.lock = 0.9f; // kept steps stay rests, replaced ones are drawn as rests again
    for (int pass = 0; pass < 20; ++pass)
        for (int step = 0; step < 32; ++step)
            v.evolveStep (step, random);
    EXPECT_EQ (gatesOf (v), std::vector<bool> (32, false));
}

TEST (StepGenerator, ZeroLockReplacesPracticallyEveryPass)
{
    RandomSource random (9);
    VoiceParameters v;
    v.lock = 0.0f;
    // The widest choice keeps repeats rare: 12 notes in 9 octaves are 108 pitches, so about 9 of
    // 1000 even draws would repeat the previous one.
    v.scale = 15;
    v.octaveMin = 0;
    v.octaveMax = 8;
    int changed = 0;
    for (int pass = 0; pass < 1000; ++pass)
    {
        const int before = v.sequence[5];
        v.evolveStep (5, random);
        changed += v.sequence[5] != before ? 1 : 0;
    }
    EXPECT_GT (changed, 950); // only a redraw of the same note keeps it
}

TEST (StepGenerator, DrawsOnlyWhatTheRulesAskFor)
{
    // Each case: the voice settings, the step, and how many generator outputs one evolveStep uses.
    struct Case { const char* name; float lock, mutation; int step; int draws; };
    const Case cases[] = {
        { "step below range", 0.0f, 1.0f, -1, 0 },
        { "step beyond range", 0.0f, 1.0f, 32, 0 },
        { "kept without mutation", 1.0f, 0.0f, 4, 1 },
    };

    for (const auto& c : cases)
    {
        // Both generators start in the same state. Skipping the expected number of outputs on one
        // and comparing states catches a draw too many as well as one too few.
        RandomSource random (99), expected (99);
        VoiceParameters v;
        v.lock = c.lock;
        v.mutation = c.mutation;
        v.evolveStep (c.step, random);
        expected.discard ((unsigned long long) c.draws);
        EXPECT_EQ (random, expected) << c.name;
    }
}

TEST (StepGenerator, HumanizeBelowThresholdChangesNothingAndDrawsNothing)
{
    RandomSource random (4), untouched (4);
    VoiceParameters v;
    v.velocity = 87;
    // Just under the threshold of 0.001, which itself already counts as on in the second half.
    v.humanize = 0.0009f;

    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ (humanizedVelocity (v.velocity, v.humanize, random), 87);
        EXPECT_EQ (humanizeTimingOffsetMs (v.humanize, random), 0.0);
    }
    EXPECT_EQ (random, untouched);

    v.humanize = 0.001f;
    std::set<int> velocities;
    std::set<double> offsets;
    for (int i = 0; i < 1000; ++i)
    {
        velocities.insert (humanizedVelocity (v.velocity, v.humanize, random));
        offsets.insert (humanizeTimingOffsetMs (v.humanize, random));
    }
    EXPECT_GT (offsets.size(), 100u);
    EXPECT_EQ (velocities, (std::set<int> { 87 })); // sigma 0.015: always rounds back
}

TEST (StepGenerator, HumanizedValuesStayInTheirRanges)
{
    struct Case { int velocity; };
    for (const Case c : { Case { 1 }, Case { 127 }, Case { 64 } })
    {
        RandomSource random ((unsigned) c.velocity);
        VoiceParameters v;
        v.velocity = c.velocity;
        v.humanize = 1.0f;
        // Starting outside the velocity range lets the first draw set both extremes; the timing
        // extremes can start at 0 because offsets fall on both sides of it.
        int lowest = 1000, highest = -1000;
        double earliest = 0, latest = 0;
        for (int i = 0; i < 20000; ++i)
        {
            const int vel = humanizedVelocity (v.velocity, v.humanize, random);
            lowest = std::min (lowest, vel);
            highest = std::max (highest, vel);
            const double t = humanizeTimingOffsetMs (v.humanize, random);
            earliest = std::min (earliest, t);
            latest = std::max (latest, t);
        }
        EXPECT_GE (lowest, 1);
        EXPECT_LE (highest, 127);
        if (c.velocity == 1)
        {
            EXPECT_EQ (lowest, 1);
        }
        if (c.velocity == 127)
        {
            EXPECT_EQ (highest, 127);
        }
        // Exact equality works because offsets beyond the limit are clamped to it, and 20000 draws
        // are enough to reach both limits.
        EXPECT_EQ (earliest, -40.0);
        EXPECT_EQ (latest, 40.0);
    }
}

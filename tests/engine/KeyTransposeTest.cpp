// The transpose keyboard's arithmetic and keys: chromatic and in-scale moves against hand-worked
// notes, the range kept by octaves, and which key transposes while keys are held or latched.
#include "engine/KeyTranspose.h"
#include "engine/VoiceParameters.h"

#include <gtest/gtest.h>

namespace
{
// Each list holds semitones above the root, ascending from 0. The root itself goes to move
// separately, so the same seven numbers serve C major (root 0) and D major (root 2) in the table
// below.
ScaleDegrees major() { return ScaleDegrees::fromIntervals ({ 0, 2, 4, 5, 7, 9, 11 }); }
ScaleDegrees minorPentatonic() { return ScaleDegrees::fromIntervals ({ 0, 3, 5, 7, 10 }); }

// The channel defaults to 1, which a keyboard on its default settings accepts. The velocity has to
// be above 0, because a note-on of velocity 0 counts as a release.
juce::MidiMessage on (int note, int channel = 1) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); }
juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }
} // namespace

// Calls KeyTranspose::move directly, with no keyboard state, so a failure here lies in the
// arithmetic and not in the choice of key.
TEST (KeyTranspose, MovesNotesBySemitonesOrByTheVoicesOwnDegrees)
{
    struct Case
    {
        // Printed when the case fails, since the loop's assertion alone would not tell which row
        // it was.
        const char* what;
        // The second number is the key's distance from the centre note, negative for a key below
        // it.
        int note, semitones;
        bool inScale;
        ScaleDegrees degrees;
        int root, expected;
    };

    // In scale, the distance is first turned into a count of degrees, rounding down, and the note
    // then moves by that count. For F# (66) moved by 4, 4 semitones are two degrees; F# lies 1
    // above F (65), F goes up two degrees to A (69), and the 1 is added back: 70. Rounding goes
    // down below the centre too, so -2 is two degrees and not one. Results out of range shift by
    // 12: 127 moved two degrees gives 131, then 119, which keeps the pitch class and so the scale.
    const Case cases[] = {
        { "chromatic up a tone", 60, 2, false, major(), 0, 62 },
        { "chromatic down a fifth", 60, -7, false, major(), 0, 53 },
        { "C major moved by D: one degree", 60, 2, true, major(), 0, 62 },
        { "E moved by D in C major lands on F", 64, 2, true, major(), 0, 65 },
        { "B moved by D in C major crosses the octave", 71, 2, true, major(), 0, 72 },
        { "a key between degrees counts as the one below", 64, 1, true, major(), 0, 64 },
        { "a key a third up: two degrees", 62, 4, true, major(), 0, 65 },
        { "a key below the centre: B is one degree down", 60, -1, true, major(), 0, 59 },
        { "Bb below the centre counts as A", 60, -2, true, major(), 0, 57 },
        { "an octave of keys is an octave of degrees", 64, 12, true, major(), 0, 76 },
        { "off the scale keeps its distance above the degree below", 61, 2, true, major(), 0, 63 },
        { "F# in C major, two degrees up: A#", 66, 4, true, major(), 0, 70 },
        { "D major's degrees, laid from its root", 62, 2, true, major(), 2, 64 },
        { "pentatonic: a tone counts as the degree below (the root)", 60, 2, true, minorPentatonic(), 0, 60 },
        { "pentatonic: a minor third is one degree", 67, 3, true, minorPentatonic(), 0, 70 },
        { "beyond 127 by octaves", 125, 7, false, major(), 0, 120 },
        { "below 0 by octaves", 3, -5, false, major(), 0, 10 },
        { "in scale beyond 127 stays in the scale", 127, 4, true, major(), 0, 119 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KeyTranspose::move (c.note, c.semitones, c.inScale, c.degrees, c.root), c.expected) << c.what;
}

// Walks one keyboard through a sequence of presses, where each check depends on the keys left held
// by the lines before it.
TEST (KeyTranspose, HeldKeysTransposeWhileHeldAndLatchKeepsTheLast)
{
    KeyTranspose keys;
    keys.setInputSlot (3);
    VoiceParameters voice;

    keys.handleInputMessage (3, on (64), 0.0);
    // With the default centre of 60, key 64 is 4 semitones up, so 60 becomes 64.
    EXPECT_EQ (keys.transpose (voice, 60, nullptr), 64);
    keys.handleInputMessage (3, on (67), 0.0);
    EXPECT_EQ (keys.getActiveKey(), 67) << "the last key pressed";
    keys.handleInputMessage (3, off (67), 0.0);
    EXPECT_EQ (keys.getActiveKey(), 64) << "back to the key still held";
    keys.handleInputMessage (3, off (64), 0.0);
    EXPECT_EQ (keys.getActiveKey(), -1) << "no key held: no transposition";
    EXPECT_EQ (keys.transpose (voice, 60, nullptr), 60);

    // Another slot, or a note-on of velocity 0 (a note-off), changes nothing held.
    keys.handleInputMessage (2, on (70), 0.0);
    // Had this counted as a press, 71 would now be the active key.
    keys.handleInputMessage (3, juce::MidiMessage::noteOn (1, 71, (juce::uint8) 0), 0.0);
    EXPECT_EQ (keys.getActiveKey(), -1);

    // A local copy: changes to it reach the keyboard when setSettings is called, and it is reused
    // further down to switch the latch off again.
    auto settings = keys.getSettings();
    settings.latch = true;
    keys.setSettings (settings);
    keys.handleInputMessage (3, on (55), 0.0);
    keys.handleInputMessage (3, off (55), 0.0);
    EXPECT_EQ (keys.getActiveKey(), 55) << "latched";
    // Key 55 is 5 below the centre, and it goes on transposing after its release.
    EXPECT_EQ (keys.transpose (voice, 60, nullptr), 55);

    // A voice that does not follow keys plays untransposed.
    voice.followsKeys = false;
    EXPECT_EQ (keys.transpose (voice, 60, nullptr), 60);

    // Latch off with no key held: back to no transposition at once.
    settings.latch = false;
    // Key 55 was released earlier, so nothing held can take over from the latch.
    keys.setSettings (settings);
    EXPECT_EQ (keys.getActiveKey(), -1);
}

// Covers the two ways a note-on can arrive on the right slot and still not transpose: a wrong
// channel, or a key used to set the centre.
TEST (KeyTranspose, ListensToItsChannelAndTakesTheCentreFromAKey)
{
    KeyTranspose keys;
    keys.setInputSlot (0);
    auto settings = keys.getSettings();
    settings.channel = 5;
    keys.setSettings (settings);

    keys.handleInputMessage (0, on (62, 4), 0.0);
    EXPECT_EQ (keys.getActiveKey(), -1) << "another channel";
    keys.handleInputMessage (0, on (62, 5), 0.0);
    EXPECT_EQ (keys.getActiveKey(), 62);
    // Releasing 62 first matters: if it were still held, the last check on the active key could
    // not be put down to key 48 alone.
    keys.handleInputMessage (0, off (62, 5), 0.0);

    // Arms the capture for a single key; the next accepted note-on sets the centre and disarms it.
    keys.captureCentre (true);
    keys.handleInputMessage (0, on (48, 5), 0.0);
    EXPECT_FALSE (keys.isCapturingCentre());
    EXPECT_EQ (keys.getSettings().centreNote, 48);
    // Key 48 has not been released here, so -1 shows that it was never taken as a held key.
    EXPECT_EQ (keys.getActiveKey(), -1) << "the key that set the centre transposes nothing";

    // Out-of-range settings are limited.
    settings.channel = 40;
    settings.centreNote = -3;
    // This copy dates from before the capture, so storing it also replaces the centre of 48; -3 is
    // raised to 0 and channel 40 lowered to 16.
    keys.setSettings (settings);
    EXPECT_EQ (keys.getSettings().channel, 16);
    EXPECT_EQ (keys.getSettings().centreNote, 0);
}

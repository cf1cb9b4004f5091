/*
 * Transposes voices' notes by the key played on a MIDI input, measured from a centre note. Note
 * messages maintain a list of held keys, and the newest is published through atomics, which
 * transpose reads without touching the list. The move is either plain semitones or steps along the
 * voice's scale, and its result is folded by octaves into the MIDI range.
 */
#include "engine/KeyTranspose.h"

#include "engine/UserScales.h"
#include "engine/VoiceParameters.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace
{
// Rounds towards minus infinity where plain division rounds towards zero, so -1 over 12 gives -1
// and notes below the root land in the octave beneath. Needs b above 0.
int floorDiv (int a, int b) noexcept { return a >= 0 ? a / b : -((-a + b - 1) / b); }

/** Where `semitones` above the root falls on the scale: the degree at or below it, counted from
    the root's octave (degree 0 of octave 0 is the lowest interval), and how far above that degree
    it lies. */
struct Position
{
    int degree = 0; // octaves * count + index
    int above = 0;
};

// Needs at least one degree, and intervals in ascending order since the last one that fits wins.
// On 0 2 4 5 7 9 11, 6 semitones give degree 3 with 1 above, and -1 gives degree -1 with 0 above.
Position positionOf (int semitones, const ScaleDegrees& degrees) noexcept
{
    int octave = floorDiv (semitones, 12);
    const int pitchClass = semitones - octave * 12;
    int index = -1;

    for (int i = 0; i < degrees.count; ++i)
        if (degrees.intervals[(size_t) i] <= pitchClass)
            index = i;

    int below = index >= 0 ? degrees.intervals[(size_t) index] : 0;

    if (index < 0) // under the lowest interval: the degree below is the octave below's highest
    {
        --octave;
        index = degrees.count - 1;
        below = degrees.intervals[(size_t) index] - 12;
    }

    return { octave * degrees.count + index, pitchClass - below };
}

// Whole octaves keep the pitch class: 130 becomes 118.
int intoMidiRange (int note) noexcept
{
    while (note > 127)
        note -= 12;
    while (note < 0)
        note += 12;
    return note;
}
} // namespace

int KeyTranspose::move (int note, int semitones, bool byDegrees, const ScaleDegrees& degrees, int root) noexcept
{
    if (semitones == 0)
        return intoMidiRange (note);

    if (! byDegrees || degrees.count <= 0)
        return intoMidiRange (note + semitones);

    // The key's distance in degrees: its place on the scale laid from the centre, less the
    // centre's own (which a scale without its root does not hold as degree 0).
    const int steps = positionOf (semitones, degrees).degree - positionOf (0, degrees).degree;
    // A note off the scale keeps its distance above its degree. In C major with root 0 and a key 2
    // semitones up (one step), 64 is degree 37 and moves to 65, while 66 is degree 38 plus 1 and
    // moves to 68.
    const auto from = positionOf (note - root, degrees);
    const int degree = from.degree + steps;
    const int octave = floorDiv (degree, degrees.count);
    const int index = degree - octave * degrees.count;
    return intoMidiRange (root + octave * 12 + degrees.intervals[(size_t) index] + from.above);
}

// press records latchedKey even while latch is off, so turning latch on takes up the last key
// pressed.
int KeyTranspose::getActiveKey() const noexcept { return latch.load() ? latchedKey.load() : heldKey.load(); }

int KeyTranspose::transpose (const VoiceParameters& voice, int note, const UserScales* userScales) const noexcept
{
    const int key = getActiveKey();

    if (key < 0 || ! voice.followsKeys.load() || note < 0)
        return note;

    const int semitones = key - centreNote.load();
    // Read once, so that the flag and the scale handed to move agree even if the setting changes
    // meanwhile.
    const bool byDegrees = inScale.load();
    return move (note, semitones, byDegrees, byDegrees ? voice.getScaleDegrees (userScales) : ScaleDegrees {},
                 voice.rootNote.load());
}

void KeyTranspose::setSettings (const KeysSettings& settings)
{
    JUCE_ASSERT_MESSAGE_THREAD
    inputId = settings.inputId;
    inputName = settings.inputName;
    channel = std::clamp (settings.channel, KeysSettings::kOmni, 16);
    centreNote = std::clamp (settings.centreNote, 0, 127);
    inScale = settings.inScale;
    latch = settings.latch;
}

KeysSettings KeyTranspose::getSettings() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return { inputId, inputName, channel.load(), centreNote.load(), inScale.load(), latch.load() };
}

void KeyTranspose::setInputSlot (int slot)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (inputSlot.load() < 0);
    // Cleared before the new slot is published, while handleInputMessage still turns messages
    // away.
    clearKeys();
    inputSlot = slot;
}

void KeyTranspose::handleInputMessage (int slot, const juce::MidiMessage& message, double) noexcept
{
    if (slot < 0 || slot != inputSlot.load())
        return;

    const int wanted = channel.load();

    if (wanted != KeysSettings::kOmni && message.getChannel() != wanted)
        return;

    if (message.isNoteOn())
    {
        // The exchange lets just one note-on become the centre; that key is not pressed as well.
        bool expected = true;

        if (capturingCentre.compare_exchange_strong (expected, false))
            centreNote = message.getNoteNumber();
        else
            press (message.getNoteNumber());
    }
    else if (message.isNoteOff())
    {
        releaseKey (message.getNoteNumber());
    }
    else if (message.isAllNotesOff() || message.isAllSoundOff())
    {
        // latchedKey stays, so a latched transposition outlasts this message.
        ZENDREL_ONE_THREAD_AT_A_TIME (inputThread);
        numHeld = 0;
        heldKey = -1;
    }
}

void KeyTranspose::press (int key) noexcept
{
    ZENDREL_ONE_THREAD_AT_A_TIME (inputThread);
    releaseKey (key); // pressed again: it moves to the end

    if (numHeld < (int) held.size())
        held[(size_t) numHeld++] = (std::int8_t) key;

    heldKey = key;
    latchedKey = key;
}

// The newest key still down takes over: with 60, 64 and 67 held, releasing 67 returns to 64. A key
// not in the list changes nothing.
void KeyTranspose::releaseKey (int key) noexcept
{
    ZENDREL_ONE_THREAD_AT_A_TIME (inputThread);
    const auto end = held.begin() + numHeld;
    const auto last = std::remove (held.begin(), end, (std::int8_t) key);
    numHeld = (int) (last - held.begin());
    heldKey = numHeld > 0 ? held[(size_t) numHeld - 1] : -1;
}

void KeyTranspose::clearKeys() noexcept
{
    ZENDREL_ONE_THREAD_AT_A_TIME (inputThread);
    numHeld = 0;
    heldKey = -1;
    latchedKey = -1;
}

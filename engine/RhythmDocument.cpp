/*
 * Converts a voice's rhythm settings to and from members of its JSON object. Writing compares each
 * setting with a default-constructed VoiceRhythm and leaves out those that match; reading changes
 * just the settings whose members are present, so what is absent keeps the value the caller passed
 * in. Numbers are limited to their range, while the two named settings go through the name tables
 * and are refused when the name is unknown. Counting refusals runs the same read on a throwaway
 * object, so both agree.
 */
#include "engine/RhythmDocument.h"

#include "base/ExactEquality.h"
#include "base/VarConversion.h"
#include "engine/EuclideanPattern.h"

#include <array>

namespace
{
// A name's position is the number stored in the setting, so reordering or inserting names changes
// what the stored numbers mean: direction 2 is written as "pendulum" and read back as 2.
const std::array<const char*, 2> kGateModes { "probability", "euclidean" };
const std::array<const char*, 4> kDirections { "forward", "reverse", "pendulum", "random" };

/** The index of `value`'s name in `names`; -1 when it is none of them (or no string). */
template <size_t N>
int indexOfName (const juce::var& value, const std::array<const char*, N>& names)
{
    if (! value.isString())
        return -1;

    for (size_t i = 0; i < N; ++i)
        if (value.toString() == names[i])
            return (int) i;

    return -1;
}

/** A named member: refused (-1) when present and no name; the index, or `fallback` when absent. */
template <size_t N>
int readName (const juce::DynamicObject& object, const char* member, const std::array<const char*, N>& names,
              int fallback)
{
    if (! object.hasProperty (member))
        return fallback;

    return indexOfName (object.getProperty (member), names);
}
} // namespace

void RhythmDocument::write (const VoiceRhythm& rhythm, juce::var& voiceObject)
{
    auto* object = voiceObject.getDynamicObject();

    if (object == nullptr)
        return;

    // Defaults are taken from the type itself, so a changed default also changes which members are
    // left out, and how documents without them read.
    const VoiceRhythm straight;
    auto differs = [] (float a, float b) { return ! exactlyEqual (a, b); };

    if (differs (rhythm.swing, straight.swing))
        object->setProperty ("swing", (double) rhythm.swing.load());
    // The range check guards the table lookup: a mode with no name is left out of the document.
    if (rhythm.gateMode != straight.gateMode && rhythm.gateMode >= 0 && rhythm.gateMode < (int) kGateModes.size())
        object->setProperty ("gateMode", kGateModes[(size_t) rhythm.gateMode.load()]);
    if (rhythm.euclidHits != straight.euclidHits)
        object->setProperty ("euclidHits", rhythm.euclidHits.load());
    if (rhythm.euclidRotation != straight.euclidRotation)
        object->setProperty ("euclidRotation", rhythm.euclidRotation.load());
    if (differs (rhythm.ratchetProbability, straight.ratchetProbability))
        object->setProperty ("ratchetProbability", (double) rhythm.ratchetProbability.load());
    if (rhythm.ratchetCount != straight.ratchetCount)
        object->setProperty ("ratchetCount", rhythm.ratchetCount.load());
    if (differs (rhythm.ratchetDecay, straight.ratchetDecay))
        object->setProperty ("ratchetDecay", (double) rhythm.ratchetDecay.load());
    if (rhythm.direction != straight.direction && rhythm.direction >= 0 && rhythm.direction < (int) kDirections.size())
        object->setProperty ("direction", kDirections[(size_t) rhythm.direction.load()]);
}

int RhythmDocument::read (VoiceRhythm& rhythm, const juce::var& voiceObject, int length)
{
    const auto* object = voiceObject.getDynamicObject();

    if (object == nullptr)
        return 0;

    auto has = [object] (const char* name) { return object->hasProperty (name); };
    auto get = [object] (const char* name) { return object->getProperty (name); };

    if (has ("swing"))
        rhythm.swing = toLimitedReal (get ("swing"), VoiceRhythm::kStraight, VoiceRhythm::kMaxSwing);
    if (has ("euclidHits"))
        rhythm.euclidHits = toLimitedInt (get ("euclidHits"), 0, EuclideanPattern::kMaxSteps);
    if (has ("euclidRotation"))
        rhythm.euclidRotation = toLimitedInt (get ("euclidRotation"), 0, EuclideanPattern::kMaxSteps - 1);
    // Comes after hits and rotation are both stored, so that the new values are fitted; it also
    // runs when neither member is present, fitting the values already held to this length.
    rhythm.fitToLength (length);
    if (has ("ratchetProbability"))
        rhythm.ratchetProbability = toLimitedReal (get ("ratchetProbability"), 0.0f, 1.0f);
    if (has ("ratchetCount"))
        rhythm.ratchetCount =
            toLimitedInt (get ("ratchetCount"), VoiceRhythm::kMinRatchetCount, VoiceRhythm::kMaxRatchetCount);
    if (has ("ratchetDecay"))
        rhythm.ratchetDecay = toLimitedReal (get ("ratchetDecay"), 0.0f, VoiceRhythm::kMaxRatchetDecay);

    // A name that is none of ours is refused: the setting keeps what it has.
    int refused = 0;
    // The current value is the fallback, so an absent member stores the same value again and is
    // not counted as refused.
    const int gateMode = readName (*object, "gateMode", kGateModes, rhythm.gateMode);
    const int direction = readName (*object, "direction", kDirections, rhythm.direction);

    for (auto [field, index] : { std::pair { &rhythm.gateMode, gateMode }, std::pair { &rhythm.direction, direction } })
    {
        // The comparison is exact: "Reverse" or the number 1 as direction gives -1, adds one to
        // the count and leaves the direction alone.
        if (index < 0)
            ++refused;
        else
            *field = index;
    }

    return refused;
}

int RhythmDocument::countRefused (const juce::var& voiceObject)
{
    VoiceRhythm scratch;
    // Any length would do here, as it affects hits and rotation, which are never refused.
    return read (scratch, voiceObject, EuclideanPattern::kMaxSteps);
}

/*
 * Draws, evolves, saves and restores the pattern of one voice. Evolving and holding a step share
 * one path, drawStep, which takes the same random draws either way and stores the results only
 * when evolving. New notes come from the degrees getScaleDegrees picks. Restoring a loop first
 * records the pattern it replaces in the history. Loading converts and limits each value on its
 * way in, so that the rest can rely on the ranges.
 */
#include "engine/VoiceParameters.h"

#include "base/VarConversion.h"

#include <algorithm>

// Both arrays get their full length here, whatever the loop's length: `sequenceLength` only says
// how many of the steps belong to the loop.
VoiceParameters::VoiceParameters()
    : sequence ((size_t) kPatternSteps, Relaxed<int> (60)),
      gatePattern ((size_t) kPatternSteps, Relaxed<bool> (true))
{
}

ScaleDegrees VoiceParameters::getScaleDegrees (const UserScales* userScales) const noexcept
{
    // Read once, so that the tests and the lookup below use the same slot even if the editor
    // changes the field in between.
    const int slot = userScale;

    if (slot >= 0 && userScales != nullptr)
        return ScaleDegrees::fromPitchClasses (userScales->getPitchClasses (slot));

    // On a user slot with no scales to look it up in, every pitch class is allowed; `scale` is not
    // consulted.
    if (slot >= 0)
        return ScaleDegrees::fromPitchClasses (ScaleDegrees::kAllPitchClasses);

    return ScaleDegrees::fromIntervals (getScaleIntervals (scale));
}

void VoiceParameters::regenerate (RandomSource& random, const UserScales* userScales)
{
    const auto degrees = getScaleDegrees (userScales);

    // Every step is redrawn, also those beyond the loop's length. The note is drawn before its
    // gate, and the lanes that are on come after all the notes; another order would give other
    // patterns from the same random source.
    for (size_t i = 0; i < sequence.size() && i < gatePattern.size(); ++i)
    {
        sequence[i] = generateNote (degrees, rootNote, octaveMin, octaveMax, random);
        // A probability of 0.75 opens the gate for a draw up to and including 0.75 and closes it
        // for 0.8.
        gatePattern[i] = gateProbability.load() >= drawUnit (random);
    }

    for (auto& lane : ccLanes)
        if (lane.enabled)
            lane.regenerate (random);
}

void VoiceParameters::evolveStep (int step, RandomSource& random, const UserScales* userScales)
{
    drawStep (step, random, userScales, true);
}

void VoiceParameters::holdStep (int step, RandomSource& random, const UserScales* userScales)
{
    drawStep (step, random, userScales, false);
}

void VoiceParameters::drawStep (int step, RandomSource& random, const UserScales* userScales, bool change)
{
    if (step < 0 || step >= (int) sequence.size())
        return;

    const auto index = (size_t) step;
    // Working copies: evolveNote changes these, so a held step can throw the result away. A step
    // without a gate entry counts as open.
    int note = sequence[index];
    bool gate = index >= gatePattern.size() || gatePattern[index].load();

    // evolveNote has to stand before `change`: the other way round, a held step would skip its
    // draws and shift the random values that later steps and other voices get.
    if (evolveNote (note, gate, random, userScales) && change)
    {
        sequence[index] = note;
        if (index < gatePattern.size())
            gatePattern[index] = gate;
    }

    for (auto& lane : ccLanes)
    {
        if (! lane.enabled || step >= kPatternSteps)
            continue;

        // Computed even when holding, for the draws it may take; only the store depends on
        // `change`.
        const int value = lane.evolvedValue (lane.values[index], lane.effectiveLock (lock), mutation, random);
        if (change)
            lane.values[index] = value;
    }
}

// The number of draws depends on the outcome, so a step's draws can't be skipped by a fixed count;
// holdStep has to run this too. The result says that a branch was taken, not that the note
// differs.
bool VoiceParameters::evolveNote (int& note, bool& gate, RandomSource& random, const UserScales* userScales) const
{
    // With a lock of 0.7, a draw of 0.8 replaces note and gate, while 0.7 or less goes on to the
    // mutation.
    if (drawUnit (random) > lock.load())
    {
        note = generateNote (getScaleDegrees (userScales), rootNote, octaveMin, octaveMax, random);
        gate = gateProbability.load() >= drawUnit (random);
        return true;
    }

    const float mutationAmount = mutation;

    // At a mutation of 0 the first test ends it without taking a draw.
    if (mutationAmount > 0.0f && mutationAmount > drawUnit (random))
    {
        // Moves by up to two semitones without regard to the scale, so a nudged note can leave it;
        // 0 is among the values. The clamp keeps the MIDI range: 126 + 2 gives 127. The gate stays
        // as it was.
        const int nudge = std::uniform_int_distribution<int> (-2, 2) (random);
        note = std::clamp (note + nudge, 0, 127);
        return true;
    }

    return false;
}

PlayedLoop VoiceParameters::currentLoop() const
{
    PlayedLoop loop;
    loop.length = std::clamp (sequenceLength.load(), 1, kPatternSteps);

    for (size_t i = 0; i < (size_t) loop.length; ++i)
    {
        loop.notes[i] = i < sequence.size() ? sequence[i].load() : PlayedLoop::kUnusedNote;
        loop.gates[i] = i >= gatePattern.size() || gatePattern[i].load();

        // A lane that is off leaves its values in the loop unset, by which restoreLoop can tell
        // that it has nothing to put back.
        for (size_t lane = 0; lane < ccLanes.size(); ++lane)
            if (ccLanes[lane].enabled)
                loop.ccValues[lane][i] = ccLanes[lane].values[i].load();
    }

    return loop;
}

void VoiceParameters::restoreLoop (const PlayedLoop& loop)
{
    if (loop.length < 1)
        return;

    // Recorded before the first write below; later, the history would receive a mix of the old and
    // the restored steps.
    history.record (currentLoop());
    const auto length = std::min (loop.length, kPatternSteps);

    for (size_t i = 0; i < (size_t) length; ++i)
    {
        if (i < sequence.size())
            sequence[i] = loop.notes[i];
        if (i < gatePattern.size())
            gatePattern[i] = loop.gates[i];

        // A lane that was off then (or a loop kept before lanes) keeps the values it has.
        for (size_t lane = 0; lane < ccLanes.size(); ++lane)
            if (loop.hasLane (lane))
                ccLanes[lane].values[i] = std::clamp (loop.ccValues[lane][i], 0, 127);
    }

    // An 8-step loop put back into a 16-step voice sets the length to 8, and the rhythm is then
    // fitted to the same 8. Lanes get values back but are not switched on or off.
    sequenceLength = length;
    rhythm.fitToLength (length);
}

namespace
{
/** Replaces `pattern` with the first 32 of `entries`, converted, padded to 32 with `padding`. */
template <typename T, typename Convert>
void readPattern (std::vector<Relaxed<T>>& pattern, const juce::Array<juce::var>& entries, T padding, Convert convert)
{
    // Five entries give those five and 27 of padding; 40 entries give the first 32. The array is
    // empty for a moment, so it must not be read meanwhile.
    pattern.clear();
    for (int i = 0; i < std::min (entries.size(), kPatternSteps); ++i)
        pattern.emplace_back (convert (entries.getReference (i)));
    pattern.resize ((size_t) kPatternSteps, Relaxed<T> (padding));
}
} // namespace

juce::var VoiceParameters::toVar() const
{
    // Reference-counted: the var returned at the end takes ownership. The program and bank are not
    // among the members set here; VoiceProgramDocument::write puts them into a voice's object.
    auto* object = new juce::DynamicObject();
    object->setProperty ("midiDeviceID", midiDeviceID);
    object->setProperty ("midiDeviceName", midiDeviceName);
    object->setProperty ("midiChannel", midiChannel.load());
    object->setProperty ("active", active.load());
    object->setProperty ("lockToGlobalTempo", lockToGlobalTempo.load());
    object->setProperty ("division", division.load());
    object->setProperty ("sequenceLength", sequenceLength.load());
    object->setProperty ("scale", scale.load());
    object->setProperty ("rootNote", rootNote.load());
    object->setProperty ("octaveMin", octaveMin.load());
    object->setProperty ("octaveMax", octaveMax.load());
    object->setProperty ("lock", (double) lock.load());
    object->setProperty ("mutation", (double) mutation.load());
    object->setProperty ("gateProbability", (double) gateProbability.load());
    object->setProperty ("velocity", velocity.load());
    object->setProperty ("humanize", (double) humanize.load());
    object->setProperty ("isMuted", isMuted.load());
    object->setProperty ("isSolo", isSolo.load());

    juce::Array<juce::var> notes, gates;
    for (const auto& note : sequence)
        notes.add (note.load());
    for (const auto& gate : gatePattern)
        gates.add (gate.load());

    object->setProperty ("sequence", notes);
    object->setProperty ("gatePattern", gates);

    // Only a voice with a lane on has the member, so that a set-up without lanes saves as before.
    juce::Array<juce::var> lanes;
    // Lanes are saved packed, without their place: a voice with only its third lane on loads with
    // that lane as its first.
    for (const auto& lane : ccLanes)
        if (lane.enabled)
            lanes.add (lane.toVar());
    if (! lanes.isEmpty())
        object->setProperty ("ccLanes", lanes);

    // Only a voice that has played a loop has the member: an unplayed set-up saves as before.
    if (history.size() > 0)
        object->setProperty ("history", history.toVar());

    return juce::var (object);
}

void VoiceParameters::fromVar (const juce::var& voiceObject)
{
    auto* object = voiceObject.getDynamicObject();

    if (object == nullptr)
        return;

    auto has = [object] (const char* name) { return object->hasProperty (name); };
    auto get = [object] (const char* name) { return object->getProperty (name); };

    midiDeviceID = get ("midiDeviceID").toString();
    midiDeviceName = get ("midiDeviceName").toString();
    midiChannel = toLimitedInt (get ("midiChannel"), 1, 16);
    active = toBool (get ("active"));

    // Each row ties a member's name to the field and its limits. An absent member leaves the field
    // at its present value, not at a default.
    struct IntField { const char* name; Relaxed<int>& field; int lo, hi; };
    for (const IntField& f : { IntField { "division", division, 0, 5 },
                               IntField { "sequenceLength", sequenceLength, 1, kPatternSteps },
                               IntField { "scale", scale, 0, 15 },
                               IntField { "rootNote", rootNote, 0, 11 },
                               IntField { "octaveMin", octaveMin, 0, 8 },
                               IntField { "octaveMax", octaveMax, 0, 8 },
                               IntField { "velocity", velocity, 1, 127 } })
        if (has (f.name))
            f.field = toLimitedInt (get (f.name), f.lo, f.hi);

    // Swaps a reversed range, so 6 to 2 becomes 2 to 6. This comes after both fields are read,
    // since one member alone can reverse the range against the value the voice already had.
    if (octaveMax < octaveMin)
    {
        const int low = octaveMax;
        octaveMax = octaveMin.load();
        octaveMin = low;
    }

    struct RealField { const char* name; Relaxed<float>& field; };
    for (const RealField& f : { RealField { "lock", lock }, RealField { "mutation", mutation },
                                RealField { "gateProbability", gateProbability }, RealField { "humanize", humanize } })
        if (has (f.name))
            f.field = toLimitedReal (get (f.name), 0.0f, 1.0f);

    struct BoolField { const char* name; Relaxed<bool>& field; };
    for (const BoolField& f : { BoolField { "lockToGlobalTempo", lockToGlobalTempo },
                                BoolField { "isMuted", isMuted }, BoolField { "isSolo", isSolo } })
        if (has (f.name))
            f.field = toBool (get (f.name));

    // Anything but an array, or no member at all, leaves the pattern as it is. The padding matches
    // the constructor's: note 60, gate open.
    if (const auto* notes = get ("sequence").getArray())
        readPattern (sequence, *notes, 60, [] (const juce::var& v) { return toLimitedInt (v, 0, 127); });

    if (const auto* gates = get ("gatePattern").getArray())
        readPattern (gatePattern, *gates, true, [] (const juce::var& v) { return toBool (v); });

    if (const auto* lanes = get ("ccLanes").getArray())
    {
        // Entries that are refused (or beyond the lanes a voice has) leave no lane on.
        size_t next = 0;
        // `next` moves on only when an entry is accepted, so the entry after a refused one is
        // tried on the same lane. Lanes past the accepted entries are not touched.
        for (const auto& entry : *lanes)
            if (next < ccLanes.size() && ccLanes[next].fromVar (entry))
                ++next;
    }

    if (const auto* loops = get ("history").getArray())
        history.fromVar (*loops);
}

/*
 * Converts the engine's whole set-up to one property tree and back, and reports what a load of
 * such a tree would drop or alter. Voices refer to the document's own scales by name in the tree
 * but by index in memory, so scales are read before the voices that use them. describeLoad runs
 * the same scale, voice-scale and map readers as fromDocument, on throwaway objects, so that its
 * counts follow the rules of the load. The per-topic documents (programs, keys, rhythm, MIDI map)
 * add their own properties to the tree and read them back.
 */
#include "engine/ConfigurationDocument.h"

#include "base/VarConversion.h"
#include "engine/VoiceProgramDocument.h"
#include "engine/MidiMapDocument.h"
#include "engine/KeysDocument.h"
#include "engine/RhythmDocument.h"
#include "sync/ClockOutputRouting.h"
#include "sync/TempoGrid.h"

#include <algorithm>
#include <cmath>

juce::var ConfigurationDocument::toDocument (const EngineSetUp& setUp)
{
    auto* global = new juce::DynamicObject();
    // JSON has no infinity (it would be written as null, which loads as 0): an infinite tempo is
    // written as what it plays at, so that the file loads back playing the same.
    const auto tempo = std::isfinite (setUp.tempo) ? setUp.tempo : TempoGrid::playingTempo (setUp.tempo);
    global->setProperty ("tempo", (double) tempo);
    global->setProperty ("syncOffsetMs", (double) setUp.syncOffsetMs);

    juce::Array<juce::var> voiceArray;
    for (const auto& voice : setUp.voices)
    {
        // toVar builds the voice's object first; the writers after it add their properties to that
        // same object.
        auto voiceVar = voice.toVar();
        VoiceProgramDocument::write (voice.program.get(), voiceVar);
        KeysDocument::writeVoice (voice, voiceVar);
        RhythmDocument::write (voice.rhythm, voiceVar);
        const int scaleIndex = voice.userScale;

        // Chromatic's index for an older reader, which plays the voice chromatic; the name for us.
        if (scaleIndex >= 0 && scaleIndex < (int) setUp.scales.size())
            if (auto* object = voiceVar.getDynamicObject())
            {
                // This replaces the "scale" that toVar may have written, so it has to come after
                // it. A voice whose userScale is outside setUp.scales skips this step and keeps
                // what toVar wrote.
                object->setProperty ("scale", kChromaticScale);
                object->setProperty ("userScale", setUp.scales[(size_t) scaleIndex].name);
            }

        voiceArray.add (voiceVar);
    }

    auto* document = new juce::DynamicObject();
    document->setProperty ("version", "1.1");
    document->setProperty ("globalParameters", juce::var (global));
    document->setProperty ("voices", voiceArray);

    if (! setUp.scales.empty())
    {
        juce::Array<juce::var> scaleArray;
        for (const auto& scale : setUp.scales)
        {
            // Bit n of the mask stands for semitone n, so the mask 145 (1 + 16 + 128) is written
            // as 0, 4, 7.
            juce::Array<juce::var> pitchClasses;
            for (int semitone = 0; semitone < 12; ++semitone)
                if ((scale.pitchClasses & (1u << semitone)) != 0)
                    pitchClasses.add (semitone);

            auto* entry = new juce::DynamicObject();
            entry->setProperty ("name", scale.name);
            entry->setProperty ("pitchClasses", pitchClasses);
            scaleArray.add (juce::var (entry));
        }
        document->setProperty ("scales", scaleArray);
    }

    // The "sync" object is left out while there are no outputs, the clock runs while stopped, and
    // both smoothing and Link start/stop sync are off. One departure from that writes the object,
    // and then the outputs array and clockWhileStopped go in whatever their values.
    if (! setUp.clockOutputs.empty() || ! setUp.clockWhileStopped || setUp.smoothing || setUp.linkStartStopSync)
    {
        juce::Array<juce::var> outputs;
        for (const auto& output : setUp.clockOutputs)
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("deviceID", output.deviceID);
            entry->setProperty ("deviceName", output.deviceName);
            entry->setProperty ("offsetMs", (double) output.offsetMs);
            outputs.add (juce::var (entry));
        }

        auto* sync = new juce::DynamicObject();
        sync->setProperty ("clockOutputs", outputs);
        sync->setProperty ("clockWhileStopped", setUp.clockWhileStopped);
        if (setUp.smoothing)
            sync->setProperty ("smoothing", true); // written only when on
        if (setUp.linkStartStopSync)
            sync->setProperty ("linkStartStopSync", true);
        document->setProperty ("sync", juce::var (sync));
    }

    MidiMapDocument::write (*document, setUp.midiMap);
    if (auto keys = KeysDocument::toVar (setUp.keys); ! keys.isVoid())
        document->setProperty ("keys", keys);

    return juce::var (document);
}

namespace
{
/** The scales a document holds, made fit for the table: at most kMaxScales, unique names. */
struct ScaleReading
{
    // Grows in step with fileNames, one entry in each for every accepted scale, so an index found
    // in one is valid in the other.
    std::vector<UserScale> scales;
    juce::StringArray fileNames; // each scale's name as the file gave it (limited), for the voices
    LoadReport report;
};

/** The pitch classes of a "pitchClasses" array: 1..12 distinct integers of 0..11; 0 for anything else. */
std::uint16_t readPitchClasses (const juce::var& value)
{
    const auto* entries = value.getArray();

    if (entries == nullptr || entries->isEmpty() || entries->size() > 12)
        return 0;

    // One bad entry refuses the whole scale, since 0 can't come from a valid array. A repeated
    // entry sets the same bit again: [0, 4, 4, 7] gives 145, as [0, 4, 7] does.
    std::uint16_t mask = 0;
    for (const auto& entry : *entries)
    {
        if (! (entry.isInt() || entry.isInt64() || entry.isDouble()))
            return 0;

        const double semitone = (double) entry;
        // The range test is written as a negation so that a NaN, which fails both comparisons, is
        // refused too. The floor test refuses fractions such as 3.5, which the cast below would
        // otherwise turn into 3.
        if (! (semitone >= 0.0 && semitone <= 11.0) || std::floor (semitone) < semitone)
            return 0;

        mask = (std::uint16_t) (mask | (1u << (int) semitone));
    }

    return mask;
}

ScaleReading readScales (const juce::var& value)
{
    ScaleReading reading;
    const auto* entries = value.getArray();

    if (entries == nullptr)
        return reading;

    UserScales names; // only to give each accepted scale a name not yet taken
    for (const auto& entry : *entries)
    {
        // An entry that is not an object gets the mask 0 as well, so it is counted as refused
        // along with unusable pitch classes.
        const auto pitchClasses = entry.getDynamicObject() != nullptr ? readPitchClasses (entry["pitchClasses"])
                                                                          : std::uint16_t (0);

        if (pitchClasses == 0)
        {
            ++reading.report.refused;
            continue;
        }

        // Checked after the refusal, so refused entries take no place in the table and leftOut
        // counts only usable scales. The loop goes on past the limit to keep both counts complete.
        if ((int) reading.scales.size() == UserScales::kMaxScales)
        {
            ++reading.report.leftOut;
            continue;
        }

        // The name is limited before it is made unique, so two long names that become equal when
        // shortened are still told apart. A name that is not a string is read as an empty one.
        const auto fileName = UserScales::limitName (entry["name"].isString() ? entry["name"].toString() : juce::String());
        const auto name = names.uniqueName (fileName);
        // Without this, uniqueName would not know of this scale when the next one asks for a name.
        names.add (name, pitchClasses);

        if (name != fileName)
            reading.report.renamed.add (name);

        reading.scales.push_back ({ name, pitchClasses });
        // Keeps the name from before any renaming, because that is what the voices in the file
        // use.
        reading.fileNames.add (fileName);
    }

    return reading;
}

/** Puts `voice` on the scale its object names: an index into `reading`'s scales, or Chromatic
    (and counted) when the file holds no scale of that name. A voice naming none is left alone. */
void readUserScale (VoiceParameters& voice, const juce::var& voiceObject, ScaleReading& reading)
{
    auto* object = voiceObject.getDynamicObject();

    if (object == nullptr || ! object->hasProperty ("userScale"))
        return;

    const auto& named = object->getProperty ("userScale");
    // The voice's name is limited just as the scales' were, or a long one would never match.
    // indexOf returns the first match, so when the file holds two scales of one name, voices
    // naming it get the earlier one, which kept its name.
    const int index = named.isString() ? reading.fileNames.indexOf (UserScales::limitName (named.toString())) : -1;

    // Set whether or not the name was found. A missing scale leaves userScale at -1, and the voice
    // then stands on Chromatic.
    voice.scale = kChromaticScale;
    voice.userScale = index;

    if (index < 0)
        ++reading.report.voicesOffScale;
}

// Reads the "sync" object, with each output's offset limited to the range the caller gives.
// Whatever the document does not hold keeps the value a new SyncSetUp has.
SyncSetUp readSync (const juce::var& value, float minOffsetMs, float maxOffsetMs)
{
    SyncSetUp sync;
    auto* object = value.getDynamicObject();

    if (object == nullptr)
        return sync;

    if (const auto* outputs = object->getProperty ("clockOutputs").getArray())
    {
        // A device listed twice would take a lane for each entry, and the second would give clock
        // again at the next refresh after the first was switched off: the first entry wins. The
        // merged entries do not count towards the limit, so none crowds out a device after it.
        for (const auto& element : *outputs)
        {
            // Values convert as a voice's do; an entry naming no device names nothing to clock.
            ClockOutputSetting output;
            output.deviceID = element.getProperty ("deviceID", {}).toString();
            output.deviceName = element.getProperty ("deviceName", {}).toString();

            // Tested before the search for duplicates, so entries without an ID are dropped
            // silently and do not count as merged.
            if (output.deviceID.isEmpty())
                continue;

            // Named already (as the routing finds a device): it would share that one's lane.
            if (ClockOutputSetting::find (sync.clockOutputs, output.deviceID, output.deviceName) >= 0)
            {
                ++sync.mergedClockOutputs;
                continue;
            }

            if ((int) sync.clockOutputs.size() == ClockOutputRouting::kMaxClockOutputs)
                continue; // a duplicate of one of them further on is still merged and counted

            output.offsetMs = toLimitedReal (element.getProperty ("offsetMs", {}), minOffsetMs, maxOffsetMs);
            sync.clockOutputs.push_back (output);
        }
    }

    // The hasProperty test matters here and for the two settings below: without it, a missing key
    // would be converted like a stored value and would overwrite the default.
    if (object->hasProperty ("clockWhileStopped"))
        sync.clockWhileStopped = toBool (object->getProperty ("clockWhileStopped"));

    if (object->hasProperty ("smoothing"))
        sync.smoothing = toBool (object->getProperty ("smoothing"));
    if (object->hasProperty ("linkStartStopSync"))
        sync.linkStartStopSync = toBool (object->getProperty ("linkStartStopSync"));

    return sync;
}
} // namespace

// Returns nothing only when the document is not an object. Tempo, offset and voices are set in the
// result only when the document holds them, while scales, sync, MIDI map and keys are assigned
// every time, even from a document without them.
std::optional<SetUpChanges> ConfigurationDocument::fromDocument (const juce::var& document, float minOffsetMs,
                                                                 float maxOffsetMs)
{
    auto* object = document.getDynamicObject();

    if (object == nullptr)
        return std::nullopt;

    SetUpChanges changes;

    if (auto* global = object->getProperty ("globalParameters").getDynamicObject())
    {
        // No musical tempo range is applied at this point, unlike the offset, which is limited to
        // the caller's bounds.
        if (global->hasProperty ("tempo"))
            changes.tempo = toSinglePrecision (global->getProperty ("tempo"));

        if (global->hasProperty ("syncOffsetMs"))
            changes.syncOffsetMs = toLimitedReal (global->getProperty ("syncOffsetMs"), minOffsetMs, maxOffsetMs);
    }

    auto scales = readScales (object->getProperty ("scales"));

    if (const auto* voiceArray = object->getProperty ("voices").getArray())
    {
        // Created even for an empty array, so that a document with no voices in its list differs
        // from one without a list.
        auto& voices = changes.voices.emplace();

        for (const auto& element : *voiceArray)
        {
            if ((int) voices.size() >= kMaxVoices)
                break;

            auto& voice = voices.emplace_back();
            // fromVar goes first: the rhythm reader is given the voice's sequenceLength, and
            // readUserScale has to override the plain "scale" index that was stored for older
            // readers.
            voice.fromVar (element);
            voice.program.set (VoiceProgramDocument::read (element));
            KeysDocument::readVoice (voice, element);
            RhythmDocument::read (voice.rhythm, element, voice.sequenceLength);
            readUserScale (voice, element, scales);
        }
    }

    // Moved out only after the voices are done with the reading. Their userScale values index this
    // list in this order, so it must not be sorted or filtered on the way.
    changes.scales = std::move (scales.scales);

    changes.sync = readSync (object->getProperty ("sync"), minOffsetMs, maxOffsetMs);
    changes.midiMap = MidiMapDocument::read (document).bindings;
    changes.keys = KeysDocument::fromVar (object->getProperty ("keys"));
    return changes;
}

// Counts what fromDocument would refuse, rename or leave out, without producing a set-up. A
// reading rule changed there has to hold here too, or the report no longer matches the load. A
// document that is not an object gives an empty report.
LoadReport ConfigurationDocument::describeLoad (const juce::var& document)
{
    const auto* object = document.getDynamicObject();

    if (object == nullptr)
        return {};

    auto reading = readScales (object->getProperty ("scales"));

    if (const auto* voiceArray = object->getProperty ("voices").getArray())
        for (int i = 0; i < std::min (voiceArray->size(), kMaxVoices); ++i)
        {
            // A scratch voice: the readers need one to write to, but only the counts they add to
            // the report are kept.
            VoiceParameters voice;
            const auto& element = voiceArray->getReference (i);
            readUserScale (voice, element, reading);
            KeysDocument::readVoice (voice, element, &reading.report.keysRefused);
            reading.report.rhythmRefused += RhythmDocument::countRefused (element);

            if (const auto* lanes = element["ccLanes"].getArray())
            {
                // Only accepted lanes use up the places. With kMaxLanes at 2, one refused entry
                // followed by three good ones gives one refused and one left out.
                int accepted = 0;
                for (const auto& entry : *lanes)
                {
                    CcLane lane;
                    if (! lane.fromVar (entry))
                        ++reading.report.lanesRefused;
                    else if (++accepted > CcLane::kMaxLanes)
                        ++reading.report.lanesLeftOut;
                }
            }
        }

    if (const auto* voiceArray = object->getProperty ("voices").getArray())
        reading.report.programs = VoiceProgramDocument::describe (*voiceArray);

    reading.report.midiMap = MidiMapDocument::read (document).report;
    KeysDocument::fromVar (object->getProperty ("keys"), &reading.report.keysRefused);
    return reading.report;
}

// Builds one sentence for each count above zero. Each sentence here starts with its own line
// break, so the text can be appended straight to a message, and counts of zero add nothing.
juce::String LoadReport::getText() const
{
    juce::String text;

    if (leftOut > 0)
        text << "\n" << leftOut << (leftOut == 1 ? " scale" : " scales") << " beyond " << UserScales::kMaxScales
             << " left out.";

    if (refused > 0)
        text << "\n" << refused << (refused == 1 ? " scale was" : " scales were")
             << " refused: a scale has 1 to 12 pitch classes of 0 to 11.";

    if (! renamed.isEmpty())
    {
        // Caps the list so that a file with many repeats keeps the message short: seven renamed
        // scales show five names "and 2 more".
        constexpr int kNamesShown = 5;
        juce::StringArray shown;
        for (int i = 0; i < std::min (renamed.size(), kNamesShown); ++i)
            shown.add ("\"" + renamed[i] + "\"");

        text << "\nRepeated scale names were renamed: " << shown.joinIntoString (", ");
        if (renamed.size() > kNamesShown)
            text << " and " << (renamed.size() - kNamesShown) << " more";
        text << ".";
    }

    if (voicesOffScale > 0)
        text << "\n" << voicesOffScale << (voicesOffScale == 1 ? " voice plays" : " voices play")
             << " Chromatic: the file does not hold " << (voicesOffScale == 1 ? "its scale." : "their scales.");

    if (lanesRefused > 0)
        text << "\n" << lanesRefused << (lanesRefused == 1 ? " CC lane was" : " CC lanes were")
             << " refused: a lane's controller is 1 to 119, but not 6, 32, 38 or 98 to 101.";

    if (rhythmRefused > 0)
        text << "\n"
             << rhythmRefused << (rhythmRefused == 1 ? " rhythm setting was" : " rhythm settings were")
             << " refused: a gate mode is probability or euclidean, a direction forward, reverse, pendulum or random.";

    if (lanesLeftOut > 0)
        text << "\n" << lanesLeftOut << (lanesLeftOut == 1 ? " CC lane" : " CC lanes") << " beyond "
             << CcLane::kMaxLanes << " in a voice left out.";

    text << programs.getText();
    text << midiMap.getText();
    text << KeysDocument::describeRefused (keysRefused);
    return text;
}

// Runs the load's own reader, so the count follows its rules for what is a duplicate: devices A,
// A, B give 1. The offset bounds can both be 0 because the offsets read here are thrown away.
int ConfigurationDocument::countMergedClockOutputs (const juce::var& document)
{
    const auto* object = document.getDynamicObject();
    return object != nullptr ? readSync (object->getProperty ("sync"), 0.0f, 0.0f).mergedClockOutputs : 0;
}

#include "engine/ConfigurationDocument.h"

#include "base/VarConversion.h"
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
        voiceArray.add (voice.toVar());

    auto* document = new juce::DynamicObject();
    document->setProperty ("version", "1.1");
    document->setProperty ("globalParameters", juce::var (global));
    document->setProperty ("voices", voiceArray);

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

    return juce::var (document);
}

namespace
{
/** True when `output` names a device already among `outputs`: the same identifier, or the same
    name (the engine's own lookup), so that it would share that one's lane. */
bool isListed (const std::vector<ClockOutputSetting>& outputs, const ClockOutputSetting& output)
{
    return std::any_of (outputs.begin(), outputs.end(),
                        [&output] (const ClockOutputSetting& listed)
                        {
                            return listed.deviceID == output.deviceID
                                   || (output.deviceName.isNotEmpty() && listed.deviceName == output.deviceName);
                        });
}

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

            if (output.deviceID.isEmpty())
                continue;

            if (isListed (sync.clockOutputs, output))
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

    if (object->hasProperty ("clockWhileStopped"))
        sync.clockWhileStopped = toBool (object->getProperty ("clockWhileStopped"));

    if (object->hasProperty ("smoothing"))
        sync.smoothing = toBool (object->getProperty ("smoothing"));
    if (object->hasProperty ("linkStartStopSync"))
        sync.linkStartStopSync = toBool (object->getProperty ("linkStartStopSync"));

    return sync;
}
} // namespace

std::optional<SetUpChanges> ConfigurationDocument::fromDocument (const juce::var& document, float minOffsetMs,
                                                                 float maxOffsetMs)
{
    auto* object = document.getDynamicObject();

    if (object == nullptr)
        return std::nullopt;

    SetUpChanges changes;

    if (auto* global = object->getProperty ("globalParameters").getDynamicObject())
    {
        if (global->hasProperty ("tempo"))
            changes.tempo = toSinglePrecision (global->getProperty ("tempo"));

        if (global->hasProperty ("syncOffsetMs"))
            changes.syncOffsetMs = toLimitedReal (global->getProperty ("syncOffsetMs"), minOffsetMs, maxOffsetMs);
    }

    if (const auto* voiceArray = object->getProperty ("voices").getArray())
    {
        auto& voices = changes.voices.emplace();

        for (const auto& element : *voiceArray)
        {
            if ((int) voices.size() >= kMaxVoices)
                break;

            voices.emplace_back().fromVar (element);
        }
    }

    changes.sync = readSync (object->getProperty ("sync"), minOffsetMs, maxOffsetMs);
    return changes;
}

int ConfigurationDocument::countMergedClockOutputs (const juce::var& document)
{
    const auto* object = document.getDynamicObject();
    return object != nullptr ? readSync (object->getProperty ("sync"), 0.0f, 0.0f).mergedClockOutputs : 0;
}

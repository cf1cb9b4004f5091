#include "engine/ConfigurationDocument.h"

#include "base/VarConversion.h"
#include "engine/StepGrid.h"

#include <cmath>

juce::var ConfigurationDocument::toDocument (const EngineSetUp& setUp)
{
    auto* global = new juce::DynamicObject();
    // JSON has no infinity (it would be written as null, which loads as 0): an infinite tempo is
    // written as what it plays at, so that the file loads back playing the same.
    const auto tempo = std::isfinite (setUp.tempo) ? setUp.tempo : StepGrid::playingTempo (setUp.tempo);
    global->setProperty ("tempo", (double) tempo);
    global->setProperty ("syncOffsetMs", (double) setUp.syncOffsetMs);

    juce::Array<juce::var> voiceArray;
    for (const auto& voice : setUp.voices)
        voiceArray.add (voice.toVar());

    auto* document = new juce::DynamicObject();
    document->setProperty ("version", "1.1");
    document->setProperty ("globalParameters", juce::var (global));
    document->setProperty ("voices", voiceArray);
    return juce::var (document);
}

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

    return changes;
}

/*
 * Writes the engine's set-up to a JSON file, reads one back, and words the result for a message
 * box. Loading runs from load through loadData to parseDocument, so the content is judged in full
 * before the engine is touched. Every path ends in a ConfigurationOutcome, whose kind selects the
 * title and text.
 */
#include "setup/ConfigurationFile.h"

#include "base/AtomicFile.h"
#include "base/SafeJson.h"
#include "engine/ConfigurationDocument.h"
#include "setup/RegularFile.h"

#include <algorithm>


namespace
{
using Kind = ConfigurationOutcome::Kind;

/** The load box's line for duplicate clock outputs merged, after a line break; none for none. */
juce::String mergedOutputsLine (int merged)
{
    if (merged <= 0)
        return {};

    // The leading line break lets the caller append this directly: 1 gives "1 duplicate clock
    // output was merged.", 3 gives "3 duplicate clock outputs were merged."
    return "\n" + juce::String (merged)
           + (merged == 1 ? " duplicate clock output was merged." : " duplicate clock outputs were merged.");
}
} // namespace

//==============================================================================================
juce::String ConfigurationOutcome::getTitle() const
{
    switch (kind)
    {
        case Kind::saved:      return "Save Complete";
        case Kind::saveFailed: return "Save Failed";
        case Kind::loaded:     return "Load Complete";
        case Kind::loadFailed: return "Load Failed";
        case Kind::cancelled:  break;
    }

    return {};
}

juce::String ConfigurationOutcome::getText() const
{
    switch (kind)
    {
        case Kind::saved:      return "Configuration saved successfully.";
        case Kind::saveFailed: return "Failed to save configuration.";
        case Kind::loaded:     return "Configuration loaded successfully." + mergedOutputsLine (mergedClockOutputs) + scaleLines;
        case Kind::loadFailed: return "Invalid JSON file.";
        case Kind::cancelled:  break;
    }

    return {};
}

//==============================================================================================
juce::File ConfigurationFile::withJsonExtension (const juce::File& chosen)
{
    // An existing file keeps its name whatever its extension, so choosing an existing "a.txt"
    // overwrites it, while a new "a.txt" becomes "a.json".
    if (chosen.exists() || chosen.hasFileExtension ("json"))
        return chosen;

    return chosen.withFileExtension ("json");
}

ConfigurationOutcome ConfigurationFile::save (const SequencerEngine& engine, const juce::File& chosen)
{
    const auto target = withJsonExtension (chosen);

    // This test works after the renaming because an empty file stays empty through it.
    if (target == juce::File())
        return { Kind::cancelled };

    const auto text = SafeJson::toText (engine.getState());
    const bool replaced = AtomicFile::replace (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
    return { replaced ? Kind::saved : Kind::saveFailed };
}

ConfigurationOutcome ConfigurationFile::load (SequencerEngine& engine, const juce::File& file)
{
    if (file == juce::File())
        return { Kind::cancelled };

    // One byte more than the limit is enough to know that a file is too large.
    juce::MemoryBlock bytes;

    // Content over the limit must arrive here with its extra byte: at 1048577 bytes parseDocument
    // refuses it, whereas a read cut at the limit would pass as a whole file.
    if (! RegularFile::read (file, kMaxFileBytes + 1, bytes))
        return { Kind::loadFailed };

    return loadData (engine, bytes.getData(), bytes.getSize());
}

ConfigurationOutcome ConfigurationFile::loadData (SequencerEngine& engine, const void* data, std::size_t numBytes)
{
    // Parsing comes before the stop, so a refused document leaves a playing transport running.
    const auto document = parseDocument (data, numBytes);

    if (document.isVoid())
        return { Kind::loadFailed };

    // setState drops the old voices without ending their notes, so the transport stops first.
    const bool wasPlaying = engine.isPlaying();
    // wasPlaying has to be read before this call, which ends the playing state it records.
    engine.stop();
    engine.setState (document);

    if (wasPlaying)
        engine.start();

    return { Kind::loaded, ConfigurationDocument::countMergedClockOutputs (document),
             ConfigurationDocument::describeLoad (document).getText() };
}

juce::var ConfigurationFile::parseDocument (const void* data, std::size_t numBytes)
{
    // Checked here as well as in the read, since loadData can be given bytes that never came
    // through load. Exactly kMaxFileBytes is still accepted.
    if (numBytes > kMaxFileBytes)
        return {};

    // A failed parse holds no object either, so the one test below turns it into the same void
    // result as a wrong root.
    auto document = SafeJson::parse (SafeJson::decode (data, numBytes));

    // An array or a plain value would load as nothing; it is no set-up.
    return document.getDynamicObject() != nullptr ? document : juce::var();
}

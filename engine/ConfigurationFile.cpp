#include "engine/ConfigurationFile.h"

#include "engine/SafeJson.h"

namespace
{
using Kind = ConfigurationOutcome::Kind;

/** Up to `limit` bytes of the file; false when it cannot be opened. */
bool readAtMost (const juce::File& file, std::size_t limit, juce::MemoryBlock& bytes)
{
    if (! file.existsAsFile())
        return false;

    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return false;

    in.readIntoMemoryBlock (bytes, (ssize_t) limit);
    return true;
}

/** Replaces the target's content with `text` (UTF-8, no byte-order mark), the way
    juce::File::replaceWithText does: a hidden temporary file beside the target is written and then
    moved over it. Unlike replaceWithText this notices a short write (a full disk, a quota, a file
    size limit) and then leaves the target alone instead of replacing it with a truncated copy. */
bool replaceWithTextChecked (const juce::File& target, const juce::String& text)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    juce::int64 bytesMeant = 0;

    {
        juce::FileOutputStream out (temporary.getFile());

        if (out.failedToOpen() || ! out.writeText (text, false, false, "\r\n"))
            return false;

        bytesMeant = out.getPosition();
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.getFile().getSize() == bytesMeant && temporary.overwriteTargetFileWithTemporary();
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
        case Kind::loaded:     return "Configuration loaded successfully.";
        case Kind::loadFailed: return "Invalid JSON file.";
        case Kind::cancelled:  break;
    }

    return {};
}

//==============================================================================================
juce::File ConfigurationFile::withJsonExtension (const juce::File& chosen)
{
    if (chosen.exists() || chosen.hasFileExtension ("json"))
        return chosen;

    return chosen.withFileExtension ("json");
}

ConfigurationOutcome ConfigurationFile::save (const SequencerEngine& engine, const juce::File& chosen)
{
    const auto target = withJsonExtension (chosen);

    if (target == juce::File())
        return { Kind::cancelled };

    const auto text = juce::JSON::toString (engine.getState(), true);
    return { replaceWithTextChecked (target, text) ? Kind::saved : Kind::saveFailed };
}

ConfigurationOutcome ConfigurationFile::load (SequencerEngine& engine, const juce::File& file)
{
    if (file == juce::File())
        return { Kind::cancelled };

    // One byte more than the limit is enough to know that a file is too large.
    juce::MemoryBlock bytes;

    if (! readAtMost (file, kMaxFileBytes + 1, bytes))
        return { Kind::loadFailed };

    return loadData (engine, bytes.getData(), bytes.getSize());
}

ConfigurationOutcome ConfigurationFile::loadData (SequencerEngine& engine, const void* data, std::size_t numBytes)
{
    const auto document = parseDocument (data, numBytes);

    if (document.isVoid())
        return { Kind::loadFailed };

    // setState drops the old voices without ending their notes, so the transport stops first.
    const bool wasPlaying = engine.isPlaying();
    engine.stop();
    engine.setState (document);

    if (wasPlaying)
        engine.start();

    return { Kind::loaded };
}

juce::var ConfigurationFile::parseDocument (const void* data, std::size_t numBytes)
{
    if (numBytes > kMaxFileBytes)
        return {};

    const auto text = juce::String::createStringFromData (data, (int) numBytes);

    return SafeJson::parse (text);
}

#include "setup/ConfigurationFile.h"

#include "base/AtomicFile.h"
#include "base/SafeJson.h"
#include "engine/ConfigurationDocument.h"

#include <algorithm>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
using Kind = ConfigurationOutcome::Kind;

/** Up to `limit` bytes of `file`; false when it is not a regular file or cannot be read. */
bool readRegularFile (const juce::File& file, std::size_t limit, juce::MemoryBlock& bytes)
{
   #if ! JUCE_WINDOWS
    // Opening a named pipe blocks until someone writes to it, and opening a device may act on it:
    // anything but a regular file is refused by its type before it is opened, and again once it
    // is open (O_NONBLOCK keeps a pipe swapped in between from blocking).
    const auto pathName = file.getFullPathName();
    const char* path = pathName.toRawUTF8();
    struct stat info {};

    if (::stat (path, &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    const int fd = ::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return false;

    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
    char buffer[16384];

    while (ok && bytes.getSize() < limit)
    {
        const auto n = ::read (fd, buffer, std::min (sizeof (buffer), limit - bytes.getSize()));

        if (n < 0 && errno == EINTR)
            continue;

        ok = n >= 0;

        if (n <= 0)
            break;

        bytes.append (buffer, (std::size_t) n);
    }

    ::close (fd);
    return ok;
   #else
    if (! file.existsAsFile())
        return false;

    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return false;

    in.readIntoMemoryBlock (bytes, (ssize_t) limit);
    return true;
   #endif
}

/** The load box's line for duplicate clock outputs merged, after a line break; none for none. */
juce::String mergedOutputsLine (int merged)
{
    if (merged <= 0)
        return {};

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
        case Kind::loaded:     return "Configuration loaded successfully." + mergedOutputsLine (mergedClockOutputs);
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

    if (! readRegularFile (file, kMaxFileBytes + 1, bytes))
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

    return { Kind::loaded, ConfigurationDocument::countMergedClockOutputs (document) };
}

juce::var ConfigurationFile::parseDocument (const void* data, std::size_t numBytes)
{
    if (numBytes > kMaxFileBytes)
        return {};

    auto document = SafeJson::parse (SafeJson::decode (data, numBytes));

    // An array or a plain value would load as nothing; it is no set-up.
    return document.getDynamicObject() != nullptr ? document : juce::var();
}

#include "engine/ConfigurationFile.h"

#include "engine/AtomicFile.h"
#include "engine/SafeJson.h"

#include <algorithm>
#include <vector>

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

juce::String fromCodePoints (std::vector<juce::juce_wchar>& chars)
{
    chars.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (chars.data()));
}

bool isHighSurrogate (juce::juce_wchar c) { return c >= 0xd800 && c <= 0xdbff; }
bool isLowSurrogate (juce::juce_wchar c) { return c >= 0xdc00 && c <= 0xdfff; }

juce::juce_wchar fromSurrogates (juce::juce_wchar high, juce::juce_wchar low)
{
    return 0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00);
}

/** UTF-16 after its byte-order mark; a lone surrogate reads as U+FFFD, an odd last byte is
    dropped. */
juce::String decodeUtf16 (const juce::uint8* bytes, std::size_t numBytes, bool bigEndian)
{
    std::vector<juce::juce_wchar> chars;
    chars.reserve (numBytes / 2 + 1);

    const auto unitAt = [&] (std::size_t i)
    {
        return (juce::juce_wchar) (bigEndian ? (bytes[i] << 8) | bytes[i + 1] : bytes[i] | (bytes[i + 1] << 8));
    };

    for (std::size_t i = 0; i + 1 < numBytes; i += 2)
    {
        auto c = unitAt (i);

        if (isHighSurrogate (c) && i + 3 < numBytes && isLowSurrogate (unitAt (i + 2)))
        {
            c = fromSurrogates (c, unitAt (i + 2));
            i += 2;
        }
        else if (isHighSurrogate (c) || isLowSurrogate (c))
        {
            c = 0xfffd;
        }

        if (c == 0)
            break; // where a juce::String ends anyway

        chars.push_back (c);
    }

    return fromCodePoints (chars);
}

/** File content as text, reading nothing outside the bytes: UTF-16 after its byte-order mark;
    otherwise UTF-8 (after its byte-order mark, if any) when it is valid, else Windows-1252, so a
    file with a name in another 8-bit encoding still loads. */
juce::String decodeText (const juce::uint8* bytes, std::size_t numBytes)
{
    if (numBytes >= 2 && ((bytes[0] == 0xfe && bytes[1] == 0xff) || (bytes[0] == 0xff && bytes[1] == 0xfe)))
        return decodeUtf16 (bytes + 2, numBytes - 2, bytes[0] == 0xfe);

    if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        bytes += 3;
        numBytes -= 3;
    }

    if (numBytes == 0)
        return {};

    const auto* text = reinterpret_cast<const char*> (bytes);

    // isValidString reads at most numBytes; a String built from start and end copies just those.
    if (juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
        return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + numBytes));

    std::vector<juce::juce_wchar> chars;
    chars.reserve (numBytes + 1);

    for (std::size_t i = 0; i < numBytes && bytes[i] != 0; ++i)
        chars.push_back (juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage (bytes[i]));

    return fromCodePoints (chars);
}

/** The four hexadecimal digits at `p` as a number, or -1. */
int hexDigitsAt (juce::String::CharPointerType p)
{
    int value = 0;

    for (int i = 0; i < 4; ++i)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

        if (digit < 0)
            return -1;

        value = value * 16 + digit;
    }

    return value;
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

    const auto text = toText (engine.getState());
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

    return { Kind::loaded };
}

juce::var ConfigurationFile::parseDocument (const void* data, std::size_t numBytes)
{
    if (numBytes > kMaxFileBytes)
        return {};

    auto document = SafeJson::parse (decodeText (static_cast<const juce::uint8*> (data), numBytes));

    // An array or a plain value would load as nothing; it is no set-up.
    return document.getDynamicObject() != nullptr ? document : juce::var();
}

juce::String ConfigurationFile::toText (const juce::var& document)
{
    const auto escaped = juce::JSON::toString (document, true);
    std::vector<juce::juce_wchar> chars;
    chars.reserve ((std::size_t) escaped.length() + 1);

    // Only escape sequences \uXXXX of characters that need none are written out; everything else
    // is copied as it is. Escapes pair a backslash with the character after it, so an escaped
    // backslash followed by "u" is never taken for one.
    for (auto p = escaped.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        chars.push_back (c);

        if (c != '\\' || p.isEmpty())
            continue;

        const auto next = p.getAndAdvance();
        chars.push_back (next);

        if (next != 'u')
            continue;

        auto code = hexDigitsAt (p);
        int length = 4;

        if (isHighSurrogate (code) && p[4] == '\\' && p[5] == 'u' && isLowSurrogate (hexDigitsAt (p + 6)))
        {
            code = fromSurrogates (code, hexDigitsAt (p + 6));
            length = 10;
        }

        // Controls (below U+0020, U+007F to U+009F) and lone surrogates stay escaped.
        if (code >= 0xa0 && ! isHighSurrogate (code) && ! isLowSurrogate (code))
        {
            chars.resize (chars.size() - 2);
            chars.push_back (code);
            p += length;
        }
    }

    return fromCodePoints (chars);
}

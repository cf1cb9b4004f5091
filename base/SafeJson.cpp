#include "base/SafeJson.h"

#include <algorithm>
#include <vector>

namespace
{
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
juce::String decodeBytes (const juce::uint8* bytes, std::size_t numBytes)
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

juce::String SafeJson::decode (const void* data, std::size_t numBytes)
{
    return decodeBytes (static_cast<const juce::uint8*> (data), numBytes);
}

juce::var SafeJson::parse (const juce::String& text)
{
    return isSafeToParse (text) ? juce::JSON::parse (text) : juce::var();
}

bool SafeJson::isSafeToParse (const juce::String& text)
{
    // An integer part of 18 digits stays below 10^18, well inside int64; any other character the
    // parser takes as a first digit is worth up to 7 digits (a code point below 1114112). An
    // exponent of 9 significant digits stays inside an int.
    constexpr int maxIntegerDigits = 18;
    constexpr int oddFirstDigitWeight = 7;
    constexpr int maxExponentDigits = 9;

    enum class Digits { none, integer, fraction, exponent };

    const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };
    const auto isExponentMark = [] (juce::juce_wchar c) { return c == 'e' || c == 'E'; };

    // Per open array or object: which it is, and the commas between its members so far.
    struct Level
    {
        bool isObject = false;
        int commas = 0;
    };

    Level levels[kMaxNestingDepth + 1];

    auto p = text.getCharPointer();
    int depth = 0;
    auto digits = Digits::none; // what the digits being read belong to
    int count = 0;              // how many of them count so far
    juce::juce_wchar previous = 0, beforePrevious = 0;

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        if (isDigit (c))
        {
            if (digits == Digits::none)
            {
                count = 0;

                if (isExponentMark (previous) || ((previous == '+' || previous == '-') && isExponentMark (beforePrevious)))
                    digits = Digits::exponent;
                else if (previous == '.')
                    digits = Digits::fraction;
                else
                    digits = Digits::integer;
            }

            if (digits == Digits::integer && ++count > maxIntegerDigits)
                return false;

            // The parser skips an exponent's leading zeros.
            if (digits == Digits::exponent && (count > 0 || c != '0') && ++count > maxExponentDigits)
                return false;
        }
        else
        {
            digits = Digits::none;
        }

        if (c == '"' || c == '\'')
        {
            for (;;)
            {
                const auto s = p.getAndAdvance();

                if (s == 0)
                    return true; // an unterminated string: the parser stops here too
                if (s == c)
                    break;
                if (s == '\\' && ! p.isEmpty())
                    ++p;
            }
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > kMaxNestingDepth)
                return false;

            levels[depth] = { c == '{', 0 };
        }
        else if (c == ',' && depth > 0)
        {
            // n commas separate n + 1 members.
            auto& level = levels[depth];

            if (++level.commas >= (level.isObject ? kMaxObjectMembers : kMaxArrayElements))
                return false;
        }
        else if (c == ']' || c == '}')
        {
            depth = std::max (0, depth - 1);
        }
        else if (c == '-' && ! isExponentMark (previous))
        {
            // A number: the parser takes whatever character follows as its first digit, even the
            // end of the text, and would then read on past the end.
            p = p.findEndOfWhitespace();

            if (p.isEmpty())
                return false;

            const auto first = p.getAndAdvance();
            digits = Digits::integer;
            count = isDigit (first) ? 1 : oddFirstDigitWeight;
            beforePrevious = c;
            previous = first;
            continue;
        }

        beforePrevious = previous;
        previous = c;
    }

    return true;
}

juce::String SafeJson::toText (const juce::var& document)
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

        // JUCE's writer spells the bell "\a", which no other JSON reader accepts.
        if (next == 'a')
        {
            for (auto digit : { 'u', '0', '0', '0', '7' })
                chars.push_back ((juce::juce_wchar) digit);

            continue;
        }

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

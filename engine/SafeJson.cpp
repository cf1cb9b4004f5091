#include "engine/SafeJson.h"

#include <algorithm>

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

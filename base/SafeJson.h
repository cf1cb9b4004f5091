#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** juce::JSON's parser, kept from texts it cannot read safely, and the JSON text we write. Every
    JSON text from outside (configuration files, the release document from the network) is decoded
    and parsed through here. Any thread.
*/
namespace SafeJson
{
/** Texts whose arrays and objects nest deeper than this are refused unparsed. */
constexpr int kMaxNestingDepth = 64;
/** Texts with an object of more members, or an array of more elements, are refused unparsed: the
    parser adds each member with a search through those before it, so a single object of n
    members costs n * n / 2 comparisons (160 000 members took 6 s). */
constexpr int kMaxObjectMembers = 1000;
constexpr int kMaxArrayElements = 100000;

/** True when juce::JSON's parser can take `text` safely and quickly: its arrays and objects nest
    no deeper than kMaxNestingDepth (the parser recurses once per level and would run out of
    stack), none holds more than kMaxObjectMembers or kMaxArrayElements (counted by the commas
    between them, before the parser builds anything), no
    number has an integer part or an exponent long enough to overflow the integer the parser
    gathers its digits in (an int64 for the integer part, an int for the exponent; it multiplies
    by ten with no check), and no minus sign is followed by nothing but white space (the parser
    takes the character after a minus sign as a digit unseen, even the end of the text, and then
    reads on past it).

    It reads the text in one pass, without recursion, the way the parser does, so that nothing the
    parser descends into or multiplies goes uncounted: strings in double or single quotes with
    backslash escapes, and after a minus sign (and white space) one character taken as the number's
    first digit, whatever it is. A miscount elsewhere can only count too much, in a text the parser
    rejects anyway. Fraction digits beyond the first 18 significant ones are dropped by the parser
    and are not counted. */
bool isSafeToParse (const juce::String& text);

/** The text held by `numBytes` bytes from outside (a file, a response body), reading nothing
    outside them: UTF-16 after its byte-order mark; otherwise UTF-8, after its byte-order mark if
    there is one, when it is valid, else Windows-1252 byte by byte (lenient: a name in another
    8-bit encoding still reads). A lone UTF-16 surrogate reads as U+FFFD; the text ends at a zero
    character. */
juce::String decode (const void* data, std::size_t numBytes);

/** juce::JSON::parse (text), or a void var without parsing when isSafeToParse (text) is false. */
juce::var parse (const juce::String& text);
/** The one-line JSON text of `document` for outside (a configuration file): juce::JSON's
    all-on-one-line text, with every character outside ASCII written as itself (UTF-8 once the
    text is stored so) rather than as an escape sequence, whatever the JUCE version; control
    characters (below U+0020, U+007F to U+009F), lone surrogates, the quotation mark and the
    backslash stay escaped. */
juce::String toText (const juce::var& document);
} // namespace SafeJson

#!/usr/bin/env bash
# Holds the few constructs and calls that the sources keep to one place or avoid altogether: what
# JUCE 8 deprecates or changed (the code builds against JUCE 7 and 8, and the differences live in
# two files only) and C library calls that are not thread-safe. Prints each offending line and
# exits 1 when one is found.
#   scripts/check-sources.sh [ROOT]     ROOT defaults to the repository
set -euo pipefail

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

# Three entries a rule: what is looked for (extended regular expression), the files that may hold
# it (extended regular expression on the path; empty for none), and why.
rules=(
    'JUCE_(MAJOR_|MINOR_|BUILDNUMBER_)?VERSION'
    '^(ui/widgets/Fonts\.cpp|packaging/icons/SvgRecordingContext\.(h|cpp))$'
    "only the font helper and SvgRecordingContext switch on JUCE's version"

    'juce::Font *[({]|juce::Font +[A-Za-z_][A-Za-z0-9_]* *(;|\{ *\})'
    '^ui/widgets/Fonts\.cpp$'
    "JUCE 8 deprecates juce::Font's default and height constructors: make fonts with KestrineDesign::makeFont"

    'getStringWidth(Float)? *\('
    '^ui/widgets/Fonts\.cpp$'
    'JUCE 8 deprecates Font::getStringWidth: use KestrineDesign::getTextWidth'

    # Tests may: they name the expected message on their own thread.
    '(^|[^A-Za-z0-9_])strerror *\('
    '^tests/'
    'strerror is not thread-safe: use strerror_r'
)

sources=()
while IFS= read -r f; do sources+=("$f"); done < <(
    find . -type f \( -name '*.h' -o -name '*.cpp' \) -not -path './build*' -not -path './.git/*' \
        | sed 's|^\./||' | sort)

failures=0
for ((r = 0; r < ${#rules[@]}; r += 3)); do
    pattern="${rules[r]}" allowed="${rules[r + 1]}" why="${rules[r + 2]}"
    for f in ${sources[@]+"${sources[@]}"}; do
        if [ -n "$allowed" ] && [[ "$f" =~ $allowed ]]; then
            continue
        fi
        while IFS= read -r hit; do
            echo "$f:${hit%%:*}: ${hit#*:}  ($why)" >&2
            failures=$((failures + 1))
        done < <(grep -n -E "$pattern" "$f" || true)
    done
done

if [ "$failures" -ne 0 ]; then
    echo "check-sources: $failures line(s) break the source rules" >&2
    exit 1
fi
echo "check-sources: the sources keep to the rules"

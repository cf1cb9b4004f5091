#!/usr/bin/env bash
# The source-rule check itself: each case is a one-file tree; the check must refuse the lines its
# rules name outside the files allowed them, and pass everything else.
set -uo pipefail
source "$(dirname "$0")/one-file-cases.sh"
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-sources.sh"

# expected verdict | file | the line it holds
cases=(
    "fail|ui/main/Bad.cpp|#if JUCE_MAJOR_VERSION >= 8"
    "fail|engine/Bad.h|#if JUCE_VERSION > 0x70000"
    "pass|ui/widgets/Fonts.cpp|#if JUCE_MAJOR_VERSION >= 8"
    "pass|packaging/icons/SvgRecordingContext.h|#if JUCE_MAJOR_VERSION >= 8"
    "fail|ui/widgets/Bad.h|    juce::Font font;"
    "fail|tests/ui/Bad.cpp|    juce::Font font {};"
    "fail|ui/voices/Bad.cpp|    g.setFont (juce::Font());"
    "fail|tools/Bad.cpp|    const auto f = juce::Font (14.0f, juce::Font::bold);"
    "fail|ui/main/Bad.cpp|    auto width = font.getStringWidthFloat (text);"
    "pass|ui/widgets/Fonts.cpp|    return juce::Font (juce::FontOptions (height));"
    "pass|ui/widgets/Bad.h|    juce::Font font = KestrineDesign::makeFont (14.0f);"
    "pass|ui/widgets/Bad.h|    const juce::Font& getFont() const;"
    "pass|ui/widgets/Bad.h|juce::Font makeFont (float height, bool bold = false);"
    "fail|capture/Bad.cpp|    reason << std::strerror (error);"
    "fail|setup/Bad.cpp|    const char* text = strerror(errno);"
    "pass|capture/Good.cpp|    strerror_r (error, buffer, sizeof (buffer));"
    "pass|tests/faults/Good.cpp|    EXPECT_TRUE (text.contains (std::strerror (EFBIG)));"
)

run_one_file_cases "$check" check-sources-test "${cases[@]}"

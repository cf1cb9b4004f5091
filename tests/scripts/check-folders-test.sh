#!/usr/bin/env bash
# The folder check itself: each case is a one-file tree; the check must refuse the breaches of the
# folder table and pass the includes the table allows.
set -uo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-folders.sh"

# expected verdict | file | the include line it holds
cases=(
    "fail|engine/Bad.h|#include <juce_gui_basics/juce_gui_basics.h>"
    "fail|engine/Bad.cpp|#include <juce_graphics/juce_graphics.h>"
    "fail|engine/Bad.cpp|#include \"ui/widgets/Palette.h\""
    "fail|engine/Bad.h|#include \"update/VersionChecker.h\""
    "fail|engine/Bad.h|#include \"setup/ConfigurationFile.h\""
    "fail|engine/Bad.h|#include \"session/Session.h\""
    "fail|base/Bad.h|#include \"engine/SequencerEngine.h\""
    "fail|base/Bad.h|#include \"midi/MIDIOutputPool.h\""
    "fail|midi/Bad.h|#include \"capture/CaptureRecorder.h\""
    "fail|midi/Bad.cpp|#include \"engine/VoiceParameters.h\""
    "fail|capture/Bad.h|#include \"engine/SequencerEngine.h\""
    "fail|setup/Bad.h|#include \"session/Session.h\""
    "fail|session/Bad.h|#include \"ui/main/MainComponent.h\""
    "fail|session/Bad.cpp|#include <juce_gui_basics/juce_gui_basics.h>"
    "fail|update/VersionChecker.cpp|#include <juce_gui_basics/juce_gui_basics.h>"
    "fail|update/VersionChecker.h|#include \"ui/widgets/Fonts.h\""
    "fail|update/VersionCompare.cpp|#include \"ui/main/VersionBanner.h\""
    "fail|update/VersionChecker.cpp|#include \"engine/SequencerEngine.h\""
    "fail|ui/voices/Bad.h|#include \"app/MainWindow.h\""
    "fail|ui/voices/Bad.h|#include \"session/Session.h\""
    "fail|ui/main/Bad.cpp|  #  include \"app/AppIcon.h\""
    "fail|ui/widgets/Bad.h|#include \"ui/main/MainComponent.h\""
    "fail|ui/voices/Bad.h|#include \"ui/main/MainComponent.h\""
    "fail|platform/Bad.h|#include \"base/Clock.h\""
    "fail|sequencing/Stray.cpp|#include \"engine/SequencerEngine.h\""
    "pass|engine/Good.h|#include <juce_audio_devices/juce_audio_devices.h>"
    "pass|engine/Good.cpp|#include \"base/Clock.h\""
    "pass|engine/Good.cpp|#include \"capture/CaptureRecorder.h\""
    "pass|capture/Good.h|#include \"midi/SendObserver.h\""
    "pass|setup/Good.h|#include \"engine/SequencerEngine.h\""
    "pass|session/Good.h|#include \"setup/ConfigurationFile.h\""
    "pass|ui/main/VersionBanner.cpp|#include \"ui/widgets/Fonts.h\""
    "pass|ui/main/VersionBanner.h|#include <juce_gui_basics/juce_gui_basics.h>"
    "pass|update/VersionChecker.h|#include \"base/Clock.h\""
    "pass|ui/main/Good.cpp|#include \"session/Session.h\""
    "pass|app/Good.cpp|#include \"ui/main/MainComponent.h\""
    "pass|ui/voices/Good.cpp|#include \"engine/SequencerEngine.h\""
    "pass|ui/voices/Good.cpp|#include \"midi/MIDIOutputPool.h\""
)

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r expected file line <<< "$entry"
    tree="$(mktemp -d)"
    mkdir -p "$tree/$(dirname "$file")"
    printf '%s\n' "$line" > "$tree/$file"

    if "$check" "$tree" >/dev/null 2>&1; then verdict=pass; else verdict=fail; fi
    rm -rf "$tree"

    if [ "$verdict" != "$expected" ]; then
        echo "FAILED: $file with [$line]: the check said $verdict, expected $expected" >&2
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ] && echo "check-folders-test: ${#cases[@]} cases as expected"
exit $((failures != 0))

#!/usr/bin/env bash
# Holds the table of which source folder may include which (the README's "Layout"): every
# #include of a project header, and every JUCE module a folder includes, must be allowed for the
# including file's folder, no UI header includes the engine's, the pool's or sync/'s headers (but
# sync/'s value types), and program code lives only in the table's folders. Prints each
# offending line and exits 1 when one is found.
#   scripts/check-folders.sh [ROOT]     ROOT defaults to the repository
set -euo pipefail

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

gui_modules='juce_graphics|juce_gui_basics|juce_gui_extra|juce_opengl|juce_video|juce_audio_utils|juce_audio_processors'
include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)"'
gui_re="<($gui_modules)/"
failures=0

# check FILE ALLOWED_PROJECT_FOLDERS ALLOW_GUI(yes|no)
#   ALLOWED_PROJECT_FOLDERS is a regular expression for the start of a quoted include's path.
check() {
    local file="$1" allowed="$2" gui="$3" line number text target
    while IFS= read -r line; do
        number="${line%%:*}"
        text="${line#*:}"
        if [[ "$text" =~ $include_re ]]; then
            target="${BASH_REMATCH[1]}"
            if [[ ! "$target" =~ ^($allowed) ]]; then
                echo "$file:$number: may not include \"$target\"" >&2
                failures=$((failures + 1))
            fi
        elif [[ "$gui" == no && "$text" =~ $gui_re ]]; then
            echo "$file:$number: may not include a GUI module: ${text#*#}" >&2
            failures=$((failures + 1))
        fi
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
}

sources() {
    [ -d "$1" ] && find "$1" -type f \( -name '*.h' -o -name '*.cpp' \) | sort
}

# folder | the project folders its files may include | whether it may use GUI modules
table=(
    "base|base/|no"
    "realtime|realtime/|base/|no"
    "midi|midi/|base/|no"
    "sync|sync/|realtime/|midi/|base/|no"
    "capture|capture/|midi/|base/|no"
    "engine|engine/|sync/|realtime/|midi/|capture/|base/|no"
    "setup|setup/|engine/|midi/|base/|no"
    "update|update/|base/|no"
    "session|session/|engine/|realtime/|midi/|capture/|setup/|sync/|update/|base/|no"
    "ui/widgets|ui/widgets/|yes"
    "platform|platform/|yes"
    "ui/voices|ui/voices/|ui/widgets/|engine/|midi/|base/|yes"
    "ui/main|ui/main/|ui/voices/|ui/widgets/|session/|engine/|realtime/|midi/|capture/|setup/|sync/|update/|base/|platform/|yes"
    "app|app/|ui/main/|ui/widgets/|platform/|yes"
)

# A UI header shows values, not the running system: it may not include the engine's or the pool's
# header, nor anything of sync/ but the value types a screen shows. The screen reaches them through
# Session, its sources through what their .cpp files include.
ui_header_forbidden='^(engine/SequencerEngine\.h|midi/MIDIOutputPool\.h|sync/.*)$'
ui_header_values='^sync/(ClockSource|ClockOutputSetting)\.h$'
check_ui_header() {
    local file="$1" line number text target
    while IFS= read -r line; do
        number="${line%%:*}"
        text="${line#*:}"
        [[ "$text" =~ $include_re ]] || continue
        target="${BASH_REMATCH[1]}"
        if [[ "$target" =~ $ui_header_forbidden && ! "$target" =~ $ui_header_values ]]; then
            echo "$file:$number: a UI header may not include \"$target\"" >&2
            failures=$((failures + 1))
        fi
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
}

known=()
for row in "${table[@]}"; do
    folder="${row%%|*}"
    rest="${row#*|}"
    gui="${rest##*|}"
    allowed="${rest%|*}"
    known+=("$folder")
    for f in $(sources "$folder"); do check "$f" "$allowed" "$gui"; done
done

while IFS= read -r f; do check_ui_header "$f"; done < <([ -d ui ] && find ui -type f -name '*.h' | sort)

# Program code lives only in the table's folders; a new folder needs a row first.
while IFS= read -r f; do
    inside=no
    for folder in "${known[@]}"; do
        case "$f" in "$folder"/*) inside=yes ;; esac
    done
    if [ "$inside" = no ]; then
        echo "$f: a source folder the folder table does not name" >&2
        failures=$((failures + 1))
    fi
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) \
             -not -path './build*' -not -path './tests/*' -not -path './bench/*' -not -path './fuzz/*' \
             -not -path './tools/*' -not -path './packaging/*' -not -path './.git/*' | sed 's|^\./||' | sort)

if [ "$failures" -ne 0 ]; then
    echo "check-folders: $failures include(s) break the folder table" >&2
    exit 1
fi
echo "check-folders: every include keeps to the folder table"

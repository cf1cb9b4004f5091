#!/usr/bin/env bash
# Holds the table of which source folder may include which (DESIGN.md, "Dependencies between
# folders"): every #include of a project header, and every JUCE module a folder includes, must be
# allowed for the including file's folder. Prints each offending line and exits 1 when one is found.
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

for f in $(sources engine); do check "$f" 'engine/' no; done
for f in $(sources platform); do check "$f" 'platform/' yes; done
for f in $(sources ui/widgets); do check "$f" 'ui/widgets/' yes; done
for f in $(sources ui/voices); do check "$f" 'ui/voices/|ui/widgets/|engine/' yes; done
for f in $(sources ui/main); do check "$f" 'ui/main/|ui/voices/|ui/widgets/|update/|engine/|platform/' yes; done
for f in $(sources app); do check "$f" 'app/|ui/main/|ui/widgets/|platform/' yes; done
for f in $(sources update); do
    case "$(basename "$f")" in
        VersionBanner.*) check "$f" 'update/|ui/widgets/|engine/(Clock|SafeJson)\.h$' yes ;;
        *)               check "$f" 'update/|engine/(Clock|SafeJson)\.h$' no ;;
    esac
done

# The checker's own files must not reach GUI code through the banner either.
for f in $(sources update); do
    case "$(basename "$f")" in
        VersionBanner.*) ;;
        *) if grep -n -E '#[[:space:]]*include[[:space:]]*"update/VersionBanner\.h"' "$f" >&2; then
               echo "$f: the update checker may not include the banner" >&2
               failures=$((failures + 1))
           fi ;;
    esac
done

if [ "$failures" -ne 0 ]; then
    echo "check-folders: $failures include(s) break the folder table" >&2
    exit 1
fi
echo "check-folders: every include keeps to the folder table"

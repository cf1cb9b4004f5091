# Shared by the tests of the source checks (sourced, not run): each case is a tree holding one file
# of one line, which the check must pass or refuse.
#   run_one_file_cases CHECK NAME CASE...     each CASE is "pass|FILE|LINE" or "fail|FILE|LINE"
run_one_file_cases() {
    local check="$1" name="$2"
    shift 2
    local failures=0 entry expected file line tree verdict
    for entry in "$@"; do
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

    [ "$failures" -eq 0 ] && echo "$name: $# cases as expected"
    return $((failures != 0))
}

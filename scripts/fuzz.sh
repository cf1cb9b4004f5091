#!/usr/bin/env bash
# Builds a fuzz target with clang, AddressSanitizer and UBSan, and runs it for SECONDS seconds from
# a scratch copy of its seed corpus: scripts/fuzz.sh SECONDS [NAME]
# (NAME is a file fuzz/NAME.cpp, by default configuration_load; seeds are in fuzz/corpus/NAME/).
# Findings go to the build folder's artifacts-NAME/. The last line gives executions and crashes;
# the exit code is non-zero when something was found.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
    echo "usage: scripts/fuzz.sh SECONDS [NAME]; NAME is one of: $(cd "$root/fuzz" && ls *.cpp | sed 's/\.cpp$//' | tr '\n' ' ')" >&2
    exit 2
fi
seconds="$1"
name="${2:-configuration_load}"

"$root/scripts/install-deps.sh" --fuzz
build="$build_root/fuzz"
configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DZENDREL_BUILD_TESTS=OFF -DZENDREL_BUILD_FUZZ=ON -DZENDREL_SANITIZE=address
cmake --build "$build" --target "fuzz_$name" -j "$jobs"

# The run grows its own corpus; the seeds in the repository stay as they are.
corpus="$build/corpus-$name"
artifacts="$build/artifacts-$name"
rm -rf "$corpus" "$artifacts"
mkdir -p "$corpus" "$artifacts"
cp "$root/fuzz/corpus/$name/"* "$corpus/"

options=(-max_total_time="$seconds" -timeout=10 -max_len=65536 -print_final_stats=1
         -artifact_prefix="$artifacts/")
if [ -f "$root/fuzz/$name.dict" ]; then
    options+=(-dict="$root/fuzz/$name.dict")
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"

log="$build/fuzz-$name.log"
status=0
"$build/fuzz/fuzz_$name" "${options[@]}" "$corpus" 2>&1 | tee "$log" || status=$?

executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
if [ -z "$executions" ]; then
    # A crash ends the run before the final statistics; the last progress line still counts.
    executions="$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -n 1)"
fi
crashes="$(find "$artifacts" -type f | wc -l)"
echo "fuzz $name seconds=$seconds executions=${executions:-0} crashes=$crashes corpus=$(ls "$corpus" | wc -l)"
[ "$status" -eq 0 ] && [ "$crashes" -eq 0 ]

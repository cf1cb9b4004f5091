#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through ctest. Its exit code is the verdict.
#   scripts/test.sh                      plain build (build/tests)
#   scripts/test.sh --sanitize=address   AddressSanitizer + UBSan (build/asan)
#   scripts/test.sh --sanitize=thread    ThreadSanitizer (build/tsan)
#   scripts/test.sh --juce DIR           against the JUCE source tree in DIR instead of the installed
#                                        JUCE (build/juce-<folder name>; combines with --sanitize)
# Further arguments go to ctest (for example -R Engine).
set -euo pipefail
source "$(dirname "$0")/common.sh"

sanitize=""
juce_dir=""
ctest_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --sanitize=*) sanitize="${1#--sanitize=}" ;;
        --juce=*) juce_dir="${1#--juce=}" ;;
        --juce)
            if [ $# -lt 2 ]; then echo "test.sh: --juce takes a JUCE source folder" >&2; exit 2; fi
            juce_dir="$2"; shift ;;
        *) ctest_args+=("$1") ;;
    esac
    shift
done
if [ -n "$juce_dir" ]; then
    if [ ! -f "$juce_dir/CMakeLists.txt" ] || [ ! -d "$juce_dir/modules" ]; then
        echo "test.sh: $juce_dir is not a JUCE source tree (no CMakeLists.txt and modules/)" >&2
        exit 2
    fi
    juce_dir="$(cd "$juce_dir" && pwd)"
fi

case "$sanitize" in
    "")      build="$build_root/tests"; type=Debug ;;
    address) build="$build_root/asan";  type=RelWithDebInfo
             export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
             export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
             export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" ;;
    thread)  build="$build_root/tsan";  type=RelWithDebInfo
             export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
             export ZENDREL_TSAN=1 ;;
    *) echo "test.sh: --sanitize takes address or thread" >&2; exit 2 ;;
esac
# Each JUCE tree gets build folders of its own: a folder keeps the JUCE it was configured with.
if [ -n "$juce_dir" ]; then
    build="$build_root/juce-$(basename "$juce_dir")${sanitize:+-$sanitize}"
fi

# CC=clang CXX=clang++ builds with clang (its sanitizer runtimes come in a package of their own).
deps=()
case "${CXX:-}" in *clang*) deps+=(--clang) ;; esac
"$root/scripts/install-deps.sh" ${deps[@]+"${deps[@]}"}
# A warning in our own files fails the run.
configure "$build" -DCMAKE_BUILD_TYPE="$type" -DZENDREL_SANITIZE="$sanitize" -DZENDREL_WARNINGS_AS_ERRORS=ON \
    -DZENDREL_JUCE_DIR="$juce_dir"
cmake --build "$build" -j "$jobs"

# ThreadSanitizer cannot map its shadow memory under this kernel's address-space randomisation.
runner=()
if [ "$sanitize" = thread ]; then
    runner=(setarch "$(uname -m)" -R)
fi

run_ctest() {
    "${runner[@]}" ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" "${ctest_args[@]}"
}

status=0
if [ -n "${DISPLAY:-}" ]; then
    run_ctest || status=$?
else
    run_ctest -LE display || status=$?
    # The window tests get a virtual display of their own.
    xvfb-run -a -s "-screen 0 2560x1600x24" "${runner[@]}" \
        ctest --test-dir "$build" --output-on-failure -j "$jobs" -L display "${ctest_args[@]}" || status=$?
fi
exit $status

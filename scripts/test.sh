#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through ctest. Its exit code is the verdict.
#   scripts/test.sh                      plain build (build/tests)
#   scripts/test.sh --sanitize=address   AddressSanitizer + UBSan (build/asan)
#   scripts/test.sh --sanitize=thread    ThreadSanitizer (build/tsan)
# Further arguments go to ctest (for example -R Engine).
set -euo pipefail
source "$(dirname "$0")/common.sh"

sanitize=""
ctest_args=()
for arg in "$@"; do
    case "$arg" in
        --sanitize=*) sanitize="${arg#--sanitize=}" ;;
        *) ctest_args+=("$arg") ;;
    esac
done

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

# CC=clang CXX=clang++ builds with clang (its sanitizer runtimes come in a package of their own).
deps=()
case "${CXX:-}" in *clang*) deps+=(--clang) ;; esac
"$root/scripts/install-deps.sh" ${deps[@]+"${deps[@]}"}
# A warning in our own files fails the run.
configure "$build" -DCMAKE_BUILD_TYPE="$type" -DZENDREL_SANITIZE="$sanitize" -DZENDREL_WARNINGS_AS_ERRORS=ON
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

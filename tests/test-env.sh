#!/bin/sh
# Runs one test executable with the private folders and options every test gets:
#   test-env.sh <source dir> <executable> [arguments...]
# Each run gets a home of its own (HOME, XDG_CONFIG_HOME, XDG_DOCUMENTS_DIR in a fresh temporary
# folder, removed afterwards): no test sees the settings, history or logs another test left.
src=$1
shift 1
home=$(mktemp -d "${TMPDIR:-/tmp}/kp-test-home-XXXXXX") || exit 1
xpid=""
cleanup() {
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
    rm -rf "$home"
    [ -n "${out:-}" ] && rm -f "$out" "$rcf"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
export HOME="$home"
export XDG_CONFIG_HOME="$home/.config"
export XDG_DOCUMENTS_DIR="$home/Documents"
export SDL_AUDIODRIVER="${KP_TEST_AUDIODRIVER:-dummy}"
export KP_SOURCE_DIR="$src"
export LSAN_OPTIONS="suppressions=$src/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$src/tests/tsan.supp"

# Each test gets an X server of its own when Xvfb is there: tests that place windows, move the
# pointer or read pixels back must not see another test's windows. Xvfb picks a free display
# itself (-displayfd), so parallel starts never collide; without it the shared DISPLAY is used.
if [ -z "${KP_TEST_SHARED_DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
    fifo=$(mktemp -u "${TMPDIR:-/tmp}/kp-xvfb-XXXXXX")
    if mkfifo "$fifo"; then
        Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
        xpid=$!
        num=""
        read -r num <"$fifo" || true
        rm -f "$fifo"
        if [ -n "$num" ]; then
            export DISPLAY=":$num"
        else
            kill "$xpid" 2>/dev/null
            xpid=""
        fi
    fi
fi
# LeakSanitizer's stop-the-world tracer now and then crashes at exit in a process with many
# threads ("Tracer caught signal 11", a fault of the sanitizer runtime, not a leak report). A
# test that passed and then hit only that runs once more, in a fresh home; anything else stands.
out=$(mktemp "${TMPDIR:-/tmp}/kp-test-out-XXXXXX") || exit 1
rcf=$(mktemp "${TMPDIR:-/tmp}/kp-test-rc-XXXXXX") || exit 1
run() {
    { "$@"; echo $? >"$rcf"; } 2>&1 | tee "$out"
    rc=$(cat "$rcf")
    [ -n "$rc" ] || rc=1
}
run "$@"
if [ "$rc" != 0 ] && grep -q "Tracer caught signal" "$out" && grep -q "LeakSanitizer has encountered a fatal error" "$out" &&
    grep -q "^\[  PASSED  \]" "$out" && ! grep -q "^\[  FAILED  \]" "$out"; then
    echo "test-env: LeakSanitizer's tracer crashed after the test passed; running it once more"
    rm -rf "$home" && mkdir -p "$home"
    run "$@"
fi
rm -f "$out" "$rcf"
exit "$rc"

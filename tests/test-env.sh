#!/bin/sh
# Runs one test executable with the private folders and options every test gets:
#   test-env.sh <test home> <source dir> <executable> [arguments...]
home=$1
src=$2
shift 2
export HOME="$home"
export XDG_CONFIG_HOME="$home/.config"
export XDG_DOCUMENTS_DIR="$home/Documents"
export SDL_AUDIODRIVER="${KP_TEST_AUDIODRIVER:-dummy}"
export KP_SOURCE_DIR="$src"
export LSAN_OPTIONS="suppressions=$src/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$src/tests/tsan.supp"
exec "$@"

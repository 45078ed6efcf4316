# Sourced with the sanitizer's name (address, thread, undefined): exports
# the options and suppressions a sanitizer build's tests run with. Options
# already in the environment come last and win.
supp=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# GLib hands out plain malloc blocks, so its slices neither hide our leaks
# nor look like races; GTK loads no accessibility bridge, whose D-Bus
# connection lives until exit.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Every race of a test is listed; the test still fails.
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=0:second_deadlock_stack=1:print_suppressions=0${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export G_SLICE=always-malloc
export NO_AT_BRIDGE=1
echo "sanitizer build ($1): options and suppressions from $supp"

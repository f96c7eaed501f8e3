// The sanitizer runtimes read these before their *_OPTIONS variables, so every sanitized program of the build
// (a test binary run by hand, the programs tests start as children) reports and stops as it does under ctest.
// Added to each executable only when the build is sanitized (cmake/TesraSanitize.cmake).

#ifndef TESRA_SANITIZER_DIR
#error "TESRA_SANITIZER_DIR names the folder of the suppression files"
#endif

extern "C" {

// Leaks are reported at exit; a report ends the program with a failing status. No block of memory a test needs comes
// near 512 MB, so a larger one is a length read from a file and believed before it was checked (a sparse file
// declares gigabytes it does not hold): it is reported rather than filled.
const char* __asan_default_options() {
    return "detect_leaks=1:halt_on_error=1:max_allocation_size_mb=512:print_suppressions=0:"
           "suppressions=" TESRA_SANITIZER_DIR "/asan.supp";
}

const char* __lsan_default_options() { return "print_suppressions=0:suppressions=" TESRA_SANITIZER_DIR "/lsan.supp"; }

// The checks stay recoverable in the code so suppressions apply; halting here makes a report fail the run.
const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1:print_suppressions=0:suppressions=" TESRA_SANITIZER_DIR "/ubsan.supp";
}

// Qt starts a child program with clone(CLONE_VM|CLONE_VFORK): what TSan does in the child before its exec lands
// in the parent's memory, and the parent then counts as forked, so the next thread it starts would end it
// (die_after_fork). The tests that start helper programs (the AI sidecar's fake) need that off; scripts/sanitize
// runs them apart from the rest, because such a parent also loses track of synchronisation.
const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:print_suppressions=0:"
           "suppressions=" TESRA_SANITIZER_DIR "/tsan.supp";
}
}

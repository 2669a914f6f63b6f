// The synthesizer library loads SoundFonts with OpenMP, whose runtime the
// thread sanitizer does not see into: its allocations from worker threads
// look like races. Our own threads are still watched.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libgomp.so.1\n";
}

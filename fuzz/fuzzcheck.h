#pragma once

#include <cstdlib>

// Every target includes this header once. A run frees a few megabytes at most, so a small
// quarantine still catches a use after free within it; the default 256 MB makes every
// allocation touch fresh pages.
//
// Allocation and free stacks keep two frames. Qt's libraries have no frame pointers, so the
// fast unwinder reads stack junk from the third frame on; nearly every run then adds stacks
// of its own to the sanitizer's stack store, which never shrinks (about 1.3 KB a run). The
// stack of a crash is unwound in full all the same. Full allocation stacks for an artifact:
// ASAN_OPTIONS=malloc_context_size=30:fast_unwind_on_malloc=0.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=16:malloc_context_size=2";
}

// A failed check ends the run as a crash, so that libFuzzer keeps the input.
inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

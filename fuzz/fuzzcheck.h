#pragma once

#include <cstdlib>

// Every target includes this header once. A run frees a few megabytes at most, so a small
// quarantine still catches a use after free within it; the default 256 MB makes every
// allocation touch fresh pages.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=16";
}

// A failed check ends the run as a crash, so that libFuzzer keeps the input.
inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

#pragma once

#include <cstdio>
#include <cstdlib>

// A property every input must keep; a violation ends the run so the fuzzer keeps the input.
inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

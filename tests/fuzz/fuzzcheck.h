#pragma once

#include <cstdlib>

// A broken invariant in a fuzz target: stop, so that the fuzzer keeps the input.
inline void fuzzCheck(bool ok) {
    if (!ok)
        std::abort();
}

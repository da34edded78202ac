#pragma once

#include <cstdio>
#include <cstdlib>

namespace zyn::fuzz {

// A broken property ends the run with its name, which the fuzzer reports with the input.
inline void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

} // namespace zyn::fuzz

#include <cstdio>

#include "Commands.h"

int runBench(int, char**) {
    std::fprintf(stderr, "bench: not available yet\n");
    return 2;
}

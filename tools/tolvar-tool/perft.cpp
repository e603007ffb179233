#include <cstdio>

#include "Commands.h"

int runPerft(int, char**) {
    std::fprintf(stderr, "perft: not available yet\n");
    return 2;
}

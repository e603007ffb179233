#include <cstdio>

#include "Commands.h"

int runSearch(int, char**) {
    std::fprintf(stderr, "search: not available yet\n");
    return 2;
}

#include <cstdio>

#include "Commands.h"

int runEval(int, char**) {
    std::fprintf(stderr, "eval: not available yet\n");
    return 2;
}

/*
 * Dispatches the first command-line argument, matched case-sensitively against fixed names, to one
 * of the tool's command handlers and returns that handler's status. A missing or unknown command
 * prints the usage text and exits with status 2.
 */
#include <cstdio>
#include <cstring>

#include "Commands.h"

namespace {
void usage() {
    std::fprintf(stderr,
                 "usage: tolvar-tool perft DEPTH [--fen \"FEN\"] [MOVE ...]\n"
                 "       tolvar-tool eval [--fen \"FEN\"] [MOVE ...]\n"
                 "       tolvar-tool search DEPTH [--fen \"FEN\"] [MOVE ...]\n"
                 "       tolvar-tool bench [DEPTH] [--threads N]\n"
                 "       tolvar-tool randompgn GAMES [SEED]\n"
                 "       tolvar-tool book show [--fen \"FEN\"] [MOVE ...] BOOK\n"
                 "       tolvar-tool book convert BOOK OUT.bin\n"
                 "       tolvar-tool annotate IN.pgn OUT.pgn [--movetime MS | --depth D] [--threads N]\n"
                 "       tolvar-tool epd FILE [--movetime MS | --depth D] [--threads N]\n");
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
        return 2;
    }
    const char* command = argv[1];
    // Each handler gets argc - 1 and argv + 1, so "tolvar-tool perft 5" hands runPerft argc 2,
    // with argv[0] "perft" and argv[1] "5".
    if (std::strcmp(command, "perft") == 0) return runPerft(argc - 1, argv + 1);
    if (std::strcmp(command, "eval") == 0) return runEval(argc - 1, argv + 1);
    if (std::strcmp(command, "search") == 0) return runSearch(argc - 1, argv + 1);
    if (std::strcmp(command, "bench") == 0) return runBench(argc - 1, argv + 1);
    if (std::strcmp(command, "randompgn") == 0) return runRandomPgn(argc - 1, argv + 1);
    if (std::strcmp(command, "book") == 0) return runBook(argc - 1, argv + 1);
    if (std::strcmp(command, "annotate") == 0) return runAnnotate(argc - 1, argv + 1);
    if (std::strcmp(command, "epd") == 0) return runEpd(argc - 1, argv + 1);
    usage();
    return 2;
}

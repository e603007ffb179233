#pragma once

// One entry point per tolvar-tool subcommand; argv[0] is the subcommand name.
// Each returns the process exit status (2 for a usage error or bad input; annotate and epd give 1 when
// they skipped a bad game or line and went on).
int runPerft(int argc, char** argv);
int runEval(int argc, char** argv);
int runSearch(int argc, char** argv);
int runBench(int argc, char** argv);
int runRandomPgn(int argc, char** argv);
int runBook(int argc, char** argv);
int runAnnotate(int argc, char** argv);
int runEpd(int argc, char** argv);

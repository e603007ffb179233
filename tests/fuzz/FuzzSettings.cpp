// The settings.ini text: read as the engine reads it at start-up, then an engine built from what was read plays
// a move (the table, the book named, contempt, thinking output and the resignation rule all come from it).
#include <sstream>
#include <thread>

#include "FuzzSupport.h"
#include "driver/WBTolvar.h"
#include "search/TranspositionTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterScratchFolder();
    const std::string path = fuzz::scratchFile("settings.ini");
    fuzz::writeFile(path, fuzz::text(data, size));
    Settings settings(path);

    // The table is as large as asked; the fuzzer's memory limit would call a large one a crash.
    if (TranspositionTable::exponentFor(settings.hashsize) > 12) settings.hashsize = 12;
    if (settings.threads > fuzz::MOST_THREADS) settings.threads = fuzz::MOST_THREADS;
    // A book name with a '/' could name any file of the system; relative names are looked for here.
    if (settings.bookFile.find('/') != std::string::npos) settings.bookFile = fuzz::oneLineBook();

    std::istringstream input("xboard\nprotover 2\nnew\nrandom\ngo\nhint\nbk\nquit\n");
    std::ostream& output = fuzz::engineOutput();
    auto engine = std::make_unique<WBTolvar>(settings, input, output);
    engine->engine.setNodeCeiling(fuzz::NODE_CEILING);
    engine->commandLoop();
    while (!engine->inputHasEnded()) std::this_thread::yield();
    return 0;
}

// The xboard command loop: the input is the interface's side of a session, fed line by line to the driver object
// in this process, with every search cut short by the engine's node ceiling.
#include <sstream>
#include <thread>

#include "FuzzSupport.h"
#include "driver/WBTolvar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterScratchFolder();
    std::istringstream input(fuzz::protocolInput(fuzz::text(data, size)));
    std::ostream& output = fuzz::engineOutput();
    // A new engine for every input: nothing of one session (table, scores, clocks) reaches the next.
    auto engine = std::make_unique<WBTolvar>(fuzz::engineSettings(size), input, output);
    engine->engine.setNodeCeiling(fuzz::NODE_CEILING);
    engine->commandLoop();
    // After "quit" the reader may still be reading the rest of the input.
    while (!engine->inputHasEnded()) std::this_thread::yield();
    const std::string error = engine->board().consistencyError();
    fuzz::check(error.empty(), "the session left the board inconsistent:", error);
    return 0;
}

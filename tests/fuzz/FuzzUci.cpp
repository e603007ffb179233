// The UCI command loop: the input is the interface's side of a session after "uci", read by the UCI front end
// in this process, with every search cut short by Search::nodeCeiling.
#include <sstream>

#include "FuzzSupport.h"
#include "driver/UciEngine.h"
#include "search/Search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterScratchFolder();
    std::istringstream input(fuzz::protocolInput(fuzz::text(data, size)));
    std::ostream& output = fuzz::engineOutput();
    // New settings, search and board for every input, as a new engine process would have them.
    Settings settings = fuzz::engineSettings();
    auto search = std::make_unique<Search>(settings);
    search->nodeCeiling = fuzz::NODE_CEILING;
    auto board = std::make_unique<Board>();
    {
        UciEngine engine(settings, *search, *board, input, output);
        engine.run();
    }
    // The board given is the position, or the spare the front end builds a "position" on: consistent either way.
    const std::string error = board->consistencyError();
    fuzz::check(error.empty(), "the session left the board inconsistent:", error);
    return 0;
}

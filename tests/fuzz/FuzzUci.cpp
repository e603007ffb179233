// The UCI command loop: the input is the interface's side of a session after "uci", read by the UCI front end
// in this process, with every search cut short by the engine's node ceiling.
#include <sstream>

#include "FuzzSupport.h"
#include "driver/UciEngine.h"
#include "engine/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterScratchFolder();
    std::istringstream input(fuzz::protocolInput(fuzz::text(data, size)));
    std::ostream& output = fuzz::engineOutput();
    // A new engine for every input, as a new engine process would have it.
    auto engine = std::make_unique<Engine>(fuzz::engineSettings(size));
    engine->setNodeCeiling(fuzz::NODE_CEILING);
    {
        UciEngine uci(*engine, input, output);
        uci.run();
    }
    const std::string error = engine->board().consistencyError();
    fuzz::check(error.empty(), "the session left the board inconsistent:", error);
    return 0;
}

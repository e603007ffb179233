// The one place that knows both front ends: a first line "uci" hands the process to the UCI front end, on the
// same engine.
#include "driver/UciEngine.h"
#include "driver/WBTolvar.h"

int WBTolvar::runUci() {
    UciEngine uci(engine, input, output);
    return uci.run();
}

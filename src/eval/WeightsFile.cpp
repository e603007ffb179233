// The optional weights file: up to five lines of one decimal number each; the first three set the
// search margins qHighMargin, qLowMargin and futilityMargin (a missing line sets 0.0), lines four and
// five are only checked. On any failure the margins keep their values.
#include <fstream>
#include <string>

#include "common/TextParsing.h"
#include "eval/Evaluator.h"

namespace {

constexpr int weightsFileLines = 5;
constexpr int weightsFileTargets = 3;

// One number per line with blanks around it; a value beyond the float range reads as infinity or zero
// rather than failing the file.
bool parseWeightsLine(const std::string& line, float& value) {
    text::DecimalOptions options;
    options.allowSurroundingSpace = true;
    options.acceptOutOfRange = true;
    return text::parseDecimal(line, value, options);
}

}  // namespace

bool Evaluator::loadWeightsFile(const char* fileName, SearchView& search) {
    float values[weightsFileLines] = {};
    bool ok = false;
    try {
        std::ifstream in(fileName);
        if (in) {
            ok = true;
            std::string line;
            for (int n = 0; n < weightsFileLines && std::getline(in, line); ++n) {
                if (!parseWeightsLine(line, values[n])) {
                    ok = false;
                    break;
                }
            }
            if (ok && in.bad()) ok = false;
        }
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        sendMessage(search.messages, "Failed to load weights!");
        return false;
    }
    sendMessage(search.messages, std::string("Evaluation weigths loaded successfully from ") + fileName + ".");
    static_assert(weightsFileTargets == 3, "three margins are set");
    search.qHighMargin = values[0];
    search.qLowMargin = values[1];
    search.futilityMargin = values[2];
    return true;
}

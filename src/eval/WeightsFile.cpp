// The optional weights file: up to five lines of one decimal number each; the first three set the
// search margins qHighMargin, qLowMargin and futilityMargin (a missing line sets 0.0), lines four and
// five are only checked. On any failure the margins keep their values.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "eval/Evaluator.h"

namespace {

constexpr int weightsFileLines = 5;
constexpr int weightsFileTargets = 3;

// A decimal floating-point number with optional sign, fraction and exponent, blanks around it.
// Hexadecimal forms, "inf" and "nan" are refused.
bool parseDecimal(const std::string& line, float& value) {
    size_t begin = 0, end = line.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(line[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(line[end - 1]))) --end;
    size_t i = begin;
    if (i < end && (line[i] == '+' || line[i] == '-')) ++i;
    size_t digits = 0;
    while (i < end && std::isdigit(static_cast<unsigned char>(line[i]))) ++i, ++digits;
    if (i < end && line[i] == '.') {
        ++i;
        while (i < end && std::isdigit(static_cast<unsigned char>(line[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < end && (line[i] == 'e' || line[i] == 'E')) {
        ++i;
        if (i < end && (line[i] == '+' || line[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < end && std::isdigit(static_cast<unsigned char>(line[i]))) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != end) return false;
    const std::string number = line.substr(begin, end - begin);
    value = std::strtof(number.c_str(), nullptr);
    return true;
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
                if (!parseDecimal(line, values[n])) {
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
        std::printf("Failed to load weights!\n");
        std::fflush(stdout);
        return false;
    }
    std::printf("Evaluation weigths loaded successfully from %s.\n", fileName);
    std::fflush(stdout);
    static_assert(weightsFileTargets == 3, "three margins are set");
    search.qHighMargin = values[0];
    search.qLowMargin = values[1];
    search.futilityMargin = values[2];
    return true;
}

#pragma once

#include <cmath>

#include "common/Settings.h"

// What both front ends offer as options under the same names (UCI's setoption, xboard's Engine Settings).
namespace options {

// The draw score's range, in centipawns.
constexpr int CONTEMPT_MIN_CP = -1000;
constexpr int CONTEMPT_MAX_CP = 1000;

// Switches of the search, one check box each.
struct SearchSwitch {
    const char* name;
    bool Settings::*field;
};
inline constexpr SearchSwitch SEARCH_SWITCHES[] = {
    {"UseNullMove", &Settings::useNullMove},
    {"UseFutility", &Settings::useFutility},
    {"UseExtFutility", &Settings::useExtFutility},
    {"UseLMR", &Settings::useLMR},
    {"UsePVS", &Settings::usePVS},
};

// The settings' draw score as the option shows it: centipawns, within the option's range.
inline int contemptCentipawns(const Settings& settings) {
    const long cp = std::lround(settings.contempt * 100.0f);
    return static_cast<int>(cp < CONTEMPT_MIN_CP ? CONTEMPT_MIN_CP : (cp > CONTEMPT_MAX_CP ? CONTEMPT_MAX_CP : cp));
}

}  // namespace options

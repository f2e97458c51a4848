// Reading and writing the station modules' scenario lines.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>

#include "toolkit/line_values.h"
#include "toolkit/scenario_line_reader.h"

namespace scenario {

// The text after key when the line starts with it (compared without regard to case over the key's
// length), else null.
inline const char* After(const char* line, const char* key) {
    const std::size_t n = std::strlen(key);
    return strncasecmp(line, key, n) == 0 ? line + n : nullptr;
}

// "%d %lf": a state code of codes and a position clamped into 0..1. A position that cannot be used in one of
// the two end states takes that state's own position (closedState at 0, openState at 1), so that the state
// and the mesh agree.
inline void ReadStateAndPosition(ScenarioLineReader& in, int& state, double& position,
                                 std::initializer_list<int> codes, int closedState, int openState) {
    in.Code(state, codes, "state");
    if (in.Clamped(position, 0.0, 1.0, "position")) return;
    if (state == closedState) position = 0.0;
    if (state == openState) position = 1.0;
}

// "%d %0.4f", the position with more digits where four would not read back the same.
inline std::string StateAndPositionText(int state, double position) {
    return LineText("%d ", state) + DecimalsOrExact(position, 4);
}

// A revolution value brought into [0, 1).
inline double WrapRevolution(double r) {
    r -= std::floor(r);
    return r >= 1.0 ? 0.0 : r;
}

}  // namespace scenario

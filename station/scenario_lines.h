// Reading the station modules' scenario lines. A value that cannot be read, or is not a finite number,
// leaves the field as it was.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "toolkit/line_values.h"

namespace scenario {

// The text after key when the line starts with it (compared without regard to case over the key's
// length), else null.
inline const char* After(const char* line, const char* key) {
    const std::size_t n = std::strlen(key);
    return strncasecmp(line, key, n) == 0 ? line + n : nullptr;
}

inline bool ReadInt(const char* text, int& out) { return LineValues(text).Int(out); }

inline bool ReadDouble(const char* text, double& out) {
    double v = 0;
    if (std::sscanf(text, "%lf", &v) != 1 || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// "%d%lf": the state code and the position; each part that reads is taken.
inline void ReadIntDouble(const char* text, int& state, double& position) {
    LineValues in(text);
    in.Int(state);
    in.Double(position);
}

// A revolution value brought into [0, 1).
inline double WrapRevolution(double r) {
    r -= std::floor(r);
    return r >= 1.0 ? 0.0 : r;
}

}  // namespace scenario

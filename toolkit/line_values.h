// Reading the numbers of a scenario line, shared by every module that reads its own lines.
#pragma once

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// True when the line starts with key, compared without regard to case over the key's length.
inline bool KeyMatches(const char* line, const char* key) {
    return strncasecmp(line, key, std::strlen(key)) == 0;
}

// A flag line: true only when its number is 1; a key without a number counts as 1.
inline bool ReadFlag(const char* valueText) {
    int v = 1;
    std::sscanf(valueText, "%d", &v);
    return v == 1;
}

// Numbers of a scenario line read in turn. A value that is not finite counts as missing: its field keeps what
// it held. The first text that is no number ends the line, so every later field keeps its value too.
class LineValues {
public:
    explicit LineValues(const char* text) : p_(text ? text : "") {}

    bool Double(double& field) {
        if (stopped_) return false;
        double v = 0;
        int used = 0;
        if (std::sscanf(p_, "%lf%n", &v, &used) != 1) return Stop();
        p_ += used;
        if (std::isfinite(v)) field = v;
        return true;
    }

    // A whole number, bounded to the range of int.
    bool Int(int& field) {
        if (stopped_) return false;
        char* end = nullptr;
        const long long v = std::strtoll(p_, &end, 10);
        if (end == p_) return Stop();
        p_ = end;
        field = v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : static_cast<int>(v));
        return true;
    }

    template <class... Fields>
    void Doubles(Fields&... fields) {
        (Double(fields), ...);
    }

private:
    bool Stop() {
        stopped_ = true;
        return false;
    }
    const char* p_;
    bool stopped_ = false;
};

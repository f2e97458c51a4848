// Reading the numbers of a scenario line, shared by every module that reads its own lines.
#pragma once

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Numbers of a scenario line read in turn. A value that is not finite counts as missing: its field keeps what it
// held. The first text that is no number ends the line, so every later field keeps its value too.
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

// Reading the numbers of a scenario line, shared by every module that reads its own lines.
#pragma once

#include <algorithm>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <strings.h>

// True when the line starts with key, compared without regard to case over the key's length.
inline bool KeyMatches(const char* line, const char* key) {
    return strncasecmp(line, key, std::strlen(key)) == 0;
}

// The largest time a loaded clock, timer or countdown may hold, in seconds: beyond it a host step no longer
// changes it, and no flight runs that long.
constexpr double ClockLimit = 1e12;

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

    // A number that no use of the field can take (outside low..high) counts as missing, as a non-finite one
    // does; the reading goes on with the next field.
    bool Within(double& field, double low, double high) {
        double v = field;
        if (!Double(v)) return false;
        if (v >= low && v <= high) field = v;
        return true;
    }

    // A position, progress or fraction with a range of its own: a finite value is clamped into it.
    bool Clamped(double& field, double low, double high) {
        double v = field;
        if (!Double(v)) return false;
        if (std::isfinite(v)) field = std::min(std::max(v, low), high);
        return true;
    }

    // A whole number that must lie in low..high; one outside counts as missing.
    bool Int(int& field, int low, int high) {
        int v = field;
        if (!Int(v)) return false;
        if (v >= low && v <= high) field = v;
        return true;
    }

    // A state code: one that is not among the codes counts as missing.
    bool Code(int& field, std::initializer_list<int> codes) {
        int v = field;
        if (!Int(v)) return false;
        if (std::find(codes.begin(), codes.end(), v) != codes.end()) field = v;
        return true;
    }

    // True when no further number can be read: only blanks are left, or text that is no number ended the
    // line.
    bool Ended() const {
        const char* p = p_;
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        return stopped_ || *p == '\0';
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

// A flag line: true only when its number is 1; a key without a number counts as 1. The number is read with
// the bounds of int, so one past them (4294967297) is no 1.
inline bool ReadFlag(const char* valueText) {
    int v = 1;
    LineValues(valueText).Int(v);
    return v == 1;
}

// A line's text formatted whole, however long its numbers are (no fixed buffer cuts a number).
template <class... Args>
std::string LineText(const char* format, Args... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return std::string();
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<size_t>(n));
    return text;
}

// The fewest significant digits that read back as the same double, for a value a resumed flight must keep
// to the bit.
inline std::string ExactText(double value) {
    char out[40];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(out, sizeof out, "%.*g", digits, value);
        if (std::strtod(out, nullptr) == value) break;
    }
    return out;
}

// `decimals` decimals where they read back as the same double, else the fewest digits that do: a file keeps
// its usual look and still resumes exactly.
inline std::string DecimalsOrExact(double value, int decimals) {
    std::string text = LineText("%.*f", decimals, value);
    if (std::strtod(text.c_str(), nullptr) != value) text = ExactText(value);
    return text;
}

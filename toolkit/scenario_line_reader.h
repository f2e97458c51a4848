// A module's own scenario line read field by field: a value that cannot be used keeps its field and is
// reported once with the field's name, the rest of the line is still read.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>

#include "hl/hostapi.h"
#include "toolkit/line_values.h"

class ScenarioLineReader {
public:
    // vesselName and line are kept by pointer; both must outlive the reader.
    ScenarioLineReader(const char* vesselName, const char* line, const char* valueText)
        : name(vesselName ? vesselName : ""), line(line ? line : ""), in(valueText) {}

    // A state code among codes.
    bool Code(int& field, std::initializer_list<int> codes, const char* what) {
        int v = 0;
        if (!in.Int(v)) return Refuse(what);
        if (std::find(codes.begin(), codes.end(), v) == codes.end()) return Refuse(what);
        field = v;
        return true;
    }

    // Any finite number.
    bool Finite(double& field, const char* what) {
        return Within(field, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), what);
    }

    // A number that only low..high can use.
    bool Within(double& field, double low, double high, const char* what) {
        double v = std::nan("");
        if (!in.Double(v) || !(v >= low && v <= high)) return Refuse(what);
        field = v;
        return true;
    }

    // A position or fraction: a finite number is clamped into low..high.
    bool Clamped(double& field, double low, double high, const char* what) {
        double v = std::nan("");
        if (!in.Double(v) || !std::isfinite(v)) return Refuse(what);
        field = std::min(std::max(v, low), high);
        return true;
    }

private:
    bool Refuse(const char* what) {
        const std::string text =
            LineText("%s: %s in scenario line \"%s\" not usable, kept as it was", name, what, line);
        hlRecordEvent("scenario-refused", text.c_str());
        return false;
    }

    const char* name;
    const char* line;
    LineValues in;
};

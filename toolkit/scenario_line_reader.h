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
    // vesselName and line are kept by pointer; both must outlive the reader. A reader that does not report
    // reads a line the module wrote itself (a restart from its own state), which no scenario refused.
    ScenarioLineReader(const char* vesselName, const char* line, const char* valueText, bool report = true)
        : name(vesselName ? vesselName : ""), line(line ? line : ""), in(valueText), report(report) {}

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

    // A whole number that only low..high can use.
    bool Int(int& field, int low, int high, const char* what) {
        int v = 0;
        if (!in.Int(v) || v < low || v > high) return Refuse(what);
        field = v;
        return true;
    }

    // A whole number that the line may lack, a lacking one meaning `lacking` (a flag's 1): text that is no
    // number counts as lacking and is reported.
    int IntOr(int lacking, const char* what) {
        int v = lacking;
        if (!in.Ended() && !in.Int(v)) Refuse(what, LineText("read as %d", lacking).c_str());
        return v;
    }

    // True when the line holds no further number: a line may end before numbers it can do without, and
    // after text that is no number (reported already) nothing more is read.
    bool Ended() const { return in.Ended(); }

    // Values that a check over several of them cannot use, each usable alone.
    bool Refuse(const char* what, const char* outcome = "kept as it was") {
        if (!report) return false;
        const std::string text =
            LineText("%s: %s in scenario line \"%s\" not usable, %s", name, what, line, outcome);
        hlRecordEvent("scenario-refused", text.c_str());
        return false;
    }

    // The rest of the line, for a reader of its own that goes on where this one stands.
    LineValues& Rest() { return in; }

private:
    const char* name;
    const char* line;
    LineValues in;
    bool report;
};

// Scenario-line and fixed-field text helpers shared by the launcher's modules.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "toolkit/line_values.h"
#include "toolkit/scenario_line_reader.h"

// The text after a key of keyLength characters and one separating character; empty when nothing follows.
inline const char* TextAfterKey(const char* line, std::size_t keyLength) {
    const char* p = line + keyLength;
    return *p ? p + 1 : p;
}

// The fewest digits that read back as the same double (a resumed flight keeps the value to the bit).
inline void FormatExact(char (&out)[32], double value) {
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(out, sizeof out, "%.*g", digits, value);
        if (std::strtod(out, nullptr) == value) return;
    }
}

// Reads a value that another line of the block holds rounded: it is taken where it rounds to what the field
// holds (within halfUnit, half a unit of that line's last decimal), else that line was edited and stands.
// Only a value no use can take (no number, outside low..high) is refused: one that does not round to the
// field is usable, it merely yields to the edited line.
inline void RefineRounded(ScenarioLineReader& in, double& field, double halfUnit, double low, double high,
                          const char* what) {
    double exact = NAN;
    if (!in.Within(exact, low, high, what)) return;
    if (std::fabs(exact - field) <= halfUnit * (1 + 1e-9)) field = exact;
}

// Copies at most size - 1 characters and the terminator; a null source gives an empty text.
inline void CopyText(char* out, std::size_t size, const char* text) {
    if (size == 0) return;
    std::size_t n = 0;
    if (text)
        while (n + 1 < size && text[n]) {
            out[n] = text[n];
            ++n;
        }
    out[n] = '\0';
}

// Scenario-line and fixed-field text helpers shared by the launcher's modules.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "toolkit/line_values.h"

// True when the line starts with key, compared without regard to case over the key's length.
inline bool KeyMatches(const char* line, const char* key) {
    return strncasecmp(line, key, std::strlen(key)) == 0;
}

// The text after a key of keyLength characters and one separating character; empty when nothing follows.
inline const char* TextAfterKey(const char* line, std::size_t keyLength) {
    const char* p = line + keyLength;
    return *p ? p + 1 : p;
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

// A flag line: true only when its number is 1; a key without a number counts as 1.
inline bool ReadFlag(const char* valueText) {
    int v = 1;
    std::sscanf(valueText, "%d", &v);
    return v == 1;
}

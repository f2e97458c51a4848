// Animation pieces both station modules use.
#pragma once

#include "hl/hostapi.h"

namespace station {

// A run of mesh group indices starting at first, out of one table holding 0..255 in order; each animation
// component names its own run (the indices follow the mesh). The host keeps the pointers, so the table
// lives as long as the module.
inline UINT* Groups(UINT first) {
    static UINT table[256];
    static bool made = false;
    if (!made) {
        for (UINT i = 0; i < 256; ++i) table[i] = i;
        made = true;
    }
    return &table[first];
}

// An animation angle given in degrees.
inline float Angle(double degrees) { return static_cast<float>(degrees * RAD); }

}  // namespace station

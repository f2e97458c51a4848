// A module's report of a vessel's launch sequence for the runner's flight record (named by the host layer):
// the status codes that its scenario block writes, under the same keys, and the raw values behind its
// mission clock and service data lines, so that the record reads each step what a save would show without
// a save. A module exports it optionally; without it the runner reads the vessel's state lines.
#pragma once

#include "hl/vessel.h"

struct HlSequenceCode {
    const char* key;  // as in the scenario block, e.g. "MAINSTATUS"
    int code;
};

struct HlSequenceState {
    static constexpr int kMaxCodes = 16;
    HlSequenceCode codes[kMaxCodes];
    int codeCount;
    double missionClock;    // the T_COUNTER value, unrounded
    double serviceData[6];  // the first six numbers of the SERVICEDATA line, unrounded
    const char* error;      // the CUR_ROCKET_ERR text, "" when the block has none
};

// extern "C" bool hlSequenceState(VESSEL* vessel, HlSequenceState* out): false for a vessel that is not the
// module's own.
using HlSequenceStateFn = bool (*)(VESSEL*, HlSequenceState*);
constexpr const char* kSequenceStateExport = "hlSequenceState";

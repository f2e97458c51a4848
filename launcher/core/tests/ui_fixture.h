// The launch set-up of sequence_fixture.h for the head-up display, dialog and page tests: the tower stands
// next to the core, and the dialog and the beeps are at hand.
#pragma once

#include <string>

#include "sequence_fixture.h"

namespace uitest {

struct PadSetup : seqtest::LaunchSetup {
    PadSetup() { towerPosition = "63.3005 45.6"; }
};

inline PadSetup WithCoreLines(const std::string& lines) {
    PadSetup s;
    s.coreLines = lines;
    return s;
}
inline PadSetup WithoutPayload() {
    PadSetup s;
    s.payloadMass = 0;
    return s;
}

class PadWorld : public seqtest::LaunchWorld {
protected:
    void Load(const PadSetup& s = {}) { LaunchWorld::Load(s); }
    HWND Dialog() const { return world->findDialog("TalvekC", 166); }
    size_t Beeps() const { return world->beeps().size(); }
};

}  // namespace uitest

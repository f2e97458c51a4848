// The runtime's part of VESSEL and VESSEL2: identity, navigation modes, manual control, the default
// state lines and the default callbacks.
#include <cstring>

#include "hl/oapi.h"
#include "runtime/files.h"
#include "runtime/registry.h"
#include "runtime/scenario.h"
#include "world/phys.h"

using namespace hl;

// Answers the identity, navigation mode and manual control calls from the vessel's VesselRec,
// which is looked up by handle on each call. Saving writes the record's state as scenario lines.
// Loading runs the other way: clbkLoadStateEx reads lines until none is left and
// ParseScenarioLineEx collects them in the record's load fields, leaving the live navmodes
// untouched. Other VESSEL2 callbacks do nothing or return a fixed value, so a module overrides
// just those it needs.
VESSEL::VESSEL(OBJHANDLE hVessel, int fmodel) : hVessel_(hVessel), flightmodel_(fmodel) {}
VESSEL::~VESSEL() = default;

OBJHANDLE VESSEL::GetHandle() const { return hVessel_; }

// The text belongs to the record and must not outlive it. An unknown vessel gives an empty string,
// not null.
const char* VESSEL::GetName() const {
    VesselRec* r = AnyVessel(hVessel_);
    return r ? r->name.c_str() : "";
}

const char* VESSEL::GetClassName() const {
    VesselRec* r = AnyVessel(hVessel_);
    return r ? r->className.c_str() : "";
}

int VESSEL::GetFlightModel() const { return flightmodel_; }

bool VESSEL::GetNavmodeState(int mode) const {
    VesselRec* r = UseRec(this, "GetNavmodeState");
    // Mode m is bit m, so mode 5 is 32 and bit 0 stays unused. The range test comes first because
    // a shift by a negative or too large count is undefined.
    return r && mode >= 1 && mode <= 7 && (r->navmodes & (1u << mode));
}

bool VESSEL::ActivateNavmode(int mode) const {
    VesselRec* r = UseRec(this, "ActivateNavmode");
    if (!r || mode < 1 || mode > 7) return false;
    // Only a real change raises an event; switching on a mode that is already on still returns
    // true.
    if (!(r->navmodes & (1u << mode))) {
        r->navmodes |= 1u << mode;
        Event("navmode", r->name + " " + std::to_string(mode) + " on");
    }
    return true;
}

bool VESSEL::DeactivateNavmode(int mode) const {
    VesselRec* r = UseRec(this, "DeactivateNavmode");
    if (!r || mode < 1 || mode > 7) return false;
    if (r->navmodes & (1u << mode)) {
        r->navmodes &= ~(1u << mode);
        Event("navmode", r->name + " " + std::to_string(mode) + " off");
    }
    return true;
}

double VESSEL::GetManualControlLevel(THGROUP_TYPE thgt, DWORD, DWORD) const {
    VesselRec* r = UseRec(this, "GetManualControlLevel");
    if (!r || W().focus != r->handle) return 0.0;  // manual input reaches only the focus vessel
    int g = static_cast<int>(thgt);
    return g >= 0 && g < 15 ? W().manual[g] : 0.0;
}

void VESSEL::SaveDefaultState(FILEHANDLE scn) const {
    VesselRec* r = UseRec(this, "SaveDefaultState");
    if (!r || !r->phys || IsLineReader(scn)) return;
    std::string nav;
    // Modes 1 and 5 give "1 5"; with no mode on, nav stays empty.
    for (int m = 1; m <= 7; ++m)
        if (r->navmodes & (1u << m)) nav += (nav.empty() ? "" : " ") + std::to_string(m);
    physWriteDefault(*r->phys, nav, r->configOnly, [&](std::string_view key, std::string_view value) {
        // A string_view need not end in a NUL, so both are copied before being passed as C
        // strings.
        std::string k(key), v(value);
        oapiWriteScenario_string(scn, k.c_str(), v.c_str());
    });
}

void VESSEL::ParseScenarioLineEx(char* line, void*) const {
    VesselRec* r = RecOf(this);
    if (!r || !line || !r->loadState) return;
    std::string_view l = Trim(line);
    auto words = SplitWords(l);
    if (words.empty()) return;
    if (EqualNoCase(words[0], "NAVMODE")) {
        // Starting from zero makes a later NAVMODE line replace an earlier one. Words that are not
        // 1 to 7 are skipped: "NAVMODE 1 5 9" gives 2 + 32 = 34.
        unsigned bits = 0;
        for (size_t i = 1; i < words.size(); ++i) {
            long long m = 0;
            if (ParseInt(words[i], m) && m >= 1 && m <= 7) bits |= 1u << m;
        }
        r->loadNavmodes = bits;
        // Tells a NAVMODE line without modes from no such line at all.
        r->loadNavSeen = true;
        return;
    }
    // Taken before parsing, so that errorLine keeps the line of the first error when later lines
    // fail too.
    bool hadError = !r->loadState->error.empty();
    physParseLine(*r->loadState, l);
    if (!hadError && !r->loadState->error.empty()) r->loadState->errorLine = LastScenarioLineNo();
}

VESSEL2::VESSEL2(OBJHANDLE hVessel, int fmodel) : VESSEL(hVessel, fmodel) {}
VESSEL2::~VESSEL2() = default;

void VESSEL2::clbkSetClassCaps(FILEHANDLE) {}
void VESSEL2::clbkSaveState(FILEHANDLE scn) { SaveDefaultState(scn); }

void VESSEL2::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    char* line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) ParseScenarioLineEx(line, status);
}

void VESSEL2::clbkSetStateEx(const void* status) { DefSetStateEx(status); }
void VESSEL2::clbkPostCreation() {}
void VESSEL2::clbkFocusChanged(bool, OBJHANDLE, OBJHANDLE) {}
void VESSEL2::clbkPreStep(double, double, double) {}
void VESSEL2::clbkPostStep(double, double, double) {}
bool VESSEL2::clbkDrawHUD(int, const HUDPAINTSPEC*, HDC) { return true; }
int VESSEL2::clbkConsumeBufferedKey(DWORD, bool, char*) { return 0; }
void VESSEL2::clbkDockEvent(int, OBJHANDLE) {}

// A vessel module of another kind, without a version resource.
#include "hl/hostapi.h"
#include "toolkit/module_version.h"
#include "toolkit/page_protocol.h"

namespace {

class TkOtherVessel : public VESSEL2 {
public:
    TkOtherVessel(OBJHANDLE hVessel, int flightmodel) : VESSEL2(hVessel, flightmodel) {}
    void clbkSetClassCaps(FILEHANDLE) override {
        SetEmptyMass(500.0);
        SetSize(2.0);
    }
    double payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // other layout than the test vessel's
};

// Holds the vessels this module has created: ovcInit adds each one and ovcExit takes it out again
// before deleting it.
ModuleVesselSet<TkOtherVessel> vessels;

}  // namespace

// C linkage keeps the exported names unmangled, so they can be looked up by plain name. The
// numbers are those left by ReadModuleVersion in InitModule.
extern "C" const WORD* TkOtherModuleVersion() { return ModuleVersion; }
extern "C" HINSTANCE TkOtherModuleInstance() { return ModuleInstance; }

DLLCLBK void InitModule(HINSTANCE hModule) { ReadModuleVersion(hModule); }
DLLCLBK void ExitModule(HINSTANCE) {}
DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
    return vessels.Add(new TkOtherVessel(hvessel, flightmodel));
}
DLLCLBK void ovcExit(VESSEL* vessel) { delete vessels.Remove(vessel); }

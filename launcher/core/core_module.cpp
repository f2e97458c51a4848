// Module entry points of TalvekC and its bitmaps.
#include <new>

#include "core_module.h"
#include "core_stage.h"
#include "toolkit/module_version.h"

const int CoreBitmapResources[CoreBitmapCount] = {115, 117, 105, 101, 111, 110, 108, 102, 109, 106, 103, 107};
HBITMAP CoreBitmaps[CoreBitmapCount] = {};

ModuleVesselSet<CoreStage>& CoreVessels() {
    // Built at the first call, so callers need no set-up order.
    static ModuleVesselSet<CoreStage> vessels;
    return vessels;
}

DLLCLBK void InitModule(HINSTANCE hModule) {
    ReadModuleVersion(hModule);
    // The index ties a resource number to its bitmap; a load that fails leaves null, which
    // ExitModule skips.
    for (int i = 0; i < CoreBitmapCount; ++i)
        CoreBitmaps[i] = LoadBitmapA(hModule, MAKEINTRESOURCE(CoreBitmapResources[i]));
}

DLLCLBK void ExitModule(HINSTANCE) {
    for (HBITMAP& b : CoreBitmaps) {
        if (b) DeleteObject(b);
        b = nullptr;
    }
}

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
    CoreStage* core = new (std::nothrow) CoreStage(hvessel, flightmodel);
    if (!core) return nullptr;
    CoreVessels().Add(core);
    return core;
}

DLLCLBK void ovcExit(VESSEL* vessel) {
    if (!vessel) return;
    // Remove runs before the delete, so the stage is out of the set by the time it is destroyed.
    delete CoreVessels().Remove(vessel);
}

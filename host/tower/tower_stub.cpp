// The launch tower of the host stand-in: a vessel class "Talvek Tower (TALVEK project)" that answers the
// launcher element interface and records every command code it receives in the host's event log.
#include <cstdio>
#include <new>

#include "hl/hostapi.h"
#include "launcher/core/launcher_element.h"
#include "toolkit/page_protocol.h"

class TowerStub : public LauncherElement {
public:
    TowerStub(OBJHANDLE hVessel, int flightmodel) : LauncherElement(hVessel, flightmodel) {}

    void clbkSetClassCaps(FILEHANDLE) override {
        SetSize(60.0);
        SetEmptyMass(1e6);
        SetEnableFocus(false);
        SetTouchdownPoints(_V(0, -30, 10), _V(-10, -30, -10), _V(10, -30, -10));
        AddMesh(oapiLoadMeshGlobal("Talvek\\TowerStub"));
    }

    void Command(int code) override {
        char text[300];
        std::snprintf(text, sizeof text, "%s %d", GetName(), code);
        hlRecordEvent("element-command", text);
    }
};

static ModuleVesselSet<TowerStub>& Towers() {
    static ModuleVesselSet<TowerStub> vessels;
    return vessels;
}

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
    TowerStub* tower = new (std::nothrow) TowerStub(hvessel, flightmodel);
    if (!tower) return nullptr;
    Towers().Add(tower);
    return tower;
}

DLLCLBK void ovcExit(VESSEL* vessel) {
    if (!vessel) return;
    delete Towers().Remove(vessel);
}

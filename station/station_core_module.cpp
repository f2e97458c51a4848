// Module entry points of Zor2 and its settings page in the scenario editor.
#include <new>

#include "station_core.h"
#include "toolkit/module_version.h"
#include "toolkit/page_protocol.h"

namespace {

// Connects the vessel class to the host: it creates and deletes vessels, keeps them in one set and
// adds a settings page to the scenario editor. The page finds its vessel through that set and
// passes the button presses on as requests, which the vessel carries out in its next post step.
enum Control : int { DeployButton = 1001, CloseButton = 1002 };

PageHelp& StationHelp() {
    static PageHelp help(helpfiles::Zor2);
    return help;
}

}  // namespace

ModuleVesselSet<StationCoreModule>& StationCoreVessels() {
    // Built at the first call; ovcInit, ovcExit and the page all work on this one set.
    static ModuleVesselSet<StationCoreModule> vessels;
    return vessels;
}

INT_PTR StationCoreSettingsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        StationCoreModule* core = GetInitDialogVessel(lParam, StationCoreVessels());
        if (!core) return 0;
        WritePageTitle(page, core->GetName());
        WritePageVersion(page);
        return 0;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDHELP) {
            StationHelp().Open(helpfiles::Zor2PageTopic);
            return 1;
        }
        // Other controls are turned away before the vessel is looked up.
        if (id != DeployButton && id != CloseButton) return 0;
        // Looked up anew for each press, so the page holds no vessel pointer between messages.
        StationCoreModule* core = GetPageVessel(page, StationCoreVessels());
        if (!core) return 0;
        if (id == DeployButton)
            core->PageDeploy();
        else
            core->PageClose();
        return 1;
    }
    default:
        return 0;
    }
}

DLLCLBK void InitModule(HINSTANCE hModule) { ReadModuleVersion(hModule); }

DLLCLBK void ExitModule(HINSTANCE) {}

DLLCLBK void secInit(HWND hEditor) {
    AddEditorPage(hEditor, StationCorePageLabel, ModuleInstance, StationCorePageDialog,
                  StationCoreSettingsPageProc);
}

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
    StationCoreModule* core = new (std::nothrow) StationCoreModule(hvessel, flightmodel);
    return StationCoreVessels().Add(core);
}

// The destructor deletes the animation components; only the object is deleted here.
DLLCLBK void ovcExit(VESSEL* vessel) {
    if (!vessel) return;
    // The vessel leaves the set before its destructor runs, so the page can no longer find it
    // there.
    delete StationCoreVessels().Remove(vessel);
}

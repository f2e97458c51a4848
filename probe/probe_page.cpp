// The probe's scenario-editor page: the Earth-link aerial set deployed or closed at once.
#include "probe/probe_module.h"
#include "toolkit/module_version.h"

namespace {

enum Control : int { DeployedButton = 1001, ClosedButton = 1002 };

// The help object is created at the first request and then kept for later ones.
PageHelp& ProbeHelp() {
    static PageHelp help(helpfiles::Lumora);
    return help;
}

}  // namespace

INT_PTR ProbeSettingsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        WritePageVersion(page);
        if (DeepSpaceProbe* p = GetPageVessel(page, ProbeVessels())) WritePageTitle(page, p->GetName());
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDHELP:
            ProbeHelp().Open(helpfiles::LumoraPageTopic);
            return TRUE;
        case DeployedButton:
        case ClosedButton:
            if (DeepSpaceProbe* p = GetPageVessel(page, ProbeVessels())) {
                // A probe not yet deployed keeps its aerial folded, as its scenario load does.
                if (LOWORD(wParam) == ClosedButton)
                    p->SetAerial(AerialState::Closed);
                else if (p->release.Is(ReleaseState::Deployed))
                    p->SetAerial(AerialState::Deployed);
            }
            return TRUE;
        }
        break;
    }
    return FALSE;
}

DLLCLBK void secInit(HWND hEditor) {
    AddEditorPage(hEditor, probe::PageLabel, ModuleInstance, probe::PageDialog, ProbeSettingsPageProc);
}

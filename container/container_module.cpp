// Module entry points of KoraT, its settings page and its scenario-editor entry.
#include <cmath>
#include <new>

#include "container.h"
#include "toolkit/bounded_int.h"
#include "toolkit/module_version.h"
#include "toolkit/page_protocol.h"

// Connects the container class to the host: it creates and deletes vessels on request, and adds
// two pages to the scenario editor. Each new container is entered in the set returned here, and
// the pages find their vessel through that set, so an unregistered container cannot be edited. A
// settings page is filled from the container once, and from then on its notifications are applied
// to the container directly, without an apply step. The set is a function-local static, so it
// exists from its first use on.
ModuleVesselSet<CargoContainer>& ContainerVessels() {
    static ModuleVesselSet<CargoContainer> vessels;
    return vessels;
}

namespace {

enum Control : int {
    AutoDeleteBox = 201,
    TransparencyBox = 202,
    AdapterList = 203,
    SendFocusBox = 206,
    OpenedButton = 1006,
    ClosedButton = 1007,
    SpeedField = 1010,
    SpeedSpin = 1011,
    IntervalField = 1014,
    IntervalSpin = 1015,
};

constexpr char SettingsLabel[] = "Kora-T settings";
constexpr WORD SettingsDialog = 200;

PageHelp& ContainerHelp() {
    static PageHelp help(helpfiles::Haulcraft);
    return help;
}

// The page WM_INITDIALOG is filling (see FillGuard).
HWND fillingPage = nullptr;

// Copies the container's state to the controls. Setting an edit field's text raises EN_UPDATE just
// as typing does, and OnCommand drops that while fillingPage is this page. Otherwise the rounded
// text could come back as a new value: a speed of 2.34 is shown as 2.3.
void Fill(HWND page, CargoContainer* c) {
    WritePageVersion(page);
    CheckDlgButton(page, AutoDeleteBox, c->IsAutoDeleteAllowed() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, TransparencyBox, c->GetTransparency() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, SendFocusBox, c->GetSendFocus() ? BST_CHECKED : BST_UNCHECKED);
    WriteFieldText(page, SpeedField, "%2.1f", c->GetJettisonSpeed());
    SetFieldLimit(page, SpeedField, 5);
    // The stored interval as it is: a loaded fractional value must not be cut by the page.
    WriteFieldText(page, IntervalField, "%g", c->GetJettisonInterval());
    SetFieldLimit(page, IntervalField, 2);
    // Emptied first, so that filling the page again does not double the entries.
    SendDlgItemMessageA(page, AdapterList, CB_RESETCONTENT, 0, 0);
    // Added in table order, so the row number serves as the adapter type, both in the selection
    // below and in OnCommand.
    for (int i = 0; i < ContainerAdapterCount; ++i) {
        char name[128] = {};
        CargoContainer::GetAdapterName(name, i);
        SendDlgItemMessageA(page, AdapterList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    SendDlgItemMessageA(page, AdapterList, CB_SETCURSEL, static_cast<WPARAM>(c->GetAdapterType()), 0);
}

// Returns 1 for a handled command and 0 for others. Help comes first because it needs no vessel.
INT_PTR OnCommand(HWND page, WPARAM wParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == IDHELP) {
        ContainerHelp().Open(helpfiles::HaulcraftPageTopic);
        return 1;
    }
    // Lets only this page's own controls through, so that foreign commands end before a vessel is
    // looked up.
    switch (id) {
    case AutoDeleteBox:
    case TransparencyBox:
    case AdapterList:
    case SendFocusBox:
    case OpenedButton:
    case ClosedButton:
    case SpeedField:
    case IntervalField:
        break;
    default:
        return 0;
    }
    CargoContainer* c = GetPageVessel(page, ContainerVessels());
    if (!c) return 0;
    // True for an edit made by the user, false for text written by Fill.
    const bool update = code == EN_UPDATE && fillingPage != page;
    switch (id) {
    case AutoDeleteBox:
        c->SetAutoDelete(IsBoxChecked(page, id));
        break;
    case TransparencyBox:
        c->SetTransparency(IsBoxChecked(page, id));
        break;
    case SendFocusBox:
        c->SetSendFocus(IsBoxChecked(page, id));
        break;
    case OpenedButton:
        c->SetShuttersClosed(false);
        break;
    case ClosedButton:
        c->SetShuttersClosed(true);
        break;
    case AdapterList:
        // A combo box also reports events such as opening and closing, which must not set the
        // adapter again.
        if (code == CBN_SELCHANGE) {
            const LRESULT index = SendDlgItemMessageA(page, AdapterList, CB_GETCURSEL, 0, 0);
            // CB_GETCURSEL gives -1 when no row is selected.
            if (index >= 0) c->SetAdapterType(static_cast<int>(index));
        }
        break;
    case SpeedField:
        if (update) TakeJettisonSpeed(page, SpeedField, *c);
        break;
    case IntervalField:
        if (update) TakeJettisonInterval(page, IntervalField, *c, "%g");
        break;
    default:
        break;
    }
    return 1;
}

const SpinRow SpinRows[] = {
    {SpeedSpin, SpeedField, 0.5, 4, "%2.1f"},
    {IntervalSpin, IntervalField, 1.0, 2, "%d"},
};

INT_PTR OnSpin(HWND page, const NMUPDOWN& spin) { return StepSpinRow(page, spin, SpinRows); }

// Gives the shared Stowmaster page its way to this module's vessels; as a template argument it has
// to be a plain function.
StowmasterCarrier* LookupCarrier(VESSEL* vessel) { return ContainerVessels().Find(vessel); }

}  // namespace

// Passes this page's own set, fill and command functions to the shared page handler, so only those
// differ from other settings pages.
INT_PTR CALLBACK ContainerSettingsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return SettingsPageMessage(ContainerVessels(), fillingPage, Fill, OnCommand, OnSpin, page, message,
                               wParam, lParam);
}

DLLCLBK void InitModule(HINSTANCE hModule) { ReadModuleVersion(hModule); }

DLLCLBK void ExitModule(HINSTANCE) {}

// A failed allocation is reported to the host as null. The container is registered before it is
// returned, so the pages can find it from the start.
DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
    CargoContainer* c = new (std::nothrow) CargoContainer(hvessel, flightmodel);
    if (!c) return nullptr;
    ContainerVessels().Add(c);
    return c;
}

DLLCLBK void ovcExit(VESSEL* vessel) {
    if (!vessel) return;
    // Taken out of the set before it is deleted, so no page can look up a vessel that is gone.
    delete ContainerVessels().Remove(vessel);
}

DLLCLBK void secInit(HWND hEditor) {
    AddEditorPage(hEditor, SettingsLabel, ModuleInstance, SettingsDialog, ContainerSettingsPageProc);
    AddStowmasterPage(hEditor, ModuleInstance, StowmasterPageProc<&LookupCarrier>);
}

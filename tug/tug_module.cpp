// Module entry points of QV, its settings page and its scenario-editor entry.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "tug.h"
#include "toolkit/bounded_int.h"
#include "toolkit/module_version.h"
#include "toolkit/page_protocol.h"

// Creates and destroys the tugs of this module and connects them to their editor pages. ovcInit
// enters each tug in one shared set and ovcExit takes it out; the pages look their vessel up there
// before they act on it. The settings page fills its controls from the tug, then passes clicks,
// typed text and arrow steps to the tug's setters, which hold the limits. When a setter had to
// change a number of starts, the page writes the stored value back and signals it.
ModuleVesselSet<QvTug>& TugVessels() {
    static ModuleVesselSet<QvTug> vessels;
    return vessels;
}

namespace {

enum Control : int {
    AutoDeleteBox = 201,
    AdapterList = 203,
    SendFocusBox = 206,
    LimitBox = 1001,
    SpeedField = 1010,
    SpeedSpin = 1011,
    StartsField = 1013,
    IntervalField = 1014,
    IntervalSpin = 1015,
    StartsSpin = 1016,
};

constexpr char SettingsLabel[] = "Space Tug settings";
constexpr WORD SettingsDialog = 200;
// Bounds the list for a tug class whose GetAdapterName never returns false, as the base version
// does.
constexpr int MaxListedAdapters = 10;

PageHelp& TugHelp() {
    static PageHelp help(helpfiles::Haulcraft);
    return help;
}

// The page WM_INITDIALOG is filling (see FillGuard).
HWND fillingPage = nullptr;

// Field and arrows are switched together, so the count can't be stepped while no limit applies.
void EnableStarts(HWND page, bool on) {
    EnableWindow(GetDlgItem(page, StartsField), on ? TRUE : FALSE);
    EnableWindow(GetDlgItem(page, StartsSpin), on ? TRUE : FALSE);
}

// Copies the tug's state into the controls. Each field written here raises EN_UPDATE, which
// OnCommand ignores while fillingPage is this page.
void Fill(HWND page, TugVessel* tug) {
    WritePageTitle(page, tug->GetName());
    WritePageVersion(page);
    CheckDlgButton(page, AutoDeleteBox, tug->IsAutoDeleteAllowed() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, LimitBox, tug->IsStartLimited() ? BST_CHECKED : BST_UNCHECKED);
    EnableStarts(page, tug->IsStartLimited());
    WriteFieldText(page, StartsField, "%d", tug->GetStartsRemaining());
    SetFieldLimit(page, StartsField, 2);
    CheckDlgButton(page, SendFocusBox, tug->GetSendFocus() ? BST_CHECKED : BST_UNCHECKED);
    SendDlgItemMessageA(page, AdapterList, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < MaxListedAdapters; ++i) {
        char name[128] = {};
        // The first refused index ends the list; QvTug refuses index 4, which gives four entries.
        if (!tug->GetAdapterName(name, i)) break;
        SendDlgItemMessageA(page, AdapterList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    // The type is used as the list index, so the adapter names must stay in the order of
    // TugAdapterType.
    SendDlgItemMessageA(page, AdapterList, CB_SETCURSEL, static_cast<WPARAM>(tug->GetAdapterType()), 0);
    WriteFieldText(page, SpeedField, "%2.1f", tug->GetJettisonSpeed());
    SetFieldLimit(page, SpeedField, 5);
    // The stored interval as it is: a loaded fractional value must not be cut by the page.
    WriteFieldText(page, IntervalField, "%g", tug->GetJettisonInterval());
    SetFieldLimit(page, IntervalField, 2);
}

// Takes the typed number of starts. For "9" the tug stores 7 and returns false, so the field is
// rewritten as "7" and the correction is signalled.
void OnStartsUpdate(HWND page, TugVessel* tug) {
    char text[8];
    if (!ReadFieldText(page, StartsField, 2, text, sizeof text)) return;
    char current[16];
    std::snprintf(current, sizeof current, "%d", tug->GetStartsRemaining());
    // Rewriting the field raises EN_UPDATE again; that nested call finds the text equal to the
    // stored value and stops here.
    if (std::strcmp(text, current) == 0) return;
    if (!tug->SetStartsRemaining(BoundedInt(ParseDecimal(text)))) {
        WriteFieldText(page, StartsField, "%d", tug->GetStartsRemaining());
        SignalClamped();
    }
}

INT_PTR OnCommand(HWND page, WPARAM wParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == IDHELP) {
        TugHelp().Open(helpfiles::HaulcraftPageTopic);
        return 1;
    }
    // Sorts out foreign ids before the vessel lookup, so a notification from another control
    // returns 0 without touching a tug.
    switch (id) {
    case AutoDeleteBox:
    case AdapterList:
    case SendFocusBox:
    case LimitBox:
    case SpeedField:
    case StartsField:
    case IntervalField:
        break;
    default:
        return 0;
    }
    TugVessel* tug = GetPageVessel(page, TugVessels());
    if (!tug) return 0;
    const bool update = code == EN_UPDATE && fillingPage != page;
    switch (id) {
    case AutoDeleteBox:
        tug->SetAutoDelete(IsBoxChecked(page, id));
        break;
    case SendFocusBox:
        tug->SetSendFocus(IsBoxChecked(page, id));
        break;
    // The limit is set before the text is applied again, because SetStartsRemaining retires the
    // engine at 0 only while a limit is in force.
    case LimitBox: {
        const bool on = IsBoxChecked(page, id);
        tug->SetLimitedStarts(on);
        EnableStarts(page, on);
        char text[8];
        // Setting the text again applies it.
        if (on && ReadFieldText(page, StartsField, 2, text, sizeof text))
            SetDlgItemTextA(page, StartsField, text);
        break;
    }
    case AdapterList:
        if (code == CBN_SELCHANGE) {
            const LRESULT index = SendDlgItemMessageA(page, AdapterList, CB_GETCURSEL, 0, 0);
            // CB_GETCURSEL gives a negative value when nothing is selected, which must not become
            // an adapter type.
            if (index >= 0) tug->SetAdapterType(static_cast<int>(index));
        }
        break;
    case StartsField:
        if (update) OnStartsUpdate(page, tug);
        break;
    case SpeedField:
        if (update) TakeJettisonSpeed(page, SpeedField, *tug);
        break;
    case IntervalField:
        if (update) TakeJettisonInterval(page, IntervalField, *tug, "%g");
        break;
    default:
        break;
    }
    return 1;
}

// Joins each arrow control to its field, with the step per click and the format for the new text.
const SpinRow SpinRows[] = {
    {StartsSpin, StartsField, 1.0, 2, "%d"},
    {SpeedSpin, SpeedField, 0.5, 4, "%2.1f"},
    {IntervalSpin, IntervalField, 1.0, 2, "%d"},
};

INT_PTR OnSpin(HWND page, const NMUPDOWN& spin) { return StepSpinRow(page, spin, SpinRows); }

// Lets the stowmaster page find a tug through the same set as the settings page.
StowmasterCarrier* LookupCarrier(VESSEL* vessel) { return TugVessels().Find(vessel); }

}  // namespace

INT_PTR CALLBACK TugSettingsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return SettingsPageMessage(TugVessels(), fillingPage, Fill, OnCommand, OnSpin, page, message, wParam,
                               lParam);
}

DLLCLBK void InitModule(HINSTANCE hModule) { ReadModuleVersion(hModule); }

DLLCLBK void ExitModule(HINSTANCE) {}

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
    // A failed allocation returns null to the host and leaves the set unchanged.
    QvTug* tug = new (std::nothrow) QvTug(hvessel, flightmodel);
    if (!tug) return nullptr;
    TugVessels().Add(tug);
    return tug;
}

DLLCLBK void ovcExit(VESSEL* vessel) {
    if (!vessel) return;
    // Remove runs before the delete, so the pages can't find the tug while it is being destroyed.
    delete TugVessels().Remove(vessel);
}

DLLCLBK void secInit(HWND hEditor) {
    AddEditorPage(hEditor, SettingsLabel, ModuleInstance, SettingsDialog, TugSettingsPageProc);
    AddStowmasterPage(hEditor, ModuleInstance, StowmasterPageProc<&LookupCarrier>);
}

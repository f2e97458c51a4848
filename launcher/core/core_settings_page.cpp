// The core stage's settings page in the scenario editor, and the module's scenario-editor entry.
#include <cmath>
#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

#include "core_module.h"
#include "core_stage.h"
#include "core_ui.h"
#include "launch_autopilot_page.h"
#include "stowmaster/stowmaster.h"
#include "toolkit/bounded_int.h"
#include "toolkit/module_version.h"
#include "toolkit/page_protocol.h"

namespace {

// The ids from NoseField to TailTallSpin must stay one unbroken run, 1025 to 1030, holding just
// the position fields and their spins: CoreSettingsShowAdapter enables or greys them by counting
// from the first to the last.
enum Control : int {
    TowerList = 305,
    AutoDeleteBox = 201,
    AdapterBox = 202,
    RecoveryBox = 203,
    SendFocusBox = 206,
    SpeedField = 1010,
    SpeedSpin = 1011,
    IntervalField = 1014,
    IntervalSpin = 1015,
    ElevationField = 1016,
    ElevationSpin = 1017,
    ElevationTallSpin = 1018,
    AdapterField = 1023,
    AdapterSpin = 1024,
    NoseField = 1025,
    NoseSpin = 1026,
    NoseTallSpin = 1027,
    TailField = 1028,
    TailSpin = 1029,
    TailTallSpin = 1030,
};

// Item 0 of the tower list, added before the vessels. OnTowerSelected reads index 0 as a request
// to clear, whatever this text says.
constexpr char NoTower[] = "no tower";

// The interval's step is cut to whole seconds.
const SpinRow SpinRows[] = {
    {SpeedSpin, SpeedField, 0.5, 4, "%2.1f"},         {IntervalSpin, IntervalField, 1.0, 2, "%d"},
    {ElevationSpin, ElevationField, 0.1, 4, "%3.1f"}, {ElevationTallSpin, ElevationField, 1.0, 4, "%3.1f"},
    {AdapterSpin, AdapterField, 1.0, 1, "%d"},        {NoseSpin, NoseField, 0.1, 6, "%2.2f"},
    {NoseTallSpin, NoseField, 1.0, 6, "%2.2f"},       {TailSpin, TailField, 0.1, 6, "%2.2f"},
    {TailTallSpin, TailField, 1.0, 6, "%2.2f"},
};

// The page whose fields the module is filling (see FillGuard): at WM_INITDIALOG and whenever it shows an
// adapter.
HWND fillingPage = nullptr;

// The adapter number of field 1023, kept to the five adapters for the adapter operations.
int AdapterNumber(HWND page) {
    // Out-of-range numbers are pulled in silently, without touching the field: 0 gives 1, and 9
    // gives 5. The result minus one is therefore a valid adapter index.
    const int n = ReadSlotNumber(page);
    return n < 1 ? 1 : (n > core::AdapterCount ? core::AdapterCount : n);
}

// Handed to SettingsPageMessage as its fill callback. It copies the core's values into the
// controls and changes nothing in the core.
void Fill(HWND page, CoreStage* core) {
    WriteFieldText(page, ElevationField, "%3.1f", core->GetGroundElevation());
    SetFieldLimit(page, ElevationField, 5);
    CheckDlgButton(page, AutoDeleteBox, core->GetAutoDelete() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, RecoveryBox, core->GetReusableBoosters() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, SendFocusBox, core->GetSendFocus() ? BST_CHECKED : BST_UNCHECKED);
    WriteFieldText(page, SpeedField, "%2.1f", core->GetJettisonSpeed());
    SetFieldLimit(page, SpeedField, 5);
    // The interval is stored as a double, but "%d" needs an int argument, so it is converted
    // first.
    WriteFieldText(page, IntervalField, "%d", BoundedInt(core->GetJettisonInterval()));
    SetFieldLimit(page, IntervalField, 2);
    CoreSettingsFillTowers(page, core);
    // The page opens on adapter 1, which is index 0 in the core.
    CoreSettingsShowAdapter(page, core, 1);
    WritePageVersion(page);
}

// With nothing selected CB_GETCURSEL returns -1, so neither branch runs and the list is just
// rebuilt.
void OnTowerSelected(HWND page, CoreStage* core) {
    const LRESULT index = SendDlgItemMessageA(page, TowerList, CB_GETCURSEL, 0, 0);
    if (index == 0) {
        core->ClearTower();
    } else if (index > 0) {
        // The item's length first, so that a name of any length is read whole; the core cuts it.
        const LRESULT length =
            SendDlgItemMessageA(page, TowerList, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
        // CB_GETLBTEXTLEN leaves out the terminator, hence the extra char. On an error (-1) or
        // zero length the buffer is a single null, and SelectTower gets an empty string.
        std::vector<char> name(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, '\0');
        if (length > 0)
            SendDlgItemMessageA(page, TowerList, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                reinterpret_cast<LPARAM>(name.data()));
        if (!core->SelectTower(name.data())) SignalClamped();
    }
    // Rebuilding takes the selection from the core's tower handle, not from the click, so the list
    // shows what the core really holds. CB_SETCURSEL sends no CBN_SELCHANGE, so this does not call
    // itself again.
    CoreSettingsFillTowers(page, core);
}

void OnElevationUpdate(HWND page, CoreStage* core) {
    double v = 0;
    // The negated comparison also turns away NaN, for which every comparison is false. With 1.5
    // stored, typing 1.5 changes nothing, while 1.6 differs by 0.1 and goes on to the core.
    if (!ReadFieldNumber(page, ElevationField, 4, v) || !(std::fabs(v - core->GetGroundElevation()) > 0.01))
        return;
    if (!core->SetGroundElevation(v)) {
        // Read the value back from the core after the refusal, so that the field and the core
        // agree again.
        WriteFieldText(page, ElevationField, "%3.1f", core->GetGroundElevation());
        SignalClamped();
    }
}

void OnAdapterNumberUpdate(HWND page, CoreStage* core) {
    int n = ReadSlotNumber(page);
    if (n < 1 || n > core::AdapterCount) {
        // A 7 becomes 5 and a 0 becomes 1. The field is corrected before the adapter is shown, so
        // CoreSettingsShowAdapter finds the number already in place.
        n = n < 1 ? 1 : core::AdapterCount;
        WriteFieldText(page, AdapterField, "%d", n);
        SignalClamped();
    }
    CoreSettingsShowAdapter(page, core, n);
}

// Takes an edit of the nose or tail position for the adapter named in the number field, then
// redraws both positions from the core.
void OnPositionUpdate(HWND page, CoreStage* core, int field) {
    const int n = AdapterNumber(page);
    char text[8];
    if (!ReadFieldText(page, field, 6, text, sizeof text)) return;
    const int which = field == NoseField ? 0 : 1;
    const PayloadAdapter& adapter = core->GetAdapter(n - 1);
    char stored[64];
    std::snprintf(stored, sizeof stored, "%2.2f", which == 0 ? adapter.nose : adapter.tail);
    // Compare as displayed text, not as numbers. A stored -0.514 shows as -0.51; parsing that
    // unchanged text would otherwise replace the stored value with the rounded one.
    if (std::string(text).substr(0, 7) == std::string(stored).substr(0, 7)) return;
    if (!core->SetAdapterPosition(n - 1, ParseDecimal(text), which)) SignalClamped();
    CoreSettingsShowAdapter(page, core, n);
}

// Returns 1 for a handled command and 0 for one that is not the page's or has no vessel. Help
// comes first because it needs no vessel.
INT_PTR OnCommand(HWND page, WPARAM wParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == IDHELP) {
        CoreHelp().Open(helpfiles::TalvekPageTopic);
        return 1;
    }
    switch (id) {
    case AutoDeleteBox:
    case RecoveryBox:
    case SendFocusBox:
    case AdapterBox:
    case TowerList:
    case SpeedField:
    case IntervalField:
    case ElevationField:
    case AdapterField:
    case NoseField:
    case TailField:
        break;
    default:
        return 0;
    }
    CoreStage* core = GetPageVessel(page, CoreVessels());
    if (!core) return 0;
    // Text the module writes itself raises EN_UPDATE just as typing does. Without the fillingPage
    // test, filling the page would feed half-written fields back into the core.
    const bool update = code == EN_UPDATE && fillingPage != page;
    switch (id) {
    case AutoDeleteBox:
        core->SetAutoDelete(IsBoxChecked(page, id) ? 1 : 0);
        break;
    case RecoveryBox:
        core->SetReusableBoosters(IsBoxChecked(page, id) ? 1 : 0);
        break;
    case SendFocusBox:
        core->SetSendFocus(IsBoxChecked(page, id) ? 1 : 0);
        break;
    // The box belongs to the adapter whose number is in the field. Showing it again enables or
    // greys the position controls to match.
    case AdapterBox: {
        const int n = AdapterNumber(page);
        core->EnableAdapter(n - 1, IsBoxChecked(page, id) ? 1 : 0);
        CoreSettingsShowAdapter(page, core, n);
        break;
    }
    case TowerList:
        // Other list notifications, such as opening or losing focus, must not reach the handler,
        // since it empties and refills the list.
        if (code == CBN_SELCHANGE) OnTowerSelected(page, core);
        break;
    case SpeedField:
        if (update) TakeJettisonSpeed(page, SpeedField, *core);
        break;
    case IntervalField:
        if (update) TakeJettisonInterval(page, IntervalField, *core, "%d");
        break;
    case ElevationField:
        if (update) OnElevationUpdate(page, core);
        break;
    case AdapterField:
        if (update) OnAdapterNumberUpdate(page, core);
        break;
    case NoseField:
    case TailField:
        if (update) OnPositionUpdate(page, core, id);
        break;
    default:
        break;
    }
    return 1;
}

// Two rows of the table may step one field: ElevationField moves by 0.1 from ElevationSpin and by
// 1.0 from ElevationTallSpin.
INT_PTR OnSpin(HWND page, const NMUPDOWN& spin) { return StepSpinRow(page, spin, SpinRows); }

// The page procedure takes its lookup as a template argument, so it needs a named function. The
// core is returned as its StowmasterCarrier base, and null stays null.
StowmasterCarrier* LookupCarrier(VESSEL* vessel) { return CoreVessels().Find(vessel); }

}  // namespace

// Appends the tower names to the caller's vector and returns the position of the core's own tower
// in it, or -1 if that tower is not among them. The position is right for a vector that starts
// empty.
int CoreStage::ListTowers(std::vector<std::string>& names) const {
    int current = -1;
    const DWORD n = oapiGetVesselCount();
    for (DWORD i = 0; i < n; ++i) {
        OBJHANDLE h = oapiGetVesselByIndex(static_cast<int>(i));
        VESSEL* v = h ? oapiGetVesselInterface(h) : nullptr;
        if (!v) continue;
        if (!IsElementClass(v->GetClassName(), ElementClass::Tower)) continue;
        // Taken before the name is added, so the size is the index the name is about to get: with
        // two towers listed, the third gets 2.
        if (h == hTower) current = static_cast<int>(names.size());
        names.emplace_back(v->GetName());
    }
    return current;
}

void CoreSettingsFillTowers(HWND page, CoreStage* core) {
    SendDlgItemMessageA(page, TowerList, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessageA(page, TowerList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(NoTower));
    std::vector<std::string> names;
    const int current = core->ListTowers(names);
    for (const std::string& name : names)
        SendDlgItemMessageA(page, TowerList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // The shift makes room for the "no tower" item: -1 selects item 0, and the first tower, 0,
    // selects item 1. This holds while the list keeps the order of insertion, so it must not be
    // sorted.
    SendDlgItemMessageA(page, TowerList, CB_SETCURSEL, static_cast<WPARAM>(current + 1), 0);
}

// The number counts from 1 and is not checked here; callers pass 1 or a number already held to the
// adapter range.
void CoreSettingsShowAdapter(HWND page, CoreStage* core, int number) {
    // The edit controls send EN_UPDATE during the write itself, so the guard has to stand before
    // the first write and last to the end of the function.
    FillGuard guard(fillingPage, page);
    const PayloadAdapter& adapter = core->GetAdapter(number - 1);
    CheckDlgButton(page, AdapterBox, adapter.enabled ? BST_CHECKED : BST_UNCHECKED);
    // Rewriting an edit field moves its caret, so the number is left alone when it already
    // matches, as it does while the user types it.
    if (ReadSlotNumber(page) != number) WriteFieldText(page, AdapterField, "%d", number);
    SetFieldLimit(page, AdapterField, 1);
    WriteFieldText(page, NoseField, "%2.2f", adapter.nose);
    WriteFieldText(page, TailField, "%2.2f", adapter.tail);
    SetFieldLimit(page, NoseField, 6);
    SetFieldLimit(page, TailField, 6);
    // The number field and the adapter box lie outside this range and stay usable, so a disabled
    // adapter can still be selected and switched on.
    for (int id = NoseField; id <= TailTallSpin; ++id)
        EnableWindow(GetDlgItem(page, id), adapter.enabled ? TRUE : FALSE);
}

INT_PTR CoreSettingsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return SettingsPageMessage(CoreVessels(), fillingPage, Fill, OnCommand, OnSpin, page, message, wParam,
                               lParam);
}

// The scenario editor finds this entry by its exported name, so the name and signature are fixed.
DLLCLBK void secInit(HWND hEditor) {
    AddEditorPage(hEditor, CoreSettingsPageLabel, ModuleInstance, CoreSettingsPageDialog,
                  CoreSettingsPageProc);
    AddEditorPage(hEditor, LaunchAutopilotPageLabel, ModuleInstance, LaunchAutopilotPageDialog,
                  LaunchAutopilotPageProc);
    AddStowmasterPage(hEditor, ModuleInstance, StowmasterPageProc<&LookupCarrier>);
}

// Controls dialog: the pilot's Start/Abort, MNL and JET buttons, the launch targets while on the pad, and the
// status lines once the launch is under way.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core_module.h"
#include "core_stage.h"
#include "core_ui.h"
#include "toolkit/module_version.h"
#include "toolkit/page_protocol.h"

namespace {

// These numbers must agree with the control ids in the dialog's resource template.
enum Control : int {
    StartButton = 1001,
    ManualButton = 1011,
    StatusText = 1012,
    JettisonButton = 1013,
    AltitudeLabel = 1016,
    AltitudeField = 1017,
    AltitudeSpin = 1018,
    AltitudeUnit = 1020,
    InclinationField = 1021,
    InclinationSpin = 1022,
    InclinationUnit = 1023,
    AzimuthText = 1024,
    InclinationBox = 1025,
    AzimuthGroup = 1026,
};

constexpr DWORD ControlsDialogFlags = 6;  // caption close and help buttons
constexpr int AltitudeChars = 3;
constexpr int InclinationChars = 6;
constexpr int InclinationLimit = 7;
// The field shows two decimals, so reading it back can differ slightly from the stored value. A
// stored 51.6299 shows as 51.63, and the difference of 0.0001 does not count as a change.
constexpr double InclinationTolerance = 0.01;
constexpr int AltitudeSpinStep = 5;
constexpr double InclinationSpinStep = 5.0;

// Visible together while the core is idle and hidden together afterwards, when StatusText takes
// their place.
const int IdleControls[] = {AltitudeLabel,    AltitudeField,   AltitudeSpin,    AltitudeUnit, InclinationBox,
                            InclinationField, InclinationSpin, InclinationUnit, AzimuthGroup, AzimuthText};

// Indexed by StartButtonState, so the order is part of its contract: 0 and 1 are the Start images,
// 2 and 3 the Abort images.
const CoreBitmap StartImages[] = {CoreBitmap::StartDim, CoreBitmap::StartLit, CoreBitmap::AbortDim,
                                  CoreBitmap::AbortLit};
// Indexed by ManualButtonState, as the next table is by JettisonButtonState. In both, 0 is the red
// image.
const CoreBitmap ManualImages[] = {CoreBitmap::MnlRed, CoreBitmap::MnlDarkGreen, CoreBitmap::MnlBrightGreen};
const CoreBitmap JettisonImages[] = {CoreBitmap::JetRed, CoreBitmap::JetDarkGreen,
                                     CoreBitmap::JetBrightGreen};

// The dialog whose fields the module is filling: the EN_UPDATE of its own write is no typing of the pilot and
// must not feed the text it formatted (cut to the field, rounded) back into the state it shows.
HWND fillingDialog = nullptr;

// A live core stage of this module, or none: the dialog's context is checked against the module's vessels, so
// a core that has gone is never reached through a dialog that outlived it.
CoreStage* LiveCore(const void* candidate) {
    if (!candidate) return nullptr;
    const DWORD n = oapiGetVesselCount();
    for (DWORD i = 0; i < n; ++i) {
        CoreStage* core = CoreVessels().FindHandle(oapiGetVesselByIndex(static_cast<int>(i)));
        // The candidate is only compared as an address and never dereferenced, so a pointer to a
        // deleted core does no harm here.
        if (core && core == candidate) return core;
    }
    return nullptr;
}

CoreStage* DialogCore(HWND dlg) { return LiveCore(oapiGetDialogContext(dlg)); }

void SetImage(HWND dlg, int id, CoreBitmap slot) {
    SendDlgItemMessageA(dlg, id, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(GetCoreBitmap(slot)));
}

void ShowTitle(HWND dlg, CoreStage* core) {
    char title[64];
    std::snprintf(title, sizeof title, "%s controls", core->GetName());
    SetWindowTextA(dlg, title);
}

void ShowButtons(HWND dlg, CoreStage* core) {
    SetImage(dlg, StartButton, StartImages[core->StartButtonState()]);
    SetImage(dlg, ManualButton, ManualImages[core->ManualButtonState()]);
    SetImage(dlg, JettisonButton, JettisonImages[core->JettisonButtonState()]);
}

void ShowAltitude(HWND dlg, CoreStage* core) {
    // The guard has to span the write, because the edit control sends EN_UPDATE while its text is
    // being set, before WriteFieldText returns.
    FillGuard guard(fillingDialog, dlg);
    WriteFieldText(dlg, AltitudeField, "%d", core->GetTargetAltitudeKm());
    SetFieldLimit(dlg, AltitudeField, AltitudeChars);
}

void ShowInclination(HWND dlg, CoreStage* core) {
    const bool set = core->IsInclinationSet();
    CheckDlgButton(dlg, InclinationBox, set ? BST_CHECKED : BST_UNCHECKED);
    // Without a set inclination the field keeps its old text and is merely disabled.
    if (set) {
        FillGuard guard(fillingDialog, dlg);
        WriteFieldText(dlg, InclinationField, "%3.2f", core->GetTargetInclinationDeg());
    }
    SetFieldLimit(dlg, InclinationField, InclinationLimit);
    EnableWindow(GetDlgItem(dlg, InclinationField), set ? TRUE : FALSE);
    EnableWindow(GetDlgItem(dlg, InclinationSpin), set ? TRUE : FALSE);
}

void ShowAzimuth(HWND dlg, CoreStage* core) {
    char text[256];
    core->FormatLaunchAzimuth(text, sizeof text);
    SetDlgItemTextA(dlg, AzimuthText, text);
}

void ShowLayout(HWND dlg, CoreStage* core) {
    const bool idle = core->IsIdle();
    ShowWindow(GetDlgItem(dlg, StatusText), idle ? SW_HIDE : SW_SHOW);
    for (int id : IdleControls) ShowWindow(GetDlgItem(dlg, id), idle ? SW_SHOW : SW_HIDE);
}

void ShowStatus(HWND dlg, CoreStage* core) {
    char text[256];
    core->GetStatusText(text);
    SetDlgItemTextA(dlg, StatusText, text);
}

// Fills everything but the status text, which the status and layout messages write.
void ShowAll(HWND dlg, CoreStage* core) {
    ShowTitle(dlg, core);
    ShowButtons(dlg, core);
    ShowAltitude(dlg, core);
    ShowInclination(dlg, core);
    ShowAzimuth(dlg, core);
    ShowLayout(dlg, core);
}

// The altitude text as a whole number; false when empty.
bool ReadAltitude(HWND dlg, long& km) {
    char text[AltitudeChars + 1];
    if (!ReadFieldText(dlg, AltitudeField, AltitudeChars, text, sizeof text)) return false;
    // Text without leading digits gives 0, and characters after the digits are ignored.
    km = std::strtol(text, nullptr, 10);
    return true;
}

void OnAltitudeUpdate(HWND dlg, CoreStage* core) {
    // From the launch order on the targets are fixed, whatever the field shows.
    if (!core->IsIdle()) return ShowAltitude(dlg, core);
    long km = 0;
    // An empty field is left alone, so the pilot can clear it and type a new number without the
    // old one being put back.
    if (!ReadAltitude(dlg, km) || km == core->GetTargetAltitudeKm()) return;
    // When the core refuses the number, the field goes back to what the core holds and the pilot
    // gets a signal.
    if (!core->SetTargetAltitudeKm(static_cast<int>(km))) {
        ShowAltitude(dlg, core);
        SignalClamped();
    }
}

void OnInclinationUpdate(HWND dlg, CoreStage* core) {
    if (!core->IsIdle()) return ShowInclination(dlg, core);
    double degrees = 0;
    if (!ReadFieldNumber(dlg, InclinationField, InclinationChars, degrees)) return;
    // Written as a negated >= so that a NaN, for which every such comparison is false, also
    // returns here.
    if (!(std::fabs(degrees - core->GetTargetInclinationDeg()) >= InclinationTolerance)) return;
    if (!core->SetTargetInclinationDeg(degrees)) {
        FillGuard guard(fillingDialog, dlg);
        WriteFieldText(dlg, InclinationField, "%3.2f", core->GetTargetInclinationDeg());
        SignalClamped();
    }
    // Runs after an accepted and a refused value alike, so the azimuth always matches the
    // inclination the core now holds.
    ShowAzimuth(dlg, core);
}

// The new text is written without a FillGuard on purpose: its EN_UPDATE then passes through
// OnCommand as if typed, and that is what hands the value to the core and checks it. A field that
// cannot be read is not changed.
void OnSpin(HWND dlg, const NMUPDOWN& spin) {
    if (spin.hdr.idFrom == AltitudeSpin) {
        long km = 0;
        if (ReadAltitude(dlg, km))
            WriteFieldText(dlg, AltitudeField, "%d",
                           static_cast<int>(km + static_cast<long>(SpinChange(spin, AltitudeSpinStep))));
    } else if (spin.hdr.idFrom == InclinationSpin) {
        double degrees = 0;
        if (ReadFieldNumber(dlg, InclinationField, InclinationChars, degrees))
            WriteFieldText(dlg, InclinationField, "%3.2f", degrees + SpinChange(spin, InclinationSpinStep));
    }
}

INT_PTR OnCommand(HWND dlg, WPARAM wParam) {
    const int id = LOWORD(wParam);
    CoreStage* core = DialogCore(dlg);
    if (id == IDCANCEL) {
        // Only the dialog the core has recorded as its own may clear the core's handle. Forgetting
        // comes before closing, so the WM_DESTROY that follows finds nothing left to clear.
        if (core && core->controlsDialog == dlg) core->ForgetControls();
        oapiCloseDialog(dlg);
        return TRUE;
    }
    if (id == IDHELP) {
        CoreHelp().Open(helpfiles::TalvekControlsTopic);
        return TRUE;
    }
    // Cancel and help above also work after the core has gone; everything below needs it.
    if (!core) return 0;
    switch (id) {
    case StartButton:
        core->StartOrAbort();
        break;
    case ManualButton:
        core->SetManual();
        break;
    case JettisonButton:
        core->RequestJettison();
        break;
    case InclinationBox:
        // Outside idle the click does not reach the core, and ShowInclination sets the box back to
        // the core's state.
        if (core->IsIdle())
            core->SetInclinationEnabled(IsDlgButtonChecked(dlg, InclinationBox) == BST_CHECKED ? 1 : 0);
        ShowInclination(dlg, core);
        ShowAzimuth(dlg, core);
        break;
    case AltitudeField:
        // Only a change of text counts, and only when the module is not writing the field itself.
        if (HIWORD(wParam) == EN_UPDATE && fillingDialog != dlg) OnAltitudeUpdate(dlg, core);
        break;
    case InclinationField:
        if (HIWORD(wParam) == EN_UPDATE && fillingDialog != dlg) OnInclinationUpdate(dlg, core);
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace

PageHelp& CoreHelp() {
    static PageHelp help(helpfiles::Talvek);
    return help;
}

INT_PTR ControlsDialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // The core comes from lParam, the pointer OpenControls passed, and goes through the same
        // check as a dialog context. Without a live core the controls stay as the template has
        // them.
        if (CoreStage* core = LiveCore(reinterpret_cast<const void*>(lParam))) ShowAll(dlg, core);
        return 0;
    case WM_DESTROY:
        // Covers a dialog destroyed by other means than Cancel, so that controlsDialog does not
        // keep a dead handle.
        if (CoreStage* core = DialogCore(dlg); core && core->controlsDialog == dlg) core->ForgetControls();
        return 0;
    case WM_COMMAND:
        return OnCommand(dlg, wParam);
    case WM_NOTIFY:
        if (const NMUPDOWN* spin = SpinNotification(lParam); spin && DialogCore(dlg)) OnSpin(dlg, *spin);
        return 0;
    case WM_CONTROLS_STATUS:
        if (CoreStage* core = DialogCore(dlg)) ShowStatus(dlg, core);
        return 0;
    case WM_CONTROLS_LAYOUT:
        if (CoreStage* core = DialogCore(dlg)) {
            // The status text is written before ShowLayout reveals its control, so no stale line
            // appears.
            if (!core->IsIdle()) ShowStatus(dlg, core);
            ShowLayout(dlg, core);
        }
        return 0;
    case WM_CONTROLS_BUTTONS:
        if (CoreStage* core = DialogCore(dlg)) ShowButtons(dlg, core);
        return 0;
    case WM_CONTROLS_REFRESH:
        if (CoreStage* core = DialogCore(dlg)) ShowAll(dlg, core);
        return 0;
    default:
        return oapiDefDialogProc(dlg, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// CoreStage side
// ---------------------------------------------------------------------------------------------------------------

void CoreStage::OpenControls() {
    // The host gives back the dialog already open for this template; it is kept only when it is this core's.
    HWND dlg =
        oapiOpenDialogEx(ModuleInstance, ControlsDialogId, ControlsDialogProc, ControlsDialogFlags, this);
    // When the open dialog belongs to another core its context differs, and this core's handle
    // stays as it was.
    if (dlg && oapiGetDialogContext(dlg) == this) controlsDialog = dlg;
}

void CoreStage::ForgetControls() { controlsDialog = nullptr; }

void CoreStage::CloseControls() {
    if (!controlsDialog) return;
    HWND dlg = controlsDialog;
    // Cleared before the close, so the WM_DESTROY handler no longer matches this core and a second
    // call returns at once.
    controlsDialog = nullptr;
    oapiCloseDialog(dlg);
}

void CoreStage::OnBeforeDelete() { CloseControls(); }

// Closes the dialog when this member is destroyed. After an earlier CloseControls it has nothing
// left to do.
CoreStage::DialogCloser::~DialogCloser() { core->CloseControls(); }

void CoreStage::RefreshControlsAll() {
    // SendMessageA returns only after the dialog has handled the message, so the controls are up
    // to date when this method ends.
    if (controlsDialog) SendMessageA(controlsDialog, WM_CONTROLS_REFRESH, 0, reinterpret_cast<LPARAM>(this));
}

void CoreStage::clbkFocusChanged(bool getfocus, OBJHANDLE, OBJHANDLE) { hasFocus = getfocus; }

// Both conditions are needed: the core stays OnPad during the prestart procedures, when the
// targets are already fixed.
bool CoreStage::IsIdle() const {
    return mainStatus == CoreMainStatus::OnPad && prestartStatus == PrestartStatus::Idle;
}

// Returns the index into StartImages: 0 Start dim, 1 Start lit, 2 Abort dim, 3 Abort lit.
int CoreStage::StartButtonState() const {
    switch (mainStatus) {
    case CoreMainStatus::OnPad:
    case CoreMainStatus::Ignition:
    case CoreMainStatus::LiftOff:
        switch (prestartStatus) {
        case PrestartStatus::Idle:
            // A negative abortTimer means that no timer is running and gives the dim Start image;
            // from 0 upwards it is lit.
            return abortTimer < 0.0 ? 0 : 1;
        case PrestartStatus::Procedures:
        case PrestartStatus::Countdown:
        case PrestartStatus::Abort:
            return 3;
        default:
            return 2;
        }
    case CoreMainStatus::PadClear:
    case CoreMainStatus::Flight:
        // In flight Abort stays lit until the engines reach Cutoff, then goes dim.
        return Code(enginesStatus) < Code(EnginesStatus::Cutoff) ? 3 : 2;
    default:
        return 0;
    }
}

int CoreStage::ManualButtonState() const {
    // The comparisons depend on the order of the status codes. Manual control exists from PadClear
    // up to but not including GroundImpact, and only before engine cutoff; outside that the button
    // is red.
    if (Code(mainStatus) < Code(CoreMainStatus::PadClear) ||
        Code(mainStatus) >= Code(CoreMainStatus::GroundImpact) ||
        Code(enginesStatus) >= Code(EnginesStatus::Cutoff))
        return 0;
    return autopilotMode == CoreAutopilotMode::Auto ? 1 : 2;
}

int CoreStage::JettisonButtonState() const {
    // Any payload status other than Aboard or Separating also ends at 0, the red image.
    if (mainStatus != CoreMainStatus::Flight) return 0;
    if (payloadStatus == PayloadStatus::Aboard) return 1;
    if (payloadStatus == PayloadStatus::Separating) return 2;
    return 0;
}

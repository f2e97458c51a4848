/*
 * Shows the core's launch targets on a dialog page and feeds the user's edits back to the core.
 * The page procedure finds the core behind the page and passes control on: the Show functions copy
 * core state to the controls, the update handlers take field text the other way. A spin arrow only
 * rewrites a field, and the EN_UPDATE that follows goes the same way as typing. Text the page
 * writes merely for display is put in under a FillGuard on fillingPage, so that it is not taken
 * for input. Targets change only while the core is idle.
 */
#include "launcher/core/launch_autopilot_page.h"

#include <cmath>
#include <cstdlib>

#include "launcher/core/core_module.h"
#include "launcher/core/core_stage.h"
#include "launcher/core/core_ui.h"
#include "toolkit/page_protocol.h"

namespace {

enum Control : int {
    RefreshButton = 1007,
    LaunchPointText = 1008,
    AzimuthText = 1009,
    InclinationBox = 1010,
    AltitudeField = 1025,
    AltitudeSpin = 1026,
    AltitudeTallSpin = 1027,
    InclinationField = 1028,
    InclinationSpin = 1029,
    InclinationTallSpin = 1030,
};

constexpr int AltitudeLimit = 3;
constexpr int InclinationLimit = 7;
constexpr int InclinationCharsRead = 6;
constexpr double InclinationTolerance = 0.01;

// The page whose fields the module is filling: the EN_UPDATE of its own write is no typing of the user and
// must not feed the text it formatted (cut to the field, rounded) back into the state it shows.
HWND fillingPage = nullptr;

void ShowAll(HWND page, CoreStage* core) {
    LaunchAutopilotPageShowAltitude(page, core);
    LaunchAutopilotPageShowInclination(page, core);
    LaunchAutopilotPageShowAzimuth(page, core);
    LaunchAutopilotPageShowLaunchPoint(page, core);
}

// The altitude text as a decimal integer; false when empty.
bool ReadAltitude(HWND page, long& km) {
    char text[AltitudeLimit + 1];
    if (!ReadFieldText(page, AltitudeField, AltitudeLimit, text, sizeof text)) return false;
    // Text that does not begin with a number gives 0, so it goes on as an altitude of 0 km; only
    // the failed read above stops the caller.
    km = std::strtol(text, nullptr, 10);
    return true;
}

void OnAltitudeUpdate(HWND page, CoreStage* core) {
    // From the launch order on the targets are fixed, whatever the field shows.
    if (!core->IsIdle()) return LaunchAutopilotPageShowAltitude(page, core);
    long km = 0;
    if (!ReadAltitude(page, km)) return;
    // An update that leaves the number as it was ends here, which spares the refresh of the other
    // controls.
    if (km == core->GetTargetAltitudeKm()) return;
    if (!core->SetTargetAltitudeKm(static_cast<int>(km))) {
        // After a refusal the field must show what the core holds, not what was typed. The guard
        // covers this write, or its EN_UPDATE would lead straight back into this function.
        FillGuard guard(fillingPage, page);
        WriteFieldText(page, AltitudeField, "%d", core->GetTargetAltitudeKm());
        SignalClamped();
    }
    core->RefreshControlsAll();
}

void OnInclinationUpdate(HWND page, CoreStage* core) {
    if (!core->IsIdle()) return LaunchAutopilotPageShowInclination(page, core);
    double degrees = 0;
    if (!ReadFieldNumber(page, InclinationField, InclinationCharsRead, degrees)) return;
    // The field shows two decimals, so a stored 51.634 reads back as 51.63; the 0.004 between them
    // is rounding and must not overwrite the finer value. The negated comparison also returns when
    // the difference is not a number.
    if (!(std::fabs(degrees - core->GetTargetInclinationDeg()) >= InclinationTolerance)) return;
    if (!core->SetTargetInclinationDeg(degrees)) {
        FillGuard guard(fillingPage, page);
        WriteFieldText(page, InclinationField, "%3.2f", core->GetTargetInclinationDeg());
        SignalClamped();
    }
    LaunchAutopilotPageShowAzimuth(page, core);
    core->RefreshControlsAll();
}

// A spin arrow writes the stepped number; the field's update checks and stores it.
bool OnSpin(HWND page, const NMUPDOWN& spin) {
    switch (spin.hdr.idFrom) {
    case AltitudeSpin:
    case AltitudeTallSpin: {
        long km = 0;
        if (!ReadAltitude(page, km)) return true;
        const long step = spin.hdr.idFrom == AltitudeSpin ? 1 : 10;
        // No FillGuard here, unlike the other writes: the EN_UPDATE must reach OnAltitudeUpdate,
        // or the stepped number would be shown and never stored. With 200 in the field, one step
        // of the tall arrow makes a difference of 10.
        WriteFieldText(page, AltitudeField, "%d",
                       static_cast<int>(km + static_cast<long>(SpinChange(spin, step))));
        return true;
    }
    case InclinationSpin:
    case InclinationTallSpin: {
        double degrees = 0;
        if (!ReadFieldNumber(page, InclinationField, InclinationCharsRead, degrees)) return true;
        const double step = spin.hdr.idFrom == InclinationSpin ? 1.0 : 10.0;
        WriteFieldText(page, InclinationField, "%3.2f", degrees + SpinChange(spin, step));
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

void LaunchAutopilotPageShowAltitude(HWND page, CoreStage* core) {
    FillGuard guard(fillingPage, page);
    WriteFieldText(page, AltitudeField, "%d", core->GetTargetAltitudeKm());
    SetFieldLimit(page, AltitudeField, AltitudeLimit);
    const BOOL idle = core->IsIdle() ? TRUE : FALSE;
    for (int id : {AltitudeField, AltitudeSpin, AltitudeTallSpin}) EnableWindow(GetDlgItem(page, id), idle);
}

void LaunchAutopilotPageShowInclination(HWND page, CoreStage* core) {
    const bool set = core->IsInclinationSet();
    CheckDlgButton(page, InclinationBox, set ? BST_CHECKED : BST_UNCHECKED);
    // Without an inclination the autopilot holds a 500 degree marker, which is nothing to show, so
    // the field keeps its former text and is greyed below.
    if (set) {
        FillGuard guard(fillingPage, page);
        WriteFieldText(page, InclinationField, "%3.2f", core->GetTargetInclinationDeg());
    }
    SetFieldLimit(page, InclinationField, InclinationLimit);
    const bool idle = core->IsIdle();
    // The box depends on idle alone, since it is what switches the inclination on; the field and
    // its arrows need both conditions. Idle with no inclination set leaves the box usable and the
    // other three greyed.
    EnableWindow(GetDlgItem(page, InclinationBox), idle ? TRUE : FALSE);
    for (int id : {InclinationField, InclinationSpin, InclinationTallSpin})
        EnableWindow(GetDlgItem(page, id), set && idle ? TRUE : FALSE);
}

void LaunchAutopilotPageShowAzimuth(HWND page, CoreStage* core) {
    char text[256];
    core->FormatLaunchAzimuth(text, sizeof text);
    SetDlgItemTextA(page, AzimuthText, text);
}

void LaunchAutopilotPageShowLaunchPoint(HWND page, CoreStage* core) {
    char text[256];
    core->FormatLaunchPoint(text, sizeof text);
    SetDlgItemTextA(page, LaunchPointText, text);
}

INT_PTR LaunchAutopilotPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // At creation the core comes from lParam; later messages look it up through the page.
        // Without a core the controls are left unfilled.
        CoreStage* core = GetInitDialogVessel(lParam, CoreVessels());
        if (!core) return 0;
        ShowAll(page, core);
        WritePageVersion(page);
        return 0;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDHELP) {
            CoreHelp().Open(helpfiles::TalvekPageTopic);
            return 1;
        }
        // Other controls are turned away before the vessel lookup, and 0 reports their messages as
        // not handled.
        if (id != RefreshButton && id != InclinationBox && id != AltitudeField && id != InclinationField)
            return 0;
        CoreStage* core = GetPageVessel(page, CoreVessels());
        if (!core) return 0;
        switch (id) {
        case RefreshButton:
            ShowAll(page, core);
            break;
        case InclinationBox:
            // Once the core is no longer idle a click stores nothing, and the Show call after it
            // sets the box back to the core's state.
            if (core->IsIdle())
                core->SetInclinationEnabled(IsDlgButtonChecked(page, InclinationBox) == BST_CHECKED ? 1 : 0);
            LaunchAutopilotPageShowInclination(page, core);
            LaunchAutopilotPageShowAzimuth(page, core);
            core->RefreshControlsAll();
            break;
        case AltitudeField:
            // An edit field sends WM_COMMAND for focus and other events too; only a text change
            // counts, and only when the page is not filling its own fields.
            if (HIWORD(wParam) == EN_UPDATE && fillingPage != page) OnAltitudeUpdate(page, core);
            break;
        case InclinationField:
            if (HIWORD(wParam) == EN_UPDATE && fillingPage != page) OnInclinationUpdate(page, core);
            break;
        }
        return 1;
    }
    case WM_NOTIFY: {
        const NMUPDOWN* spin = SpinNotification(lParam);
        if (!spin) return 0;
        if (spin->hdr.idFrom != AltitudeSpin && spin->hdr.idFrom != AltitudeTallSpin &&
            spin->hdr.idFrom != InclinationSpin && spin->hdr.idFrom != InclinationTallSpin)
            return 0;
        // OnSpin works on the field text alone and would step it even without a core, so the
        // lookup is made here just to refuse that case.
        if (!GetPageVessel(page, CoreVessels())) return 0;
        return OnSpin(page, *spin) ? 1 : 0;
    }
    default:
        return 0;
    }
}

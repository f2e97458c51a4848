/*
 * Provides a vessel with an attitude controller, a fuel gauge and an editor page, so that the
 * shared helpers can be run together in a loaded module. Each post-step turns the difference
 * between target and current attitude into errors, lets the controller work out six levels and
 * passes them to the thruster groups. The page finds its vessel through the module's vessel set,
 * which ovcInit fills and ovcExit empties. Typed numbers and spin buttons both change the value
 * through the edit field, where the range is checked.
 */
#include "tk_test_vessel.h"

#include <cmath>

#include "tk_test_ids.h"
#include "toolkit/module_version.h"
#include "toolkit/vessel_helpers.h"

namespace {

ModuleVesselSet<TkTestVessel> vessels;
PageHelp help(TkHelpFile);

struct Couple {
    VECTOR3 pos, dir;
};

// Two thrusters per group, a pure couple of 2 F L about one axis (torque = F x r).
void MakeGroup(TkTestVessel* v, PROPELLANT_HANDLE tank, const Couple& c, THGROUP_TYPE type) {
    // Negating both position and direction makes the two forces cancel while their torques add,
    // since (-r) x (-F) equals r x F. The vessel therefore turns without being pushed sideways.
    THRUSTER_HANDLE th[2];
    th[0] = v->CreateThruster(c.pos, c.dir, TkTestVessel::ThrusterForce, tank, 1e9);
    th[1] = v->CreateThruster(-c.pos, -c.dir, TkTestVessel::ThrusterForce, tank, 1e9);
    v->CreateThrusterGroup(th, 2, type);
}

constexpr int ValueLimit = 6;
// Half of the last digit that "%3.1f" shows. A value of 12.34 appears as 12.3, and reading that
// text back differs by only 0.04, so the stored value is not replaced by its rounded form.
constexpr double ValueTolerance = 0.05;

void ShowValue(HWND page, const TkTestVessel& v) {
    WriteFieldText(page, IDC_TK_VALUE, "%3.1f", v.GetValue());
}

}  // namespace

TkTestVessel::TkTestVessel(OBJHANDLE hVessel, int flightmodel)
    : VESSEL2(hVessel, flightmodel), controller(hVessel) {}

void TkTestVessel::clbkSetClassCaps(FILEHANDLE) {
    SetEmptyMass(Mass);
    SetPMI({Pmi, Pmi, Pmi});
    SetSize(4.0);
    PROPELLANT_HANDLE tank = CreatePropellantResource(1.0);
    const double L = ArmLength;
    // Pitch and yaw pairs sit on the z axis and bank pairs on the x axis, all at the same arm, so
    // each of the six groups has the same full torque of 2 * ThrusterForce * ArmLength.
    MakeGroup(this, tank, {{0, 0, L}, {0, 1, 0}}, THGROUP_ATT_PITCHUP);
    MakeGroup(this, tank, {{0, 0, L}, {0, -1, 0}}, THGROUP_ATT_PITCHDOWN);
    MakeGroup(this, tank, {{0, 0, L}, {-1, 0, 0}}, THGROUP_ATT_YAWLEFT);
    MakeGroup(this, tank, {{0, 0, L}, {1, 0, 0}}, THGROUP_ATT_YAWRIGHT);
    MakeGroup(this, tank, {{L, 0, 0}, {0, 1, 0}}, THGROUP_ATT_BANKLEFT);
    MakeGroup(this, tank, {{L, 0, 0}, {0, -1, 0}}, THGROUP_ATT_BANKRIGHT);

    // The controller keeps its own inertia and torque limits, so these must agree with the values
    // given to the vessel and with what a group delivers at full level.
    controller.SetPMI({Pmi, Pmi, Pmi});
    controller.SetMaxTorque({MaxTorque, MaxTorque, MaxTorque});
}

// Sets the target to the present attitude turned by angle, in radians, about one body axis;
// multiplying on the right is what makes it a body axis. An axis outside 0 to 2 leaves the turn at
// identity, so the target is the present attitude.
void TkTestVessel::SetTarget(int axis, double angle) {
    // A positive rate about a body axis turns the vessel the other way round from a right-handed rotation.
    const double c = std::cos(angle), s = std::sin(angle);
    MATRIX3 turn = identity3();
    if (axis == 0) turn = _M(1, 0, 0, 0, c, s, 0, -s, c);
    if (axis == 1) turn = _M(c, 0, -s, 0, 1, 0, s, 0, c);
    if (axis == 2) turn = _M(c, s, 0, -s, c, 0, 0, 0, 1);
    MATRIX3 R;
    GetRotationMatrix(R);
    target = mul(R, turn);
}

// Takes the rotation from target to present attitude and returns its axis scaled by its angle,
// with the sign reversed. Right after SetTarget(0, 0.2), M is the transposed turn, v.x is 2 sin
// 0.2, the scale is 0.2 / (2 sin 0.2), and the x error comes out as -0.2.
VECTOR3 TkTestVessel::AttitudeErrors() const {
    MATRIX3 R;
    GetRotationMatrix(R);
    const MATRIX3 M = mul(transp(target), R);
    const VECTOR3 v{M.m32 - M.m23, M.m13 - M.m31, M.m21 - M.m12};
    // Rounding can push the cosine slightly past 1 or -1, where acos would return NaN.
    const double cosAngle = std::fmax(-1.0, std::fmin(1.0, (M.m11 + M.m22 + M.m33 - 1.0) / 2.0));
    const double angle = std::acos(cosAngle);
    const double sinAngle = std::sin(angle);
    // For tiny angles angle / sin(angle) tends to 1, so 0.5 is the limit of the scale and avoids
    // dividing zero by zero.
    const double scale = sinAngle > 1e-9 ? angle / (2.0 * sinAngle) : 0.5;
    return v * -scale;
}

void TkTestVessel::clbkPostStep(double, double simdt, double) {
    if (active) controller.SetErrors(AttitudeErrors());
    controller.Update(simdt, active);
    // Clearing comes before the new levels are set, because the loop below skips zero levels and a
    // group used in the last step would otherwise go on firing.
    ZeroAttitudeGroups(this);
    const auto& levels = controller.levels();
    // Index i goes to group THGROUP_ATT_PITCHUP + i, so the controller's levels must be in the
    // order of the host's group types, which have to be consecutive.
    for (int i = 0; i < 6; ++i)
        if (levels[i] > 0.0)
            SetThrusterGroupLevel(static_cast<THGROUP_TYPE>(THGROUP_ATT_PITCHUP + i), levels[i]);
}

bool TkTestVessel::clbkDrawHUD(int, const HUDPAINTSPEC*, HDC hDC) {
    if (gauge.whiteText) SetTextColor(hDC, RGB(255, 255, 255));
    DrawFuelGauge(hDC, gauge.x, gauge.y, gauge.width, gauge.height, gauge.label.c_str(), gauge.mass,
                  gauge.fraction);
    return true;
}

// Keeps the value within 0 to 100 and returns false when it had to clamp, which tells the page to
// rewrite its field. The limits themselves are accepted: 100.0 gives true, while 100.1 stores 100
// and gives false.
bool TkTestVessel::SetValue(double v) {
    if (v < 0.0) {
        value = 0.0;
        return false;
    }
    if (v > 100.0) {
        value = 100.0;
        return false;
    }
    value = v;
    return true;
}

extern "C" INT_PTR TkTestPageProc(HWND hPage, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        TkTestVessel* v = GetInitDialogVessel(lParam, vessels);
        if (v == nullptr) return 0;
        WritePageVersion(hPage);
        WritePageTitle(hPage, v->GetName());
        SetFieldLimit(hPage, IDC_TK_VALUE, ValueLimit);
        ShowValue(hPage, *v);
        CheckDlgButton(hPage, IDC_TK_ARMED, v->GetArmed() ? BST_CHECKED : BST_UNCHECKED);
        return 0;
    }
    case WM_COMMAND: {
        // Help is handled before the vessel lookup, so it opens even when the page has no vessel.
        if (LOWORD(wParam) == IDHELP) {
            help.Open(TkHelpTopic);
            return 1;
        }
        TkTestVessel* v = GetPageVessel(hPage, vessels);
        if (v == nullptr) return 0;
        if (LOWORD(wParam) == IDC_TK_VALUE && HIWORD(wParam) == EN_UPDATE) {
            double typed;
            if (!ReadFieldNumber(hPage, IDC_TK_VALUE, ValueLimit, typed)) return 1;
            // SetValue runs only when the text differs by more than the tolerance. Typing 150
            // stores 100, rewrites the field as 100.0 and signals; the update caused by that
            // rewrite finds no difference, so it goes no further.
            if (std::fabs(typed - v->GetValue()) > ValueTolerance && !v->SetValue(typed)) {
                ShowValue(hPage, *v);
                SignalClamped();
            }
            return 1;
        }
        if (LOWORD(wParam) == IDC_TK_ARMED && HIWORD(wParam) == BN_CLICKED) {
            v->SetArmed(IsDlgButtonChecked(hPage, IDC_TK_ARMED) == BST_CHECKED);
            return 1;
        }
        return 0;
    }
    case WM_NOTIFY: {
        const NMUPDOWN* spin = SpinNotification(lParam);
        if (spin == nullptr) return 0;
        const UINT_PTR id = spin->hdr.idFrom;
        if (id != IDC_TK_FINE && id != IDC_TK_COARSE) return 0;
        if (GetPageVessel(hPage, vessels) == nullptr) return 0;
        double current;
        if (!ReadFieldNumber(hPage, IDC_TK_VALUE, ValueLimit, current)) return 1;
        const double step = id == IDC_TK_FINE ? 1.0 : 10.0;
        // Only the text is written here. The edit control answers the change with EN_UPDATE, and
        // the WM_COMMAND branch above then stores the number: 95 plus a change of 10 is first
        // written as 105.0 and then clamped to 100.0.
        WriteFieldText(hPage, IDC_TK_VALUE, "%3.1f", current + SpinChange(*spin, step));
        return 1;
    }
    default:
        return 0;
    }
}

extern "C" const WORD* TkTestModuleVersion() { return ModuleVersion; }
extern "C" std::size_t TkTestVesselCount() { return vessels.size(); }
extern "C" HINSTANCE TkTestModuleInstance() { return ModuleInstance; }

DLLCLBK void InitModule(HINSTANCE hModule) { ReadModuleVersion(hModule); }

DLLCLBK void ExitModule(HINSTANCE) {}

DLLCLBK void secInit(HWND hEditor) {
    AddEditorPage(hEditor, TkPageLabel, ModuleInstance, IDD_TK_PAGE, TkTestPageProc);
}

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
    return vessels.Add(new TkTestVessel(hvessel, flightmodel));
}

// Takes the vessel out of the set before deleting it, so a page message arriving later cannot find
// a dead vessel there.
DLLCLBK void ovcExit(VESSEL* vessel) { delete vessels.Remove(vessel); }

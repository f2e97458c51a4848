// The station core module: set-up, scenario state, panel folding and Sun tracking, display and keys.
#include "station_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mesh_groups.h"
#include "scenario_lines.h"
#include "toolkit/hud_status.h"

using namespace station;

namespace {

struct PortDef {
    VECTOR3 pos, dir, rot;
};
// The order matters: docks are created in array order, and the host numbers them by creation, so
// docked scenarios refer to these indices. In each row the third vector is at right angles to the
// second and fixes the roll of a docked vessel.
const PortDef CorePorts[CoreDockCount] = {
    {{0, 0, 19.37}, {0, 0, 1}, {0, 1, 0}},        {{0, 0, -13.91}, {0, 0, -1}, {0, 1, 0}},
    {{1.895, 0, 17.48}, {1, 0, 0}, {0, 0, 1}},    {{-1.895, 0, 17.48}, {-1, 0, 0}, {0, 0, 1}},
    {{0, 1.895, 17.48}, {0, 1, 0}, {0, 0, 1}},    {{0, -1.895, 17.48}, {0, -1, 0}, {0, 0, 1}},
    {{2.195, 0, -11.363}, {1, 0, 0}, {0, 0, -1}}, {{-2.195, 0, -11.363}, {-1, 0, 0}, {0, 0, -1}},
};

// The flight properties that differ between unfolded and folded panels. ApplyConfiguration copies
// one whole set, so drag, inertia and beacons change together.
struct Configuration {
    double cw[4];  // z+, z-, x, y
    VECTOR3 crossSections, pmi;
    bool beacons;
};
const Configuration OpenConfiguration{
    {0.35, 0.35, 2, 6}, {184.69, 542.18, 311.84}, {87.75, 107.1, 30.97}, true};
const Configuration ClosedConfiguration{
    {0.25, 0.25, 2, 2}, {163.11, 154.89, 25.49}, {73.51, 73.4, 3.56}, false};

using station::Angle;
using station::Groups;

// The host keeps one global mesh per name, shared by every instance; a handle kept here would outlive a
// host session that unloads its meshes.
MESHHANDLE CoreMesh() { return oapiLoadMeshGlobal("Zor2_core"); }

}  // namespace

// ---- pure pieces of the Sun tracking ---------------------------------------------------------------------

bool station::PanelTargetFor(double y, double z, double norm, double& target) {
    // Written as !(norm > 0.0) so that a NaN norm is refused along with zero and negative ones;
    // norm <= 0.0 would let NaN through.
    if (!(norm > 0.0) || !std::isfinite(norm) || !std::isfinite(y) || !std::isfinite(z)) return false;
    // y / norm can round past 1; acos would then give NaN and the wings would turn for good.
    const double c = std::clamp(y / norm, -1.0, 1.0);
    const double a = std::acos(c);
    // acos covers half a turn, so the sign of z picks the half. Sun along +y gives 0.25, along +z
    // 0.5, along -y 0.75. With z negative the result can pass 1: y = 0.5, z = -0.866 gives 5/6 +
    // 0.25 = 1.083, the same heading as 0.083. RotatePanels copes with targets up to 1.25.
    target = z >= 0.0 ? a * InvTwoPi + 0.25 : (TwoPi - a) * InvTwoPi + 0.25;
    return true;
}

double station::RotatePanels(double rotation, double target, double maxStep) {
    // For a rotation in [0, 1) and a target in [0, 1.25], one correction by a full turn brings the
    // error within half a turn. From 0.95 to 0.05 the error -0.9 becomes +0.1, so with a step of
    // 0.03 the wings go to 0.98, then past 1 to 0.01, rather than all the way back.
    double e = target - rotation;
    if (e > 0.5) e -= 1.0;
    if (e < -0.5) e += 1.0;
    // The last step is cut to the remaining error, so the wings land on the target instead of
    // swinging about it. Folding relies on this, because it waits for a rotation of exactly 0.
    const double step = std::fabs(e) < std::fabs(maxStep) ? std::fabs(e) : maxStep;
    rotation += e > 0.0 ? step : -step;
    if (rotation >= 1.0) rotation -= 1.0;
    if (rotation < 0.0) rotation += 1.0;
    return rotation;
}

// ---- lifecycle -------------------------------------------------------------------------------------------

StationCoreModule::StationCoreModule(OBJHANDLE hVessel, int flightmodel) : VESSEL2(hVessel, flightmodel) {}

StationCoreModule::~StationCoreModule() {
    // The module owns the transforms made in DefineAnimations; the host's animation components
    // merely refer to them. Slots never filled are null, which delete accepts.
    for (MGROUP_ROTATE*& c : components) {
        delete c;
        c = nullptr;
    }
}

void StationCoreModule::SetAnim(int anim, double state) const {
    // The index is -1 until DefineAnimations has run; cast to UINT it would become a huge
    // animation number.
    if (anim >= 0) SetAnimation(static_cast<UINT>(anim), state);
}

void StationCoreModule::clbkSetClassCaps(FILEHANDLE) {
    SetSize(35);
    SetEmptyMass(80499);
    SetCameraOffset({0, 0, 10});
    SetTouchdownPoints({0, -1.5, 10}, {-1.5, -1.5, -10}, {1.5, -1.5, -10});
    EnableTransponder(true);
    InitNavRadios(4);
    SetRotDrag({0.2, 0.2, 0.05});

    for (const PortDef& p : CorePorts) CreateDock(p.pos, p.dir, p.rot);
    parentAttachment = CreateAttachment(true, {0, 0, -13.164}, {0, 0, -1}, {0, 1, 0}, "ZOR2C", false);
    // The animations address mesh 0 of the vessel, which is this one, so it has to be the first
    // mesh added.
    AddMesh(CoreMesh());
    DefineAnimations();

    const VECTOR3 positions[CoreBeaconCount] = {
        {-2.6, 0, -13.2}, {-1.3, 0, 18.8}, {2.6, 0, -13.2}, {1.3, 0, 18.8}};
    for (int i = 0; i < CoreBeaconCount; ++i) {
        beaconPositions[i] = positions[i];
        BEACONLIGHTSPEC& b = beacons[i];
        b.shape = BEACONSHAPE_STAR;
        // The host keeps the pointers to the spec, position and colour, so all three live in
        // members and not on the stack. This is also why ApplyConfiguration can switch a beacon
        // just by writing its active flag.
        b.pos = &beaconPositions[i];
        // The first two positions lie on the -x side and get red, the last two on the +x side and
        // get green. Reordering the positions would mix up the colours.
        b.col = i < 2 ? &redColour : &greenColour;
        b.size = 0.3;
        b.falloff = 0;
        b.period = 0;
        b.duration = 0;
        b.tofs = 0;
        b.active = false;
        AddBeacon(&b);
    }

    // The animation index exists only after DefineAnimations, and the beacons must be filled in
    // before ApplyConfiguration sets their active flags, since the loop above clears them.
    SetAnim(panelAnimation, panelPosition);
    ApplyConfiguration();
}

void StationCoreModule::DefineAnimations() {
    panelAnimation = static_cast<int>(CreateAnimation(0.0));
    rotationAnimation = static_cast<int>(CreateAnimation(0.0));
    const UINT panel = static_cast<UINT>(panelAnimation);
    int n = 0;
    UINT nextGroup = 0;
    // Adds one rotating part and takes the next run of mesh groups for it. The groups are counted
    // on from call to call, so the order and sizes of the calls must match the group order in the
    // mesh; swapping two calls would move the wrong parts.
    auto add = [&](double s0, double s1, UINT groups, VECTOR3 ref, VECTOR3 axis, double degrees,
                   ANIMATIONCOMPONENT_HANDLE parent, UINT anim) {
        auto* c = new MGROUP_ROTATE(0, Groups(nextGroup), groups, ref, axis, Angle(degrees));
        nextGroup += groups;
        // There is no bounds check here. The calls fill the array exactly: 7 for the covers, mast
        // and chain, 20 for the wings and 1 for the Sun rotation make CoreComponentCount, 28. A
        // new part needs a larger count.
        components[n++] = c;
        return AddAnimationComponent(anim, s0, s1, c, parent);
    };

    add(0.0, 0.1, 3, {-1.4, 1.9, 13.329}, {-1, 0, 0}, 90, nullptr, panel);
    const UINT mastFirst = nextGroup;
    // The ranges are shares of panelPosition, which runs at 0.02 per second, so the mast swings
    // from second 5 to second 20 of an unfolding. Later parts name it as parent, directly or
    // through a chain, and are carried along with it.
    ANIMATIONCOMPONENT_HANDLE mast = add(0.1, 0.4, 15, {0, -2.84, 6.452}, {1, 0, 0}, 90, nullptr, panel);
    ANIMATIONCOMPONENT_HANDLE a = add(0.45, 0.7, 3, {0, -2.452, 9.734}, {0, 0, 1}, 90, mast, panel);
    a = add(0.45, 0.7, 5, {-0.89, -2.496, 10.636}, {0, 0, 1}, -180, a, panel);
    a = add(0.45, 0.7, 5, {0.89, -2.581, 10.636}, {0, 0, 1}, 180, a, panel);
    a = add(0.45, 0.7, 5, {-0.89, -2.666, 10.636}, {0, 0, 1}, -180, a, panel);
    add(0.45, 0.7, 3, {0.89, -2.751, 10.636}, {0, 0, 1}, 180, a, panel);

    // The two fan-folded wings: the leaves open alternately about their two edges.
    const UINT wingFirst = nextGroup;
    for (int side = 0; side < 2; ++side) {
        const double s = side == 0 ? -1.0 : 1.0;  // L then R
        ANIMATIONCOMPONENT_HANDLE leaf =
            add(0.55, 1.0, 3, {s * 1.849, 0, 9.734}, {0, 0, 1}, s * 90, mast, panel);
        for (int k = 1; k <= 9; ++k) {
            const double x = s * (1.893 + 0.085 * (k - 1));
            const double y = k % 2 == 1 ? -1.684 : 1.684;
            const double sign = k % 2 == 1 ? 1.0 : -1.0;
            // Each leaf hangs on the one before, so its turn adds to theirs and the alternating
            // signs open a zigzag. On the side with s = 1 the root turns 90 degrees, leaf 1 turns
            // -180 about y = -1.684, leaf 2 turns +180 about y = 1.684, and so on. The end leaf
            // has 3 groups instead of 5.
            leaf = add(0.55, 1.0, k == 9 ? 3 : 5, {x, y, 9.734}, {0, 0, 1}, -s * sign * 180, leaf, panel);
        }
    }
    const UINT wingGroups = nextGroup - wingFirst;  // 92

    // The wings and four groups of the mast turn together; their group list is one run of its own.
    static UINT rotationGroups[96];
    // Earlier parts take 3 + 15 + 3 + 5 + 5 + 5 + 3 = 39 groups, so the wings are groups 39 to
    // 130. The four mast groups appended next are 3 to 6. The array is static because the
    // transform keeps a pointer to it; its contents are the same for each instance.
    for (UINT i = 0; i < wingGroups; ++i) rotationGroups[i] = wingFirst + i;
    for (UINT i = 0; i < 4; ++i) rotationGroups[wingGroups + i] = mastFirst + i;
    // The axis is given for the mast swung out: its z of 9.292 is the hinge's 6.452 plus the 2.84
    // by which the hinge lies below the vessel's axis. The part has no parent and the wing leaves
    // are not its children, so their fold axes do not turn with it.
    auto* r = new MGROUP_ROTATE(0, rotationGroups, 96, {0, -6.93, 9.292}, {1, 0, 0}, Angle(360));
    components[n++] = r;
    AddAnimationComponent(static_cast<UINT>(rotationAnimation), 0.0, 1.0, r, nullptr);
    SetAnim(rotationAnimation, panelRotation);
}

void StationCoreModule::ApplyConfiguration() {
    // A moving panel already counts as its end state. The values therefore change when a movement
    // starts, and clbkPostStep need not call this again when Opening becomes Deployed or Closing
    // becomes Closed.
    const bool open = Is(PanelState::Deployed) || Is(PanelState::Opening);
    const Configuration& c = open ? OpenConfiguration : ClosedConfiguration;
    SetCW(c.cw[0], c.cw[1], c.cw[2], c.cw[3]);
    SetCrossSections(c.crossSections);
    SetPMI(c.pmi);
    for (BEACONLIGHTSPEC& b : beacons) b.active = c.beacons;
}

// ---- scenario --------------------------------------------------------------------------------------------

void StationCoreModule::clbkSaveState(FILEHANDLE scn) {
    // The rotation target is not written. It starts at 0, which is right for folding, and a
    // deployed station works it out again from the Sun.
    VESSEL2::clbkSaveState(scn);
    oapiWriteScenario_string(scn, "DEPLOY",
                             scenario::StateAndPositionText(panelState, panelPosition).c_str());
    oapiWriteScenario_int(scn, ReleaseStateKey, release.releaseState);
    // More digits where six would not read back the same: a turn of 0.9999999 must not come back as 0.
    oapiWriteScenario_string(scn, "SPROTATE", DecimalsOrExact(panelRotation, 6).c_str());
    oapiWriteScenario_string(scn, DeployCounterKey, DecimalsOrExact(release.deployCounter, 6).c_str());
    // A page command not carried out yet (the editor saves while the simulation waits), in a line an older
    // file simply lacks.
    if (pendingCommand != static_cast<int>(PanelCommand::None))
        oapiWriteScenario_string(scn, "PAGECMD", LineText("%d %d", pendingCommand, closeStep).c_str());
}

void StationCoreModule::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    char* line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) {
        if (const char* v = scenario::After(line, "DEPLOY")) {
            ScenarioLineReader in(GetName(), line, v);
            scenario::ReadStateAndPosition(in, panelState, panelPosition, {0, 1, 2, 3},
                                           static_cast<int>(PanelState::Closed),
                                           static_cast<int>(PanelState::Deployed));
        } else if (const char* v = scenario::After(line, ReleaseStateKey)) {
            ScenarioLineReader(GetName(), line, v).Code(release.releaseState, {0, 1, 2}, "release state");
        } else if (const char* v = scenario::After(line, "SPROTATE")) {
            // Wrapping restores the [0, 1) range that RotatePanels needs, as it corrects by one
            // turn at most.
            if (ScenarioLineReader(GetName(), line, v).Finite(panelRotation, "panel rotation"))
                panelRotation = scenario::WrapRevolution(panelRotation);
        } else if (const char* v = scenario::After(line, DeployCounterKey)) {
            ScenarioLineReader(GetName(), line, v)
                .Within(release.deployCounter, -ClockLimit, ClockLimit, "countdown");
        } else if (const char* v = scenario::After(line, "PAGECMD")) {
            ScenarioLineReader in(GetName(), line, v);
            // Both numbers are read into locals first, so a line with a good command and a bad
            // step changes neither member.
            int command = pendingCommand, step = closeStep;
            if (in.Code(command, {1, 2}, "page command") && in.Code(step, {0, 1}, "close step")) {
                pendingCommand = command;
                closeStep = step;
            }
        } else {
            // Lines not matched above belong to the host, which reads its own vessel state from
            // them.
            ParseScenarioLineEx(line, status);
        }
    }
    // Checked after the last line, so the order of lines in the scenario does not matter. Panels
    // cannot be out before the release is complete: a saved "1 1.0" during the countdown is loaded
    // as closed at 0.
    if (!release.Is(ReleaseState::Deployed)) {
        SetPanelState(PanelState::Closed);
        panelPosition = 0.0;
    }
    SetAnim(panelAnimation, panelPosition);
    ApplyConfiguration();
}

// ---- step ------------------------------------------------------------------------------------------------

void StationCoreModule::CheckCarrierAttachment() { release.CheckAttachment(IsAttachedToCarrier(this)); }

void StationCoreModule::UpdateSunDirection() {
    OBJHANDLE sun = oapiGetGbodyByName("Sun");
    // Without a Sun the last direction and sunKnown stay as they are.
    if (!sun) return;
    VECTOR3 global{0, 0, 0}, local{0, 0, 0};
    oapiGetGlobalPos(sun, &global);
    Global2Local(global, local);
    sunDirection = {local.x / AU, local.y / AU, local.z / AU};
    // The wings turn about the x axis, so the x part of the direction has no bearing on their
    // angle and is left out of the norm.
    sunYZNorm = std::sqrt(sunDirection.y * sunDirection.y + sunDirection.z * sunDirection.z);
    sunKnown = true;
}

void StationCoreModule::UpdatePanelTarget() {
    if (!sunKnown) return;
    // With the Sun on the x axis no angle is defined, and the wings keep their previous target.
    double target = rotationTarget;
    if (PanelTargetFor(sunDirection.y, sunDirection.z, sunYZNorm, target)) rotationTarget = target;
}

void StationCoreModule::TogglePanels() {
    if (!release.Is(ReleaseState::Deployed)) return;
    // The position is left alone, so a key press in mid-movement reverses the panels from where
    // they are.
    if (Is(PanelState::Closed) || Is(PanelState::Closing))
        SetPanelState(PanelState::Opening);
    else if (Is(PanelState::Deployed) || Is(PanelState::Opening))
        SetPanelState(PanelState::Closing);
    // Needed for both directions, since folding and unfolding wait for rotation 0. Closing from a
    // rotation of 0.25 first takes about 8 s to turn back at 0.03 per second, then 50 s to fold.
    rotationTarget = 0.0;
    ApplyConfiguration();
}

void StationCoreModule::PageDeploy() {
    rotationTarget = 0.0;
    SetPanelState(PanelState::Opening);
    // Drops the progress of a close that was under way; the newest page command replaces the one
    // before it.
    closeStep = 0;
    pendingCommand = static_cast<int>(PanelCommand::DeployNow);
}

void StationCoreModule::PageClose() {
    rotationTarget = 0.0;
    SetPanelState(PanelState::Closing);
    closeStep = 0;
    pendingCommand = static_cast<int>(PanelCommand::CloseNow);
}

void StationCoreModule::clbkPostStep(double, double simdt, double) {
    UpdateSunDirection();
    // Comes before the countdown so that RunCountdown works with this step's attachment.
    CheckCarrierAttachment();

    if (release.RunCountdown(simdt) == ReleaseTransition::Deployed) {
        rotationTarget = 0.0;
        SetPanelState(PanelState::Opening);
        ApplyConfiguration();
    }

    if (pendingCommand == static_cast<int>(PanelCommand::DeployNow)) {
        // The page command jumps to the end position. The return below skips the gradual movement,
        // so Sun tracking resumes in the next step.
        panelPosition = 1.0;
        SetAnim(panelAnimation, panelPosition);
        SetPanelState(PanelState::Deployed);
        closeStep = 0;
        pendingCommand = static_cast<int>(PanelCommand::None);
        ApplyConfiguration();
        return;
    }
    if (pendingCommand == static_cast<int>(PanelCommand::CloseNow)) {
        // An immediate close takes two steps: the first sets the wings to rotation 0, the second
        // folds them, so that the fold is never applied to turned wings. closeStep is saved with
        // the command, so a reload continues at the right half.
        if (closeStep == 0) {
            panelRotation = 0.0;
            SetAnim(rotationAnimation, panelRotation);
            closeStep = 1;
        } else {
            panelPosition = 0.0;
            SetAnim(panelAnimation, panelPosition);
            SetPanelState(PanelState::Closed);
            pendingCommand = static_cast<int>(PanelCommand::None);
            ApplyConfiguration();
        }
        return;
    }

    // While the wings are still turning back this block is skipped and the rotation at the end of
    // the method goes on. The end state is set one step after the position reaches its limit.
    if ((Is(PanelState::Closing) || Is(PanelState::Opening)) && panelRotation == 0.0) {
        const double d = simdt * PanelFoldRate;
        if (Is(PanelState::Closing)) {
            if (panelPosition > 0.0)
                panelPosition = std::max(0.0, panelPosition - d);
            else
                SetPanelState(PanelState::Closed);
        } else {
            if (panelPosition < 1.0)
                panelPosition = std::min(1.0, panelPosition + d);
            else
                SetPanelState(PanelState::Deployed);
        }
        SetAnim(panelAnimation, panelPosition);
    }

    // Placed after the folding, so panels that became Deployed just above get their Sun target in
    // the same step. In other states the target stays at 0.
    if (Is(PanelState::Deployed)) UpdatePanelTarget();

    // A target above 1 never equals the wrapped rotation, so this stays true at rest; RotatePanels
    // then finds an error of about 0 and the wings hold still.
    if (rotationTarget != panelRotation) {
        panelRotation = RotatePanels(panelRotation, rotationTarget, simdt * PanelRotationRate);
        SetAnim(rotationAnimation, panelRotation);
    }
}

// ---- display and keys ------------------------------------------------------------------------------------

bool StationCoreModule::clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC) {
    VESSEL2::clbkDrawHUD(mode, hps, hDC);
    if (!hps || !hDC) return true;
    const StatusBox box = LeftStatusBox(hps->W, hps->H);
    DrawStatusBox(hDC, box);
    const int g = box.step, x = box.textX, y = box.top + g;
    switch (release.releaseState) {
    case static_cast<int>(ReleaseState::OnVehicle):
        DrawHudText(hDC, x, y, "Zor-2 status: on vehicle");
        break;
    case static_cast<int>(ReleaseState::Countdown):
        DrawHudText(hDC, x, y, "Zor-2 status: free flight");
        DrawDeployCountdown(hDC, x, y + 2 * g, release.deployCounter);
        break;
    case static_cast<int>(ReleaseState::Deployed): {
        DrawHudText(hDC, x, y, "Zor-2 status: free flight");
        DrawHudText(hDC, x, y + 4 * g, "Solar panels and aerials");
        const char* s = Is(PanelState::Closed)     ? "CLOSED"
                        : Is(PanelState::Deployed) ? "DEPLOYED"
                                                   : "MOVING...";
        DrawHudTextF(hDC, x, y + 6 * g, "Status: %s", s);
        // Lives until the closing brace of this case, so the two hint lines are drawn while it
        // exists and the status lines above are not affected.
        DimmedText dim(hDC);
        DrawHudText(hDC, x, y + 17 * g, "To deploy/retract solar panels");
        DrawHudText(hDC, x, y + 19 * g, "and aerials press D-key");
        break;
    }
    default:
        break;
    }
    return true;
}

int StationCoreModule::clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) {
    if (!down) return 0;
    // Combinations with Shift or Ctrl are left to the host. A null key state counts as no
    // modifier.
    if (kstate && (KEYMOD_SHIFT(kstate) || KEYMOD_CONTROL(kstate))) return 0;
    if (key == OAPI_KEY_D) {
        TogglePanels();
        // The key is reported as used even before release, when TogglePanels does nothing.
        return 1;
    }
    return 0;
}

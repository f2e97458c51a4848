// Set-up, scenario state, release sequence, aerial and keys of the probe, and the module's entry points.
#include "probe/probe.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <strings.h>

#include "probe/probe_module.h"
#include "toolkit/bounded_int.h"
#include "toolkit/controller_state_line.h"
#include "toolkit/line_values.h"
#include "toolkit/scenario_line_reader.h"
#include "toolkit/module_version.h"
#include "toolkit/vessel_helpers.h"

namespace {

// The two reference points mirrored in x and y and swapped between x and y; per group in the order 1 to 4.
const VECTOR3 AttitudePositions[4][4] = {
    // P: pitch up, thrust toward -y
    {{1.75, 0.414, -1.672}, {-1.75, 0.414, -1.672}, {1.75, 0.414, -1.83}, {-1.75, 0.414, -1.83}},
    // Q: pitch down, thrust toward +y
    {{1.75, -0.414, -1.672}, {-1.75, -0.414, -1.672}, {1.75, -0.414, -1.83}, {-1.75, -0.414, -1.83}},
    // L: yaw left, thrust toward +x
    {{-0.414, 1.75, -1.672}, {-0.414, -1.75, -1.672}, {-0.414, 1.75, -1.83}, {-0.414, -1.75, -1.83}},
    // Y: yaw right, thrust toward -x
    {{0.414, 1.75, -1.672}, {0.414, -1.75, -1.672}, {0.414, 1.75, -1.83}, {0.414, -1.75, -1.83}},
};
// Indexed by group like the rows of AttitudePositions and the entries of AttitudeGroups. The three
// tables must keep the same order, or thrusters would fire under the wrong control.
const VECTOR3 AttitudeDirections[4] = {{0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}};
const THGROUP_TYPE AttitudeGroups[4] = {THGROUP_ATT_PITCHUP, THGROUP_ATT_PITCHDOWN, THGROUP_ATT_YAWLEFT,
                                        THGROUP_ATT_YAWRIGHT};
constexpr double AttitudeThrust = 130.0;
constexpr double AttitudeIsp = 3291.0;

// The aerial's mesh groups (the mesh "Lumora" belongs to the artwork, not to this module).
UINT AerialGroups1[] = {0, 1};
// The lengths of these arrays are repeated as plain counts in DefineAnimations, so adding or
// removing a group here means changing the count there too.
UINT AerialGroups2[] = {2};
UINT AerialGroups3[] = {3, 4};
UINT AerialGroups4[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
UINT AerialGroups5[] = {19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
UINT AerialGroups6[] = {33, 34, 35, 36, 37, 38, 39, 40, 41, 42};
UINT AerialGroups7[] = {43, 44, 45};

// The host keeps one global mesh per name, shared by every probe.
MESHHANDLE ProbeMesh() { return oapiLoadMeshGlobal("Lumora"); }

// True when the text holds more than one word: a DEPLOY line with a position after its state.
bool HasSecondWord(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    while (*p == ' ' || *p == '\t') ++p;
    return *p != '\0';
}

}  // namespace

DeepSpaceProbe::DeepSpaceProbe(OBJHANDLE hVessel, int flightmodel)
    : VESSEL2(hVessel, flightmodel), controller(hVessel) {
    exhaustTexture = oapiRegisterExhaustTexture("Haulcraft\\LumoraEx");
}

// The transforms are allocated in DefineAnimations and belong to this object.
DeepSpaceProbe::~DeepSpaceProbe() {
    for (MGROUP_TRANSFORM*& c : components) {
        delete c;
        c = nullptr;
    }
}

// Tanks, mesh and animation are set up here, but no thrusters: those wait for DefineThrusters,
// which needs the tanks to exist. The mesh goes in first, as the animation components refer to
// mesh 0.
void DeepSpaceProbe::clbkSetClassCaps(FILEHANDLE) {
    SetSize(25.0);
    SetEmptyMass(2500.0);
    SetCameraOffset(_V(0, 0, 5));
    EnableTransponder(true);
    InitNavRadios(4);
    SetPMI(_V(45, 45, 63));
    SetCrossSections(_V(254, 254, 1930));
    ionTank = CreatePropellantResource(2000.0, -1.0, 1.0);
    rcsTank = CreatePropellantResource(300.0, -1.0, 1.0);
    SetRotDrag(_V(0.2, 0.2, 0.05));
    parentAttachment =
        CreateAttachment(true, _V(0, 0, -1.955), _V(0, 0, -1), _V(0, 1, 0), probe::AttachmentId, false);
    AddMesh(ProbeMesh());
    DefineAnimations();
    ConfigureController();
    // The animation is created at state 0, which is the deployed aerial, so the current position
    // has to be applied afterwards.
    if (aerialAnimation >= 0) SetAnimation(static_cast<UINT>(aerialAnimation), aerialPosition);
}

// Gives the probe its engines. It runs when the countdown ends in deployment or when a scenario
// loads an already deployed probe; until then the probe has no thrust.
void DeepSpaceProbe::DefineThrusters() {
    if (ionGroup) return;  // a second set would double the thrust
    ionThruster = CreateThruster(_V(0, 0, -2.291), _V(0, 0, 1), 5.0, ionTank, 40000.0);
    ionGroup = CreateThrusterGroup(&ionThruster, 1, THGROUP_MAIN);
    AddExhaust(ionThruster, 10.0, 0.5, exhaustTexture);

    std::array<THRUSTER_HANDLE, probe::AttitudeThrusterCount> all{};
    for (int g = 0; g < 4; ++g) {
        for (int i = 0; i < 4; ++i) {
            THRUSTER_HANDLE th = CreateThruster(AttitudePositions[g][i], AttitudeDirections[g],
                                                AttitudeThrust, rcsTank, AttitudeIsp);
            groupMembers[g][i] = th;
            // Flat list in group order, for example Q3 at 1 * 4 + 2 = 6.
            all[g * 4 + i] = th;
        }
        CreateThrusterGroup(groupMembers[g].data(), 4, AttitudeGroups[g]);
    }
    // Bank left: P2, P4, Q1, Q3, L2, L4, Y1, Y3; bank right: P1, P3, Q2, Q4, L1, L3, Y2, Y4.
    const auto P = [&](int n) { return groupMembers[0][n - 1]; };
    // These helpers count thrusters from 1, to match the lists above.
    const auto Q = [&](int n) { return groupMembers[1][n - 1]; };
    const auto L = [&](int n) { return groupMembers[2][n - 1]; };
    const auto Y = [&](int n) { return groupMembers[3][n - 1]; };
    // Each direction appears twice, so the sideways forces cancel and only a turn about z remains.
    // P2 at x = -1.75 pushes toward -y and Q1 at x = 1.75 toward +y, which turn the same way; L2
    // and Y1 add to it. The bank-right group takes the other eight.
    groupMembers[4] = {P(2), P(4), Q(1), Q(3), L(2), L(4), Y(1), Y(3)};
    groupMembers[5] = {P(1), P(3), Q(2), Q(4), L(1), L(3), Y(2), Y(4)};
    CreateThrusterGroup(groupMembers[4].data(), 8, THGROUP_ATT_BANKLEFT);
    CreateThrusterGroup(groupMembers[5].data(), 8, THGROUP_ATT_BANKRIGHT);
    // Every attitude thruster belongs to two groups; going through the flat list gives each one a
    // single exhaust.
    for (THRUSTER_HANDLE th : all) AddExhaust(th, 0.8, 0.06);
}

// State 0 is the deployed aerial and 1 the folded one, so deploying plays the ranges backwards:
// components 5 and 6 move first, then 3 and 4 from 0.9 down, and the first three near the end. At
// 0.5, components 3 and 4 have covered (0.5 - 0.2) / 0.7, about 43 percent of their fold.
void DeepSpaceProbe::DefineAnimations() {
    aerialAnimation = static_cast<int>(CreateAnimation(0.0));
    const UINT anim = static_cast<UINT>(aerialAnimation);
    components[0] = new MGROUP_SCALE(0, AerialGroups1, 2, _V(0, 0, 2.143), _V(0.02, 0.02, 1.6));
    components[1] = new MGROUP_SCALE(0, AerialGroups2, 1, _V(0, 0, 2.143), _V(1, 1, 0.3));
    components[2] = new MGROUP_TRANSLATE(0, AerialGroups3, 2, _V(0, 0, -8));
    components[3] = new MGROUP_ROTATE(0, AerialGroups4, 14, _V(2.108, 0, 0.55), _V(0, 1, 0),
                                      static_cast<float>(-110.0 * RAD));
    components[4] = new MGROUP_ROTATE(0, AerialGroups5, 14, _V(-2.108, 0, 0.55), _V(0, 1, 0),
                                      static_cast<float>(110.0 * RAD));
    components[5] = new MGROUP_ROTATE(0, AerialGroups6, 10, _V(0, 2.108, 0.55), _V(1, 0, 0),
                                      static_cast<float>(115.0 * RAD));
    components[6] = new MGROUP_ROTATE(0, AerialGroups7, 3, _V(0, -2.108, 0.55), _V(1, 0, 0),
                                      static_cast<float>(-110.0 * RAD));
    const double ranges[probe::ComponentCount][2] = {{0, 0.2},   {0.1, 0.2}, {0.1, 0.21}, {0.2, 0.9},
                                                     {0.2, 0.9}, {0.3, 1},   {0.3, 1}};
    // The rows of ranges match components by index, so both lists must change together.
    for (int i = 0; i < probe::ComponentCount; ++i)
        AddAnimationComponent(anim, ranges[i][0], ranges[i][1], components[static_cast<size_t>(i)]);
}

void DeepSpaceProbe::CheckCarrierAttachment() {
    // Taken on a carrier again, the aerial folds at once: a probe that is not deployed rides with it folded,
    // as its scenario load has it, so that a save made on the carrier loads back the same.
    if (release.CheckAttachment(IsAttachedToCarrier(this)) == ReleaseTransition::Attached)
        SetAerial(AerialState::Closed);
}

void DeepSpaceProbe::clbkPostStep(double, double simdt, double) {
    lastStep = simdt;
    // Only 1 counts as on; a scenario may load another number, which leaves the autopilot off.
    if (autopilotOn == 1) {
        UpdateEarthDirection();
        AutopilotStep();
    }
    // The attachment is checked before the countdown advances, so the countdown works with this
    // step's state.
    CheckCarrierAttachment();
    // Engines appear and the aerial starts to open in the same step, since the aerial is handled
    // further down.
    if (release.RunCountdown(simdt) == ReleaseTransition::Deployed) {
        DefineThrusters();
        aerialState = static_cast<int>(AerialState::Deploying);
    }
    // States below Deploying are at rest. Among the rest, only Deploying itself opens; any higher
    // number takes the closing branch.
    if (aerialState >= static_cast<int>(AerialState::Deploying)) {
        const double d = probe::AerialRate * simdt;
        if (aerialState == static_cast<int>(AerialState::Deploying)) {
            // The position is held at the end value, and the state changes one step later: from
            // 0.01 with d = 0.02 it goes to 0, and the following step sets Deployed.
            if (aerialPosition > 0.0)
                aerialPosition = std::max(0.0, aerialPosition - d);
            else
                aerialState = static_cast<int>(AerialState::Deployed);
        } else {
            if (aerialPosition < 1.0)
                aerialPosition = std::min(1.0, aerialPosition + d);
            else
                aerialState = static_cast<int>(AerialState::Closed);
        }
        if (aerialAnimation >= 0) SetAnimation(static_cast<UINT>(aerialAnimation), aerialPosition);
    }
}

// Jumps without motion. Only Deployed puts the position at 0; every other state, Deploying
// included, starts from the folded 1.
void DeepSpaceProbe::SetAerial(AerialState state) {
    aerialPosition = state == AerialState::Deployed ? 0.0 : 1.0;
    aerialState = static_cast<int>(state);
    if (aerialAnimation >= 0) SetAnimation(static_cast<UINT>(aerialAnimation), aerialPosition);
}

// Before DefineThrusters has run there is no group to ask, so the level is 0.
double DeepSpaceProbe::IonLevel() const { return ionGroup ? GetThrusterGroupLevel(ionGroup) : 0.0; }

int DeepSpaceProbe::clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) {
    if (!down) return 0;
    // Combinations with Shift or Control are left for others: 0 means not consumed, 1 means the
    // key was used here.
    if (kstate && (KEYMOD_SHIFT(kstate) || KEYMOD_CONTROL(kstate))) return 0;
    if (key != OAPI_KEY_E) return 0;
    ToggleAutopilot();
    return 1;
}

void DeepSpaceProbe::clbkSaveState(FILEHANDLE scn) {
    VESSEL2::clbkSaveState(scn);
    // "%d %0.4f", with more digits where four would not read back the same.
    const std::string deploy = LineText("%d ", aerialState) + DecimalsOrExact(aerialPosition, 4);
    oapiWriteScenario_string(scn, "DEPLOY", deploy.c_str());
    oapiWriteScenario_int(scn, ReleaseStateKey, release.releaseState);
    oapiWriteScenario_int(scn, "APSTATE", autopilotOn);
    oapiWriteScenario_string(scn, DeployCounterKey, DecimalsOrExact(release.deployCounter, 6).c_str());
    // The controller's state, so that a turn resumes as it was; an older file simply lacks the line.
    if (!ControllerStateIsFresh(controller))
        oapiWriteScenario_string(scn, "APCONTROL", ControllerStateText(controller).c_str());
}

void DeepSpaceProbe::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    char* line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) {
        if (KeyMatches(line, "DEPLOY")) {
            const char* v = line + 6;
            ScenarioLineReader in(GetName(), line, v);
            in.Code(aerialState, {0, 1, 2, 3}, "aerial state");
            // A state alone keeps the position; a position that cannot be used in an end state takes that
            // state's own (unfolded at 0, folded at 1).
            if (HasSecondWord(v) && !in.Clamped(aerialPosition, 0.0, 1.0, "aerial position")) {
                if (aerialState == static_cast<int>(AerialState::Deployed)) aerialPosition = 0.0;
                if (aerialState == static_cast<int>(AerialState::Closed)) aerialPosition = 1.0;
            }
        } else if (KeyMatches(line, ReleaseStateKey)) {
            ScenarioLineReader(GetName(), line, line + std::strlen(ReleaseStateKey))
                .Code(release.releaseState, {0, 1, 2}, "release state");
        } else if (KeyMatches(line, "APSTATE")) {
            ScenarioLineReader(GetName(), line, line + 7).Code(autopilotOn, {0, 1}, "autopilot state");
        } else if (KeyMatches(line, "APCONTROL")) {
            ScenarioLineReader in(GetName(), line, line + 9);
            ReadControllerState(in, controller);
        } else if (KeyMatches(line, DeployCounterKey)) {
            ScenarioLineReader(GetName(), line, line + std::strlen(DeployCounterKey))
                .Within(release.deployCounter, -ClockLimit, ClockLimit, "countdown");
        } else {
            ParseScenarioLineEx(line, status);
        }
    }
    if (!release.Is(ReleaseState::Deployed)) {
        aerialState = static_cast<int>(AerialState::Closed);
        aerialPosition = 1.0;
    } else {
        DefineThrusters();
    }
    if (aerialAnimation >= 0) SetAnimation(static_cast<UINT>(aerialAnimation), aerialPosition);
}

// ---- module entry points -------------------------------------------------------------------------------

ModuleVesselSet<DeepSpaceProbe>& ProbeVessels() {
    // Built on the first call and shared by ovcInit and ovcExit.
    static ModuleVesselSet<DeepSpaceProbe> vessels;
    return vessels;
}

DLLCLBK void InitModule(HINSTANCE hModule) { ReadModuleVersion(hModule); }

DLLCLBK void ExitModule(HINSTANCE) {}

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
    // With nothrow, a failed allocation gives null, which is passed back to the host instead of an
    // exception crossing the module boundary.
    DeepSpaceProbe* p = new (std::nothrow) DeepSpaceProbe(hvessel, flightmodel);
    if (!p) return nullptr;
    ProbeVessels().Add(p);
    return p;
}

DLLCLBK void ovcExit(VESSEL* vessel) {
    if (!vessel) return;
    // The set returns the entry that ovcInit added, and that pointer is what gets deleted.
    delete ProbeVessels().Remove(vessel);
}

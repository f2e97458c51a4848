// The station extension module: set-up, thrusters, boom, docking, scenario state, display and keys.
#include "boom_module.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "mesh_groups.h"
#include "scenario_lines.h"
#include "toolkit/controller_state_line.h"
#include "toolkit/hud_status.h"
#include "toolkit/page_protocol.h"
#include "toolkit/release_state.h"
#include "toolkit/vessel_helpers.h"

using namespace station;

namespace {

constexpr double Isp = 3291.0;
constexpr double SmallThrust = 5000.0;
// Sized so that a forward pair balances four rear thrusters about the origin with the boom in: 2 *
// 17312.75535 N * 4.406 m and 4 * 5000 N * 7.628 m (the mean of 7.478 and 7.778) are both 152560 N
// m. The sideways translation groups then push without turning the vessel. Change a thrust or a z
// position and this must be worked out again.
constexpr double LargeThrust = 17312.75535;

// pos is in metres in the vessel frame. dir is the way the vessel is pushed, opposite to the
// exhaust, and thrust is in newtons.
struct ThrusterDef {
    VECTOR3 pos, dir;
    double thrust;
};

// Set-up positions (before any boom extension).
const ThrusterDef Main{{0, 0, -8.191}, {0, 0, 1}, 25000};
// The rear row pushing down lifts the nose, so these four alone form the pitch-up group. Together
// with the D pair they form the down group.
const ThrusterDef P[4] = {{{2.75, 0.449, -7.478}, {0, -1, 0}, SmallThrust},
                          {{-2.75, 0.449, -7.478}, {0, -1, 0}, SmallThrust},
                          {{2.75, 0.449, -7.778}, {0, -1, 0}, SmallThrust},
                          {{-2.75, 0.449, -7.778}, {0, -1, 0}, SmallThrust}};
const ThrusterDef D[2] = {{{2.828, 0.432, 4.406}, {0, -1, 0}, LargeThrust},
                          {{-2.828, 0.432, 4.406}, {0, -1, 0}, LargeThrust}};
const ThrusterDef Q[4] = {{{2.75, -0.449, -7.478}, {0, 1, 0}, SmallThrust},
                          {{-2.75, -0.449, -7.478}, {0, 1, 0}, SmallThrust},
                          {{2.75, -0.449, -7.778}, {0, 1, 0}, SmallThrust},
                          {{-2.75, -0.449, -7.778}, {0, 1, 0}, SmallThrust}};
const ThrusterDef U[2] = {{{2.828, -0.432, 4.406}, {0, 1, 0}, LargeThrust},
                          {{-2.828, -0.432, 4.406}, {0, 1, 0}, LargeThrust}};
const ThrusterDef L[4] = {{{-0.449, 2.75, -7.478}, {1, 0, 0}, SmallThrust},
                          {{-0.449, 2.75, -7.778}, {1, 0, 0}, SmallThrust},
                          {{-0.449, -2.75, -7.478}, {1, 0, 0}, SmallThrust},
                          {{-0.449, -2.75, -7.778}, {1, 0, 0}, SmallThrust}};
const ThrusterDef R[2] = {{{-0.432, 2.828, 4.406}, {1, 0, 0}, LargeThrust},
                          {{-0.432, -2.828, 4.406}, {1, 0, 0}, LargeThrust}};
const ThrusterDef Y[4] = {{{0.449, 2.75, -7.478}, {-1, 0, 0}, SmallThrust},
                          {{0.449, 2.75, -7.778}, {-1, 0, 0}, SmallThrust},
                          {{0.449, -2.75, -7.478}, {-1, 0, 0}, SmallThrust},
                          {{0.449, -2.75, -7.778}, {-1, 0, 0}, SmallThrust}};
const ThrusterDef E[2] = {{{0.432, 2.828, 4.406}, {-1, 0, 0}, LargeThrust},
                          {{0.432, -2.828, 4.406}, {-1, 0, 0}, LargeThrust}};
// Thrusters on opposite sides cancel each other's moment, so the four together push straight along
// z. They stay at these positions when the boom extends.
const ThrusterDef F[4] = {{{0, 2.85, 4.032}, {0, 0, 1}, SmallThrust},
                          {{0, -2.85, 4.032}, {0, 0, 1}, SmallThrust},
                          {{2.85, 0, 4.032}, {0, 0, 1}, SmallThrust},
                          {{-2.85, 0, 4.032}, {0, 0, 1}, SmallThrust}};
const ThrusterDef B[4] = {{{0, 2.85, 4.788}, {0, 0, -1}, SmallThrust},
                          {{0, -2.85, 4.788}, {0, 0, -1}, SmallThrust},
                          {{2.85, 0, 4.788}, {0, 0, -1}, SmallThrust},
                          {{-2.85, 0, 4.788}, {0, 0, -1}, SmallThrust}};

// The boom-end thrusters in the order of boomThrusters: M, then the P, Q, L and Y rows.
const ThrusterDef* const BoomEndDefs[BoomThrusterCount] = {&Main, &P[0], &P[1], &P[2], &P[3], &Q[0],
                                                           &Q[1], &Q[2], &Q[3], &L[0], &L[1], &L[2],
                                                           &L[3], &Y[0], &Y[1], &Y[2], &Y[3]};

// The groups that stop being balanced once the rear rows move aft with the boom.
// RemoveTranslationGroups deletes them; the rotation groups and the main group are not in this
// list.
const THGROUP_TYPE TranslationGroups[6] = {THGROUP_ATT_DOWN,  THGROUP_ATT_UP,      THGROUP_ATT_LEFT,
                                           THGROUP_ATT_RIGHT, THGROUP_ATT_FORWARD, THGROUP_ATT_BACK};

// The drag and inertia values that change as a set between boom in and boom out;
// ApplyConfiguration picks one of the two sets below.
struct Configuration {
    // In the order SetCW takes them: +z, -z, x, y.
    double cw[4];
    VECTOR3 crossSections, pmi;
};
// The inertia values are per unit of mass (m^2), so they need no change as fuel burns. Extending
// raises the two transverse ones from 42 to 62305 and leaves the z value alone.
const Configuration OutConfiguration{{0.35, 0.35, 2, 6}, {460, 408, 22.63}, {62305, 62305, 3.3}};
const Configuration InConfiguration{{0.25, 0.25, 2, 2}, {95, 95, 22.63}, {42, 42, 3.3}};

using station::Angle;
using station::Groups;

// The host keeps one global mesh per name, shared by every instance; a handle kept here would outlive a
// host session that unloads its meshes.
MESHHANDLE BoomMesh() { return oapiLoadMeshGlobal("Zor2_Varga"); }

}  // namespace

VECTOR3 station::BoomTorque(double e) {
    const double lever = std::fabs(-7.478 - e);
    return {lever * 20000.0, lever * 20000.0, 2.75 * 40000.0};
}

// ---- lifecycle -------------------------------------------------------------------------------------------

StationBoomModule::StationBoomModule(OBJHANDLE hVessel, int flightmodel)
    : VESSEL2(hVessel, flightmodel), controller(hVessel) {}

StationBoomModule::~StationBoomModule() {
    // The transforms were made with new in DefineAnimations and belong to this object. Slots that
    // were not filled hold null, which delete accepts.
    for (MGROUP_TRANSFORM*& c : components) {
        delete c;
        c = nullptr;
    }
}

// The animation indices are -1 until DefineAnimations has run. Without this test the cast would
// turn -1 into a huge unsigned index.
void StationBoomModule::SetAnim(int anim, double state) const {
    if (anim >= 0) SetAnimation(static_cast<UINT>(anim), state);
}

// The order matters: the tank must exist before DefineThrusters, which feeds the thrusters from
// it, and the mesh, docks, thrusters and animations before the closing calls, which pose them for
// the starting boom position.
void StationBoomModule::clbkSetClassCaps(FILEHANDLE) {
    SetEmptyMass(15000);
    SetTouchdownPoints({0, -2.6, 10}, {-2.6, -2.6, -10}, {2.6, -2.6, -10});
    EnableTransponder(true);
    InitNavRadios(4);
    SetRotDrag({0.2, 0.2, 0.05});
    tank = CreatePropellantResource(50000, -1, 1.0);
    DefineThrusters();
    forwardDock = CreateDock({0, 0, 19.736}, {0, 0, 1}, {0, 1, 0});
    boomDock = CreateDock({0, 2.372, 1.376}, {0, 1, 0}, {0, 0, -1});
    // The true makes this the child side of the attachment, so a carrier holds the module and not
    // the other way round.
    parentAttachment = CreateAttachment(true, {0, 0, -8.213}, {0, 0, -1}, {0, 1, 0}, "VARGA2C", false);
    const UINT mesh = AddMesh(BoomMesh());
    SetMeshVisibilityMode(mesh, MESHVIS_ALWAYS);
    DefineAnimations();
    SetGravityGradientDamping(2);

    const double sizes[BoomBeaconCount] = {0.3, 0.3, 0.6};
    // A period of 0 is a steady light. The third beacon flashes, lit for 0.3 s of each 0.6 s.
    const double periods[BoomBeaconCount] = {0, 0, 0.6};
    const double durations[BoomBeaconCount] = {0, 0, 0.3};
    for (int i = 0; i < BoomBeaconCount; ++i) {
        // The host works from this spec and the position and colour it points to, so they are
        // members and not locals. Setting active later is enough to switch the light.
        BEACONLIGHTSPEC& b = beacons[i];
        b.shape = BEACONSHAPE_STAR;
        b.pos = &beaconPositions[i];
        b.col = &beaconColours[i];
        b.size = sizes[i];
        b.falloff = 0;
        b.period = periods[i];
        b.duration = durations[i];
        b.tofs = 0;
        b.active = false;
        AddBeacon(&b);
    }

    ConfigureController();
    SetAnim(boomAnimation, boomPosition);
    ApplyConfiguration();
}

// Makes each thruster once and lists the rear rows in several groups, so a rear thruster serves
// rotation, translation and bank. It also fills boomThrusters, which UpdateThrusterRefs uses to
// move the boom-end engines.
void StationBoomModule::DefineThrusters() {
    auto make = [&](const ThrusterDef& s) { return CreateThruster(s.pos, s.dir, s.thrust, tank, Isp); };
    auto group = [&](std::vector<THRUSTER_HANDLE> members, THGROUP_TYPE type) {
        // The handle lists are kept for the life of the module. When the outer vector grows, the
        // inner vectors are moved and their buffers stay put, so a pointer from m.data() remains
        // valid.
        groupMembers.push_back(std::move(members));
        std::vector<THRUSTER_HANDLE>& m = groupMembers.back();
        CreateThrusterGroup(m.data(), static_cast<int>(m.size()), type);
    };
    THRUSTER_HANDLE m = make(Main);
    group({m}, THGROUP_MAIN);
    THRUSTER_HANDLE p[4], d[2], q[4], u[2], l[4], r[2], y[4], e[2], f[4], b[4];
    for (int i = 0; i < 4; ++i) p[i] = make(P[i]);
    group({p[0], p[1], p[2], p[3]}, THGROUP_ATT_PITCHUP);
    for (int i = 0; i < 2; ++i) d[i] = make(D[i]);
    group({p[0], p[1], p[2], p[3], d[0], d[1]}, THGROUP_ATT_DOWN);
    for (int i = 0; i < 4; ++i) q[i] = make(Q[i]);
    group({q[0], q[1], q[2], q[3]}, THGROUP_ATT_PITCHDOWN);
    for (int i = 0; i < 2; ++i) u[i] = make(U[i]);
    group({q[0], q[1], q[2], q[3], u[0], u[1]}, THGROUP_ATT_UP);
    for (int i = 0; i < 4; ++i) l[i] = make(L[i]);
    group({l[0], l[1], l[2], l[3]}, THGROUP_ATT_YAWLEFT);
    for (int i = 0; i < 2; ++i) r[i] = make(R[i]);
    group({l[0], l[1], l[2], l[3], r[0], r[1]}, THGROUP_ATT_RIGHT);
    for (int i = 0; i < 4; ++i) y[i] = make(Y[i]);
    group({y[0], y[1], y[2], y[3]}, THGROUP_ATT_YAWRIGHT);
    for (int i = 0; i < 2; ++i) e[i] = make(E[i]);
    group({y[0], y[1], y[2], y[3], e[0], e[1]}, THGROUP_ATT_LEFT);
    // The eight are chosen so that the sideways forces cancel and the moments about z add up: p[1]
    // and p[3] push down at x = -2.75 while q[0] and q[2] push up at x = 2.75, and the l and y
    // pairs do the same along x. That gives 8 * 5000 N * 2.75 m, the bank value in BoomTorque.
    group({p[1], p[3], q[0], q[2], l[2], l[3], y[0], y[1]}, THGROUP_ATT_BANKLEFT);
    group({p[0], p[2], q[1], q[3], l[0], l[1], y[2], y[3]}, THGROUP_ATT_BANKRIGHT);
    for (int i = 0; i < 4; ++i) f[i] = make(F[i]);
    group({f[0], f[1], f[2], f[3]}, THGROUP_ATT_FORWARD);
    for (int i = 0; i < 4; ++i) b[i] = make(B[i]);
    group({b[0], b[1], b[2], b[3]}, THGROUP_ATT_BACK);

    AddExhaust(m, 4.5, 0.6, 1.0);
    for (THRUSTER_HANDLE* row : {p, q, l, y, f, b})
        for (int i = 0; i < 4; ++i) AddExhaust(row[i], 1.0, 0.1, 0.095);
    for (THRUSTER_HANDLE* pair : {d, u, r, e})
        for (int i = 0; i < 2; ++i) AddExhaust(pair[i], 1.8, 0.14, 0.095);

    // Must keep the order of BoomEndDefs, since UpdateThrusterRefs reads both arrays with one
    // index. The main engine must stay at index 0, where MainEngine and the gimbal code in
    // clbkLoadStateEx look for it.
    const THRUSTER_HANDLE ends[BoomThrusterCount] = {m,    p[0], p[1], p[2], p[3], q[0], q[1], q[2], q[3],
                                                     l[0], l[1], l[2], l[3], y[0], y[1], y[2], y[3]};
    std::copy(std::begin(ends), std::end(ends), boomThrusters.begin());
}

// Builds the boom from nested components: the first one carries the boom end, and the parts that
// ride on it name it as parent. The components must come to BoomComponentCount: 1 + 19 + 1 + 3 + 2
// + 1 = 27.
void StationBoomModule::DefineAnimations() {
    boomAnimation = static_cast<int>(CreateAnimation(0.0));
    rollerAnimation = static_cast<int>(CreateAnimation(0.0));
    // Starts at 0.5 because that is the centred gimbal. The 2 degree span then gives 1 degree to
    // either side.
    gimbalXAnimation = static_cast<int>(CreateAnimation(0.5));
    gimbalYAnimation = static_cast<int>(CreateAnimation(0.5));
    const UINT boom = static_cast<UINT>(boomAnimation), roller = static_cast<UINT>(rollerAnimation);
    int n = 0;
    UINT next = 0;
    // Hands out mesh groups in running order, so the order of the add calls has to follow the
    // mesh. Inserting, dropping or swapping a call shifts the groups of those after it.
    auto take = [&](UINT count) {
        UINT* g = Groups(next);
        next += count;
        return g;
    };
    // Stores the transform for the destructor. The host goes on using it after the call, so it
    // must not be freed while the vessel exists.
    auto add = [&](UINT anim, double s0, double s1, MGROUP_TRANSFORM* t, ANIMATIONCOMPONENT_HANDLE parent) {
        components[n++] = t;
        return AddAnimationComponent(anim, s0, s1, t, parent);
    };

    ANIMATIONCOMPONENT_HANDLE end =
        add(boom, 0.0, 1.0, new MGROUP_TRANSLATE(0, take(120), 120, {0, 0, -BoomLength}), nullptr);
    // Segment k rides out with the end for 15 * k metres, then stays there: from state 0.05 * k
    // on, its own forward motion cancels the end's aft motion. For k = 1 that is 15 m of travel,
    // then 285 m forward against the 285 m the end still has to go.
    for (int k = 1; k <= 19; ++k)
        add(boom, 0.05 * k, 1.0, new MGROUP_TRANSLATE(0, take(1), 1, {0, 0, BoomLength - 15.0 * k}), end);
    // Stretches about the fixed point z = 13.847 and has no parent, so that point does not move. A
    // vertex 7.947 m aft of it travels 7.947 * 37.75 = 300 m, the boom's full length.
    add(boom, 0.0, 1.0, new MGROUP_SCALE(0, take(3), 3, {0, 0, 13.847}, {1, 1, 38.75}), nullptr);
    // A full turn over 0..1, so the jump when rollerPosition wraps from 1 to 0 cannot be seen.
    add(roller, 0.0, 1.0, new MGROUP_ROTATE(0, take(1), 1, {0, -1.81, 5.847}, {-1, 0, 0}, Angle(-360)), end);
    add(roller, 0.0, 1.0,
        new MGROUP_ROTATE(0, take(1), 1, {1.893, 0.342, 5.847}, {0.5, -0.8660254037844386, 0}, Angle(-360)),
        end);
    add(roller, 0.0, 1.0,
        new MGROUP_ROTATE(0, take(1), 1, {-1.893, 0.342, 5.847}, {0.5, 0.8660254037844386, 0}, Angle(-360)),
        end);
    // As in the mesh data: the pitch component binds no group.
    add(static_cast<UINT>(gimbalXAnimation), 0.0, 1.0,
        new MGROUP_ROTATE(0, take(1), 0, {0, 0, -8.191}, {1, 0, 0}, Angle(2)), end);
    // The pitch component above took an index although it binds none, so this one gets the group
    // after it.
    add(static_cast<UINT>(gimbalYAnimation), 0.0, 1.0,
        new MGROUP_ROTATE(0, take(1), 1, {0, 0, -8.191}, {0, 1, 0}, Angle(2)), end);
    // The shift itself is zero. As a child of the boom end, the component makes the host move the
    // beaconPositions entries with the end, and the beacon specs point at those same entries.
    add(boom, 0.0, 1.0,
        new MGROUP_TRANSLATE(LOCALVERTEXLIST, MAKEGROUPARRAY(beaconPositions.data()), BoomBeaconCount,
                             {0, 0, 0}),
        end);
}

// Depends on boomState, so set the state first. The values switch at once when extension starts
// and are not blended over the travel.
void StationBoomModule::ApplyConfiguration() {
    const Configuration& c =
        IsBoom(BoomState::Deployed) || IsBoom(BoomState::Extending) ? OutConfiguration : InConfiguration;
    SetCW(c.cw[0], c.cw[1], c.cw[2], c.cw[3]);
    SetCrossSections(c.crossSections);
    SetPMI(c.pmi);
    UpdateBoomGeometry();
}

// Keeps what the mesh animation does not move in line with the boom end. At boomPosition 0.5, e is
// 150 m: size 200, camera z -145 and boom dock z -148.624. Call it after each change of
// boomPosition.
void StationBoomModule::UpdateBoomGeometry() {
    const double e = BoomLength * boomPosition;
    SetSize(50 + e);
    SetCameraOffset({0, 3, 5 - e});
    if (boomDock) SetDockParams(boomDock, {0, 2.372, 1.376 - e}, {0, 1, 0}, {0, 0, -1});
    UpdateThrusterRefs();
}

void StationBoomModule::UpdateThrusterRefs() {
    const double e = BoomLength * boomPosition;
    controller.SetMaxTorque(BoomTorque(e));
    for (int i = 0; i < BoomThrusterCount; ++i) {
        if (!boomThrusters[i]) continue;
        // Starts from the set-up position and not from the current one, so repeated calls do not
        // add up. At full extension the main engine sits at z = -8.191 - 300 = -308.191.
        const VECTOR3& p = BoomEndDefs[i]->pos;
        SetThrusterRef(boomThrusters[i], {p.x, p.y, p.z - e});
    }
}

void StationBoomModule::RemoveTranslationGroups() {
    // The false keeps the thrusters themselves. The rear rows are still needed by the pitch, yaw
    // and bank groups.
    for (THGROUP_TYPE t : TranslationGroups) DelThrusterGroup(t, false);
}

void StationBoomModule::CheckCarrierAttachment() {
    if (IsAttachedToCarrier(this)) {
        // Refilled at each check while attached, so the full 30 s remain when the module leaves
        // its carrier.
        deployCounter = BoomCountdown;
        moduleState = static_cast<int>(BoomModuleState::OnVehicle);
    } else {
        moduleState = static_cast<int>(BoomModuleState::FreeFlight);
    }
}

// Reached from the countdown in clbkPostStep and from the D key. boomState is set before
// ApplyConfiguration, which would otherwise choose the boom-in values.
void StationBoomModule::StartBoomDeploy() {
    boomState = static_cast<int>(BoomState::Extending);
    thrustersFiring = false;
    // A module that is not docked extends its boom without the autopilot coming on. The attitude
    // groups are zeroed first, so no leftover thrust level is carried into automatic control.
    if (autopilotOn == 0 && IsModule(BoomModuleState::Docked)) {
        ZeroAttitudeGroups(this);
        autopilotOn = 1;
    }
    RemoveTranslationGroups();
    ApplyConfiguration();
    for (BEACONLIGHTSPEC& b : beacons) b.active = true;
}

// ---- scenario --------------------------------------------------------------------------------------------

void StationBoomModule::clbkSaveState(FILEHANDLE scn) {
    VESSEL2::clbkSaveState(scn);
    oapiWriteScenario_string(scn, "DEPLOY", scenario::StateAndPositionText(boomState, boomPosition).c_str());
    oapiWriteScenario_int(scn, "TUGSTATE", moduleState);
    oapiWriteScenario_int(scn, "APSTATE", autopilotOn);
    oapiWriteScenario_string(scn, "DEPCOUNTER", DecimalsOrExact(deployCounter, 6).c_str());
    // State a resumed flight needs to go on as it was, each in a line an older file simply lacks.
    if (rollerPosition != 0.0) oapiWriteScenario_string(scn, "ROLLER", ExactText(rollerPosition).c_str());
    if (gimbalX != 0.5 || gimbalY != 0.5)
        oapiWriteScenario_string(scn, "GIMBAL", (ExactText(gimbalX) + " " + ExactText(gimbalY)).c_str());
    // The firing flag goes last on the line, after the controller's own values; clbkLoadStateEx
    // reads them back in that order.
    if (!ControllerStateIsFresh(controller) || thrustersFiring) {
        const std::string text = ControllerStateText(controller) + (thrustersFiring ? " 1" : " 0");
        oapiWriteScenario_string(scn, "APCONTROL", text.c_str());
    }
}

void StationBoomModule::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    char* line = nullptr;
    // Keys are matched as prefixes. None of these is the start of another, so the order of the
    // tests is free; a new key such as DEPLOYX would have to be tested before DEPLOY.
    while (oapiReadScenario_nextline(scn, line)) {
        if (const char* v = scenario::After(line, "DEPLOY")) {
            ScenarioLineReader in(GetName(), line, v);
            scenario::ReadStateAndPosition(in, boomState, boomPosition, {0, 1, 2, 3},
                                           static_cast<int>(BoomState::Closed),
                                           static_cast<int>(BoomState::Deployed));
        } else if (const char* v = scenario::After(line, "TUGSTATE")) {
            ScenarioLineReader(GetName(), line, v).Code(moduleState, {0, 1, 2}, "module state");
        } else if (const char* v = scenario::After(line, "APSTATE")) {
            ScenarioLineReader(GetName(), line, v).Code(autopilotOn, {0, 1}, "autopilot state");
        } else if (const char* v = scenario::After(line, "DEPCOUNTER")) {
            // Negative values are accepted because the counter ends just below zero when it starts
            // the deployment, and is saved like that.
            ScenarioLineReader(GetName(), line, v)
                .Within(deployCounter, -ClockLimit, ClockLimit, "countdown");
        } else if (const char* v = scenario::After(line, "ROLLER")) {
            ScenarioLineReader(GetName(), line, v).Clamped(rollerPosition, 0.0, 1.0, "roller position");
        } else if (const char* v = scenario::After(line, "GIMBAL")) {
            ScenarioLineReader in(GetName(), line, v);
            in.Clamped(gimbalX, 0.0, 1.0, "gimbal x");
            in.Clamped(gimbalY, 0.0, 1.0, "gimbal y");
        } else if (const char* v = scenario::After(line, "APCONTROL")) {
            ScenarioLineReader in(GetName(), line, v);
            int firing = 0;
            // The flag is read only if the controller values before it were read; otherwise
            // thrustersFiring keeps its value.
            if (ReadControllerState(in, controller) && in.Code(firing, {0, 1}, "thrusters firing"))
                thrustersFiring = firing == 1;
        } else {
            ParseScenarioLineEx(line, status);
        }
    }
    // Done after the loop because DEPLOY is saved ahead of TUGSTATE, so the module state is not
    // known when the boom line is read. Set-up has just created the translation groups and left
    // the beacons off, so a docked module needs both put right. In the other states the boom is
    // forced closed, whatever DEPLOY said.
    if (IsModule(BoomModuleState::Docked)) {
        RemoveTranslationGroups();
        for (BEACONLIGHTSPEC& b : beacons) b.active = true;
    } else {
        boomState = static_cast<int>(BoomState::Closed);
        boomPosition = 0.0;
    }
    SetAnim(boomAnimation, boomPosition);
    SetAnim(rollerAnimation, rollerPosition);
    SetAnim(gimbalXAnimation, gimbalX);
    SetAnim(gimbalYAnimation, gimbalY);
    if (boomThrusters[0]) SetThrusterDir(boomThrusters[0], GimbalDirection(gimbalX, gimbalY));
    ApplyConfiguration();
}

// ---- step ------------------------------------------------------------------------------------------------

void StationBoomModule::clbkPostStep(double, double simdt, double) {
    lastStep = simdt;
    // Runs ahead of the state changes below, so a deployment started in this step first gets
    // autopilot control in the next one.
    if (autopilotOn == 1) {
        UpdateSunDirection();
        AutopilotStep();
    }

    // The path is OnVehicle, FreeFlight, Docked, and a module put back on a carrier returns to
    // OnVehicle. No case here leaves Docked.
    switch (moduleState) {
    case static_cast<int>(BoomModuleState::OnVehicle):
        CheckCarrierAttachment();
        break;
    case static_cast<int>(BoomModuleState::FreeFlight):
        CheckCarrierAttachment();
        if (forwardDock && GetDockStatus(forwardDock)) {
            moduleState = static_cast<int>(BoomModuleState::Docked);
            RemoveTranslationGroups();
        }
        break;
    case static_cast<int>(BoomModuleState::Docked):
        if (IsBoom(BoomState::Closed)) {
            // Counts simulated time, so time acceleration shortens the wait. It runs only while
            // docked with the boom closed.
            deployCounter -= simdt;
            if (deployCounter < 0.0) StartBoomDeploy();
        }
        break;
    default:
        break;
    }

    // Relies on the numbering of BoomState: the two moving states, 2 and 3, come after the two
    // resting ones.
    if (boomState >= static_cast<int>(BoomState::Retracting)) {
        // At 0.001 per second the full travel takes 1000 s, or 0.3 m of boom each second.
        const double d = BoomRate * simdt;
        if (IsBoom(BoomState::Retracting)) {
            if (boomPosition > 0.0)
                boomPosition = std::max(0.0, boomPosition - d);
            else
                boomState = static_cast<int>(BoomState::Closed);
            rollerPosition -= RollerRate * simdt;
        } else {
            // The step that reaches 1.0 is clamped there and the state stays Extending; the next
            // step finds 1.0 and sets Deployed.
            if (boomPosition < 1.0)
                boomPosition = std::min(1.0, boomPosition + d);
            else
                boomState = static_cast<int>(BoomState::Deployed);
            rollerPosition += RollerRate * simdt;
        }
        // Long steps under time acceleration can cover several turns, so whole turns are removed
        // at once: 2.3 becomes 0.3, and -1.3 becomes 0.7.
        if (rollerPosition > 1.0)
            rollerPosition -= std::floor(rollerPosition);
        else if (rollerPosition < 0.0)
            rollerPosition = rollerPosition + 1.0 - std::ceil(rollerPosition);
        SetAnim(boomAnimation, boomPosition);
        SetAnim(rollerAnimation, rollerPosition);
        // ApplyConfiguration is not needed here: Extending and Deployed share one configuration,
        // Retracting and Closed the other.
        UpdateBoomGeometry();
    }
}

// ---- display and keys ------------------------------------------------------------------------------------

void StationBoomModule::DrawFuelStatus(HDC hdc, int x, int top, int width, int height) {
    const int g = top / 15;
    DrawHudText(hdc, x + 10, top + g, "Fuel tank status");
    // With no tank the gauge shows 0, and the test on M avoids a division by zero.
    const double m = tank ? GetPropellantMass(tank) : 0.0;
    const double M = tank ? GetPropellantMaxMass(tank) : 0.0;
    DrawTallFuelGauge(hdc, x + 10, top + g + 4 * g, width, height, "Total", m, M > 0 ? m / M : 0.0);
}

bool StationBoomModule::clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC) {
    VESSEL2::clbkDrawHUD(mode, hps, hDC);
    if (!hps || !hDC) return true;
    const StatusBox box = LeftStatusBox(hps->W, hps->H, 0.23809523809523808);
    DrawStatusBox(hDC, box);
    const int g = box.step, x = box.textX, y = box.top + g;
    switch (moduleState) {
    case static_cast<int>(BoomModuleState::OnVehicle):
        DrawHudText(hDC, x, y, "Varga status: offline");
        break;
    case static_cast<int>(BoomModuleState::FreeFlight):
        DrawHudText(hDC, x, y, "Varga status: free flight");
        break;
    case static_cast<int>(BoomModuleState::Docked):
        // Until the countdown has run out the panel shows the time left; from zero on it shows the
        // autopilot and boom state.
        if (deployCounter > 0.0) {
            DrawHudText(hDC, x, y, "Varga status: docked to station");
            DrawDeployCountdown(hDC, x, y + 2 * g, deployCounter);
        } else {
            DrawHudTextF(hDC, x, y, "Autopilot is %s", autopilotOn == 1 ? "ON" : "OFF");
            const char* s = autopilotOn == 1 ? (thrustersFiring ? "WORKING..." : "STANDBY") : "OFF";
            DrawHudTextF(hDC, x, y + 2 * g, "Status: %s", s);
            DrawHudText(hDC, x, y + 6 * g, "Extension module");
            const char* b = IsBoom(BoomState::Closed)     ? "CLOSED"
                            : IsBoom(BoomState::Deployed) ? "DEPLOYED"
                                                          : "DEPLOYING...";
            DrawHudTextF(hDC, x, y + 8 * g, "Status: %s", b);
            if (IsBoom(BoomState::Deployed)) {
                DimmedText dim(hDC);
                DrawHudText(hDC, x, y + 14 * g, "To switch autopilot press V-key");
            }
        }
        break;
    default:
        break;
    }
    const StatusBox right = RightStatusBox(box, hps->W);
    DrawStatusBox(hDC, right);
    DrawFuelStatus(hDC, right.left, right.top, right.width, right.height);
    return true;
}

int StationBoomModule::clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) {
    if (!down) return 0;
    // Shift and Ctrl combinations return 0, which leaves them to the host. Returning 1 below marks
    // the key as used.
    if (kstate && (KEYMOD_SHIFT(kstate) || KEYMOD_CONTROL(kstate))) return 0;
    if (key == OAPI_KEY_D) {
        StartBoomDeploy();
        return 1;
    }
    if (key == OAPI_KEY_V) {
        ToggleAutopilot();
        return 1;
    }
    return 0;
}

// ---- module entry points ---------------------------------------------------------------------------------

namespace {
// One set for the whole module, created at first use and shared by ovcInit and ovcExit.
ModuleVesselSet<StationBoomModule>& BoomVessels() {
    static ModuleVesselSet<StationBoomModule> vessels;
    return vessels;
}
}  // namespace

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
    // With nothrow, a failed allocation gives null instead of throwing into the host.
    return BoomVessels().Add(new (std::nothrow) StationBoomModule(hvessel, flightmodel));
}

// The destructor deletes the animation components; an interface that is not one of ours is left alone.
DLLCLBK void ovcExit(VESSEL* vessel) {
    if (!vessel) return;
    delete BoomVessels().Remove(vessel);
}

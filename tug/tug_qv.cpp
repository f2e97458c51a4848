// The concrete tug QV: main engine, eight attitude thrusters and their groups, flames, engine gimbal
// animations and payload adapters.
#include <cstdio>
#include <cstring>

#include "tug.h"

namespace {

// Gives the generic tug its hardware: a main engine, eight attitude thrusters, their flames, the
// gimbal animations and the adapters. TugVessel calls these overrides at set-up, CreateEngines
// again when a removed engine comes back, and CreateRcs after each change of balance. Both end in
// DefineRcsThrusters, which rebuilds the thrusters at the current cgOffset and then the flames,
// since these hang on thruster handles. The adapter table is indexed by adapter type.
constexpr double Isp = 3237.0;
constexpr double RcsThrust = 4500.0;
constexpr double RcsZ = -2.357;

// Position and thrust direction of one attitude thruster; the z coordinate is common to all eight
// and computed when they are created. Neighbours in the table push the same way and form one pitch
// or yaw group.
struct RcsSpec {
    double x, y;
    VECTOR3 dir;
};
// T1 ... T8.
const RcsSpec Rcs[8] = {
    {1.122, 0.244, {0, -1, 0}},  {-1.122, 0.244, {0, -1, 0}}, {1.122, -0.244, {0, 1, 0}},
    {-1.122, -0.244, {0, 1, 0}}, {-0.244, 1.122, {1, 0, 0}},  {-0.244, -1.122, {1, 0, 0}},
    {0.244, 1.122, {-1, 0, 0}},  {0.244, -1.122, {-1, 0, 0}},
};
// Flame order: T2, T3, T6, T7, T1, T4, T5, T8.
const int FlameOrder[8] = {1, 2, 5, 6, 0, 3, 4, 7};

struct AdapterSpec {
    const char* name;
    const char* mesh;
    double attachZ;
};
const AdapterSpec Adapters[TugAdapterCount] = {
    {"no adapter", nullptr, 2.96},
    {"adapter for wide payload", "Haulcraft\\QVTPLferm", 2.96},
    {"adapter for narrow payload", "Haulcraft\\QVTPLferm2", 2.275},
    {"adapter for another VO-2 space tug", "Haulcraft\\QVTQVferm", 4.613},
};

UINT PitchGroups[] = {82, 83, 86, 87, 90, 92, 93, 95, 97};
UINT YawGroups[] = {84, 85, 88, 89, 99, 100};

}  // namespace

QvTug::QvTug(OBJHANDLE hVessel, int flightmodel) : TugVessel(hVessel, flightmodel) {
    exhaustTexture = oapiRegisterExhaustTexture("Haulcraft\\QVex");
}

// Any earlier main engine must be deleted before this call, as the handles are simply overwritten.
// The attitude thrusters are rebuilt too, which attaches the main flame to the new engine.
void QvTug::CreateEngines() {
    mainThruster = CreateThruster(_V(0, 0, -2.35), _V(0, 0, 1), 85000, mainTank, Isp, 0, 101400);
    mainGroup = CreateThrusterGroup(&mainThruster, 1, THGROUP_MAIN);
    DefineRcsThrusters();
}

void QvTug::CreateRcs() { DefineRcsThrusters(); }

void QvTug::DefineRcsThrusters() {
    // The bank groups hold the same thrusters as the pitch and yaw groups: drop the groups alone, then
    // each thruster once.
    for (int type = THGROUP_ATT_PITCHUP; type <= THGROUP_ATT_BANKRIGHT; ++type) {
        const THGROUP_TYPE t = static_cast<THGROUP_TYPE>(type);
        if (GetThrusterGroupHandle(t)) DelThrusterGroup(t, false);
    }
    // The thrusters move with the balance but keep firing as they did: a rebalance, or the one after a load,
    // must not blank a step of attitude control (or the levels a save restored).
    double levels[8] = {};
    for (int i = 0; i < 8; ++i)
        if (rcsThrusters[i]) {
            levels[i] = GetThrusterLevel(rcsThrusters[i]);
            DelThruster(rcsThrusters[i]);
        }
    for (THRUSTER_HANDLE& th : bankLeftThrusters) th = nullptr;
    for (THRUSTER_HANDLE& th : bankRightThrusters) th = nullptr;

    const double z = -(2.357 + cgOffset);
    for (int i = 0; i < 8; ++i) {
        rcsThrusters[i] =
            CreateThruster(_V(Rcs[i].x, Rcs[i].y, z), Rcs[i].dir, RcsThrust, rcsTank, Isp, 0, 101400);
        if (levels[i] != 0) SetThrusterLevel(rcsThrusters[i], levels[i]);
    }
    THRUSTER_HANDLE* t = rcsThrusters;
    CreateThrusterGroup(t + 0, 2, THGROUP_ATT_PITCHUP);
    CreateThrusterGroup(t + 2, 2, THGROUP_ATT_PITCHDOWN);
    CreateThrusterGroup(t + 4, 2, THGROUP_ATT_YAWLEFT);
    CreateThrusterGroup(t + 6, 2, THGROUP_ATT_YAWRIGHT);
    bankLeftThrusters[0] = t[1];
    bankLeftThrusters[1] = t[2];
    bankLeftThrusters[2] = t[5];
    bankLeftThrusters[3] = t[6];
    bankRightThrusters[0] = t[0];
    bankRightThrusters[1] = t[3];
    bankRightThrusters[2] = t[4];
    bankRightThrusters[3] = t[7];
    CreateThrusterGroup(bankLeftThrusters, 4, THGROUP_ATT_BANKLEFT);
    CreateThrusterGroup(bankRightThrusters, 4, THGROUP_ATT_BANKRIGHT);
    CreateExhausts();
}

void QvTug::CreateExhausts() {
    for (int i = 0; i < ExhaustCount; ++i) {
        // Only flames recorded as added are deleted, so the first call removes nothing.
        if (exhaustsAdded[i]) DelExhaust(exhaustIds[i]);
        exhaustsAdded[i] = false;
    }
    for (int k = 0; k < 8; ++k) {
        const int i = FlameOrder[k];
        // The flame points against the thrust.
        const VECTOR3 dir{-Rcs[i].dir.x, -Rcs[i].dir.y, -Rcs[i].dir.z};
        // The flame stays at the fixed RcsZ while its thruster moves with the balance.
        exhaustIds[k] = AddExhaust(rcsThrusters[i], 0.8, 0.06, _V(Rcs[i].x, Rcs[i].y, RcsZ), dir);
        exhaustsAdded[k] = true;
    }
    // The main flame only while the main engine exists.
    if (mainThruster) {
        exhaustIds[8] = AddExhaust(mainThruster, 18, 1.2, 1.2, exhaustTexture);
        exhaustsAdded[8] = true;
    }
}

void QvTug::CreateAnimations() {
    // The animation receives a raw pointer to this component, so a member owns it for the vessel's
    // lifetime. The full travel is 15 degrees, so state 0.5 is the centre and each end is 7.5
    // degrees away, in line with GimbalRange.
    gimbalComponents[0] = std::make_unique<MGROUP_ROTATE>(0, PitchGroups, 9, _V(0.176, 0, -2.35), _V(1, 0, 0),
                                                          static_cast<float>(15 * RAD));
    gimbalComponents[1] = std::make_unique<MGROUP_ROTATE>(0, YawGroups, 6, _V(0, 0.126, -2.35), _V(0, 1, 0),
                                                          static_cast<float>(15 * RAD));
    pitchAnimation = CreateAnimation(0.5);
    ANIMATIONCOMPONENT_HANDLE pitch = AddAnimationComponent(pitchAnimation, 0, 1, gimbalComponents[0].get());
    yawAnimation = CreateAnimation(0.5);
    // Yaw is a child of pitch, so its parts follow the pitch movement as well.
    AddAnimationComponent(yawAnimation, 0, 1, gimbalComponents[1].get(), pitch);
}

void QvTug::LoadAdapterMeshes() {
    for (int i = 1; i <= 3; ++i) {
        MESHHANDLE mesh = oapiLoadMeshGlobal(Adapters[i].mesh);
        // Type 0 has no mesh, so type i is stored at i - 1.
        adapterMeshes[i - 1] = AddMesh(mesh);
        adapterAttachZ[i - 1] = Adapters[i].attachZ;
    }
}

bool QvTug::GetAdapterName(char* buffer, int index) {
    if (index < 0 || index >= TugAdapterCount) return false;
    std::snprintf(buffer, 128, "%s", Adapters[index].name);
    return true;
}

// Returns the first match, so table order matters: the full name of the wide adapter is also a
// beginning of the narrow one's and gives 1. The narrow name itself fails against the wide one at
// its final 2 and goes on to give 2.
int QvTug::AdapterFromMesh(const char* meshName) {
    const std::size_t n = std::strlen(meshName);
    // Over the given name's length, case-sensitively: a beginning of an adapter's mesh name selects it, and a
    // longer name never matches a shorter adapter name, whose terminator takes part in the comparison.
    for (int i = 1; i <= 3; ++i)
        if (std::strncmp(Adapters[i].mesh, meshName, n) == 0) return i;
    return 0;
}

// The cargo container: set-up, release countdown, shutters, payload release, HUD and scenario keys.
#include "container.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "toolkit/hud_status.h"
#include "toolkit/line_values.h"
#include "toolkit/scenario_line_reader.h"

namespace {

// These base figures go both to the vessel in clbkSetClassCaps and to the stowmaster in
// ApplyState, so the two start from the same empty container. Change them here and not at one of
// the uses.
const VECTOR3 ContainerPMI{140.37, 139.94, 10.21};
const VECTOR3 ContainerCrossSections{262.75, 262.0, 37.22};

struct AdapterSpec {
    const char* name;
    double attachZ;
};
// The adapter type code is the row index, so the rows must stay in the order of the codes:
// SetAdapterType, GetAdapterName and the TUGTYPE line all index this table directly.
const AdapterSpec Adapters[ContainerAdapterCount] = {
    {"no adapter", ContainerDefaultAttachZ},
    {"adapter for Vortel space tug", -16.542},
    {"adapter for VO-2 space tug", -15.852},
};

// Appends the inclusive range from..to after the single groups: Groups({2, 5}, 66, 80) gives 2, 5,
// 66, 67 and so on to 80, 17 entries. The default range 1..0 is empty, so a call without a range
// yields just the listed groups.
std::vector<UINT> Groups(std::initializer_list<UINT> single, UINT from = 1, UINT to = 0) {
    std::vector<UINT> g(single);
    for (UINT i = from; i <= to; ++i) g.push_back(i);
    return g;
}

// The group lists live as long as the module: the host keeps pointers to them.
struct ShutterPart {
    int mesh;  // 0 hull, 1 adapter 1, 2 adapter 2
    std::vector<UINT> groups;
    VECTOR3 ref;
    double angle;  // degrees
    double state0, state1;
    int parent;  // index of the parent part, -1 none
};
// A parent must stand before its children in this list, because its animation handle is looked up
// by index while the list is being walked. An inner hull panel moves over 0 to 0.3 of the
// animation and the outer panel that carries it over 0.3 to 1, so on opening the inner one folds
// first. The adapter panels use the same pivot, angle and range as the outer hull panels, which
// keeps them in line with these.
const std::vector<ShutterPart>& ShutterParts() {
    static const std::vector<ShutterPart> parts = {
        {0,
         Groups({3, 4, 5, 6, 8, 9, 10, 12, 24, 26, 27, 29, 39, 41, 48, 50, 57, 59, 60, 62}),
         {0, -3.42, -14.37},
         60,
         0.3,
         1,
         -1},
        {0, Groups({7, 40, 42, 47, 49, 58, 61}), {0, -3.42, 6.68}, 50, 0, 0.3, 0},
        {0,
         Groups({20, 22, 31, 34, 36, 38, 45, 46, 63, 64, 65, 67, 70, 71, 73, 74}),
         {0, 3.42, -14.37},
         -60,
         0.3,
         1,
         -1},
        {0, Groups({35, 37, 43, 44, 66, 68}, 76, 90), {0, 3.42, 6.68}, -50, 0, 0.3, 2},
        {1, Groups({2, 5}, 66, 80), {0, -3.42, -14.37}, 60, 0.3, 1, -1},
        {1, Groups({3, 4}, 81, 95), {0, 3.42, -14.37}, -60, 0.3, 1, -1},
        {2, Groups({42, 44}, 61, 75), {0, -3.42, -14.37}, 60, 0.3, 1, -1},
        {2, Groups({43, 45}, 46, 60), {0, 3.42, -14.37}, -60, 0.3, 1, -1},
    };
    return parts;
}

}  // namespace

CargoContainer::CargoContainer(OBJHANDLE hVessel, int flightmodel)
    : VESSEL2(hVessel, flightmodel), stowmaster(hVessel) {}

CargoContainer::~CargoContainer() = default;

// The meshes must be added before DefineShutterAnimation, which needs their indices, and the
// animation must exist before ApplyState sets it. The fields hold their defaults here;
// clbkLoadStateEx calls ApplyState again once the scenario values are in.
void CargoContainer::clbkSetClassCaps(FILEHANDLE) {
    SetSize(40);
    SetEmptyMass(ContainerEmptyMass);
    SetCameraOffset(_V(0, 0, 20));
    SetTouchdownPoints(_V(0, -3.38, 10), _V(-4, -3.38, -15), _V(4, -3.38, -15));
    SetCW(0.25, 0.25, 1.5, 1.5);
    SetCrossSections(ContainerCrossSections);
    SetPMI(ContainerPMI);
    SetRotDrag(_V(0.2, 0.2, 0.05));
    parentAttachment = CreateAttachment(true, _V(0, -3.38, -15.51), _V(0, -1, 0), _V(0, 0, 1), "KT");
    // Static handles: the global mesh templates are loaded on the first call and shared by the
    // containers created after it.
    static MESHHANDLE hull = oapiLoadMeshGlobal("Haulcraft\\KoraT");
    static MESHHANDLE adapter1 = oapiLoadMeshGlobal("Haulcraft\\KoraTVOc");
    static MESHHANDLE adapter2 = oapiLoadMeshGlobal("Haulcraft\\KoraTQVc");
    hullMesh = AddMesh(hull);
    adapterMeshes[0] = AddMesh(adapter1);
    adapterMeshes[1] = AddMesh(adapter2);
    DefineShutterAnimation();
    ApplyState();
}

void CargoContainer::DefineShutterAnimation() {
    shutterAnimation = CreateAnimation(0);
    const UINT meshes[3] = {hullMesh, adapterMeshes[0], adapterMeshes[1]};
    std::vector<ANIMATIONCOMPONENT_HANDLE> handles;
    for (const ShutterPart& part : ShutterParts()) {
        // The host keeps the pointer to the component and to its group list. Holding each
        // component by unique_ptr leaves its address unchanged when the vector grows, and the
        // lists are static, so both outlast the animation calls. The const_cast is there because
        // the constructor takes a plain UINT pointer.
        shutterComponents.push_back(std::make_unique<MGROUP_ROTATE>(
            meshes[part.mesh], const_cast<UINT*>(part.groups.data()), static_cast<UINT>(part.groups.size()),
            part.ref, _V(1, 0, 0), static_cast<float>(part.angle * RAD)));
        ANIMATIONCOMPONENT_HANDLE parent =
            part.parent >= 0 ? handles[static_cast<size_t>(part.parent)] : nullptr;
        handles.push_back(AddAnimationComponent(shutterAnimation, part.state0, part.state1,
                                                shutterComponents.back().get(), parent));
    }
}

void CargoContainer::SetAttachPoint() {
    stowmaster.SetAttachPoint(_V(0, 0, payloadAttachZ), _V(0, 0, 1), _V(0, 1, 0));
}

// Pushes the fields to the meshes, the animation and the stowmaster. It reads the fields without
// checking them, so ranges have to be enforced before the call, as clbkLoadStateEx does for the
// jettison values.
void CargoContainer::ApplyState() {
    UpdateAdapterMeshes();
    SetAnimation(shutterAnimation, shutterPosition);
    SetAttachPoint();
    stowmaster.SetJettisonInterval(jettisonInterval);
    stowmaster.SetJettisonSpeed(jettisonSpeed);
    stowmaster.SetFocusOnRelease(allowSendFocus);
    stowmaster.SetBaseEmptyMass(ContainerEmptyMass);
    stowmaster.SetBasePMI(ContainerPMI);
    stowmaster.SetBaseCrossSections(ContainerCrossSections, _V(1, 1, 1));
}

// Shows at most one adapter. MESHVIS_VC serves as "hidden" here, since such a mesh is drawn only
// in the virtual cockpit view and not from outside. An unknown type leaves both meshes as they
// were.
void CargoContainer::UpdateAdapterMeshes() {
    switch (adapterType) {
    case NoAdapter:
        SetMeshVisibilityMode(adapterMeshes[0], MESHVIS_VC);
        SetMeshVisibilityMode(adapterMeshes[1], MESHVIS_VC);
        break;
    case ForVortelTug:
        SetMeshVisibilityMode(adapterMeshes[0], MESHVIS_EXTERNAL);
        SetMeshVisibilityMode(adapterMeshes[1], MESHVIS_VC);
        break;
    case ForQvTug:
        SetMeshVisibilityMode(adapterMeshes[1], MESHVIS_EXTERNAL);
        SetMeshVisibilityMode(adapterMeshes[0], MESHVIS_VC);
        break;
    default:
        break;
    }
}

void CargoContainer::SetSendFocus(bool send) {
    allowSendFocus = send;
    stowmaster.SetFocusOnRelease(send);
}

void CargoContainer::SetTransparency(bool on) {
    transparent = on;
    ApplyTransparency();
}

// Works on the meshes of the current visual, which exists only while the host renders the vessel;
// without one the wish stays in the transparent flag and nothing is drawn differently. Index 0 is
// the hull, the first mesh added, so the adapters keep their opacity.
void CargoContainer::ApplyTransparency() {
    VISHANDLE vis = oapiObjectVisualPtr(GetHandle());
    if (!vis) return;
    MESHHANDLE mesh = GetMesh(vis, 0);
    if (!mesh) return;
    const float alpha = transparent ? 0.5f : 1.0f;
    const DWORD n = oapiMeshMaterialCount(mesh);
    for (DWORD i = 0; i < n; ++i) {
        MATERIAL* m = oapiMeshMaterial(mesh, i);
        if (!m) continue;
        m->diffuse.a = m->ambient.a = m->specular.a = m->emissive.a = alpha;
    }
}

// Returns true only if the value was taken unchanged: 12 is stored as 10 and gives false. NaN and
// infinity keep the present speed and give false too. The finite check comes first because
// std::clamp would pass a NaN through.
bool CargoContainer::SetJettisonSpeed(double speed) {
    const double v = std::isfinite(speed) ? std::clamp(speed, 1.0, 10.0) : jettisonSpeed;
    jettisonSpeed = v;
    stowmaster.SetJettisonSpeed(v);
    return v == speed;
}

// Works like SetJettisonSpeed with a range of 5 to 30 s: 2.5 is stored as 5 and returns false.
bool CargoContainer::SetJettisonInterval(double interval) {
    const double v = std::isfinite(interval) ? std::clamp(interval, 5.0, 30.0) : jettisonInterval;
    jettisonInterval = v;
    stowmaster.SetJettisonInterval(v);
    return v == interval;
}

// A code outside the table falls back to NoAdapter, unlike a refused TUGTYPE line, which keeps the
// type already set.
void CargoContainer::SetAdapterType(int type) {
    adapterType = type >= 0 && type < ContainerAdapterCount ? type : NoAdapter;
    // Payloads added after the choice sit on the chosen adapter; existing records keep their attachments.
    payloadAttachZ = Adapters[adapterType].attachZ;
    SetAttachPoint();
    UpdateAdapterMeshes();
}

// The buffer must hold at least 128 bytes. On a bad index it is left untouched and the result is
// false.
bool CargoContainer::GetAdapterName(char* buffer, int index) {
    if (index < 0 || index >= ContainerAdapterCount) return false;
    std::snprintf(buffer, 128, "%s", Adapters[index].name);
    return true;
}

// Jumps to the end position with no motion. State and position are set together, so MoveShutters
// finds a resting state and leaves them alone.
void CargoContainer::SetShuttersClosed(bool closed) {
    shutterState = closed ? ShutterClosed : ShutterOpen;
    shutterPosition = closed ? 0.0 : 1.0;
    SetAnimation(shutterAnimation, shutterPosition);
}

void CargoContainer::clbkPreStep(double, double simdt, double) { stowmaster.PreStep(simdt); }

// Travel is 0.1 per second, 10 s from end to end. The position is clamped to exactly 0 or 1, and
// the state turns Closed or Open only in the following step, when the test finds the end already
// reached. Resting states return early, so a position such as 0.25 with state Closed stays where
// it is.
void CargoContainer::MoveShutters(double dt) {
    const double step = 0.1 * dt;
    if (shutterState == ShutterClosing) {
        if (shutterPosition > 0)
            shutterPosition = std::max(shutterPosition - step, 0.0);
        else
            shutterState = ShutterClosed;
    } else if (shutterState == ShutterOpening) {
        if (shutterPosition < 1)
            shutterPosition = std::min(shutterPosition + step, 1.0);
        else
            shutterState = ShutterOpen;
    } else {
        return;
    }
    SetAnimation(shutterAnimation, shutterPosition);
}

// The order sets the timing. JettisonStep runs before StartJettison can be called, so a jettison
// begun in this step first acts in the next one. MoveShutters runs before release.Step, so
// shutters told to open on deployment start moving one step later.
void CargoContainer::clbkPostStep(double, double simdt, double) {
    stowmaster.JettisonStep(simdt);
    lastStepLength = simdt;
    MoveShutters(simdt);
    const bool wasDeployed = release.Is(ReleaseState::Deployed);
    const ReleaseTransition t = release.Step(this, lastStepLength);
    if (t == ReleaseTransition::Deployed) {
        shutterState = ShutterOpening;
    } else if (wasDeployed && release.Is(ReleaseState::Deployed)) {
        // Payloads wait for the state Open, not merely for position 1.
        if (shutterState == ShutterOpen && stowmaster.CountPayloads() > 0) stowmaster.StartJettison();
        removal.Step(this, allowAutoDelete && stowmaster.IsEmpty(), lastStepLength);
    }
}

bool CargoContainer::clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC) {
    VESSEL2::clbkDrawHUD(mode, hps, hDC);
    if (!hps) return true;
    const StatusBox box = LeftStatusBox(hps->W, hps->H);
    const int x = box.textX, top = box.top, s = box.step;
    DrawStatusBox(hDC, box);
    switch (release.releaseState) {
    case static_cast<int>(ReleaseState::OnVehicle):
        DrawHudText(hDC, x, top + s, "Container status: on vehicle");
        break;
    case static_cast<int>(ReleaseState::Countdown):
        DrawHudText(hDC, x, top + s, "Container status: free flight");
        DrawDeployCountdown(hDC, x, top + 3 * s, release.deployCounter);
        break;
    case static_cast<int>(ReleaseState::Deployed):
        DrawHudText(hDC, x, top + s, "Container status: free flight");
        // The text follows the state, so it still reads "deploying..." in the step where the
        // position reaches 1 but the state is Opening.
        DrawHudText(hDC, x, top + 3 * s, shutterState == ShutterOpen ? "deployed" : "deploying...");
        break;
    default:
        break;
    }
    return true;
}

void CargoContainer::clbkSaveState(FILEHANDLE scn) {
    VESSEL2::clbkSaveState(scn);
    // The shutters and the countdown are read to the step: their numbers are written so that they read back
    // the same.
    oapiWriteScenario_string(scn, "SHUTTER",
                             (LineText("%d ", shutterState) + DecimalsOrExact(shutterPosition, 4)).c_str());
    oapiWriteScenario_int(scn, ReleaseStateKey, release.releaseState);
    // Only the type is written; the attach height is not saved and is derived again from this code
    // on loading.
    oapiWriteScenario_int(scn, "TUGTYPE", adapterType);
    oapiWriteScenario_string(scn, "JETTISONSPEED", DecimalsOrExact(jettisonSpeed, 6).c_str());
    oapiWriteScenario_string(scn, "JETTISONINT", DecimalsOrExact(jettisonInterval, 6).c_str());
    // Below 0 only once deployed, where the counter is done with: written as the reader keeps it.
    oapiWriteScenario_string(
        scn, DeployCounterKey,
        DecimalsOrExact(std::clamp(release.deployCounter, 0.0, ContainerCountdown), 6).c_str());
    oapiWriteScenario_int(scn, "ALLOW_AUTO_DELETE", allowAutoDelete ? 1 : 0);
    oapiWriteScenario_int(scn, "ALLOW_SEND_FOCUS", allowSendFocus ? 1 : 0);
    // The ground time left before removal, which no other line carries.
    oapiWriteScenario_string(scn, "DELETE_TIMER", DecimalsOrExact(removal.autoDeleteTimer, 6).c_str());
    // The payload records come after TUGTYPE, so that on reloading the attach point is already set
    // when they are parsed.
    stowmaster.SaveState(scn);
}

// The offset added to line in each branch is the length of its key, 8 for the release state and 7
// for TUGTYPE, and must change with the key. A refused value leaves its field as it was, so an
// earlier line or the default stands.
void CargoContainer::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    char* line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) {
        if (KeyMatches(line, ReleaseStateKey)) {
            ScenarioLineReader(GetName(), line, line + 8)
                .Code(release.releaseState,
                      {static_cast<int>(ReleaseState::OnVehicle), static_cast<int>(ReleaseState::Countdown),
                       static_cast<int>(ReleaseState::Deployed)},
                      "release state");
        } else if (KeyMatches(line, "TUGTYPE")) {
            ScenarioLineReader(GetName(), line, line + 7)
                .Code(adapterType, {NoAdapter, ForVortelTug, ForQvTug}, "adapter type");
            // Type 0 does not touch the height: TUGTYPE 2 followed by TUGTYPE 0 keeps -15.852. The
            // attach point is passed on at once, not left to ApplyState, because payload records
            // later in the block use it.
            if (adapterType == ForVortelTug || adapterType == ForQvTug)
                payloadAttachZ = Adapters[adapterType].attachZ;
            SetAttachPoint();
        } else if (KeyMatches(line, "SHUTTER")) {
            // The two values are judged separately: "SHUTTER 5 0.25" has its state refused but its
            // position taken.
            ScenarioLineReader in(GetName(), line, line + 7);
            in.Code(shutterState, {ShutterClosed, ShutterOpen, ShutterClosing, ShutterOpening},
                    "shutter state");
            in.Clamped(shutterPosition, 0, 1, "shutter position");
        } else if (KeyMatches(line, "JETTISONSPEED")) {
            // Any finite number: it is brought into the jettison speeds after the block.
            ScenarioLineReader(GetName(), line, line + 13).Finite(jettisonSpeed, "jettison speed");
        } else if (KeyMatches(line, "JETTISONINT")) {
            ScenarioLineReader(GetName(), line, line + 11).Finite(jettisonInterval, "jettison interval");
        } else if (KeyMatches(line, DeployCounterKey)) {
            // A countdown from 40 s: at or below 0 it is due.
            double counter = release.deployCounter;
            // Two stages: a number beyond the clock limit is refused and the counter stays, while
            // one within it is clamped, so 1e12 becomes 40 and -5 becomes 0.
            if (ScenarioLineReader(GetName(), line, line + 10)
                    .Within(counter, -ClockLimit, ClockLimit, "countdown"))
                release.deployCounter = std::clamp(counter, 0.0, ContainerCountdown);
        } else if (KeyMatches(line, "ALLOW_AUTO_DELETE")) {
            // Without a readable number the flag is on; a readable number other than 1 turns it
            // off.
            allowAutoDelete =
                ScenarioLineReader(GetName(), line, line + 17).IntOr(1, "automatic removal") == 1;
        } else if (KeyMatches(line, "ALLOW_SEND_FOCUS")) {
            allowSendFocus = ScenarioLineReader(GetName(), line, line + 16).IntOr(1, "focus to payload") == 1;
        } else if (KeyMatches(line, "DELETE_TIMER")) {
            ScenarioLineReader(GetName(), line, line + 12)
                .Clamped(removal.autoDeleteTimer, 0, AutoRemoval::Delay, "removal timer");
        } else {
            // A line with none of the keys above goes to the stowmaster and also to the default
            // parser.
            stowmaster.ParseScenarioLine(line);
            ParseScenarioLineEx(line, status);
        }
    }
    jettisonSpeed = std::clamp(jettisonSpeed, 1.0, 10.0);
    jettisonInterval = std::clamp(jettisonInterval, 5.0, 30.0);
    ApplyState();
}

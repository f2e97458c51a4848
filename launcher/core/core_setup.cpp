// Construction, class set-up and the configuration the core re-applies when its stage or payload state
// changes.
#include <cmath>
#include <cstdio>

#include "core_stage.h"
#include "scenario_text.h"
#include "toolkit/vessel_helpers.h"

namespace core {
// The index order is shared by the thrusters, the nozzle group tables and the nozzle animations: 0
// is +x +y, 1 is -x +y, 2 is +x -y, 3 is -x -y. Reordering one means reordering all.
const VECTOR3 EnginePositions[EngineCount] = {
    {1.66, 1.92, -23.45}, {-1.66, 1.92, -23.45}, {1.66, -1.43, -23.45}, {-1.66, -1.43, -23.45}};
const VECTOR3 BoosterPoints[BoosterCount] = {
    {5.786, 1.389, -26.82}, {-5.786, 1.389, -26.82}, {5.153, -2.975, -26.82}, {-5.153, -2.975, -26.82}};
const VECTOR3 BoosterAttachRotations[BoosterCount] = {
    {0.97236992, 0.23344536, 0}, {-0.97236992, 0.23344536, 0}, {0.8660254, -0.5, 0}, {-0.8660254, -0.5, 0}};

// The rows are (cos, sin, 0) and (-sin, cos, 0), so multiplying a column vector turns it from +x
// towards -y for a positive angle: 90 degrees takes (1, 0, 0) to (0, -1, 0).
static MATRIX3 RotationAboutZ(double degrees) {
    const double a = degrees * 0.017453292519943278;
    return _M(std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1);
}
const MATRIX3 BoosterFrameRotations[BoosterCount] = {RotationAboutZ(103.5), RotationAboutZ(226.5),
                                                     RotationAboutZ(60.0), RotationAboutZ(300.0)};
}  // namespace core

namespace {
const VECTOR3 PadBlockAttachPos{0, 0, -28};
const VECTOR3 PadBlockAttachDir{0, 0, 1};
const VECTOR3 PadBlockAttachRot{0, 1, 0};
const VECTOR3 PayloadAttachPos{0, 5.018, -21.128};
const VECTOR3 PayloadAttachDir{0, 1, 0};
const VECTOR3 PayloadAttachRot{0, 0, 1};
const VECTOR3 OverlapFactors{1, 1, 0};
// Has the same z as PayloadAttachPos. Changing one alone would shift the adapters against the
// payload's attachment point.
const VECTOR3 AdapterMeshOffset{0, 0, -21.128};

// One row goes as a set to the vessel, the autopilot and Stowmaster through ApplyStageConfig.
struct StageConfigRow {
    VECTOR3 crossSections;
    VECTOR3 pmi;
};
// By stage (pad block and/or boosters attached, or core only) and payload (none, or any other state).
const StageConfigRow AttachedNoPayload{{451.6, 672.27, 96}, {208.85, 219.09, 19.95}};
// Also the starting base ApplyState gives Stowmaster, which stays in force when the stage code is
// out of range.
const StageConfigRow AttachedPayload{{720.12, 672.72, 131.38}, {214.49, 203.57, 35.05}};
const StageConfigRow CoreOnlyNoPayload{{399.87, 388.87, 48.14}, {209, 209, 7.62}};
const StageConfigRow CoreOnlyPayload{{665.73, 400.08, 83.21}, {216.18, 189.39, 33.67}};

// Hatch group of mesh 0 by mesh quality.
UINT HatchGroupMedium[] = {110};
// The animation components take a plain UINT pointer to their group list and keep it, so these
// tables are not const and must live as long as the module.
UINT HatchGroupHigh[] = {90};
UINT HatchGroupLow[] = {21};

// Nozzle groups of mesh 1 by engine and mesh quality.
UINT NozzleGroupsMedium[4][3] = {{2, 4, 9}, {1, 5, 10}, {3, 7, 8}, {0, 6, 11}};
UINT NozzleGroupsLow[4][1] = {{1}, {3}, {0}, {2}};
// Each engine owns a run of 44 consecutive groups: engine 0 has 132 to 175, engine 1 has 0 to 43,
// engine 2 has 88 to 131, engine 3 has 44 to 87. Together they cover 0 to 175 with no overlap.
struct HighNozzleGroups {
    UINT groups[4][44];
    HighNozzleGroups() {
        const UINT first[4] = {132, 0, 88, 44};
        for (int e = 0; e < 4; ++e)
            for (UINT g = 0; g < 44; ++g) groups[e][g] = first[e] + g;
    }
};
HighNozzleGroups NozzleGroupsHigh;

// DefineAdapterAnimations passes the lengths of these two lists as the literals 7 and 11, so a
// changed list needs a changed count there.
UINT AdapterNoseGroups[] = {0, 1, 2, 3, 4, 5, 6};
UINT AdapterTailGroups[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

constexpr float Radians(double degrees) { return static_cast<float>(degrees * 0.017453292519943278); }
}  // namespace

// Gives the members their defaults. The tank, thrusters, meshes and attachments are made later, in
// clbkSetClassCaps, and their handles stay null until then.
CoreStage::CoreStage(OBJHANDLE hVessel, int flightmodel)
    : LauncherElement(hVessel, flightmodel), autopilot(hVessel), messager(), stowmaster(hVessel) {
    // Saved state.
    mainStatus = CoreMainStatus::OnPad;
    flightStatus = FlightStatus::Nominal;
    payloadStatus = PayloadStatus::Unset;
    stageStatus = StageStatus::OnPad;
    autopilotMode = CoreAutopilotMode::Manual;
    prestartStatus = PrestartStatus::Idle;
    enginesStatus = EnginesStatus::Off;
    boostersStatus = BoostersStatus::Off;
    hatchState = HatchState::Closed;
    // Position 1.0 is the closed end of the hatch animation, matching the default state it is
    // created with.
    hatchPosition = 1.0;
    dumpLevel = 0.0;
    groundElevation = core::DefaultGroundElevation;
    missionClock = 0.0;
    stepTimer = 0.0;
    abortTimer = 0.0;
    jettisonSpeed = 1.0;
    jettisonInterval = 5.0;
    towerName[0] = '\0';
    rocketError[0] = '\0';
    autopilotMessage[0] = '\0';
    reusableBoosters = true;
    sendFocus = true;
    for (double& t : nozzleTargets) t = 0.0;
    serviceData = ServiceData{};

    // Not saved.
    vesselName[0] = '\0';
    hTower = nullptr;
    hPadBlock = nullptr;
    for (OBJHANDLE& h : hBoosters) h = nullptr;
    controlsDialog = nullptr;
    hasFocus = false;
    openDialogRequest = true;
    targetAltitudeKm = 0;
    targetInclinationDeg = 0.0;

    // Set-up fields.
    coreTank = nullptr;
    for (THRUSTER_HANDLE& t : engines) t = nullptr;
    mainGroup = nullptr;
    for (THGROUP_HANDLE& g : engineGroups) g = nullptr;
    dumpStream = nullptr;
    dragFactor = 1.0;
    for (ATTACHMENTHANDLE& a : boosterAttachments) a = nullptr;
    padBlockAttachment = nullptr;
    // -1 marks an animation not created yet; SetAnimationState skips it.
    hatchAnimation = -1;
    for (int& a : nozzleAnimations) a = -1;
    for (int i = 0; i < core::BoosterCount; ++i) {
        boosterPoints[i] = core::BoosterPoints[i];
        boosterRotations[i] = core::BoosterFrameRotations[i];
        boosterDirections[i] = _V(0, 0, 1);
    }
    for (VECTOR3& d : engineDirections) d = _V(0, 0, 1);
    // 0.5 is the middle of the nozzle travel, the same neutral state the nozzle animations are
    // created with.
    for (double& s : nozzleStates) s = 0.5;
    coreTrim = 0.0;
    boosterTrim = 0.0;
    stepLength = 0.01;
    stackEmptyMass = core::DryMass;

    exhaustTexture = oapiRegisterExhaustTexture("Talvek\\LOx_LH2_ex");

    for (MGROUP_TRANSFORM*& c : animationComponents) c = nullptr;
    animationComponentCount = 0;
}

// The vessel's animations hold just pointers to the components, so the core deletes them itself.
CoreStage::~CoreStage() {
    for (int i = 0; i < animationComponentCount; ++i) delete animationComponents[i];
    animationComponentCount = 0;
}

// Takes ownership of the component. With four engines and five adapters the set-up hands over 19:
// one for the hatch, eight for the nozzles and ten for the adapters. Any added component needs
// room in MaxAnimationComponents.
void CoreStage::KeepComponent(MGROUP_TRANSFORM* t) {
    if (animationComponentCount < core::MaxAnimationComponents)
        animationComponents[animationComponentCount++] = t;
    else
        delete t;  // never reached: the set-up creates exactly the table's components
}

void CoreStage::SetAnimationState(int anim, double state) {
    if (anim >= 0) SetAnimation(static_cast<UINT>(anim), state);
}

// The order matters: the tank exists before the thrusters that draw on it, the thrusters before
// their groups and exhausts, the meshes before the animations that use their indices, and
// ApplyState comes last because it uses nearly all of these.
void CoreStage::clbkSetClassCaps(FILEHANDLE) {
    SetSize(40.0);
    SetEmptyMass(core::DryMass);
    SetCameraOffset(_V(0, 0, 30));
    SetSurfaceFrictionCoeff(1000000.0, 1000000.0);
    EnableTransponder(false);
    SetAlbedoRGB(_V(0.5, 0.5, 0.5));
    SetClipRadius(60.0);

    coreTank = CreatePropellantResource(core::TankCapacity, -1.0, 1.0);

    for (int i = 0; i < core::EngineCount; ++i)
        engines[i] =
            CreateThruster(core::EnginePositions[i], _V(0, 0, 1), core::EngineThrust, coreTank,
                           core::EngineIspVacuum, core::EngineIspSeaLevel, core::EngineIspRefPressure);
    mainGroup = CreateThrusterGroup(engines, core::EngineCount, THGROUP_MAIN);
    // Each engine is also put in a group of its own, so that its level can be set apart from the
    // other three.
    for (int i = 0; i < core::EngineCount; ++i)
        engineGroups[i] = CreateThrusterGroup(&engines[i], 1, THGROUP_USER);

    PARTICLESTREAMSPEC dump{};
    dump.flags = 0;
    dump.srcsize = 0.2;
    dump.srcrate = 50;
    dump.v0 = 30;
    dump.srcspread = 0.3;
    dump.lifetime = 0.01;
    dump.growthrate = 3;
    dump.atmslowdown = 3;
    dump.ltype = PARTICLESTREAMSPEC::EMISSIVE;
    dump.levelmap = PARTICLESTREAMSPEC::LVL_SQRT;
    dump.lmin = 0;
    dump.lmax = 1;
    dump.atmsmap = PARTICLESTREAMSPEC::ATM_PLOG;
    dump.amin = 0;
    dump.amax = 1;
    dump.tex = nullptr;
    // The stream keeps the address of dumpLevel and reads it as it runs. Changing the member is
    // enough to start, fade or stop the dump, and at 0 nothing is emitted.
    dumpStream = AddParticleStream(&dump, _V(0, 2.657, -26.52), _V(0, 0, -1), &dumpLevel);

    for (int i = 0; i < core::EngineCount; ++i) AddExhaust(engines[i], 70.0, 1.8, 4.1, exhaustTexture);

    SetRotDrag(_V(1.1, 1.1, 0.3));
    CreateAirfoil3(LIFT_VERTICAL, _V(0, 0, -0.5), ZeroAirfoilCoeffs, nullptr, 5.0, 15.0, 1.5);
    CreateAirfoil3(LIFT_HORIZONTAL, _V(0, 0, -0.5), ZeroAirfoilCoeffs, nullptr, 5.0, 15.0, 1.5);
    // The element likewise reads dragFactor through its pointer, so drag changes with the member
    // and needs no new element.
    CreateVariableDragElement(&dragFactor, 95.0, _V(0, 0, -1));

    // False makes the core the parent here and for the boosters. GetAttachmentStatus on these
    // handles then returns the attached child, which UpdateEmptyMass relies on.
    padBlockAttachment =
        CreateAttachment(false, PadBlockAttachPos, PadBlockAttachDir, PadBlockAttachRot, "ZBLOCK");
    for (int i = 0; i < core::BoosterCount; ++i)
        boosterAttachments[i] = CreateAttachment(false, core::BoosterPoints[i], _V(0, 0, -1),
                                                 core::BoosterAttachRotations[i], "ABLOCK");

    // Must be set before ApplyState, which turns these positions into animation states and the
    // flag into mesh visibility.
    for (PayloadAdapter& a : adapters) {
        a.nose = -0.514;
        a.tail = core::AdapterMin;
        a.enabled = false;
    }

    LoadMeshes();
    DefineAnimations();
    DefineAdapterAnimations();
    ApplyState();
}

// The two body meshes must be added first: AddMesh numbers them 0 and 1, and DefineAnimations uses
// those numbers as literals.
void CoreStage::LoadMeshes() {
    const char* suffix = CoreMeshSuffix(meshQuality);
    char name[64];
    std::snprintf(name, sizeof name, "Talvek\\TalvekC_f%s", suffix);
    AddMesh(oapiLoadMeshGlobal(name));
    std::snprintf(name, sizeof name, "Talvek\\TalvekC_e%s", suffix);
    AddMesh(oapiLoadMeshGlobal(name));

    MESHHANDLE nose = oapiLoadMeshGlobal("Talvek\\TalvekC_plct");
    MESHHANDLE tail = oapiLoadMeshGlobal("Talvek\\TalvekC_plcb");
    // Each adapter gets its own instance of the two shared meshes, and keeps the indices so that
    // it can be moved and hidden by itself.
    for (PayloadAdapter& a : adapters) {
        a.noseMesh = AddMesh(nose, &AdapterMeshOffset);
        a.tailMesh = AddMesh(tail, &AdapterMeshOffset);
    }
}

void CoreStage::DefineAnimations() {
    UINT* hatchGroup = HatchGroupLow;
    if (meshQuality == static_cast<int>(MeshQuality::Medium)) hatchGroup = HatchGroupMedium;
    if (meshQuality == static_cast<int>(MeshQuality::High)) hatchGroup = HatchGroupHigh;
    // The default state says how the mesh is modelled: 1.0 means it is drawn with the hatch
    // closed. The component spans 0.2 to 0.8, so the hatch stands still in the outer fifths, and
    // state 0.5 is 22.5 degrees from closed.
    hatchAnimation = static_cast<int>(CreateAnimation(1.0));
    auto* hatch = new MGROUP_ROTATE(0, hatchGroup, 1, _V(0, 3.548, -21.688), _V(1, 0, 0), Radians(45.0));
    KeepComponent(hatch);
    VESSEL::AddAnimationComponent(static_cast<UINT>(hatchAnimation), 0.2, 0.8, hatch);

    // Entries 0 to 3 hold the pitch and 4 to 7 the yaw of engines 0 to 3. With 0.5 as neutral, the
    // 14 degree range gives 7 degrees to either side.
    for (int& a : nozzleAnimations) a = static_cast<int>(CreateAnimation(0.5));

    for (int i = 0; i < core::EngineCount; ++i) {
        UINT* groups;
        UINT count;
        if (meshQuality == static_cast<int>(MeshQuality::Medium)) {
            groups = NozzleGroupsMedium[i];
            count = 3;
        } else if (meshQuality == static_cast<int>(MeshQuality::High)) {
            groups = NozzleGroupsHigh.groups[i];
            count = 44;
        } else {
            groups = NozzleGroupsLow[i];
            count = 1;
        }
        // The pitch component moves no groups itself. It is the parent of the yaw component, which
        // owns the nozzle's groups, so the nozzle takes both rotations together.
        auto* pitch = new MGROUP_ROTATE(1, nullptr, 0, core::EnginePositions[i], _V(1, 0, 0), Radians(14.0));
        KeepComponent(pitch);
        ANIMATIONCOMPONENT_HANDLE parent =
            VESSEL::AddAnimationComponent(static_cast<UINT>(nozzleAnimations[i]), 0.0, 1.0, pitch);
        auto* yaw = new MGROUP_ROTATE(1, groups, count, core::EnginePositions[i], _V(0, 1, 0), Radians(14.0));
        KeepComponent(yaw);
        VESSEL::AddAnimationComponent(static_cast<UINT>(nozzleAnimations[4 + i]), 0.0, 1.0, yaw, parent);
    }
}

void CoreStage::DefineAdapterAnimations() {
    for (PayloadAdapter& a : adapters) {
        // State 0 is the mesh as modelled, which stands for AdapterMin; state 1 moves it by
        // AdapterTravel along z.
        a.noseAnimation = static_cast<int>(CreateAnimation(0.0));
        auto* nose = new MGROUP_TRANSLATE(a.noseMesh, AdapterNoseGroups, 7, _V(0, 0, core::AdapterTravel));
        KeepComponent(nose);
        VESSEL::AddAnimationComponent(static_cast<UINT>(a.noseAnimation), 0.0, 1.0, nose);

        a.tailAnimation = static_cast<int>(CreateAnimation(0.0));
        auto* tail = new MGROUP_TRANSLATE(a.tailMesh, AdapterTailGroups, 11, _V(0, 0, core::AdapterTravel));
        KeepComponent(tail);
        VESSEL::AddAnimationComponent(static_cast<UINT>(a.tailAnimation), 0.0, 1.0, tail);
    }
}

void CoreStage::ApplyAdapters() {
    for (const PayloadAdapter& a : adapters) {
        // Maps the position linearly onto the animation: AdapterMin gives 0, and AdapterMin plus
        // AdapterTravel gives 1.
        SetAnimationState(a.noseAnimation, (a.nose - core::AdapterMin) / core::AdapterTravel);
        SetAnimationState(a.tailAnimation, (a.tail - core::AdapterMin) / core::AdapterTravel);
        // A disabled adapter is not removed but shown in the virtual cockpit alone, which hides it
        // from outside views and keeps the mesh indices valid.
        const WORD mode = a.enabled ? MESHVIS_EXTERNAL : MESHVIS_VC;
        SetMeshVisibilityMode(a.noseMesh, mode);
        SetMeshVisibilityMode(a.tailMesh, mode);
    }
}

// Stage codes below CoreOnly share the attached rows. A code outside the known range changes
// nothing, so the values set before stay.
void CoreStage::ApplyStageConfig() {
    const int stage = Code(stageStatus);
    if (stage < 0 || stage > Code(StageStatus::CoreOnly)) return;
    // Just None counts as no payload. An Unset status takes the payload rows, so OnPad with Unset
    // gives AttachedPayload.
    const bool noPayload = payloadStatus == PayloadStatus::None;
    const StageConfigRow& row = stage == Code(StageStatus::CoreOnly)
                                    ? (noPayload ? CoreOnlyNoPayload : CoreOnlyPayload)
                                    : (noPayload ? AttachedNoPayload : AttachedPayload);
    SetCrossSections(row.crossSections);
    SetPMI(row.pmi);
    // The autopilot and Stowmaster keep their own inertia figures, so both must be told whenever
    // the vessel's change.
    autopilot.SetInertia(row.pmi);
    stowmaster.SetBasePMI(row.pmi);
    stowmaster.SetBaseCrossSections(row.crossSections, OverlapFactors);
}

void CoreStage::UpdateTouchdownPoints() {
    const bool onPadBlock = mainStatus == CoreMainStatus::OnPad || mainStatus == CoreMainStatus::Ignition ||
                            mainStatus == CoreMainStatus::LiftOff;
    if (onPadBlock) {
        // Groundward is -z while the stack stands upright. An elevation of 2 puts the points at
        // -30, which holds the core 2 m higher above the ground.
        const double z = -28.0 - groundElevation;
        SetTouchdownPoints(_V(4, -4, z), _V(-4, -4, z), _V(0, 4, z));
    } else {
        // On its side after the flight.
        SetTouchdownPoints(_V(4, -4, 30), _V(-4, -4, 30), _V(0, -4, -28));
    }
}

// Rebuilds the mass from the dry core on each call, so repeated calls do not add up. The
// comparisons depend on the stage codes rising in flight order: the pad block counts below
// BoostersAttached, the boosters below CoreOnly.
void CoreStage::UpdateEmptyMass() {
    stackEmptyMass = core::DryMass;
    if (Code(stageStatus) < Code(StageStatus::BoostersAttached)) {
        if (OBJHANDLE pad = GetAttachmentStatus(padBlockAttachment)) stackEmptyMass += oapiGetMass(pad);
    }
    if (Code(stageStatus) < Code(StageStatus::CoreOnly)) {
        // An empty attachment returns null and adds nothing. The mass of a booster includes its
        // propellant, so the sum holds for the moment of the call and must be renewed as the
        // boosters burn.
        for (ATTACHMENTHANDLE a : boosterAttachments)
            if (OBJHANDLE b = GetAttachmentStatus(a)) stackEmptyMass += oapiGetMass(b);
    }
    SetEmptyMass(stackEmptyMass);
    // Also with no payload: Stowmaster sets the carrier's mass from its base when it connects after a load,
    // and a stale base would fly that step without the boosters.
    stowmaster.SetBaseEmptyMass(stackEmptyMass);
}

// Pushes the current state into the vessel, Stowmaster and the animations. The full-stack base
// values go in first, so that Stowmaster has usable figures even if ApplyStageConfig returns
// early.
void CoreStage::ApplyState() {
    stowmaster.SetAttachPoint(PayloadAttachPos, PayloadAttachDir, PayloadAttachRot);
    stowmaster.SetJettisonInterval(jettisonInterval);
    stowmaster.SetJettisonSpeed(jettisonSpeed);
    stowmaster.SetFocusOnRelease(sendFocus);
    stowmaster.SetBaseEmptyMass(core::DryMass);
    stowmaster.SetBasePMI(AttachedPayload.pmi);
    stowmaster.SetBaseCrossSections(AttachedPayload.crossSections, OverlapFactors);

    ApplyStageConfig();
    ApplyAdapters();
    SetAnimationState(hatchAnimation, hatchPosition);
    UpdateTouchdownPoints();
    // Before lift-off the trims keep the zeros from the constructor.
    if (Code(mainStatus) >= Code(CoreMainStatus::LiftOff)) {
        coreTrim = core::CoreGimbalTrim;
        boosterTrim = core::BoosterGimbalTrim;
    }
    // Runs after the standard trims are set, so that they cannot overwrite what it restores.
    RestoreLoadedTrims();
    // Parking comes before ApplyNozzles, so that the parked positions are the ones applied.
    if (mainStatus == CoreMainStatus::OnPad && enginesStatus == EnginesStatus::Off) ParkNozzles();
    ApplyNozzles();
    // Once the boosters are gone there is nothing left to command, so the later stages skip this.
    if (stageStatus == StageStatus::OnPad || stageStatus == StageStatus::BoostersAttached)
        SendBoosterCommands();
    ShowStagePicture();
}

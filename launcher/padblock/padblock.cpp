/*
 * Models the ground structure under the launcher: a three-point stand, one mesh, twelve smoke
 * streams and an animated mast. Class set-up builds all of it at the default elevation; a scenario
 * load then overwrites the saved fields and builds the touchdown points and streams again.
 * Commands set only a mast state or a smoke timer, and clbkPostStep turns these into mast motion
 * and smoke levels. The streams are given the addresses of the two level fields, so writing a
 * level is enough to switch its streams. The exported functions at the end create and delete the
 * vessel objects.
 */
#include "padblock.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "launcher/core/scenario_text.h"
#include "toolkit/page_protocol.h"
#include "toolkit/scenario_line_reader.h"

namespace {

// The result is rounded to a float: 130 degrees becomes about 2.26893 in single precision.
constexpr float Radians(double degrees) { return static_cast<float>(degrees * 0.017453292519943278); }

// Sign combinations of x and z, in the order the streams are added.
const double SignX[padblock::StreamsPerSet] = {1, -1, 1, -1};
// Read together with SignX, index 0 is the corner (+x, +z), 1 is (-x, +z), 2 is (+x, -z) and 3 is
// (-x, -z).
const double SignZ[padblock::StreamsPerSet] = {1, 1, -1, -1};
// Only the (+x, +z) corner is given; y is an offset from the height DefineSmokeStreams derives
// from the elevation.
const VECTOR3 CoreSmokeSource{1.8, 0, 1.8};
const VECTOR3 BoosterSmokeSource{5.8, 0, 1.5};

// Mast groups by mesh quality (High, Medium, Low).
UINT Mast1H[] = {10, 11, 13}, Mast1M[] = {12, 13, 15}, Mast1L[] = {3, 4, 6};
// Group numbers count within one mesh, so a list fits only the mesh LoadMesh picks for the same
// quality. The arrays have static storage, so pointers to them outlive every pad block.
UINT Mast2H[] = {14, 15}, Mast2M[] = {16, 17}, Mast2L[] = {7, 8};
UINT Mast3H[] = {12}, Mast3M[] = {14}, Mast3L[] = {5};
// The union of the first three lists: in High, {10, 11, 13}, {14, 15} and {12} together make 10 to
// 15. This component therefore moves all those groups once more.
UINT Mast4H[] = {10, 11, 12, 13, 14, 15}, Mast4M[] = {12, 13, 14, 15, 16, 17}, Mast4L[] = {3, 4, 5, 6, 7, 8};
// Components five and six have no Low list; DefineMastAnimation returns before it would need one.
UINT Mast5H[] = {3, 4, 5, 6, 7, 8, 9}, Mast5M[] = {2, 3, 4, 5, 6, 7, 8};
UINT Mast6H[] = {418, 419, 420, 421, 422}, Mast6M[] = {9, 10, 114, 115, 116};

// One rotation of a single mesh group about a horizontal axis through ref; the angle is in
// degrees.
struct HighComponent {
    UINT group;
    VECTOR3 ref;
    VECTOR3 axis;
    double angle;
};
// Rows come in pairs mirrored at x = 0: the x of the reference point, the x of the axis and the
// angle change sign together. A change to one row needs the same change in its partner.
const HighComponent HighComponents[16] = {
    {406, {7.152, 1.19, 3.588}, {-0.49451843, 0, 0.86916714}, 130},
    {414, {-7.152, 1.19, 3.588}, {0.49451843, 0, 0.86916714}, -130},
    {403, {7.658, 1.19, -2.32}, {-0.23958419, 0, -0.97087559}, -130},
    {410, {-7.658, 1.19, -2.32}, {0.23958419, 0, -0.97087559}, 130},
    {417, {-3.191, 1.19, 2.297}, {0.49451843, 0, 0.86916714}, 93},
    {409, {3.191, 1.19, 2.297}, {-0.49451843, 0, 0.86916714}, -93},
    {413, {-3.708, 1.19, -1.293}, {0.23958419, 0, -0.97087559}, -93},
    {405, {3.708, 1.19, -1.293}, {-0.23958419, 0, -0.97087559}, 93},
    {408, {4.54, 1.19, 4.973}, {-0.86951217, 0, -0.49391152}, 93},
    {416, {-4.54, 1.19, 4.973}, {0.86951217, 0, -0.49391152}, -93},
    {407, {6.449, 1.19, 1.365}, {-0.86951217, 0, -0.49391152}, -93},
    {415, {-6.449, 1.19, 1.365}, {0.86951217, 0, -0.49391152}, 93},
    {404, {6.716, 1.19, 0.482}, {-0.9707081, 0, 0.24026193}, 93},
    {412, {-6.716, 1.19, 0.482}, {0.9707081, 0, 0.24026193}, -93},
    {402, {5.618, 1.19, -3.449}, {-0.9707081, 0, 0.24026193}, -93},
    {411, {-5.618, 1.19, -3.449}, {0.9707081, 0, 0.24026193}, 93},
};
// The transforms take a pointer to a writable UINT, which the const table cannot give, so the
// group numbers are copied out here.
UINT HighGroups[16];
// Objects in one source file are initialised in order of definition, so this has to stay below
// both HighComponents and HighGroups.
struct HighGroupsInit {
    HighGroupsInit() {
        for (int i = 0; i < 16; ++i) HighGroups[i] = HighComponents[i].group;
    }
} highGroupsInit;

// Takes the six values in which the smoke sets differ or might differ; the rest, such as the
// lifetime of 2 and the rate of 1, is the same for all twelve streams.
PARTICLESTREAMSPEC SmokeSpec(double size, double speed, double spread, double growth,
                             PARTICLESTREAMSPEC::LTYPE light, SURFHANDLE tex) {
    PARTICLESTREAMSPEC s{};
    s.flags = 0;
    s.srcsize = size;
    s.srcrate = 1;
    s.v0 = speed;
    s.srcspread = spread;
    s.lifetime = 2;
    s.growthrate = growth;
    s.atmslowdown = 3;
    s.ltype = light;
    s.levelmap = PARTICLESTREAMSPEC::LVL_FLAT;
    s.lmin = 1;
    s.lmax = 1;
    s.atmsmap = PARTICLESTREAMSPEC::ATM_FLAT;
    s.amin = 1;
    s.amax = 1;
    s.tex = tex;
    return s;
}

}  // namespace

LaunchPadBlock::LaunchPadBlock(OBJHANDLE hVessel, int flightmodel) : LauncherElement(hVessel, flightmodel) {
    // Null handles tell the first DefineSmokeStreams call that there is no stream to delete.
    for (PSTREAM_HANDLE& s : smokeStreams) s = nullptr;
    coreSmokeLevel = 0.0;
    boosterSmokeLevel = 0.0;
    for (MGROUP_TRANSFORM*& c : mastComponents) c = nullptr;
    mastComponentCount = 0;
    // -1 means no animation yet; clbkLoadStateEx and clbkPostStep test for it before they set the
    // animation state.
    mastAnim = -1;
    simdt = 0.01;
    mastPosition = 0.0;
    coreSmokeTimer = -1.0;
    boosterSmokeTimer = -1.0;
    groundElevation = padblock::DefaultGroundElevation;
    mastState = MastState::Closed;
    hParentAttach = nullptr;
}

// The block owns the transforms it passed to AddMastComponent; entries from mastComponentCount on
// were never filled.
LaunchPadBlock::~LaunchPadBlock() {
    for (int i = 0; i < mastComponentCount; ++i) delete mastComponents[i];
}

// Uses the default elevation, as the scenario has not been read at this point. The mesh goes in
// before the animation, whose components all refer to mesh 0.
void LaunchPadBlock::clbkSetClassCaps(FILEHANDLE) {
    SetSize(150.0);
    SetEmptyMass(padblock::EmptyMass);
    SetEnableFocus(false);
    SetSurfaceFrictionCoeff(1e6, 1e6);
    hParentAttach = CreateAttachment(true, _V(0, 0, 0), _V(0, -1, 0), _V(0, 0, -1), "ZBLOCK", false);
    UpdateTouchdownPoints();
    LoadMesh();
    DefineMastAnimation();
}

// The three points lie groundElevation below the origin, so a block at rest has its origin that
// far above the ground. The streams depend on the same value and are rebuilt along with them.
void LaunchPadBlock::UpdateTouchdownPoints() {
    const double e = groundElevation;
    SetTouchdownPoints(_V(15, -e, -15), _V(0, -e, 15), _V(-15, -e, -15));
    DefineSmokeStreams();
}

void LaunchPadBlock::DefineSmokeStreams() {
    for (PSTREAM_HANDLE& s : smokeStreams) {
        // Without this, every change of elevation would leave twelve more streams emitting at the
        // old height.
        if (s) DelExhaustStream(s);
        s = nullptr;
    }
    SURFHANDLE contrail = oapiRegisterParticleTexture("Contrail3");
    PARTICLESTREAMSPEC core = SmokeSpec(5, 80, 0.3, 100, PARTICLESTREAMSPEC::DIFFUSE, nullptr);
    PARTICLESTREAMSPEC booster = SmokeSpec(5, 80, 0.3, 100, PARTICLESTREAMSPEC::DIFFUSE, nullptr);
    PARTICLESTREAMSPEC glow = SmokeSpec(10, 0, 0.1, 40, PARTICLESTREAMSPEC::EMISSIVE, contrail);
    // Smoke starts halfway between the origin and the ground: an elevation of 5.68 gives y =
    // -2.84.
    const double y = -groundElevation / 2.0;
    const VECTOR3 down{0, -1, 0};
    // Streams are created corner by corner (core, booster, glow) but stored set by set: corner 1
    // fills the slots 1, 5 and 9. The host's creation order therefore differs from the array
    // order.
    for (int c = 0; c < padblock::StreamsPerSet; ++c) {
        const VECTOR3 coreSrc{SignX[c] * CoreSmokeSource.x, CoreSmokeSource.y + y,
                              SignZ[c] * CoreSmokeSource.z};
        const VECTOR3 boosterSrc{SignX[c] * BoosterSmokeSource.x, BoosterSmokeSource.y + y,
                                 SignZ[c] * BoosterSmokeSource.z};
        smokeStreams[0 * padblock::StreamsPerSet + c] =
            AddParticleStream(&core, coreSrc, down, &coreSmokeLevel);
        smokeStreams[1 * padblock::StreamsPerSet + c] =
            AddParticleStream(&booster, boosterSrc, down, &boosterSmokeLevel);
        smokeStreams[2 * padblock::StreamsPerSet + c] =
            AddParticleStream(&glow, boosterSrc, down, &boosterSmokeLevel);
    }
}

void LaunchPadBlock::LoadMesh() {
    char name[32];
    std::snprintf(name, sizeof name, "\\Talvek\\TalvekZ%s", CoreMeshSuffix(meshQuality));
    AddMesh(oapiLoadMeshGlobal(name));
}

// Takes ownership of t in either case. mastAnim must already be valid, and the returned handle can
// serve as the parent of a later component.
ANIMATIONCOMPONENT_HANDLE LaunchPadBlock::AddMastComponent(double state0, double state1, MGROUP_TRANSFORM* t,
                                                           ANIMATIONCOMPONENT_HANDLE parent) {
    if (mastComponentCount >= padblock::MaxMastComponents) {
        delete t;  // never reached: the table has at most 22 components
        return nullptr;
    }
    mastComponents[mastComponentCount++] = t;
    return AddAnimationComponent(static_cast<UINT>(mastAnim), state0, state1, t, parent);
}

// Builds one animation whose components each move over their own part of the state range 0 to 1.
// At MastRate 0.3 the full range takes about 3.3 s.
void LaunchPadBlock::DefineMastAnimation() {
    const bool high = meshQuality == static_cast<int>(MeshQuality::High);
    const bool medium = meshQuality == static_cast<int>(MeshQuality::Medium);
    auto pick = [&](UINT* h, UINT* m, UINT* l) { return high ? h : (medium ? m : l); };
    auto count = [&](UINT nh, UINT nm, UINT nl) { return high ? nh : (medium ? nm : nl); };
    const VECTOR3 xAxis{1, 0, 0};

    mastAnim = static_cast<int>(CreateAnimation(0.0));
    // Its handle is kept because the next two components are its children and move along with it.
    ANIMATIONCOMPONENT_HANDLE arm = AddMastComponent(
        0.1, 0.3,
        new MGROUP_ROTATE(0, pick(Mast1H, Mast1M, Mast1L), 3, _V(0, 1.22, -4.5), xAxis, Radians(-10)));
    // Runs during the last quarter of the parent's turn, from state 0.25 to 0.3.
    AddMastComponent(
        0.25, 0.3,
        new MGROUP_ROTATE(0, pick(Mast2H, Mast2M, Mast2L), 2, _V(0, 5.545, -3.555), xAxis, Radians(245)),
        arm);
    // The shift is finished at state 0.1, just when the parent starts to turn.
    AddMastComponent(0.0, 0.1, new MGROUP_TRANSLATE(0, pick(Mast3H, Mast3M, Mast3L), 1, _V(0, -0.76, 0)),
                     arm);
    // Same pivot and axis as the first component but no parent; it starts at 0.5, after the first
    // three have ended at 0.3.
    AddMastComponent(
        0.5, 1.0,
        new MGROUP_ROTATE(0, pick(Mast4H, Mast4M, Mast4L), 6, _V(0, 1.22, -4.5), xAxis, Radians(-20)));
    if (!high && !medium) return;  // the low meshes have the first four only

    AddMastComponent(0.0, 0.15, new MGROUP_TRANSLATE(0, high ? Mast5H : Mast5M, 7, _V(0, -0.15, 0)));
    AddMastComponent(0.3, 0.5,
                     new MGROUP_ROTATE(0, high ? Mast6H : Mast6M, count(5, 5, 0), _V(0, 4.589, 4.598), xAxis,
                                       Radians(-90)));
    if (!high) return;

    for (int i = 0; i < 16; ++i) {
        const HighComponent& c = HighComponents[i];
        AddMastComponent(0.1, 0.25, new MGROUP_ROTATE(0, &HighGroups[i], 1, c.ref, c.axis, Radians(c.angle)));
    }
}

// The smoke levels are not saved, since the first step after a load sets them from the timers. The
// mast position keeps four decimals.
void LaunchPadBlock::clbkSaveState(FILEHANDLE scn) {
    SaveDefaultState(scn);
    oapiWriteScenario_string(scn, "FERM",
                             LineText("%d %0.4f", static_cast<int>(mastState), mastPosition).c_str());
    oapiWriteScenario_float(scn, "G_ELEVATION", groundElevation);
    oapiWriteScenario_float(scn, "TIMER_C", coreSmokeTimer);
    oapiWriteScenario_float(scn, "TIMER_A", boosterSmokeTimer);
}

void LaunchPadBlock::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    char* line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) {
        if (KeyMatches(line, "FERM")) {
            ScenarioLineReader in(GetName(), line, line + 4);
            int state = static_cast<int>(mastState);
            // A refused code leaves mastState as it was, and the position behind it is still read:
            // "FERM 9 0.2" changes the position only.
            if (in.Code(state, {0, 1, 2, 3}, "mast state")) mastState = static_cast<MastState>(state);
            in.Clamped(mastPosition, 0.0, 1.0, "mast position");
        } else if (KeyMatches(line, "G_ELEVATION")) {
            ScenarioLineReader(GetName(), line, line + 11)
                .Clamped(groundElevation, padblock::MinGroundElevation, padblock::MaxGroundElevation,
                         "ground elevation");
        } else if (KeyMatches(line, "TIMER_C")) {
            // A smoke timer is -1 (idle) or runs up to its set's duration, where it goes back to -1.
            ScenarioLineReader(GetName(), line, line + 7)
                .Within(coreSmokeTimer, -1.0, padblock::CoreSmokeDuration, "core smoke timer");
        } else if (KeyMatches(line, "TIMER_A")) {
            ScenarioLineReader(GetName(), line, line + 7)
                .Within(boosterSmokeTimer, -1.0, padblock::BoosterSmokeDuration, "booster smoke timer");
        } else {
            ParseScenarioLineEx(line, status);
        }
    }
    // clbkPostStep drives the animation only while the mast moves, so a mast loaded at rest has to
    // be shown in its place here.
    if (mastAnim >= 0) SetAnimation(static_cast<UINT>(mastAnim), mastPosition);
    UpdateTouchdownPoints();
}

void LaunchPadBlock::clbkPostStep(double, double dt, double) {
    simdt = dt;
    // Any negative timer is idle. A command sets it to 0, and the level follows in the next step.
    if (coreSmokeTimer >= 0.0) {
        coreSmokeTimer += simdt;
        if (coreSmokeTimer > padblock::CoreSmokeDuration) {
            coreSmokeLevel = 0.0;
            coreSmokeTimer = -1.0;
        } else {
            coreSmokeLevel = 1.0;
        }
    }
    if (boosterSmokeTimer >= 0.0) {
        boosterSmokeTimer += simdt;
        if (boosterSmokeTimer > padblock::BoosterSmokeDuration) {
            boosterSmokeLevel = 0.0;
            boosterSmokeTimer = -1.0;
        } else {
            boosterSmokeLevel = 1.0;
        }
    }
    // Relies on the enum order: Closed and Open lie below Closing, so a resting mast skips the
    // whole block.
    if (static_cast<int>(mastState) >= static_cast<int>(MastState::Closing)) {
        const double step = padblock::MastRate * simdt;
        // The end position is clamped in one step and the state changes in the next: with steps of
        // 0.006 the mast reaches 1.0 in step 167 and becomes Open in step 168.
        if (mastState == MastState::Closing) {
            if (mastPosition > 0.0)
                mastPosition = std::max(0.0, mastPosition - step);
            else
                mastState = MastState::Closed;
        } else {
            // Opening, and any larger code.
            if (mastPosition < 1.0)
                mastPosition = std::min(1.0, mastPosition + step);
            else
                mastState = MastState::Open;
        }
        if (mastAnim >= 0) SetAnimation(static_cast<UINT>(mastAnim), mastPosition);
    }
}

void LaunchPadBlock::Command(int code) {
    switch (static_cast<ElementCommand>(code)) {
    case ElementCommand::ToggleMast:
        // A toggle during motion reverses it from the current position, as mastPosition is left
        // alone.
        mastState = (mastState == MastState::Closed || mastState == MastState::Closing) ? MastState::Opening
                                                                                        : MastState::Closing;
        break;
    case ElementCommand::CoreIgnition:
        coreSmokeTimer = 0.0;
        break;
    case ElementCommand::BoosterIgnition:
        boosterSmokeTimer = 0.0;
        break;
    default:
        break;
    }
}

void LaunchPadBlock::SetValue(int code, double value) {
    if (code == ElementCode(ElementParam::GroundElevation)) {
        groundElevation = value;
        UpdateTouchdownPoints();
    }
}

// ---------------------------------------------------------------------------------------------------------------

static ModuleVesselSet<LaunchPadBlock>& PadBlocks() {
    // Created on first use, so it does not depend on the initialisation order of other globals.
    static ModuleVesselSet<LaunchPadBlock> vessels;
    return vessels;
}

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
    // With nothrow a failed allocation gives null instead of an exception leaving the exported
    // function.
    LaunchPadBlock* pad = new (std::nothrow) LaunchPadBlock(hvessel, flightmodel);
    if (!pad) return nullptr;
    PadBlocks().Add(pad);
    return pad;
}

DLLCLBK void ovcExit(VESSEL* vessel) {
    if (!vessel) return;
    delete PadBlocks().Remove(vessel);
}

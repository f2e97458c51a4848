// Booster set-up: the fixed part in clbkSetClassCaps, the part that depends on the booster's type once the
// type is known, and the coupling of the partner for pair flight.
#include <cstdio>

#include "booster.h"
#include "toolkit/vessel_helpers.h"

using namespace BoosterConstants;

namespace {

// Mesh groups that the animations move. The host keeps these pointers for the vessel's life.
UINT HighChamberGroups[4][43] = {
    {96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110,
     111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125,
     126, 127, 195, 205, 206, 216, 223, 224, 225, 226, 227, 232, 235},
    {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52, 53,
     54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 192, 217, 218, 221, 234, 237, 238, 239, 240, 241, 242},
    {64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84, 85,
     86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 198, 204, 207, 208, 209, 210, 211, 212, 213, 214, 215},
    {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20, 21,
     22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 189, 219, 220, 222, 228, 229, 230, 231, 233, 236, 243},
};
// Row i holds the groups of chamber i, in the order of ChamberPositions and chambers[], since
// CreateAnimations turns row i about ChamberPositions[i]. A row out of order would swing a nozzle
// about another chamber's hinge.
UINT MediumChamberGroups[4][2] = {{2, 5}, {0, 4}, {6, 7}, {1, 3}};
UINT LowChamberGroups[4][1] = {{6}, {4}, {5}, {3}};

// Fairing group of the dump valve: [inner, outer] by quality (High and Medium, Low).
UINT DumpGroupHigh[2] = {72, 45};
// The column is picked by side, 0 for an inner and 1 for an outer booster, so at Low quality an
// inner booster hides group 1 of its fairing mesh and an outer one group 7.
UINT DumpGroupLow[2] = {1, 7};

// Indexed by boosterType - 1, as are the trusses below. Low quality adds "_LE" to the fairing
// name, while a truss has no such variant.
const char* const FairingMeshes[4] = {"Talvek\\TalvekA1_f_right", "Talvek\\TalvekA1_f_left",
                                      "Talvek\\TalvekA2_f_right", "Talvek\\TalvekA2_f_left"};
const char* const TrussMeshes[4] = {"Talvek\\TalvekA1_tr_right", "Talvek\\TalvekA1_tr_left",
                                    "Talvek\\TalvekA2_tr_right", "Talvek\\TalvekA2_tr_left"};

// These numbers do not rise with detail (Medium is 0, High is 1, Low is 2), so compare them for
// equality and not by order.
constexpr int QualityMedium = 0;
constexpr int QualityHigh = 1;
constexpr int QualityLow = 2;

// What the streams share is fixed here: emissive particles whose strength goes with the square
// root of the thruster's level from 0 to 1. The callers choose only the shape and the dependence
// on the air (atm, amin, amax).
PARTICLESTREAMSPEC StreamSpec(double size, double rate, double speed, double spread, double life,
                              double growth, double slowdown, PARTICLESTREAMSPEC::ATMSMAP atm, double amin,
                              double amax, SURFHANDLE tex) {
    PARTICLESTREAMSPEC s{};
    s.flags = 0;
    s.srcsize = size;
    s.srcrate = rate;
    s.v0 = speed;
    s.srcspread = spread;
    s.lifetime = life;
    s.growthrate = growth;
    s.atmslowdown = slowdown;
    s.ltype = PARTICLESTREAMSPEC::EMISSIVE;
    s.levelmap = PARTICLESTREAMSPEC::LVL_SQRT;
    s.lmin = 0.0;
    s.lmax = 1.0;
    s.atmsmap = atm;
    s.amin = amin;
    s.amax = amax;
    s.tex = tex;
    return s;
}

// Only the lower bound of the air's logarithmic scale differs between the solid motors. At a value
// of 1e-3 a bound of 1e-6 gives 3/6 = 0.5 and one of 1e-15 gives 12/15 = 0.8, so the smaller bound
// keeps the smoke visible in much thinner air.
PARTICLESTREAMSPEC MotorStreamSpec(double amin) {
    return StreamSpec(2.1, 10, 10, 0.3, 0.01, 1, 100, PARTICLESTREAMSPEC::ATM_PLOG, amin, 1.0, nullptr);
}

}  // namespace

// Only the textures are fetched here. They must be ready before clbkSetClassCaps and the type
// set-up, which hand them to AddExhaust.
StrapOnBooster::StrapOnBooster(OBJHANDLE hVessel, int flightModel)
    : LauncherElement(hVessel, flightModel), controller(hVessel) {
    mainExhaustTex = oapiRegisterExhaustTexture("Talvek\\LOx_Kerosene_ex");
    motorExhaustTex = oapiRegisterExhaustTexture("Talvek\\RDTT_ex");
    rcsExhaustTex = oapiRegisterExhaustTexture("Talvek\\RCS_ex");
}

StrapOnBooster::~StrapOnBooster() = default;

// Enters the transform in animComponents and returns the same pointer, so that a new transform can
// be built inside the call that uses it. The host works with the pointer itself, so the transform
// has to live as long as the animation.
MGROUP_TRANSFORM* StrapOnBooster::Own(MGROUP_TRANSFORM* t) {
    animComponents.emplace_back(t);
    return t;
}

void StrapOnBooster::clbkSetClassCaps(FILEHANDLE cfg) {
    SetSize(Size);
    SetEmptyMass(BoosterDryMass);
    SetCameraOffset(_V(0, 0, 20));
    SetSurfaceFrictionCoeff(FrictionCoeff, FrictionCoeff);
    EnableTransponder(false);
    SetEnableFocus(false);
    SetAlbedoRGB(_V(0.5, 0.5, 0.5));
    SetClipRadius(ClipRadius);

    // The host numbers propellant resources in order of creation, and scenario files name their
    // levels by that number. A tank added or moved in between would shift the levels of saved
    // flights, which is why each type gets all six tanks, even those it has no motor for.
    mainTank = CreatePropellantResource(MainTankCapacity);
    separationTank = CreatePropellantResource(SeparationTankCapacity);
    auxSeparationTank = CreatePropellantResource(AuxSeparationTankCapacity);
    pairSeparationTank = CreatePropellantResource(PairSeparationTankCapacity);
    rcsTank = CreatePropellantResource(RcsTankCapacity);
    softLandingTank = CreatePropellantResource(SoftLandingTankCapacity);

    // All four chambers burn from the one main tank and start out pointing straight along +z; the
    // gimbal code turns them afterwards.
    for (int i = 0; i < 4; ++i)
        chambers[i] = CreateThruster(ChamberPositions[i], _V(0, 0, 1), ChamberThrust, mainTank,
                                     ChamberIspVacuum, ChamberIspSeaLevel, ReferencePressure);
    mainGroup = CreateThrusterGroup(chambers, 4, THGROUP_MAIN);
    for (int i = 0; i < 4; ++i) mainExhausts[i] = AddExhaust(chambers[i], 80, 4.5, 1.0, mainExhaustTex);

    SURFHANDLE contrail = oapiRegisterParticleTexture("Talvek\\Contrail_LOx_Ker");
    SURFHANDLE upperAtm = oapiRegisterParticleTexture("Talvek\\UpperAtm");
    SURFHANDLE contrail2 = oapiRegisterParticleTexture("Talvek\\Contrail_LOx_Ker");
    PARTICLESTREAMSPEC contrailSpec =
        StreamSpec(10, 8, 200, 0.001, 0.35, -8, 3, PARTICLESTREAMSPEC::ATM_FLAT, 0.5, 0.5, contrail);
    // The bounds run downwards, from 0.4 to 0.0, so this plume grows as the air thins: at 0.1 the
    // linear map gives (0.1 - 0.4) / (0.0 - 0.4) = 0.75. Its particles shrink from 40 m by 15 m/s
    // over 1.5 s, to about 17.5 m.
    PARTICLESTREAMSPEC upperSpec =
        StreamSpec(40, 2, 200, 0.01, 1.5, -15, 0, PARTICLESTREAMSPEC::ATM_PLIN, 0.4, 0.0, upperAtm);
    PARTICLESTREAMSPEC nearSpec =
        StreamSpec(20, 2, 0, 0.01, 1.0, 0, 0, PARTICLESTREAMSPEC::ATM_FLAT, 1, 1, contrail2);
    // The three trails hang on chamber 0 but start on the booster's axis, so the four chambers
    // leave one common plume. Its strength goes by the level of chamber 0 alone.
    AddExhaustStream(chambers[0], _V(0, 0, ChamberPlaneZ - 2.0), &contrailSpec);
    AddExhaustStream(chambers[0], _V(0, 0, -20), &upperSpec);
    AddExhaustStream(chambers[0], _V(0, 0, ChamberPlaneZ - 1.0), &nearSpec);

    CreateSoftLandingMotors();
    SeedRandomFromHost();

    SetRotDrag(_V(0.4, 0.4, 0.1));
    CreateAirfoil3(LIFT_VERTICAL, _V(0, 0, -0.5), ZeroAirfoilCoeffs, nullptr, 5, 15, 1.5);
    CreateAirfoil3(LIFT_HORIZONTAL, _V(0, 0, -0.5), ZeroAirfoilCoeffs, nullptr, 5, 15, 1.5);

    // The host keeps the address of each factor and reads it as the flight goes on. Writing the
    // member is therefore enough to change the drag, and these members must not move while the
    // vessel exists.
    CreateVariableDragElement(&bodyDragFactor, 50, _V(0, 0, -1));
    CreateVariableDragElement(&chuteDragFactors[0], 84.822, _V(0, -0.02, -0.1235));
    CreateVariableDragElement(&chuteDragFactors[1], 305.3619, _V(0, -0.02, -0.1235));
    CreateVariableDragElement(&chuteDragFactors[2], 5372.1208, _V(0, -0.01673, -0.11521));
    CreateVariableDragElement(&chuteDragFactors[3], 5372.1208, _V(0, 0.0895, 0));
}

// Builds thrusters, groups, meshes, attachments and animations anew, so it runs once per vessel.
void StrapOnBooster::RunTypeSetup() {
    if (typeSetupDone) return;
    typeSetupDone = true;
    // The steps read boosterType, meshQuality and mainStatus, so these must be settled before the
    // call; because of the flag, a later change of type or quality rebuilds nothing. The meshes
    // come first, as the animations address them by index.
    LoadMeshes();
    UpdateDragShape();
    UpdateTouchdownPoints();
    CreateMotors();
    CreateRcs();
    CreateAttachments();
    CreateAnimations();
}

// The order of the AddMesh calls fixes the mesh indices: 0 the body, 1 the fairing, 2 the reuse
// parts and 3 the truss, if there is one. The chutes and gear come after, so their indices depend
// on type and quality: the first free one is 4, but 3 at Low quality.
void StrapOnBooster::LoadMeshes() {
    const char* body = meshQuality == QualityHigh     ? "Talvek\\TalvekA_e_H"
                       : meshQuality == QualityMedium ? "Talvek\\TalvekA_e_L"
                                                      : "Talvek\\TalvekA_e_LE";
    AddMesh(oapiLoadMeshGlobal(body));
    if (boosterType >= 1 && boosterType <= 4) {
        const int t = boosterType - 1;
        const bool low = meshQuality == QualityLow;
        char name[64];
        // Type 3 at Low quality, for example, has index 2 and gives "Talvek\TalvekA2_f_right_LE".
        std::snprintf(name, sizeof name, "%s%s", FairingMeshes[t], low ? "_LE" : "");
        AddMesh(oapiLoadMeshGlobal(name));
        AddMesh(oapiLoadMeshGlobal(low ? "Talvek\\TalvekA_reuse_LE" : "Talvek\\TalvekA_reuse_H"));
        // CreateAnimations leaves out the truss animations by the same quality test. The two must
        // agree, or the animations would address a mesh that is something else.
        if (!low) AddMesh(oapiLoadMeshGlobal(TrussMeshes[t]));
    }
    LoadChuteMesh();
    LoadGearMesh();
}

// Cross sections and inertia are always changed together, so call this after a change of
// mainStatus. A status not listed keeps the values set before. The mass of a pair is handled apart
// from this, in UpdatePairMass.
void StrapOnBooster::UpdateDragShape() {
    switch (mainStatus) {
    case BoosterMainStatus::Separated:
    case BoosterMainStatus::PairFlight:
        SetCrossSections(PairCrossSections);
        SetPMI(PairPMI);
        break;
    case BoosterMainStatus::OnPad:
    case BoosterMainStatus::LiftedOff:
    case BoosterMainStatus::SingleFlight:
    case BoosterMainStatus::Chutes:
    case BoosterMainStatus::Landing:
    case BoosterMainStatus::Landed:
        SetCrossSections(SingleCrossSections);
        SetPMI(SinglePMI);
        break;
    default:
        break;
    }
}

// Every type gets the dump valve and the pair separation motor; only the outer boosters get the
// separation and auxiliary motors. Records are stored for one side and mirrored in x for the
// other, but which types are mirrored differs from motor to motor.
void StrapOnBooster::CreateMotors() {
    const VECTOR3 dumpDir = (boosterType == 1 || boosterType == 3) ? MirrorX(DumpDirection) : DumpDirection;
    dumpThruster =
        CreateThruster(DumpPosition, dumpDir, DumpThrust, mainTank, DumpIsp, DumpIsp, ReferencePressure);
    // The host allows any number of THGROUP_USER groups and tells them apart only by handle, so
    // the handle kept here is the one way to reach the group.
    dumpGroup = CreateThrusterGroup(&dumpThruster, 1, THGROUP_USER);
    PARTICLESTREAMSPEC dumpSpec =
        StreamSpec(0.6, 100, 55, 0.3, 0.01, 10, 3, PARTICLESTREAMSPEC::ATM_PLOG, 0.0, 1.0, nullptr);
    AddExhaustStream(dumpThruster, DumpPosition, &dumpSpec);

    // An inner booster builds no motors on these two tanks, so their propellant could never burn
    // and would be carried as dead weight. The pair separation tank stays full, since its motor is
    // built for every type.
    if (IsInner()) {
        SetPropellantMass(separationTank, 0.0);
        SetPropellantMass(auxSeparationTank, 0.0);
    }
    if (IsOuter()) {
        const bool mirrored = boosterType == 3;
        PARTICLESTREAMSPEC spec = MotorStreamSpec(1e-6);
        auto build = [&](const MotorLayout& stored, double thrust, PROPELLANT_HANDLE tank) {
            // Mirroring the whole record at once keeps position, thrust, flames and smoke source
            // on the same side.
            const MotorLayout m = mirrored ? MirrorMotorRecord(stored) : stored;
            THRUSTER_HANDLE th = CreateThruster(m.position, m.thrustDir, thrust, tank, MotorIspVacuum,
                                                MotorIspSeaLevel, ReferencePressure);
            for (const VECTOR3& f : m.flames) {
                // An x of exactly 0 marks an unused flame slot, and mirroring leaves it so. A real
                // flame therefore cannot be placed at x = 0 in these records.
                if (f.x == 0.0) continue;
                AddExhaust(th, 6, 0.7, f, m.flameDir, motorExhaustTex);
                AddExhaustStream(th, m.streamSource, &spec);
            }
            return th;
        };
        for (int i = 0; i < 4; ++i)
            separationMotors[i] = build(SeparationMotorLayouts[i], SeparationMotorThrust, separationTank);
        separationGroup = CreateThrusterGroup(separationMotors, 4, THGROUP_USER);
        for (int i = 0; i < 2; ++i)
            auxSeparationMotors[i] =
                build(AuxSeparationMotorLayouts[i], AuxSeparationMotorThrust, auxSeparationTank);
        auxSeparationGroup = CreateThrusterGroup(auxSeparationMotors, 2, THGROUP_USER);
    }

    // Types other than 1..4 take the record of type 4 (as stored).
    const bool pairMirrored = boosterType == 2 || boosterType == 3;
    // A pair is type 3 with type 1, or type 4 with type 2. Mirroring 2 and 3 gives each pair one
    // stored and one mirrored motor, so the two are opposite-handed.
    const MotorLayout p =
        pairMirrored ? MirrorMotorRecord(PairSeparationMotorLayout) : PairSeparationMotorLayout;
    pairSeparationMotor =
        CreateThruster(p.position, p.thrustDir, PairSeparationMotorThrust, pairSeparationTank, MotorIspVacuum,
                       MotorIspSeaLevel, ReferencePressure);
    for (const VECTOR3& f : p.flames) AddExhaust(pairSeparationMotor, 6, 0.7, f, p.flameDir, motorExhaustTex);
    PARTICLESTREAMSPEC pairSpec = MotorStreamSpec(1e-15);
    AddExhaustStream(pairSeparationMotor, p.streamSource, &pairSpec);
    pairSeparationGroup = CreateThrusterGroup(&pairSeparationMotor, 1, THGROUP_USER);
}

void StrapOnBooster::CreateRcs() {
    // The force acts at pos along dir, while the flames are drawn at their own points, blowing the
    // opposite way. Only the first nflames slots are filled; the rest are zero and must not be
    // drawn.
    struct Rcs {
        VECTOR3 pos, dir;
        double length, width;
        int nflames;
        VECTOR3 flames[3];
        VECTOR3 flameDir;
    };
    const double n = -1.0;  // x negated for the left-hand thrusters
    // The groups below pick thrusters by their place in this table: 0 and 1 push down at right and
    // left, 2 and 3 push up at right and left, 4 pushes to the right and 5 to the left.
    const Rcs rcs[6] = {
        {{2, 0, 20},
         {0, -1, 0},
         2.5,
         0.15,
         3,
         {{1.758, 0.151, 21.231}, {2.116, 0.151, 19.931}, {2.145, 0.151, 19.681}},
         {0, 1, 0}},
        {{-2, 0, 20},
         {0, -1, 0},
         2.5,
         0.15,
         3,
         {{n * 1.758, 0.151, 21.231}, {n * 2.116, 0.151, 19.931}, {n * 2.145, 0.151, 19.681}},
         {0, 1, 0}},
        {{2, 0, 20},
         {0, 1, 0},
         2.5,
         0.15,
         3,
         {{2.162, -0.697, 18.981}, {2.122, -0.697, 19.531}, {1.786, -0.697, 20.761}},
         {0, -1, 0}},
        {{-2, 0, 20},
         {0, 1, 0},
         2.5,
         0.15,
         3,
         {{n * 2.162, -0.697, 18.981}, {n * 2.122, -0.697, 19.531}, {n * 1.786, -0.697, 20.761}},
         {0, -1, 0}},
        {{-2, 0, 20},
         {1, 0, 0},
         3.5,
         0.3,
         2,
         {{-1.881, -0.142, 20.959}, {-2.118, -0.475, 19.936}},
         {-1, 0, 0}},
        {{2, 0, 20}, {-1, 0, 0}, 3.5, 0.3, 2, {{1.881, -0.142, 20.959}, {2.118, -0.475, 19.936}}, {1, 0, 0}},
    };
    for (int i = 0; i < 6; ++i) {
        rcsThrusters[i] = CreateThruster(rcs[i].pos, rcs[i].dir, RcsThrust, rcsTank, RcsIspVacuum,
                                         RcsIspSeaLevel, ReferencePressure);
        for (int f = 0; f < rcs[i].nflames; ++f)
            AddExhaust(rcsThrusters[i], rcs[i].length, rcs[i].width, rcs[i].flames[f], rcs[i].flameDir,
                       rcsExhaustTex);
    }
    THRUSTER_HANDLE* r = rcsThrusters;
    // Each vertical thruster serves one pitch and one bank group. For pitch, both sides push the
    // same way 20 m ahead of the origin and their rolling moments cancel. For bank, they push
    // opposite ways: 0 down at x = 2 and 3 up at x = -2 give no net force but a roll of 4 m times
    // RcsThrust.
    THRUSTER_HANDLE pitchDown[2] = {r[0], r[1]}, pitchUp[2] = {r[2], r[3]}, bankRight[2] = {r[0], r[3]},
                    bankLeft[2] = {r[1], r[2]};
    CreateThrusterGroup(pitchDown, 2, THGROUP_ATT_PITCHDOWN);
    CreateThrusterGroup(pitchUp, 2, THGROUP_ATT_PITCHUP);
    CreateThrusterGroup(bankRight, 2, THGROUP_ATT_BANKRIGHT);
    CreateThrusterGroup(bankLeft, 2, THGROUP_ATT_BANKLEFT);
    // Yaw has a single thruster each way, so a yaw command also pushes the booster sideways.
    CreateThrusterGroup(&r[4], 1, THGROUP_ATT_YAWRIGHT);
    CreateThrusterGroup(&r[5], 1, THGROUP_ATT_YAWLEFT);
}

void StrapOnBooster::CreateAttachments() {
    // This must stay the first attachment toward a parent, because AttachPartner asks the partner
    // for the one with index 0. Only types 3 and 4 get a second attachment, on which they carry
    // the partner.
    hCoreAttach = CreateAttachment(true, CoreAttachPos, CoreAttachDir, CoreAttachRot, "CBLOCK");
    if (boosterType == 3)
        hPartnerAttach =
            CreateAttachment(false, PartnerAttachPos, PartnerAttachDir, PartnerAttachRot, "ABLOCK");
    else if (boosterType == 4)
        hPartnerAttach = CreateAttachment(false, MirrorX(PartnerAttachPos), PartnerAttachDir,
                                          MirrorX(PartnerAttachRot), "ABLOCK");
}

void StrapOnBooster::CreateAnimations() {
    // Dump valve: its fairing group (mesh 1) vanishes. A type outside 1..4 has no fairing mesh (its mesh 1 is
    // the chutes), so it gets no dump-valve animation.
    if (boosterType >= 1 && boosterType <= 4) {
        const int side = IsInner() ? 0 : 1;
        UINT* dumpGrp = meshQuality == QualityLow ? &DumpGroupLow[side] : &DumpGroupHigh[side];
        // State 0 shows the group as modelled; state 1 scales it to nothing at the origin, which
        // hides it.
        dumpAnim = static_cast<int>(CreateAnimation(0.0));
        AddAnimationComponent(dumpAnim, 0, 1, Own(new MGROUP_SCALE(1, dumpGrp, 1, _V(0, 0, 0), _V(0, 0, 0))));
    }

    // The meshes are modelled with the chambers centred, which is state 0.5. GimbalAnimAngle is
    // the whole swing from state 0 to 1, so a chamber turns by half of it to either side.
    gimbalAnimPitch = static_cast<int>(CreateAnimation(0.5));
    gimbalAnimYaw = static_cast<int>(CreateAnimation(0.5));
    for (int i = 0; i < 4; ++i) {
        UINT* groups;
        UINT ngroups;
        if (meshQuality == QualityHigh) {
            groups = HighChamberGroups[i];
            ngroups = 43;
        } else if (meshQuality == QualityMedium) {
            groups = MediumChamberGroups[i];
            ngroups = 2;
        } else {
            groups = LowChamberGroups[i];
            ngroups = 1;
        }
        ANIMATIONCOMPONENT_HANDLE pitch = AddAnimationComponent(
            gimbalAnimPitch, 0, 1,
            Own(new MGROUP_ROTATE(0, nullptr, 0, ChamberPositions[i], _V(1, 0, 0), float(GimbalAnimAngle))));
        // The yaw part is a child of the pitch part, so pitch carries the chamber together with
        // its yaw axis. Each chamber needs its own pair of parts, since each turns about its own
        // hinge.
        AddAnimationComponent(gimbalAnimYaw, 0, 1,
                              Own(new MGROUP_ROTATE(0, groups, ngroups, ChamberPositions[i], _V(0, 1, 0),
                                                    float(GimbalAnimAngle))),
                              pitch);
    }

    if (meshQuality != QualityLow) DefineTrussAnimations();
    DefineChuteAnimations();
    DefineGearAnimations();
    DefineRdttAnimation();
}

// Looks the partner up from its handle at each call instead of keeping a pointer. Callers have to
// expect null, as AttachPartner does with the same lookup.
LauncherElement* StrapOnBooster::PartnerElement() const {
    return GetLauncherElement(hPartner, ElementClass::Booster);
}

// Finds the inner booster by name and couples it to this outer one. The early returns before
// hPartner is cleared leave an existing partner untouched; after that, each failure leaves it
// null. For type 3 with the core name L1, the name sought is TalvekA1_L1.
void StrapOnBooster::AttachPartner() {
    if (mainStatus != BoosterMainStatus::Separated && mainStatus != BoosterMainStatus::PairFlight) return;
    if (!IsOuter() || !hPartnerAttach) return;
    hPartner = nullptr;
    char name[256];
    // A composed name is cut to 255 characters.
    if (std::snprintf(name, sizeof name, "TalvekA%d_%s", boosterType - 2, coreName) < 0) return;
    OBJHANDLE h = oapiGetVesselByName(name);
    // Another class standing under the partner's name is no partner, nor is a booster the core still holds:
    // a load couples the same pairs as the flight did, in any order of the file.
    LauncherElement* partner = GetLauncherElement(h, ElementClass::Booster);
    if (!partner || !IsReleasedBooster(*partner)) return;
    // Attachments come into being in the type set-up, so a partner that has not been through it
    // has none. It is then noted in hPartner without being carried.
    ATTACHMENTHANDLE toParent = partner->GetAttachmentHandle(true, 0);
    if (!toParent) {
        hPartner = h;
        return;
    }
    // One carried by another booster (two outer boosters of one type) stays with it.
    if (AttachChild(h, hPartnerAttach, toParent)) hPartner = h;
}

// A set hPartner does not prove a coupling, since AttachPartner can note a partner it did not
// attach. The attachment itself is therefore asked, and it must hold this very vessel.
bool StrapOnBooster::CarriesPartner() const {
    return hPartnerAttach && hPartner && GetAttachmentStatus(hPartnerAttach) == hPartner;
}

// The sum starts from BoosterDryMass and not from the current empty mass, so repeated calls follow
// the partner's mass without adding it twice. With no partner the empty mass stays as it is and is
// not set back to the dry mass.
void StrapOnBooster::UpdatePairMass() {
    if (hPartner) SetEmptyMass(oapiGetMass(hPartner) + BoosterDryMass);
}

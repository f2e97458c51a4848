// Truss animations, parachutes, landing gear, landing probe and soft-landing motors.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "booster.h"

using namespace BoosterConstants;

namespace {

constexpr double Pi = 3.14159265358979;
constexpr double Deg = 0.017453292519943278;
// About 16.2 degrees. Stage 4 applies it to the harness with one sign and to the canopy nodes with
// the other, so the two uses have to share this one value.
constexpr double HarnessTilt = 0.2831098579659999;
// Half of the Pi/3 sweep given to the main-canopy yaw animations, whose neutral state is 0.5.
// Changing the sweep in DefineChuteAnimations means changing this too.
constexpr double MainYawRange = 0.5235987755982984;  // pi/6
// Below this height AimChutesForLanding holds the last aim instead of following the airflow. It
// equals the greatest height IgnitionHeight can return.
constexpr double LandingAimHeight = 45.5;

// Fixed mesh indices, unlike chuteMesh and gearMesh, which keep what AddMesh returned. They hold
// only while the meshes are added to the vessel in the same order.
constexpr UINT ReuseMesh = 2;
constexpr UINT TrussMesh = 3;

// Chute geometry, booster frame.
const VECTOR3 FirstCanopyStowage = {0, -2.18, -10.7};
const VECTOR3 SecondCanopyStowage = {0, -2.18, -9.65};
const VECTOR3 TailAttachment = {0, -2, -12.35};
// Index 0 is the +x side and index 1 the -x side in each two-element array here, and mainCanopy
// follows the same order. Swapping one array alone would hang a canopy on the opposite riser.
const VECTOR3 MainStowage[2] = {{1.3, -1.73, -9.95}, {-1.3, -1.73, -9.95}};  // +x, -x
const VECTOR3 TailRiser[2] = {{1.981, -1.673, -11.521}, {-1.981, -1.673, -11.521}};
const VECTOR3 HarnessPivot = {0, 1.79, 0};
const VECTOR3 ArmPivot[2] = {{0.873, 1.312, -1.562}, {-0.873, 1.312, -1.562}};
const VECTOR3 LandingRiser[2] = {{0.873, 1.768, -1.634}, {-0.873, 1.768, -1.634}};
// Plane in the booster frame onto which the released canopies and harness are flattened, with +y
// taken as up.
constexpr double GroundLevelY = -4.598;

// The same value in two roles: Origin is a reference point, Zero a scale factor. Scaling a group
// by Zero collapses it to a point, which is how parts are hidden throughout.
const VECTOR3 Origin = {0, 0, 0};
const VECTOR3 Zero = {0, 0, 0};

// Arc cosine of a length that rounding may carry just above 1.
double AcosCapped(double v) { return std::acos(std::min(1.0, v)); }

// One look shared by the three motors' smoke. Opacity follows the square root of thruster level,
// so a level of 0.25 already gives 0.5, while ATM_FLAT keeps air density out of it. A null texture
// selects Orbiter's default particle.
PARTICLESTREAMSPEC SoftLandingStreamSpec() {
    PARTICLESTREAMSPEC s{};
    s.flags = 0;
    s.srcsize = 6;
    s.srcrate = 30;
    s.v0 = 80;
    s.srcspread = 1;
    s.lifetime = 1;
    s.growthrate = 20;
    s.atmslowdown = 1;
    s.ltype = PARTICLESTREAMSPEC::DIFFUSE;
    s.levelmap = PARTICLESTREAMSPEC::LVL_SQRT;
    s.lmin = 0.0;
    s.lmax = 1.0;
    s.atmsmap = PARTICLESTREAMSPEC::ATM_FLAT;
    s.amin = 1.0;
    s.amax = 1.0;
    s.tex = nullptr;
    return s;
}

}  // namespace

// Orbiter's mesh transforms keep the pointer to the group list, so the list must outlive the
// animation. Each array is owned through animGroups; moving a unique_ptr leaves its array where it
// is, so pointers handed out earlier stay valid as more are added.
StrapOnBooster::GroupSet StrapOnBooster::Groups(std::initializer_list<UINT> list) {
    std::unique_ptr<UINT[]> g(new UINT[list.size()]);
    std::copy(list.begin(), list.end(), g.get());
    animGroups.push_back(std::move(g));
    return {animGroups.back().get(), static_cast<UINT>(list.size())};
}

// Builds the extra groups first, then first to last inclusive. GroupRange(104, 295, {100, 101})
// gives 2 + 192 = 194 entries, with 104 at index 2. The count is unsigned, so last must not lie
// below first.
StrapOnBooster::GroupSet StrapOnBooster::GroupRange(UINT first, UINT last,
                                                    std::initializer_list<UINT> before) {
    const size_t n = before.size() + (last - first + 1);
    std::unique_ptr<UINT[]> g(new UINT[n]);
    std::copy(before.begin(), before.end(), g.get());
    for (UINT i = first; i <= last; ++i) g[before.size() + (i - first)] = i;
    animGroups.push_back(std::move(g));
    return {animGroups.back().get(), static_cast<UINT>(n)};
}

// Has to run before DefineChuteAnimations if the release drift is to depend on the seed, because
// that method already takes a draw from random.
void StrapOnBooster::SeedRandomFromHost() {
    // FNV-1a of the name, mixed with one draw of the host's seeded source: repeatable per scenario seed,
    // different for each booster.
    uint32_t h = 2166136261u;
    // The cast keeps characters above 127 from being sign-extended, which would flip the upper
    // bits of the hash.
    for (const char* c = GetName(); *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 16777619u;
    const double r = oapiRand();
    // Converting a double outside the uint32_t range is undefined, so a draw that is not finite or
    // not in [0, 1) becomes 0. Within it, 0.5 gives 2147483648, and the product stays below 2^32.
    const uint32_t drawn =
        std::isfinite(r) && r >= 0.0 && r < 1.0 ? static_cast<uint32_t>(r * 4294967296.0) : 0u;
    random.Seed(h ^ drawn);
}

// ---- Soft-landing motors --------------------------------------------------------------------------------

void StrapOnBooster::CreateSoftLandingMotors() {
    const double mainThrust = 1128150.0;
    // Motor 0 pushes along +y. Motors 1 and 2 push towards each other along the x axis with equal
    // thrust, so at equal levels their forces cancel and neither turns the booster. All three
    // drain softLandingTank.
    softLandingMotors[0] = CreateThruster(_V(0, -2.5, 0), _V(0, 1, 0), mainThrust, softLandingTank, 2200.0,
                                          1850.0, ReferencePressure);
    softLandingMotors[1] = CreateThruster(_V(2, 0, 0), _V(-1, 0, 0), 0.1 * mainThrust, softLandingTank,
                                          73.33333333333333, 92.5, ReferencePressure);
    softLandingMotors[2] = CreateThruster(_V(-2, 0, 0), _V(1, 0, 0), 0.1 * mainThrust, softLandingTank,
                                          73.33333333333333, 92.5, ReferencePressure);
    const double zs[4] = {0.667, 0.117, -0.533, -1.083};
    for (double z : zs)
        AddExhaust(softLandingMotors[0], 10, 1, _V(0, -2.9, z), _V(0, -1, 0), motorExhaustTex);
    // The side flames point outwards and 20 degrees up (cos 20 = 0.9397, sin 20 = 0.3420). An
    // exhaust is only drawn; the force stays along the thruster's own x direction.
    for (double z : zs)
        AddExhaust(softLandingMotors[1], 8, 1.2, _V(1.45, -1.7, z), _V(0.93969262, 0.342020143, 0),
                   motorExhaustTex);
    for (double z : zs)
        AddExhaust(softLandingMotors[2], 8, 1.2, _V(-1.45, -1.7, z), _V(-0.93969262, 0.342020143, 0),
                   motorExhaustTex);
    PARTICLESTREAMSPEC spec = SoftLandingStreamSpec();
    AddExhaustStream(softLandingMotors[0], _V(0, -10, 0), &spec);
    AddExhaustStream(softLandingMotors[1], _V(10, -1.7, 0), &spec);
    AddExhaustStream(softLandingMotors[2], _V(-10, -1.7, 0), &spec);
}

// ---- Meshes and touchdown points --------------------------------------------------------------------------

void StrapOnBooster::LoadChuteMesh() {
    // The index kept here is baked into the animation components, so the mesh must be loaded
    // before DefineChuteAnimations runs. oapiLoadMeshGlobal returns a mesh that Orbiter manages
    // and shares, so it is not to be deleted here.
    chuteMesh = AddMesh(oapiLoadMeshGlobal("Talvek\\TalvekA_chutes"));
    // MESHVIS_COCKPIT draws the mesh only in cockpit views, so from outside it stays invisible
    // until its mode is changed.
    SetMeshVisibilityMode(chuteMesh, MESHVIS_COCKPIT);
}

void StrapOnBooster::LoadGearMesh() {
    // Same arrangement as the chute mesh: DefineGearAnimations reads gearMesh, so loading comes
    // first.
    gearMesh = AddMesh(oapiLoadMeshGlobal("Talvek\\TalvekA_gear"));
    SetMeshVisibilityMode(gearMesh, MESHVIS_COCKPIT);
}

void StrapOnBooster::UpdateTouchdownPoints() {
    // The lowered points apply from the moment deployment starts, not when it ends, so the
    // finishing step in StepGear has no need to call this again.
    const bool down =
        gearState == BoosterMechanismState::Deployed || gearState == BoosterMechanismState::Deploying;
    const VECTOR3* p = down ? TouchdownGearDown : TouchdownStowed;
    SetTouchdownPoints(p[0], p[1], p[2]);
}

// ---- Truss animations -------------------------------------------------------------------------------------

void StrapOnBooster::DefineTrussAnimations() {
    const bool inner = IsInner();  // types outside 1..4 take type 4's set
    // Over a wide state range this shrinks the groups gradually; over a window of 0.01 it works as
    // a switch that hides them almost at once.
    auto scale = [&](int anim, double s0, double s1, GroupSet g) {
        AddAnimationComponent(static_cast<UINT>(anim), s0, s1,
                              Own(new MGROUP_SCALE(TrussMesh, g.groups, g.count, Origin, Zero)));
    };
    auto move = [&](int anim, double s0, double s1, GroupSet g, const VECTOR3& shift) {
        AddAnimationComponent(static_cast<UINT>(anim), s0, s1,
                              Own(new MGROUP_TRANSLATE(TrussMesh, g.groups, g.count, shift)));
    };

    coreTrussAnim = static_cast<int>(CreateAnimation(0.0));
    if (inner) {
        // The two sides are mirror images, so one sign on x serves both.
        const double sx = boosterType == 1 ? 1.0 : -1.0;
        // The first 1% hides one set of groups, then two other sets drift apart, and the last 1%
        // hides those as well. At state 0.5 the drift is half done: (0.5 - 0.01) / 0.98 = 0.5, so
        // groups 6 to 8 have moved 2.5 m in x and 0.5 m in y.
        scale(coreTrussAnim, 0, 0.01, Groups({1, 4, 5, 9}));
        move(coreTrussAnim, 0.01, 0.99, Groups({6, 7, 8}), _V(5 * sx, 1, 0));
        move(coreTrussAnim, 0.01, 0.99, Groups({0, 2, 3}), _V(-1.5 * sx, 2, 0));
        scale(coreTrussAnim, 0.99, 1, Groups({0, 2, 3, 6, 7, 8}));
    } else {
        const double sx = boosterType == 3 ? 1.0 : -1.0;
        scale(coreTrussAnim, 0, 0.01, Groups({7, 8, 10, 14}));
        move(coreTrussAnim, 0.01, 0.99, Groups({11, 12, 13}), _V(-5 * sx, 1, 0));
        move(coreTrussAnim, 0.01, 0.99, Groups({5, 6, 9}), _V(1.5 * sx, 1.8, 0));
        scale(coreTrussAnim, 0.99, 1, Groups({5, 6, 9, 11, 12, 13}));

        // Only this branch creates pairTrussAnim, and only the inner branch creates
        // pairTrussPartAnim. The other member keeps whatever value it had before.
        pairTrussAnim = static_cast<int>(CreateAnimation(0.0));
        scale(pairTrussAnim, 0, 0.01, Groups({0, 3}));
        move(pairTrussAnim, 0.01, 0.99, Groups({1, 2, 4}), _V(2.5 * sx, -4, 0));
        scale(pairTrussAnim, 0.99, 1, Groups({1, 2, 4}));
    }

    // These animations use the whole range 0 to 1 for one collapse, so state 1 means the groups
    // are gone.
    separationTrussAnim = static_cast<int>(CreateAnimation(0.0));
    splitTrussAnim = static_cast<int>(CreateAnimation(0.0));
    if (inner) {
        pairTrussPartAnim = static_cast<int>(CreateAnimation(0.0));
        scale(separationTrussAnim, 0, 1, Groups({14, 16, 17, 18, 20, 21, 22, 27}));
        scale(pairTrussPartAnim, 0, 1, Groups({15, 19, 23, 24, 25, 26}));
        scale(splitTrussAnim, 0, 1, Groups({10, 11, 12, 13}));
    } else {
        scale(separationTrussAnim, 0, 1, Groups({19, 20, 21, 22, 23, 24, 25, 26}));
        scale(splitTrussAnim, 0, 1, Groups({15, 16, 17, 18}));
    }
}

// ---- Parachutes -------------------------------------------------------------------------------------------

void StrapOnBooster::DefineChuteAnimations() {
    // Initial states in the order of the ChuteAnim indices. Angle animations start at 0.5, so that
    // the mesh as modelled is the middle of the sweep and can turn both ways. A new index needs
    // its entry here: one missing at the end would silently become 0.
    static const double Initial[ChuteAnim::Count] = {0,   0,   0.5, 0.5, 0, 0,   0.5, 0.5, 0,   0,   0.5,
                                                     0.5, 0.5, 0.5, 0,   0, 0.5, 0.5, 0.5, 0.5, 0.5, 0};
    for (int i = 0; i < ChuteAnim::Count; ++i) chuteAnims[i] = static_cast<int>(CreateAnimation(Initial[i]));

    // The reuse mesh carries two sets of group numbers. For the covers of stages 1 and 2, the
    // harness and the arms they differ by 29, as in 65 and 94.
    const bool low = LowColumn();
    const UINT cm = chuteMesh;
    const GroupSet pack = Groups({1});
    const GroupSet firstCanopy = GroupRange(2, 50);
    const GroupSet secondCanopy = GroupRange(51, 99);
    const GroupSet mainCanopy[2] = {GroupRange(104, 295, {100, 101}),
                                    GroupRange(296, 487, {102, 103})};  // +x, -x
    const GroupSet firstCover = Groups({low ? 65u : 94u});
    const GroupSet secondCover = Groups({low ? 64u : 93u});
    const GroupSet harness = low ? GroupRange(58, 61) : GroupRange(87, 90);
    const GroupSet armMinus = Groups({low ? 62u : 91u});
    const GroupSet armPlus = Groups({low ? 50u : 79u});
    const GroupSet harnessCovers = low ? Groups({42, 43, 44, 45, 46, 47, 48, 49, 52, 53, 54, 55, 56, 57})
                                       : Groups({27, 71, 72, 73, 75, 76, 77, 78, 81, 82, 83, 84, 85, 86});

    // s0 and s1 mark the part of the animation in which the transform acts. Orbiter refers to the
    // transform object rather than copying it, hence Own. A component with a parent is carried
    // along by the parent's motion.
    auto add = [&](int a, double s0, double s1, MGROUP_TRANSFORM* t,
                   ANIMATIONCOMPONENT_HANDLE parent = nullptr) {
        return AddAnimationComponent(static_cast<UINT>(chuteAnims[a]), s0, s1, Own(t), parent);
    };
    auto scale = [&](int a, double s0, double s1, UINT mesh, GroupSet g, const VECTOR3& ref,
                     const VECTOR3& by) {
        return add(a, s0, s1, new MGROUP_SCALE(mesh, g.groups, g.count, ref, by));
    };
    auto hide = [&](int a, UINT mesh, GroupSet g) { return scale(a, 0, 1, mesh, g, Origin, Zero); };
    auto move = [&](int a, double s0, double s1, UINT mesh, GroupSet g, const VECTOR3& by,
                    ANIMATIONCOMPONENT_HANDLE parent = nullptr) {
        return add(a, s0, s1, new MGROUP_TRANSLATE(mesh, g.groups, g.count, by), parent);
    };
    auto rotate = [&](int a, double s0, double s1, UINT mesh, GroupSet g, const VECTOR3& ref,
                      const VECTOR3& axis, double angle, ANIMATIONCOMPONENT_HANDLE parent = nullptr) {
        return add(a, s0, s1,
                   new MGROUP_ROTATE(mesh, g.groups, g.count, ref, axis, static_cast<float>(angle)), parent);
    };
    // A rotation without groups moves nothing itself and serves as a joint for its children. Yaw
    // on such a joint with pitch as its child makes the pitch axis turn with the yaw.
    const GroupSet none = {nullptr, 0};
    using A = ChuteAnim;

    // Stage 1 (K1 to K8).
    move(A::Stage1Deploy, 0, 1, ReuseMesh, firstCover, _V(0, 0, -70));
    // The cover has flown 70 m by then; collapsing it at the end of the stage takes it out of
    // sight.
    hide(A::Stage1Done, ReuseMesh, firstCover);
    // Scale steps multiply. The canopy stretches to 50.5 times its stowed length, then 50.5 *
    // 0.9901 brings it back to 50, a short recoil. Its width grows twentyfold from 0.7 on, while
    // the lines are still paying out.
    scale(A::Stage1Deploy, 0, 0.9, cm, firstCanopy, FirstCanopyStowage, _V(1, 1, 50.5));
    scale(A::Stage1Deploy, 0.9, 0.95, cm, firstCanopy, FirstCanopyStowage, _V(1, 1, 0.9900990099));
    scale(A::Stage1Deploy, 0.7, 0.95, cm, firstCanopy, FirstCanopyStowage, _V(20, 20, 1));
    // Shifts the canopy by (0, 0.18, -1.65) onto the tail attachment. The yaw and pitch that
    // follow turn about that point, so without the shift the risers would swing around empty
    // space.
    move(A::Stage1Deploy, 0.95, 1, cm, firstCanopy, TailAttachment - FirstCanopyStowage);
    // A full turn around neutral 0.5 allows yaw from -Pi to Pi, and the half turn of the pitch
    // allows -Pi/2 to Pi/2. ApplyChuteAngles passes exactly these half ranges.
    auto k7 = rotate(A::Stage1Yaw, 0, 1, cm, none, TailAttachment, _V(0, 1, 0), 2 * Pi);
    rotate(A::Stage1Pitch, 0, 1, cm, firstCanopy, TailAttachment, _V(1, 0, 0), Pi, k7);

    // Stage 2 (K9 to K18).
    scale(A::Stage2Deploy, 0, 0.01, cm, pack, Origin, Zero);
    // Undoes the shift to the tail attachment during the first 1%, before the spent canopy is sent
    // 75 m aft.
    move(A::Stage2Deploy, 0, 0.01, cm, firstCanopy, FirstCanopyStowage - TailAttachment);
    move(A::Stage2Deploy, 0.01, 1, cm, firstCanopy, _V(0, 0, -75));
    hide(A::Stage2Done, cm, firstCanopy);
    scale(A::Stage2Deploy, 0.01, 0.9, cm, secondCanopy, SecondCanopyStowage, _V(1, 1, 50.5));
    scale(A::Stage2Deploy, 0.9, 0.95, cm, secondCanopy, SecondCanopyStowage, _V(1, 1, 0.9900990099));
    scale(A::Stage2Deploy, 0.7, 0.95, cm, secondCanopy, SecondCanopyStowage, _V(50, 50, 1));
    // This is TailAttachment minus SecondCanopyStowage (-12.35 + 9.65 = -2.7), written out. If
    // either point moves, this has to move too.
    move(A::Stage2Deploy, 0.95, 1, cm, secondCanopy, _V(0, 0.18, -2.7));
    auto k17 = rotate(A::Stage2Yaw, 0, 1, cm, none, TailAttachment, _V(0, 1, 0), 2 * Pi);
    rotate(A::Stage2Pitch, 0, 1, cm, secondCanopy, TailAttachment, _V(1, 0, 0), Pi, k17);

    // Stage 3 (K19 to K31).
    move(A::Stage3Deploy, 0.01, 1, ReuseMesh, secondCover, _V(0, 0, -110));
    hide(A::Stage3Done, ReuseMesh, secondCover);
    move(A::Stage3Deploy, 0, 0.01, cm, secondCanopy, _V(-0.65, 0, 0.05));
    move(A::Stage3Deploy, 0.01, 1, cm, secondCanopy, _V(0, 0, -110));
    hide(A::Stage3Done, cm, secondCanopy);
    for (int s = 0; s < 2; ++s) {
        // Length and width overlap here: the lines stretch from the start, and the hundredfold
        // widening begins at half way.
        scale(A::Stage3Deploy, 0, 0.95, cm, mainCanopy[s], MainStowage[s], _V(1, 1, 50.5));
        scale(A::Stage3Deploy, 0.5, 0.95, cm, mainCanopy[s], MainStowage[s], _V(100, 100, 1));
        // The riser ends move from the stowage to the tail, and the last scaling then takes
        // TailRiser as its fixed point. Scaling about the old stowage point would pull the canopy
        // off its riser again.
        move(A::Stage3Deploy, 0.95, 0.98, cm, mainCanopy[s], TailRiser[s] - MainStowage[s]);
        scale(A::Stage3Deploy, 0.98, 1, cm, mainCanopy[s], TailRiser[s], _V(1, 1, 0.9900990099));
    }

    // Stage 4: the harness and its nodes (K32 to K39), then the landing swing (K40 to K48).
    hide(A::Stage4Done, ReuseMesh, harnessCovers);
    // The harness tilts and carries both arms, which spread by 3 degrees each.
    auto k33 = rotate(A::Stage4Deploy, 0, 1, ReuseMesh, harness, HarnessPivot, _V(-1, 0, 0), -HarnessTilt);
    auto k34 = rotate(A::Stage4Deploy, 0, 1, ReuseMesh, armMinus, ArmPivot[1], _V(0, -1, 0), -3 * Deg, k33);
    auto k35 = rotate(A::Stage4Deploy, 0, 1, ReuseMesh, armPlus, ArmPivot[0], _V(0, -1, 0), 3 * Deg, k33);
    // k36 and k37 turn the -x node back by the same 3 degrees and HarnessTilt that k34 and k33
    // added. The node thus travels with the arm's end but keeps its orientation, and the canopy
    // aim hung on it is not skewed. k38 and k39 do the same for +x.
    auto k36 = rotate(A::Stage4Deploy, 0, 1, cm, none, TailRiser[1], _V(0, -1, 0), 3 * Deg, k34);
    auto k37 = rotate(A::Stage4Deploy, 0, 1, cm, none, TailRiser[1], _V(-1, 0, 0), HarnessTilt, k36);
    auto k38 = rotate(A::Stage4Deploy, 0, 1, cm, none, TailRiser[0], _V(0, -1, 0), -3 * Deg, k35);
    auto k39 = rotate(A::Stage4Deploy, 0, 1, cm, none, TailRiser[0], _V(-1, 0, 0), HarnessTilt, k38);
    // The landing chain starts here: harness pitch carries yaw, and yaw carries the swing. Its
    // sweep of 2*Pi around 0.5 matches the half range of Pi used in SwingChutesForLanding.
    auto k40 = rotate(A::HarnessPitch, 0, 1, ReuseMesh, harness, HarnessPivot, _V(1, 0, 0), 2 * Pi);
    auto k41 = rotate(A::MinusYaw, 0, 1, ReuseMesh, none, LandingRiser[1], _V(0, 1, 0), Pi / 3, k40);
    rotate(A::MinusSwing, 0, 1, ReuseMesh, armMinus, LandingRiser[1], _V(1, 0, 0), 3 * Deg, k41);
    // A component acts on the groups of one mesh only, so arm and canopy get parallel chains in
    // their two meshes. Both are driven by the same animation indices and the same pivots, which
    // keeps them joined.
    auto k43 = rotate(A::MinusYaw, 0, 1, cm, none, LandingRiser[1], _V(0, 1, 0), Pi / 3, k40);
    rotate(A::MinusSwing, 0, 1, cm, mainCanopy[1], LandingRiser[1], _V(1, 0, 0), 3 * Deg, k43);
    auto k45 = rotate(A::PlusYaw, 0, 1, ReuseMesh, none, LandingRiser[0], _V(0, 1, 0), Pi / 3, k40);
    rotate(A::PlusSwing, 0, 1, ReuseMesh, armPlus, LandingRiser[0], _V(1, 0, 0), 3 * Deg, k45);
    auto k47 = rotate(A::PlusYaw, 0, 1, cm, none, LandingRiser[0], _V(0, 1, 0), Pi / 3, k40);
    rotate(A::PlusSwing, 0, 1, cm, mainCanopy[0], LandingRiser[0], _V(1, 0, 0), 3 * Deg, k47);

    // Main canopies aimed at the tail (K49 to K52), hanging from the stage-4 nodes.
    auto k49 = rotate(A::MainMinusYaw, 0, 1, cm, none, TailRiser[1], _V(0, 1, 0), Pi / 3, k37);
    rotate(A::MainMinusPitch, 0, 1, cm, mainCanopy[1], TailRiser[1], _V(1, 0, 0), Pi, k49);
    auto k51 = rotate(A::MainPlusYaw, 0, 1, cm, none, TailRiser[0], _V(0, 1, 0), Pi / 3, k39);
    rotate(A::MainPlusPitch, 0, 1, cm, mainCanopy[0], TailRiser[0], _V(1, 0, 0), Pi, k51);

    // Release (K53 to K72): the canopies drift off in a random direction, sink and flatten on the ground.
    releaseDriftAngle = random.Next() * 0.00019175345033660635;
    const VECTOR3 top = _V(0, 15, 0);
    const VECTOR3 drift = _V(70 * std::cos(releaseDriftAngle), -15, 70 * std::sin(releaseDriftAngle));
    struct Part {
        UINT mesh;
        GroupSet g;
    };
    // Runs in overlapping phases: sag to 0.7 of the height, turn by 60 degrees while starting to
    // drift, then flatten. The last scale has a y factor of 0 about GroundLevelY, so at state 1
    // each point lies on that plane, spread by 1.2.
    auto release = [&](std::initializer_list<Part> parts) {
        for (const Part& p : parts) scale(A::Release, 0, 0.1, p.mesh, p.g, top, _V(1, 0.7, 1));
        for (const Part& p : parts) rotate(A::Release, 0.1, 0.5, p.mesh, p.g, top, _V(0, -1, 0), Pi / 3);
        for (const Part& p : parts) move(A::Release, 0.1, 1, p.mesh, p.g, drift);
        for (const Part& p : parts)
            scale(A::Release, 0.2, 1, p.mesh, p.g, _V(0, GroundLevelY, 0), _V(1.2, 0, 1.2));
    };
    release({{ReuseMesh, harness}, {ReuseMesh, armMinus}, {ReuseMesh, armPlus}});
    release({{cm, mainCanopy[1]}, {cm, mainCanopy[0]}});
}

// Moves on by exactly one stage and restarts its progress. Since a call during Deploying is
// ignored, StepSoftLanding can call it every step without skipping stages.
void StrapOnBooster::NextChuteStage() {
    if (mainStatus != BoosterMainStatus::Chutes && mainStatus != BoosterMainStatus::Landing &&
        mainStatus != BoosterMainStatus::Landed)
        return;
    if (chuteState == BoosterMechanismState::Deploying) return;
    // Released is final. The lower bound also keeps an out-of-range stage value from being
    // advanced.
    if (chuteStage < ChuteStage::None || chuteStage >= ChuteStage::Released) return;
    ++chuteStage;
    chuteProgress = 0.0;
    chuteState = BoosterMechanismState::Deploying;
}

// Turns airflowDir into yaw about y and pitch out of the x-z plane. The vector needs unit length,
// since the arc cosine is taken of its horizontal part directly.
void StrapOnBooster::AimChutes() {
    const double x = airflowDir.x, y = airflowDir.y, z = airflowDir.z;
    if (x == 0.0 && y == 0.0 && z == 0.0) {
        chutePitch = 0.0;
        chuteYaw = 0.0;
        return;
    }
    if (z != 0.0)
        chuteYaw = std::atan(x / z);
    else
        chuteYaw = x > 0.0 ? Pi / 2 : (x < 0.0 ? -Pi / 2 : 0.0);  // straight up or down: no yaw
    // atan covers only half a turn, so airflow with z > 0 is shifted by Pi to the side that keeps
    // yaw within -Pi to Pi. For x = 0.6, z = 0.8 the 36.9 degrees become -143.1; for x = -0.6 they
    // become +143.1.
    if (z > 0.0) chuteYaw += x > 0.0 ? -Pi : Pi;
    // With y = 0.5 the horizontal part is 0.866 and the pitch 30 degrees; its sign comes from y.
    chutePitch = AcosCapped(std::sqrt(x * x + z * z));
    if (y < 0.0) chutePitch = -chutePitch;
}

// Uses another split of angles than AimChutes, because the booster now hangs from the harness:
// pitch lies in the y-z plane and runs from 0 to Pi, yaw is the sideways lean. With no airflow the
// canopies stand straight up.
void StrapOnBooster::AimChutesForLanding() {
    const double x = airflowDir.x, y = airflowDir.y, z = airflowDir.z;
    if (x == 0.0 && y == 0.0 && z == 0.0) {
        chuteYaw = 0.0;
        chutePitch = Pi / 2;
        return;
    }
    // Close to the ground the last aim is kept. Both angles at exactly 0 count as not yet aimed
    // and get the upright pitch.
    if (heightAboveGround < LandingAimHeight) {
        if (chuteYaw == 0.0 && chutePitch == 0.0) chutePitch = Pi / 2;
        return;
    }
    // The absolute value folds the sign of y away, and z > 0 takes the other half: y = 0.8 with z
    // = -0.6 gives 53.1 degrees, with z = 0.6 it gives 126.9.
    chutePitch = z != 0.0 ? std::fabs(std::atan(y / z)) : Pi / 2;
    if (z > 0.0) chutePitch = Pi - chutePitch;
    chuteYaw = AcosCapped(std::sqrt(z * z + y * y));
    if (x > 0.0) chuteYaw = -chuteYaw;
}

// Keeps the resulting states in members as well as in the animations, because
// RestoreChuteAnimations and the opening of stage 4 start from them.
void StrapOnBooster::ApplyChuteAngles(int pitchAnim, int yawAnim) {
    AimChutes();
    chuteYawState = AngleToAnimState(chuteYaw, Pi);
    chutePitchState = AngleToAnimState(chutePitch, Pi / 2);
    SetAnim(yawAnim, chuteYawState);
    SetAnim(pitchAnim, chutePitchState);
}

// A bounded random wobble around base, in units of animation state. offset and rate belong to the
// caller and carry the motion from step to step; the size of the rate is redrawn on each call,
// while its sign persists.
double StrapOnBooster::ChuteSwing(double& offset, double& rate, double base, double limit, double speed) {
    double r = random.Next() * 3.051850947599719e-05;
    // A draw of 0 would stop the motion for this step, so a small speed replaces it.
    if (r == 0.0) r = 0.01;
    rate = speed * r * (rate < 0.0 ? -1.0 : 1.0);
    offset += rate * simdt;
    if (offset == 0.0) return base;
    // At the limit the offset is pinned and the direction reversed. With limit 0.5, offset 0.498,
    // rate 0.05 and a step of 0.1 s the sum is 0.503; it becomes 0.5 and the next step moves back.
    if (std::fabs(offset) > limit) {
        offset = offset < 0.0 ? -limit : limit;
        rate = -rate;
    }
    return Clamp01(base + offset);
}

// Both canopies share one aim but wobble separately. The limits are small: 0.001 of the 60 degree
// yaw sweep is 0.06 degrees, and 0.0015 of the 180 degree pitch sweep is 0.27 degrees.
void StrapOnBooster::SwingChutes() {
    using A = ChuteAnim;
    AimChutes();
    chutePitchState = AngleToAnimState(chutePitch, Pi / 2);
    chuteYawState = AngleToAnimState(chuteYaw, MainYawRange);
    SetAnim(chuteAnims[A::MainPlusYaw],
            ChuteSwing(swingOffsets[0], swingRates[0], chuteYawState, 0.001, 0.002));
    SetAnim(chuteAnims[A::MainPlusPitch],
            ChuteSwing(swingOffsets[1], swingRates[1], chutePitchState, 0.0015, 0.002));
    SetAnim(chuteAnims[A::MainMinusYaw],
            ChuteSwing(swingOffsets[2], swingRates[2], chuteYawState, 0.001, 0.002));
    SetAnim(chuteAnims[A::MainMinusPitch],
            ChuteSwing(swingOffsets[3], swingRates[3], chutePitchState, 0.0015, 0.002));
}

void StrapOnBooster::SwingChutesForLanding() {
    using A = ChuteAnim;
    AimChutesForLanding();
    // While stage 4 is still opening, StepChutes is drawing the two state members to 0.5; writing
    // the landing aim into them now would undo that. The aim angles themselves are already up to
    // date.
    if (chuteState != BoosterMechanismState::Deployed) return;
    chutePitchState = AngleToAnimState(chutePitch, Pi);
    chuteYawState = AngleToAnimState(chuteYaw, MainYawRange);
    SetAnim(chuteAnims[A::HarnessPitch], chutePitchState);
    // Reuses the offsets and rates of SwingChutes for other animations: slot 0 now belongs to the
    // -x yaw. What stage 3 leaves in them lies within the limits used here.
    SetAnim(chuteAnims[A::MinusYaw], ChuteSwing(swingOffsets[0], swingRates[0], chuteYawState, 0.002, 0.002));
    // Base 0.5 with limit 0.5 lets the swing use its whole 3 degree sweep, 1.5 degrees either way.
    SetAnim(chuteAnims[A::MinusSwing], ChuteSwing(swingOffsets[1], swingRates[1], 0.5, 0.5, 0.1));
    SetAnim(chuteAnims[A::PlusYaw], ChuteSwing(swingOffsets[2], swingRates[2], chuteYawState, 0.002, 0.002));
    SetAnim(chuteAnims[A::PlusSwing], ChuteSwing(swingOffsets[3], swingRates[3], 0.5, 0.5, 0.1));
}

void StrapOnBooster::StepChutes() {
    using A = ChuteAnim;
    // The drag factors are rebuilt from nothing each step, so a stage sets only what differs from
    // a bare booster without chutes.
    bodyDragFactor = 1.0;
    for (double& f : chuteDragFactors) f = 0.0;
    const bool deploying = chuteState == BoosterMechanismState::Deploying;
    // Opening of the current stage; the step that reaches 1 still counts as opening.
    auto deploy = [&](double rate, int doneAnim) {
        // Completion takes one step more than the motion. At rate 4 and steps of 0.1 s progress
        // goes 0.4, 0.8, 1.0, and the fourth step sets Deployed and the done animation.
        if (chuteProgress < 1.0) {
            chuteProgress = std::min(1.0, chuteProgress + rate * simdt);
        } else {
            chuteState = BoosterMechanismState::Deployed;
            SetAnim(chuteAnims[doneAnim], 1.0);
        }
    };
    switch (chuteStage) {
    case ChuteStage::Stage1:
    case ChuteStage::Stage2: {
        const bool one = chuteStage == ChuteStage::Stage1;
        if (deploying) {
            deploy(4.0, one ? A::Stage1Done : A::Stage2Done);
            SetAnim(chuteAnims[one ? A::Stage1Deploy : A::Stage2Deploy], chuteProgress);
        }
        bodyDragFactor = 0.0;
        // Drag grows in proportion to the opening, in the slot that belongs to the stage.
        chuteDragFactors[one ? 0 : 1] = chuteProgress;
        if (chuteState == BoosterMechanismState::Deployed)
            ApplyChuteAngles(chuteAnims[one ? A::Stage1Pitch : A::Stage2Pitch],
                             chuteAnims[one ? A::Stage1Yaw : A::Stage2Yaw]);
        break;
    }
    case ChuteStage::Stage3:
        if (deploying) {
            deploy(1.0, A::Stage3Done);
            SetAnim(chuteAnims[A::Stage3Deploy], chuteProgress);
        }
        chuteDragFactors[2] = chuteProgress;
        if (chuteState == BoosterMechanismState::Deployed) SwingChutes();
        autopilotMode = BoosterAutopilotMode::Passive;
        break;
    case ChuteStage::Stage4:
        // The main canopies are already open when this stage starts, so their drag is full from
        // its first step.
        chuteDragFactors[3] = 1.0;
        bodyDragFactor = 0.0;
        if (deploying) {
            deploy(3.0, A::Stage4Done);
            // Pulls the aim to neutral, each step removing the share given by progress: 0.7
            // becomes 0.65 at progress 0.25, then 0.575 at 0.5, and exactly 0.5 at 1. The landing
            // chain can then take over without a jump from an old angle.
            chutePitchState -= (chutePitchState - 0.5) * chuteProgress;
            chuteYawState -= (chuteYawState - 0.5) * chuteProgress;
            SetAnim(chuteAnims[A::MainMinusPitch], chutePitchState);
            SetAnim(chuteAnims[A::MainPlusPitch], chutePitchState);
            SetAnim(chuteAnims[A::MainMinusYaw], chuteYawState);
            SetAnim(chuteAnims[A::MainPlusYaw], chuteYawState);
            SetAnim(chuteAnims[A::Stage4Deploy], chuteProgress);
        }
        // Comes after the easing above, so that in the step that reaches Deployed the landing aim
        // is what remains in the state members.
        SwingChutesForLanding();
        autopilotMode = BoosterAutopilotMode::PitchToHorizon;
        break;
    case ChuteStage::Released:
        // The chute factors stay at the 0 set on entry, so the canopies stop braking as soon as
        // release begins, though the animation runs on for five seconds.
        bodyDragFactor = 0.0;
        if (deploying) {
            if (chuteProgress < 1.0)
                chuteProgress = std::min(1.0, chuteProgress + 0.2 * simdt);
            else
                chuteState = BoosterMechanismState::Deployed;
            SetAnim(chuteAnims[A::Release], chuteProgress);
        }
        break;
    default:
        break;
    }
}

// Every animation a stage has passed is restored as the flight left it, beyond those of the stage itself: the
// earlier stages' deploy animations stay at 1 (the pack, the harness tilt), and while the fourth stage opens
// the main canopies are still on their way back to neutral.
void StrapOnBooster::RestoreChuteAnimations() {
    using A = ChuteAnim;
    const bool deployed = chuteState == BoosterMechanismState::Deployed;
    auto set = [&](int a, double s) { SetAnim(chuteAnims[a], s); };
    // Stages 1 and 2 are left out because their own cases set what they need; the Stage2Deploy
    // value for stage 3 is likewise set in its case.
    if (chuteStage >= ChuteStage::Stage3 && chuteStage <= ChuteStage::Released) {
        set(A::Stage1Deploy, 1);
        if (chuteStage >= ChuteStage::Stage4) set(A::Stage2Deploy, 1);
        if (chuteStage == ChuteStage::Released) set(A::Stage4Deploy, 1);
    }
    switch (chuteStage) {
    case ChuteStage::Stage1:
        set(A::Stage1Deploy, chuteProgress);
        if (deployed) {
            set(A::Stage1Done, 1);
            set(A::Stage1Pitch, chutePitchState);
            set(A::Stage1Yaw, chuteYawState);
        }
        break;
    // Until stage 2 is Deployed the state members still hold the last aim of stage 1, so the first
    // canopy flies off in the direction it had.
    case ChuteStage::Stage2:
        set(A::Stage1Deploy, 1);
        set(A::Stage1Done, 1);
        set(A::Stage1Pitch, chutePitchState);
        set(A::Stage1Yaw, chuteYawState);
        set(A::Stage2Deploy, chuteProgress);
        if (deployed) {
            set(A::Stage2Done, 1);
            set(A::Stage2Pitch, chutePitchState);
            set(A::Stage2Yaw, chuteYawState);
        }
        break;
    case ChuteStage::Stage3:
        set(A::Stage1Done, 1);
        set(A::Stage2Done, 1);
        set(A::Stage2Deploy, 1);
        set(A::Stage2Pitch, chutePitchState);
        set(A::Stage2Yaw, chuteYawState);
        set(A::Stage3Deploy, chuteProgress);
        // The wobble is not restored: both canopies start from the shared aim, and SwingChutes
        // adds the offsets again from the next step.
        if (deployed) {
            set(A::Stage3Done, 1);
            set(A::MainPlusPitch, chutePitchState);
            set(A::MainMinusPitch, chutePitchState);
            set(A::MainPlusYaw, chuteYawState);
            set(A::MainMinusYaw, chuteYawState);
        }
        break;
    case ChuteStage::Stage4:
        set(A::Stage1Done, 1);
        set(A::Stage2Done, 1);
        set(A::Stage3Done, 1);
        set(A::Stage3Deploy, 1);
        set(A::Stage4Deploy, chuteProgress);
        if (chuteState == BoosterMechanismState::Deploying) {
            for (int a : {A::MainPlusPitch, A::MainMinusPitch}) set(a, chutePitchState);
            for (int a : {A::MainPlusYaw, A::MainMinusYaw}) set(a, chuteYawState);
        }
        // Once open, the same two members mean landing angles and so go to the harness chain
        // instead of the main-canopy animations.
        if (deployed) {
            set(A::Stage4Done, 1);
            set(A::HarnessPitch, chutePitchState);
            set(A::MinusYaw, chuteYawState);
            set(A::PlusYaw, chuteYawState);
        }
        break;
    // The landing angles stay as they were at release, since StepChutes no longer aims in this
    // stage.
    case ChuteStage::Released:
        set(A::Stage1Done, 1);
        set(A::Stage2Done, 1);
        set(A::Stage3Done, 1);
        set(A::Stage3Deploy, 1);
        set(A::Stage4Done, 1);
        set(A::HarnessPitch, chutePitchState);
        set(A::MinusYaw, chuteYawState);
        set(A::PlusYaw, chuteYawState);
        set(A::Release, chuteProgress);
        break;
    default:
        break;
    }
}

// ---- Landing gear, probe and soft-landing motors ----------------------------------------------------------

void StrapOnBooster::DefineGearAnimations() {
    gearLegAnim = static_cast<int>(CreateAnimation(0.0));
    gearStrutAnim = static_cast<int>(CreateAnimation(0.0));
    typeVariantAnim = static_cast<int>(CreateAnimation(0.0));
    probeAnim = static_cast<int>(CreateAnimation(0.0));
    probeDoneAnim = static_cast<int>(CreateAnimation(0.0));

    const bool low = LowColumn();
    auto add = [&](int anim, double s0, double s1, MGROUP_TRANSFORM* t,
                   ANIMATIONCOMPONENT_HANDLE parent = nullptr) {
        return AddAnimationComponent(static_cast<UINT>(anim), s0, s1, Own(t), parent);
    };
    // Takes its angle in degrees, while the lambda of the same name in DefineChuteAnimations takes
    // radians.
    auto rotate = [&](int anim, double s0, double s1, UINT mesh, GroupSet g, const VECTOR3& ref,
                      const VECTOR3& axis, double deg, ANIMATIONCOMPONENT_HANDLE parent = nullptr) {
        return add(anim, s0, s1,
                   new MGROUP_ROTATE(mesh, g.groups, g.count, ref, axis, static_cast<float>(deg * Deg)),
                   parent);
    };

    // Nose doors: one variant per type; types other than 1..4 take that of types 3 and 4.
    const UINT variants[3] = {low ? 63u : 92u, low ? 14u : 43u, low ? 38u : 67u};
    // Picks the door variant that opens; the other two are collapsed by typeVariantAnim. For type
    // 2, own is 1 and the hidden ones are indices 2 and 0.
    const int own = boosterType == 1 ? 0 : (boosterType == 2 ? 1 : 2);
    rotate(gearLegAnim, 0, 0.2, ReuseMesh, Groups({variants[own]}), _V(0, -2.365, 19.68), _V(-1, 0, 0), 78);
    const GroupSet others = Groups({variants[(own + 1) % 3], variants[(own + 2) % 3]});
    add(typeVariantAnim, 0, 1, new MGROUP_SCALE(ReuseMesh, others.groups, others.count, Origin, Zero));

    struct Door {
        UINT high[2];
        UINT lowGroup;
        VECTOR3 ref, axis;
    };
    const Door doors[6] = {
        {{11, 53}, 24, {-1.902, -1.274, 0}, {0, 0, -1}}, {{13, 46}, 17, {1.902, -1.274, 0}, {0, 0, 1}},
        {{24, 48}, 19, {-1.88, -1.15, 0}, {0, 0, -1}},   {{1, 42}, 13, {1.88, -1.15, 0}, {0, 0, 1}},
        {{10, 40}, 11, {-0.591, -2.531, 0}, {0, 0, 1}},  {{3, 39}, 10, {0.591, -2.531, 0}, {0, 0, -1}},
    };
    // The doors use the first fifth of gearLegAnim and the legs the rest, so the bays are open
    // before a leg moves.
    for (const Door& d : doors)
        rotate(gearLegAnim, 0, 0.2, ReuseMesh, low ? Groups({d.lowGroup}) : Groups({d.high[0], d.high[1]}),
               d.ref, d.axis, 90);
    rotate(gearLegAnim, 0, 0.2, ReuseMesh, Groups({low ? 20u : 49u}), _V(-1.978, -1.675, -4.225),
           _V(-0.225399, 0.216951, -0.949804), 90);
    rotate(gearLegAnim, 0, 0.2, ReuseMesh, Groups({low ? 2u : 31u}), _V(1.978, -1.675, -4.225),
           _V(0.225399, 0.216951, -0.949804), -90);

    const GroupSet probe = Groups({low ? 67u : 96u});
    // The full travel of 100 m is also built into StepProbe, which converts probePosition to
    // metres with it.
    add(probeAnim, 0, 1, new MGROUP_TRANSLATE(ReuseMesh, probe.groups, probe.count, _V(0, -100, 0)));
    add(probeDoneAnim, 0, 1, new MGROUP_SCALE(ReuseMesh, probe.groups, probe.count, Origin, Zero));

    struct Leg {
        GroupSet leg, foot, strut, piston;
        VECTOR3 legRef;
        double legAngle;
        VECTOR3 footRef, footAxis;
        double footAngle;
        VECTOR3 strutRef;
        double strutAngle;
        VECTOR3 pistonShift;
        bool minusX;
    };
    const Leg legs[4] = {
        {Groups({10, 12, 13, 14, 27, 28}),
         Groups({70}),
         Groups({4, 5}),
         Groups({26, 29}),
         {-0.324, -2.048, 17.162},
         -80,
         {-1.087, -1.949, 13.949},
         {-0.707106781, 0, -0.707106781},
         -60,
         {-0.99, -1.795, 19.711},
         -46.1,
         {0.0286208192, 0.0572504971, 1.6392515795},
         true},
        {Groups({8, 17, 20, 21, 24, 25}),
         Groups({71}),
         Groups({0, 1}),
         Groups({23, 31}),
         {0.324, -2.048, 17.162},
         80,
         {1.087, -1.949, 13.949},
         {0.707106781, 0, -0.707106781},
         60,
         {0.99, -1.795, 19.711},
         46.1,
         {-0.0286208192, 0.0572504971, 1.6392515795},
         false},
        {Groups({42, 43, 47, 48, 51, 52}),
         Groups({68}),
         Groups({58, 61}),
         Groups({44, 45}),
         {-0.315, -2.023, -6.793},
         80,
         {-1.087, -1.949, -3.573},
         {-0.707106781, 0, 0.707106781},
         60,
         {-0.981, -1.77, -9.342},
         46.1,
         {0.0286208192, 0.0572504971, -1.6392515795},
         true},
        {Groups({37, 38, 40, 54, 56, 65}),
         Groups({69}),
         Groups({41, 62}),
         Groups({36, 39}),
         {0.315, -2.023, -6.793},
         -80,
         {1.087, -1.949, -3.573},
         {0.707106781, 0, 0.707106781},
         -60,
         {0.981, -1.77, -9.342},
         -46.1,
         {-0.0286208192, 0.0572504971, -1.6392515795},
         false},
    };
    // The foot hangs on the leg. The strut turns separately about the same axis, and the piston
    // slides along it under gearStrutAnim, which must follow the leg through StrutFollower to stay
    // attached.
    for (const Leg& l : legs) {
        // The hinge axis is tilted by 29 degrees (cos 0.8746, sin 0.4848) and mirrored between the
        // two sides.
        const VECTOR3 a = l.minusX ? _V(0.874619707, -0.48480962, 0) : _V(-0.874619707, -0.48480962, 0);
        auto leg = rotate(gearLegAnim, 0.2, 1, gearMesh, l.leg, l.legRef, a, l.legAngle);
        rotate(gearLegAnim, 0.2, 1, gearMesh, l.foot, l.footRef, l.footAxis, l.footAngle, leg);
        auto strut = rotate(gearLegAnim, 0.2, 1, gearMesh, l.strut, l.strutRef, a, l.strutAngle);
        add(gearStrutAnim, 0, 1,
            new MGROUP_TRANSLATE(gearMesh, l.piston.groups, l.piston.count, l.pistonShift), strut);
    }
    SetAnim(typeVariantAnim, 1.0);
}

void StrapOnBooster::DefineRdttAnimation() {
    softLandingAnim = static_cast<int>(CreateAnimation(0.0));
    const GroupSet covers = LowColumn() ? GroupRange(70, 77) : GroupRange(99, 106);
    AddAnimationComponent(static_cast<UINT>(softLandingAnim), 0, 1,
                          Own(new MGROUP_SCALE(ReuseMesh, covers.groups, covers.count, Origin, Zero)));
    // A booster whose motors have already fired gets its covers hidden at once, since
    // CutSoftLanding will not do it a second time.
    if (softLandingFired == 1) SetAnim(softLandingAnim, 1.0);
}

// Piston travel for a leg position, by the law of cosines. The angle falls from 170 to 90 degrees
// as p goes from 0.2 to 1, in step with the 80 degree leg rotation. The last factor is one over
// the 1.6405 m piston shift: at p = 1, (5.7473 - 4.1068) * 0.60957 gives 1.
double StrapOnBooster::StrutFollower(double p) {
    // Zero while only the doors move; the negated comparison sends NaN here as well.
    if (!(p > 0.2)) return 0.0;
    const double angle = 170 * Deg - (p - 0.2) * 1.3962634015954623 * 1.25;
    const double s = (5.7473 - std::sqrt(16.865801 - 16.41556 * std::cos(angle))) * 0.6095702529716549;
    return Clamp01(s);
}

void StrapOnBooster::ApplyGearAnimation() {
    SetAnim(gearLegAnim, gearPosition);
    SetAnim(gearStrutAnim, StrutFollower(gearPosition));
}

void StrapOnBooster::RestoreProbeAnimation() {
    SetAnim(probeAnim, probePosition);
    if (probeState == BoosterMechanismState::Deployed) SetAnim(probeDoneAnim, 1.0);
}

// The probe is the first link of the landing sequence: StartGear waits until it is Deployed, and
// StepSoftLanding does nothing while it is Stowed.
void StrapOnBooster::StartProbe() {
    if (probeState == BoosterMechanismState::Deployed) return;
    if (mainStatus == BoosterMainStatus::Landing || mainStatus == BoosterMainStatus::Landed)
        probeState = BoosterMechanismState::Deploying;
}

void StrapOnBooster::StepProbe() {
    if (probeState != BoosterMechanismState::Deploying) return;
    const double p = probePosition, dt = simdt;
    if (p < 1.0) {
        // Free fall from rest over 100 m; a position below 0 counts as at rest.
        const double v = std::sqrt(1962.0 * std::max(0.0, p));
        // v is the speed after falling 100 * p metres, sqrt(2 * 9.81 * 100 * p). At p = 0.25 it is
        // 22.1 m/s, and a step of 0.1 s leads to about 0.273. The 9.81 * dt term gets the probe
        // moving from p = 0, where v is 0.
        probePosition = std::min(1.0, (100.0 * p + dt * (v + 9.81 * dt)) * 0.01);
    } else {
        probeState = BoosterMechanismState::Deployed;
        SetAnim(probeDoneAnim, 1.0);
    }
    SetAnim(probeAnim, probePosition);
}

// Needs a finished probe and the fourth chute stage, but not that stage's completed opening.
void StrapOnBooster::StartGear() {
    if (gearState == BoosterMechanismState::Deployed || probeState != BoosterMechanismState::Deployed) return;
    if ((mainStatus == BoosterMainStatus::Landing || mainStatus == BoosterMainStatus::Landed) &&
        chuteStage == ChuteStage::Stage4) {
        gearState = BoosterMechanismState::Deploying;
        UpdateTouchdownPoints();
    }
}

// Full travel takes about 3.3 s, of which the doors take the first 0.67 s. The state changes one
// step after the position has reached 1.
void StrapOnBooster::StepGear() {
    if (gearState != BoosterMechanismState::Deploying) return;
    if (gearPosition < 1.0)
        gearPosition = std::min(1.0, gearPosition + 0.3 * simdt);
    else
        gearState = BoosterMechanismState::Deployed;
    ApplyGearAnimation();
}

// Ignition height for a sink speed, rising linearly between two plateaus that it meets exactly: 15
// m at 13.0 m/s and 45.5 m at 16.7 m/s. At 15 m/s it gives about 31.5 m.
double StrapOnBooster::IgnitionHeight(double v) {
    if (v > 16.7) return 45.5;
    if (v < 13.0) return 15.0;
    return 8.243243243243246 * v - 92.16216216216219;
}

void StrapOnBooster::StepSoftLanding() {
    if (probeState == BoosterMechanismState::Stowed) return;
    // Tested before the motor checks, so the canopies can still be released while the motor burns.
    if (chuteStage != ChuteStage::Released && heightAboveGround < chuteReleaseHeight) NextChuteStage();
    if (!softLandingMotors[0]) return;
    const double level = GetThrusterLevel(softLandingMotors[0]);
    if (level > 0.0) {
        // Only a motor at full level is tested for cutting, so after the cut to a lower level this
        // branch no longer acts. The triggers are a sink rate under 0.5 m/s, a height under 0.5 m,
        // or ground contact.
        if (level == 1.0 && (horizonAirspeed.y > -0.5 || heightAboveGround < 0.5 || GroundContact()))
            CutSoftLanding();
        return;
    }
    const double h = IgnitionHeight(std::fabs(horizonAirspeed.y));
    if (h > heightAboveGround) {
        // Fixes the release height at one third of the ignition height: ignition at 30 m releases
        // the chutes below 10 m.
        chuteReleaseHeight = heightAboveGround * 0.3333333333333333;
        SetThrusterLevel(softLandingMotors[0], 1.0);
    }
}

// Runs once per booster; softLandingFired blocks any later call and also records that the covers
// are gone.
void StrapOnBooster::CutSoftLanding() {
    if (softLandingFired == 1) return;
    if (softLandingMotors[0]) {
        const double fmax = GetThrusterMax(softLandingMotors[0]);
        // Level at which thrust carries the weight less 2500 kg, so the booster keeps settling
        // instead of rising. For 50000 kg and 1128150 N it is about 0.41. Without a usable maximum
        // the level is 1.
        const double hover = fmax > 0.0 ? (GetMass() - 2500.0) * 9.81 / fmax : 1.0;
        SetThrusterLevel(softLandingMotors[0], std::min(1.0, hover));
    }
    if (softLandingMotors[1]) SetThrusterLevel(softLandingMotors[1], 1.0);
    if (softLandingMotors[2]) SetThrusterLevel(softLandingMotors[2], 1.0);
    SetAnim(softLandingAnim, 1.0);
    softLandingFired = 1;
}

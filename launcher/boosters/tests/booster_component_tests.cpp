// The components of the booster's truss, chute, gear and motor-cover animations, one table per animation
// set, compared with what the stand-in recorded: intervals, meshes, groups, points, axes, angles, shifts,
// scales and parents, in the order they were added.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "booster_test_support.h"
#include "host/src/runtime/visuals.h"

using namespace booster_test;

namespace {

// Turns the degrees used in the tables into the radians the comparison works in.
constexpr double Deg = 0.017453292519943278;

// Compare turns these into mesh indices: Chute and Gear are read from the loaded booster, Reuse
// and Truss are fixed.
enum class Mesh { Chute, Reuse, Gear, Truss };
enum class Kind { Rotate, Translate, Scale };

// One expected component: its animation (an index into the set's animation list), interval, transform and
// parent (the number of an earlier component of the table, counted from 1; 0 for none).
struct K {
    // A position in the list given to Compare, not the booster's own animation id. It is used
    // there without a bounds check, so it must lie inside that list.
    int anim;
    // Compared exactly, without a tolerance, so both ends must equal the recorded doubles.
    double s0, s1;
    Kind kind;
    Mesh mesh;
    // Order does not matter, as Compare sorts both sides, but a missing or repeated group fails.
    std::vector<UINT> groups;
    // Left at zero for translations, where Compare does not look at it.
    VECTOR3 ref{0, 0, 0};  // rotations and scales
    VECTOR3 v{0, 0, 0};    // axis, shift or scale
    double angle = 0;
    // Counts rows of this table only, so a row inserted or removed earlier shifts the parent
    // numbers of the rows after it.
    int parent = 0;
};

K Rot(int anim, double s0, double s1, Mesh mesh, std::vector<UINT> groups, VECTOR3 ref, VECTOR3 axis,
      double angle, int parent = 0) {
    return {anim, s0, s1, Kind::Rotate, mesh, std::move(groups), ref, axis, angle, parent};
}
// A rotation over the whole interval with no mesh groups of its own: it shows only through the
// components that name it as parent.
K Node(int anim, Mesh mesh, VECTOR3 ref, VECTOR3 axis, double angle, int parent = 0) {
    return Rot(anim, 0, 1, mesh, {}, ref, axis, angle, parent);
}
K Move(int anim, double s0, double s1, Mesh mesh, std::vector<UINT> groups, VECTOR3 shift, int parent = 0) {
    return {anim, s0, s1, Kind::Translate, mesh, std::move(groups), {0, 0, 0}, shift, 0, parent};
}
K Scale(int anim, double s0, double s1, Mesh mesh, std::vector<UINT> groups, VECTOR3 ref, VECTOR3 by) {
    return {anim, s0, s1, Kind::Scale, mesh, std::move(groups), ref, by};
}
// Hiding is a scale to zero about the origin. The origin is compared too, so a part collapsed
// about some other point would not match.
K Hide(int anim, double s0, double s1, Mesh mesh, std::vector<UINT> groups) {
    return Scale(anim, s0, s1, mesh, std::move(groups), {0, 0, 0}, {0, 0, 0});
}

// Both ends are included, and the numbers follow those in before: Range(104, 295, {100, 101})
// gives 2 + 192 = 194 groups.
std::vector<UINT> Range(UINT first, UINT last, std::vector<UINT> before = {}) {
    for (UINT g = first; g <= last; ++g) before.push_back(g);
    return before;
}

void ExpectNear(const VECTOR3& a, const VECTOR3& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-12) << what;
    EXPECT_NEAR(a.y, b.y, 1e-12) << what;
    EXPECT_NEAR(a.z, b.z, 1e-12) << what;
}

// Loads one booster and checks its recorded animation components against a table. LoadType has to
// run before Compare, because it sets the vessel name under which Compare finds the visuals.
class BoosterComponents : public BoosterWorld {
protected:
    // Main status 4 is loaded for each type. The name is built the way the loaded block names its
    // vessel, so type 2 gives TalvekA2_L1. The result can be null, which the tests check before
    // they use it.
    StrapOnBooster* LoadType(int type) {
        Load({BoosterBlock(type, "L1", Free(60000, 0), {"MAINSTATUS 4"})});
        name = "TalvekA" + std::to_string(type) + "_L1";
        return Booster(name);
    }

    // The recorded components of the animations anims, in the order added, against the table.
    void Compare(const StrapOnBooster& b, const std::vector<int>& anims, const std::vector<K>& table) {
        const hl::VisualState& v = *world->visuals(name);
        // Points into the world's own component records, which stay put because nothing here steps
        // or reloads the world. Components of animations outside anims are left out, so row
        // numbers count only the kept ones.
        std::vector<const hl::AnimComponent*> got;
        for (const auto& [id, c] : v.components)
            if (std::find(anims.begin(), anims.end(), static_cast<int>(c.anim)) != anims.end())
                got.push_back(&c);
        // Ends Compare before the loop can index got past its end. It returns from Compare alone,
        // not from the calling test.
        ASSERT_EQ(got.size(), table.size());
        // Turns a recorded component id into the 1-based row number the tables use for parents.
        auto number = [&](uint64_t id) {
            for (size_t i = 0; i < got.size(); ++i)
                if (got[i]->id == id) return static_cast<int>(i + 1);
            // No parent is 0. A parent that belongs to an animation outside the list gives -1,
            // which no row holds, so it shows up as a mismatch rather than passing as no parent.
            return id ? -1 : 0;
        };
        auto meshIndex = [&](Mesh m) {
            switch (m) {
            case Mesh::Chute:
                return b.chuteMesh;
            case Mesh::Gear:
                return b.gearMesh;
            case Mesh::Reuse:
                // The u suffix matters: the lambda's return type is deduced, so every return must
                // have the same unsigned type as the booster's mesh fields.
                return 2u;
            default:
                return 3u;
            }
        };
        for (size_t i = 0; i < table.size(); ++i) {
            const K& e = table[i];
            const hl::AnimComponent& c = *got[i];
            const std::string what = "K" + std::to_string(i + 1);
            EXPECT_EQ(static_cast<int>(c.anim), anims[static_cast<size_t>(e.anim)]) << what;
            EXPECT_EQ(c.state0, e.s0) << what;
            EXPECT_EQ(c.state1, e.s1) << what;
            EXPECT_EQ(c.mesh, meshIndex(e.mesh)) << what;
            // Sorted copies, so that neither the recording nor the table is reordered.
            std::vector<UINT> groups = c.groups, expected = e.groups;
            std::sort(groups.begin(), groups.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(groups, expected) << what;
            EXPECT_EQ(number(c.parent), e.parent) << what;
            // Only the fields that the kind uses are compared. The kind is asserted first, so a
            // wrong one stops the comparison before fields that mean nothing for it are read.
            switch (e.kind) {
            case Kind::Rotate:
                ASSERT_EQ(c.kind, MGROUP_TRANSFORM::ROTATE) << what;
                ExpectNear(c.ref, e.ref, what + " point");
                ExpectNear(c.axis, e.v, what + " axis");
                // Near 2 * Pi, the largest angle in the tables, neighbouring floats lie about
                // 4.8e-7 apart, so rounding stays well under this tolerance.
                EXPECT_NEAR(c.angle, e.angle, 1e-6) << what;  // held as a float
                break;
            case Kind::Translate:
                ASSERT_EQ(c.kind, MGROUP_TRANSFORM::TRANSLATE) << what;
                ExpectNear(c.shift, e.v, what + " shift");
                break;
            case Kind::Scale:
                ASSERT_EQ(c.kind, MGROUP_TRANSFORM::SCALE) << what;
                ExpectNear(c.ref, e.ref, what + " point");
                ExpectNear(c.scale, e.v, what + " scale");
                break;
            }
        }
    }

    // Set by LoadType, read by Compare.
    std::string name;
};

// ---- Trusses, by type -------------------------------------------------------------------------------------

struct TrussCase {
    int type;
    std::vector<K> table;
};

void PrintTo(const TrussCase& c, std::ostream* os) { *os << "type " << c.type; }

class BoosterTrussComponents : public BoosterComponents, public ::testing::WithParamInterface<TrussCase> {};

// Animations: 0 core truss, 1 pair truss, 2 separation parts, 3 pair parts, 4 split parts.
TEST_P(BoosterTrussComponents, AsTheTypeGives) {
    const TrussCase& c = GetParam();
    StrapOnBooster* b = LoadType(c.type);
    ASSERT_NE(b, nullptr);
    // The order of this list gives the animation numbers 0 to 4 used in the tables.
    Compare(
        *b,
        {b->coreTrussAnim, b->pairTrussAnim, b->separationTrussAnim, b->pairTrussPartAnim, b->splitTrussAnim},
        c.table);
}

const Mesh T = Mesh::Truss;

// Side is 1 or -1 and mirrors only the x shifts: the first move is (5, 1, 0) for type 1 and (-5,
// 1, 0) for type 2. There is no row for animation 1, so a component recorded on the pair truss
// would fail the count.
std::vector<K> InnerTruss(double side) {
    // The core truss runs in three steps on one animation: the fixed parts vanish by 0.01, the two
    // halves drift until 0.99, then they vanish as well. Swapping rows fails, since they are
    // matched by position.
    return {Hide(0, 0, 0.01, T, {1, 4, 5, 9}),
            Move(0, 0.01, 0.99, T, {6, 7, 8}, {5 * side, 1, 0}),
            Move(0, 0.01, 0.99, T, {0, 2, 3}, {-1.5 * side, 2, 0}),
            Hide(0, 0.99, 1, T, {0, 2, 3, 6, 7, 8}),
            Hide(2, 0, 1, T, {14, 16, 17, 18, 20, 21, 22, 27}),
            Hide(3, 0, 1, T, {15, 19, 23, 24, 25, 26}),
            Hide(4, 0, 1, T, {10, 11, 12, 13})};
}

// Here the core truss shifts carry the opposite sign to InnerTruss, and the pair truss has its own
// vanish, drift and vanish on animation 1. Animation 3 has no row, so a pair part recorded for
// these types would fail the count.
std::vector<K> OuterTruss(double side) {
    return {Hide(0, 0, 0.01, T, {7, 8, 10, 14}),
            Move(0, 0.01, 0.99, T, {11, 12, 13}, {-5 * side, 1, 0}),
            Move(0, 0.01, 0.99, T, {5, 6, 9}, {1.5 * side, 1.8, 0}),
            Hide(0, 0.99, 1, T, {5, 6, 9, 11, 12, 13}),
            Hide(1, 0, 0.01, T, {0, 3}),
            Move(1, 0.01, 0.99, T, {1, 2, 4}, {2.5 * side, -4, 0}),
            Hide(1, 0.99, 1, T, {1, 2, 4}),
            Hide(2, 0, 1, T, {19, 20, 21, 22, 23, 24, 25, 26}),
            Hide(4, 0, 1, T, {15, 16, 17, 18})};
}

// Types 1 and 2 mirror each other, as do 3 and 4, so two tables with a sign cover all four.
INSTANTIATE_TEST_SUITE_P(EveryType, BoosterTrussComponents,
                         ::testing::Values(TrussCase{1, InnerTruss(1)}, TrussCase{2, InnerTruss(-1)},
                                           TrussCase{3, OuterTruss(1)}, TrussCase{4, OuterTruss(-1)}),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

// ---- Parachutes (type 2, High quality) --------------------------------------------------------------------

TEST_F(BoosterComponents, Chutes) {
    StrapOnBooster* b = LoadType(2);
    ASSERT_NE(b, nullptr);
    using A = ChuteAnim;
    const Mesh C = Mesh::Chute, R = Mesh::Reuse;
    const std::vector<UINT> pack = {1}, first = Range(2, 50), second = Range(51, 99);
    // The two main canopies, 194 groups each: a run of 192 and two separate groups that must move
    // with it.
    const std::vector<UINT> plus = Range(104, 295, {100, 101}), minus = Range(296, 487, {102, 103});
    const std::vector<UINT> firstCover = {94}, secondCover = {93}, harness = Range(87, 90), armMinus = {91},
                            armPlus = {79};
    const std::vector<UINT> covers = {27, 71, 72, 73, 75, 76, 77, 78, 81, 82, 83, 84, 85, 86};
    const VECTOR3 firstStowage = {0, -2.18, -10.7}, secondStowage = {0, -2.18, -9.65}, tail = {0, -2, -12.35};
    const VECTOR3 stowPlus = {1.3, -1.73, -9.95}, stowMinus = {-1.3, -1.73, -9.95};
    const VECTOR3 riserPlus = {1.981, -1.673, -11.521}, riserMinus = {-1.981, -1.673, -11.521};
    const VECTOR3 pivot = {0, 1.79, 0}, armPivotPlus = {0.873, 1.312, -1.562},
                  armPivotMinus = {-0.873, 1.312, -1.562};
    const VECTOR3 landPlus = {0.873, 1.768, -1.634}, landMinus = {-0.873, 1.768, -1.634};
    const VECTOR3 x = {1, 0, 0}, y = {0, 1, 0}, negX = {-1, 0, 0}, negY = {0, -1, 0};
    // The tilt is in radians, about 16.2 degrees. The drift angle is taken from the loaded
    // booster, as the expected release shift depends on it; the two checks below hold it to one
    // full turn.
    const double tilt = 0.2831098579659999, th = b->releaseDriftAngle;
    EXPECT_GE(th, 0.0);
    EXPECT_LE(th, 2 * Pi);
    // The drift is 70 sideways in the direction th and 15 down: th = 0 would give (70, -15, 0).
    const VECTOR3 top = {0, 15, 0}, drift = {70 * std::cos(th), -15, 70 * std::sin(th)},
                  ground = {0, -4.598, 0};

    // Scales on the same parts multiply: 50.5 followed by 0.9900990099 leaves a length factor of
    // 50. In stage 4, K36 and K37 undo the turns of K34 and K33 at equal progress: -3 with 3
    // degrees, and -tilt with tilt about the same axis. K38 and K39 do so on the plus side. The
    // canopies, hung on K37 and K39 through their yaw nodes, thus follow the riser points without
    // taking on the harness tilt.
    std::vector<K> t = {
        // Stage 1: K1 to K8.
        Move(A::Stage1Deploy, 0, 1, R, firstCover, {0, 0, -70}),
        Hide(A::Stage1Done, 0, 1, R, firstCover),
        Scale(A::Stage1Deploy, 0, 0.9, C, first, firstStowage, {1, 1, 50.5}),
        Scale(A::Stage1Deploy, 0.9, 0.95, C, first, firstStowage, {1, 1, 0.9900990099}),
        Scale(A::Stage1Deploy, 0.7, 0.95, C, first, firstStowage, {20, 20, 1}),
        Move(A::Stage1Deploy, 0.95, 1, C, first, {0, 0.18, -1.65}),
        Node(A::Stage1Yaw, C, tail, y, 2 * Pi),
        Rot(A::Stage1Pitch, 0, 1, C, first, tail, x, Pi, 7),
        // Stage 2: K9 to K18.
        Hide(A::Stage2Deploy, 0, 0.01, C, pack),
        Move(A::Stage2Deploy, 0, 0.01, C, first, {0, -0.18, 1.65}),
        Move(A::Stage2Deploy, 0.01, 1, C, first, {0, 0, -75}),
        Hide(A::Stage2Done, 0, 1, C, first),
        Scale(A::Stage2Deploy, 0.01, 0.9, C, second, secondStowage, {1, 1, 50.5}),
        Scale(A::Stage2Deploy, 0.9, 0.95, C, second, secondStowage, {1, 1, 0.9900990099}),
        Scale(A::Stage2Deploy, 0.7, 0.95, C, second, secondStowage, {50, 50, 1}),
        Move(A::Stage2Deploy, 0.95, 1, C, second, {0, 0.18, -2.7}),
        Node(A::Stage2Yaw, C, tail, y, 2 * Pi),
        Rot(A::Stage2Pitch, 0, 1, C, second, tail, x, Pi, 17),
        // Stage 3: K19 to K31.
        Move(A::Stage3Deploy, 0.01, 1, R, secondCover, {0, 0, -110}),
        Hide(A::Stage3Done, 0, 1, R, secondCover),
        Move(A::Stage3Deploy, 0, 0.01, C, second, {-0.65, 0, 0.05}),
        Move(A::Stage3Deploy, 0.01, 1, C, second, {0, 0, -110}),
        Hide(A::Stage3Done, 0, 1, C, second),
        Scale(A::Stage3Deploy, 0, 0.95, C, plus, stowPlus, {1, 1, 50.5}),
        Scale(A::Stage3Deploy, 0.5, 0.95, C, plus, stowPlus, {100, 100, 1}),
        Move(A::Stage3Deploy, 0.95, 0.98, C, plus, {0.681, 0.057, -1.571}),
        Scale(A::Stage3Deploy, 0.98, 1, C, plus, riserPlus, {1, 1, 0.9900990099}),
        Scale(A::Stage3Deploy, 0, 0.95, C, minus, stowMinus, {1, 1, 50.5}),
        Scale(A::Stage3Deploy, 0.5, 0.95, C, minus, stowMinus, {100, 100, 1}),
        Move(A::Stage3Deploy, 0.95, 0.98, C, minus, {-0.681, 0.057, -1.571}),
        Scale(A::Stage3Deploy, 0.98, 1, C, minus, riserMinus, {1, 1, 0.9900990099}),
        // Stage 4, the harness and its nodes: K32 to K39.
        Hide(A::Stage4Done, 0, 1, R, covers),
        Rot(A::Stage4Deploy, 0, 1, R, harness, pivot, negX, -tilt),
        Rot(A::Stage4Deploy, 0, 1, R, armMinus, armPivotMinus, negY, -3 * Deg, 33),
        Rot(A::Stage4Deploy, 0, 1, R, armPlus, armPivotPlus, negY, 3 * Deg, 33),
        Rot(A::Stage4Deploy, 0, 1, C, {}, riserMinus, negY, 3 * Deg, 34),
        Rot(A::Stage4Deploy, 0, 1, C, {}, riserMinus, negX, tilt, 36),
        Rot(A::Stage4Deploy, 0, 1, C, {}, riserPlus, negY, -3 * Deg, 35),
        Rot(A::Stage4Deploy, 0, 1, C, {}, riserPlus, negX, tilt, 38),
        // The landing swing: K40 to K48.
        Rot(A::HarnessPitch, 0, 1, R, harness, pivot, x, 2 * Pi),
        Node(A::MinusYaw, R, landMinus, y, Pi / 3, 40),
        Rot(A::MinusSwing, 0, 1, R, armMinus, landMinus, x, 3 * Deg, 41),
        Node(A::MinusYaw, C, landMinus, y, Pi / 3, 40),
        Rot(A::MinusSwing, 0, 1, C, minus, landMinus, x, 3 * Deg, 43),
        Node(A::PlusYaw, R, landPlus, y, Pi / 3, 40),
        Rot(A::PlusSwing, 0, 1, R, armPlus, landPlus, x, 3 * Deg, 45),
        Node(A::PlusYaw, C, landPlus, y, Pi / 3, 40),
        Rot(A::PlusSwing, 0, 1, C, plus, landPlus, x, 3 * Deg, 47),
        // Main canopies aimed at the tail: K49 to K52.
        Node(A::MainMinusYaw, C, riserMinus, y, Pi / 3, 37),
        Rot(A::MainMinusPitch, 0, 1, C, minus, riserMinus, x, Pi, 49),
        Node(A::MainPlusYaw, C, riserPlus, y, Pi / 3, 39),
        Rot(A::MainPlusPitch, 0, 1, C, plus, riserPlus, x, Pi, 51),
    };
    // The release: K53 to K72, each phase for every part of its group before the next phase.
    const std::pair<Mesh, std::vector<UINT>> reuseParts[] = {{R, harness}, {R, armMinus}, {R, armPlus}};
    const std::pair<Mesh, std::vector<UINT>> canopies[] = {{C, minus}, {C, plus}};
    // Appends four rows for each part, phase by phase, with no parent. The parameter is auto
    // because the two arrays differ in length, three parts and two.
    auto release = [&](const auto& parts) {
        for (const auto& [m, g] : parts) t.push_back(Scale(A::Release, 0, 0.1, m, g, top, {1, 0.7, 1}));
        for (const auto& [m, g] : parts) t.push_back(Rot(A::Release, 0.1, 0.5, m, g, top, negY, Pi / 3));
        for (const auto& [m, g] : parts) t.push_back(Move(A::Release, 0.1, 1, m, g, drift));
        // Overlaps the drift in time: the parts flatten to zero height about the ground point
        // while they spread by 1.2 and move away.
        for (const auto& [m, g] : parts) t.push_back(Scale(A::Release, 0.2, 1, m, g, ground, {1.2, 0, 1.2}));
    };
    // The harness and arms come first as K53 to K64, then the canopies as K65 to K72; the reverse
    // order would fail row by row.
    release(reuseParts);
    release(canopies);
    // Checks the table itself, 52 rows written out and 20 from the release, so that a slip in it
    // is told apart from a wrong recording.
    ASSERT_EQ(t.size(), 72u);
    // The whole array is passed in its own order, so each ChuteAnim value in the table serves as
    // an index into chuteAnims.
    Compare(*b, std::vector<int>(std::begin(b->chuteAnims), std::end(b->chuteAnims)), t);
}

// ---- Gear, probe and motor covers (type 2, High quality)
// ----------------------------------------------------

TEST_F(BoosterComponents, GearProbeAndMotorCovers) {
    StrapOnBooster* b = LoadType(2);
    ASSERT_NE(b, nullptr);
    // Must keep the order of the list passed to Compare at the end, from Leg = 0 for the gear leg
    // animation to Covers = 5 for the soft landing one.
    enum { Leg, Strut, Variant, Probe, ProbeDone, Covers };
    const Mesh R = Mesh::Reuse, G = Mesh::Gear;
    // The leg animation is shared by two meshes: these rows use its first fifth, and the gear mesh
    // rows added below run from 0.2 to 1.
    std::vector<K> t = {
        Rot(Leg, 0, 0.2, R, {43}, {0, -2.365, 19.68}, {-1, 0, 0}, 78 * Deg),
        Hide(Variant, 0, 1, R, {92, 67}),
        Rot(Leg, 0, 0.2, R, {11, 53}, {-1.902, -1.274, 0}, {0, 0, -1}, 90 * Deg),
        Rot(Leg, 0, 0.2, R, {13, 46}, {1.902, -1.274, 0}, {0, 0, 1}, 90 * Deg),
        Rot(Leg, 0, 0.2, R, {24, 48}, {-1.88, -1.15, 0}, {0, 0, -1}, 90 * Deg),
        Rot(Leg, 0, 0.2, R, {1, 42}, {1.88, -1.15, 0}, {0, 0, 1}, 90 * Deg),
        Rot(Leg, 0, 0.2, R, {10, 40}, {-0.591, -2.531, 0}, {0, 0, 1}, 90 * Deg),
        Rot(Leg, 0, 0.2, R, {3, 39}, {0.591, -2.531, 0}, {0, 0, -1}, 90 * Deg),
        Rot(Leg, 0, 0.2, R, {49}, {-1.978, -1.675, -4.225}, {-0.225399, 0.216951, -0.949804}, 90 * Deg),
        Rot(Leg, 0, 0.2, R, {31}, {1.978, -1.675, -4.225}, {0.225399, 0.216951, -0.949804}, -90 * Deg),
        Move(Probe, 0, 1, R, {96}, {0, -100, 0}),
        Hide(ProbeDone, 0, 1, R, {96}),
    };
    // One gear leg. Angles are in degrees and are converted when the rows are built; the leg and
    // the strut turn about a common axis chosen by the loop, while the foot brings its own.
    struct LegRow {
        std::vector<UINT> leg, foot, strut, piston;
        VECTOR3 legRef;
        double legAngle;
        VECTOR3 footRef, footAxis;
        double footAngle;
        VECTOR3 strutRef;
        double strutAngle;
        VECTOR3 piston_;
    };
    // Unit vectors that are mirror images in x, for the legs at negative and at positive x.
    const VECTOR3 aMinus = {0.874619707, -0.48480962, 0}, aPlus = {-0.874619707, -0.48480962, 0};
    // Negative and positive x alternate, which the loop relies on when it picks the axis from the
    // index.
    const LegRow legs[] = {
        {{10, 12, 13, 14, 27, 28},
         {70},
         {4, 5},
         {26, 29},
         {-0.324, -2.048, 17.162},
         -80,
         {-1.087, -1.949, 13.949},
         {-0.707106781, 0, -0.707106781},
         -60,
         {-0.99, -1.795, 19.711},
         -46.1,
         {0.0286208192, 0.0572504971, 1.6392515795}},
        {{8, 17, 20, 21, 24, 25},
         {71},
         {0, 1},
         {23, 31},
         {0.324, -2.048, 17.162},
         80,
         {1.087, -1.949, 13.949},
         {0.707106781, 0, -0.707106781},
         60,
         {0.99, -1.795, 19.711},
         46.1,
         {-0.0286208192, 0.0572504971, 1.6392515795}},
        {{42, 43, 47, 48, 51, 52},
         {68},
         {58, 61},
         {44, 45},
         {-0.315, -2.023, -6.793},
         80,
         {-1.087, -1.949, -3.573},
         {-0.707106781, 0, 0.707106781},
         60,
         {-0.981, -1.77, -9.342},
         46.1,
         {0.0286208192, 0.0572504971, -1.6392515795}},
        {{37, 38, 40, 54, 56, 65},
         {69},
         {41, 62},
         {36, 39},
         {0.315, -2.023, -6.793},
         -80,
         {1.087, -1.949, -3.573},
         {0.707106781, 0, 0.707106781},
         -60,
         {0.981, -1.77, -9.342},
         -46.1,
         {-0.0286208192, 0.0572504971, -1.6392515795}},
    };
    for (int i = 0; i < 4; ++i) {
        const LegRow& l = legs[i];
        const VECTOR3 a = i % 2 == 0 ? aMinus : aPlus;
        // The number the leg row is about to get, taken before anything is pushed. For the first
        // leg t holds 12 rows, so the leg is 13, the foot 14 with parent 13, the strut 15 and the
        // piston 16 with parent 15.
        const int first = static_cast<int>(t.size()) + 1;
        t.push_back(Rot(Leg, 0.2, 1, G, l.leg, l.legRef, a, l.legAngle * Deg));
        t.push_back(Rot(Leg, 0.2, 1, G, l.foot, l.footRef, l.footAxis, l.footAngle * Deg, first));
        t.push_back(Rot(Leg, 0.2, 1, G, l.strut, l.strutRef, a, l.strutAngle * Deg));
        // The strut is the third row of the leg, hence first + 2. The piston slides on its own
        // animation but is carried along by the strut's turn.
        t.push_back(Move(Strut, 0, 1, G, l.piston, l.piston_, first + 2));
    }
    // Eight groups, 99 to 106, hidden together as the last row.
    t.push_back(Hide(Covers, 0, 1, R, Range(99, 106)));
    // 12 rows written out, 4 legs of 4 rows and the covers make 29.
    ASSERT_EQ(t.size(), 29u);
    Compare(*b,
            {b->gearLegAnim, b->gearStrutAnim, b->typeVariantAnim, b->probeAnim, b->probeDoneAnim,
             b->softLandingAnim},
            t);
}

}  // namespace

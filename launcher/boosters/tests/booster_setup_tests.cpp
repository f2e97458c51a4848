// Booster set-up by type: tanks, chambers, motors, nose thrusters, attachments, meshes and drag shape.
#include <cmath>

#include <algorithm>
#include <cctype>

#include "booster_test_support.h"
#include "host/src/runtime/visuals.h"

using namespace booster_test;

namespace {

// The tolerance is absolute and applies to each component on its own. Directions are compared as
// stored, so a vector of the right direction but another length fails.
void ExpectVec(const VECTOR3& actual, const VECTOR3& expected, double tol = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

struct ThrusterSpec {
    VECTOR3 pos, dir;
    double thrust, isp0;
};

// The null check has to come first because the queries below need a valid handle. Being an ASSERT
// in a helper, it ends only this function, and the calling test goes on with its next check.
void ExpectThruster(const StrapOnBooster* b, THRUSTER_HANDLE th, const ThrusterSpec& s,
                    PROPELLANT_HANDLE tank) {
    ASSERT_NE(th, nullptr);
    VECTOR3 p, d;
    b->GetThrusterRef(th, p);
    b->GetThrusterDir(th, d);
    ExpectVec(p, s.pos);
    ExpectVec(d, s.dir);
    EXPECT_DOUBLE_EQ(b->GetThrusterMax0(th), s.thrust);
    EXPECT_DOUBLE_EQ(b->GetThrusterIsp0(th), s.isp0);
    EXPECT_EQ(b->GetThrusterResource(th), tank);
}

std::string Lower(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return s;
}

std::string Name(int type) { return "TalvekA" + std::to_string(type) + "_L1"; }

// An animation stores only keys of its components, so the lookup takes two steps: the animation
// gives the key, and the key gives the component. at() throws on a missing entry, so a wrong index
// fails the test instead of reading elsewhere. The reference points into the visual state and
// lives no longer than that.
const hl::AnimComponent& Component(const hl::VisualState* vis, int anim, size_t index) {
    return vis->components.at(vis->animations.at(anim).components.at(index));
}

class BoosterSetup : public BoosterWorld {
protected:
    StrapOnBooster* LoadType(int type) {
        Load({BoosterBlock(type, "L1", Landed(), {})});
        return Booster("TalvekA" + std::to_string(type) + "_L1");
    }
};

// Type 2 stands in for the others here; what differs by type is checked in BoosterTypes.
TEST_F(BoosterSetup, FixedSetupIsTheSameForEveryType) {
    StrapOnBooster* b = LoadType(2);
    ASSERT_NE(b, nullptr);
    EXPECT_DOUBLE_EQ(b->GetSize(), 30.0);
    EXPECT_FALSE(b->GetEnableFocus());

    // Capacities are in kg, in the order of the tank indices. The loop checks that order too, so
    // creating the tanks in another sequence fails even if the handles and masses are right.
    const double capacities[6] = {310000, 2500, 130, 300, 300, 5000};
    PROPELLANT_HANDLE tanks[6] = {b->mainTank,           b->separationTank, b->auxSeparationTank,
                                  b->pairSeparationTank, b->rcsTank,        b->softLandingTank};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b->GetPropellantHandleByIndex(i), tanks[i]) << i;
        EXPECT_DOUBLE_EQ(b->GetPropellantMaxMass(tanks[i]), capacities[i]) << i;
    }

    const VECTOR3 chambers[4] = {
        {-0.8, -0.8, -12.35}, {0.8, -0.8, -12.35}, {-0.8, 0.8, -12.35}, {0.8, 0.8, -12.35}};
    for (int i = 0; i < 4; ++i) {
        ExpectThruster(b, b->chambers[i], {chambers[i], {0, 0, 1}, 1977696, 3306}, b->mainTank);
        EXPECT_EQ(b->GetGroupThruster(THGROUP_MAIN, i), b->chambers[i]);
        // The chambers come first, so the core finds the first chamber at index 0.
        EXPECT_EQ(b->GetThrusterHandleByIndex(i), b->chambers[i]);
    }
    EXPECT_EQ(b->GetGroupThrusterCount(THGROUP_MAIN), 4u);

    // Nose thrusters and their groups.
    const ThrusterSpec rcs[6] = {{{2, 0, 20}, {0, -1, 0}, 6867, 3291}, {{-2, 0, 20}, {0, -1, 0}, 6867, 3291},
                                 {{2, 0, 20}, {0, 1, 0}, 6867, 3291},  {{-2, 0, 20}, {0, 1, 0}, 6867, 3291},
                                 {{-2, 0, 20}, {1, 0, 0}, 6867, 3291}, {{2, 0, 20}, {-1, 0, 0}, 6867, 3291}};
    // The six thrusters sit in the nose at z = 20, two for each vertical direction and one for
    // each sideways direction.
    for (int i = 0; i < 6; ++i) ExpectThruster(b, b->rcsThrusters[i], rcs[i], b->rcsTank);
    struct Group {
        THGROUP_TYPE type;
        std::vector<int> members;
    };
    // The four vertical thrusters serve two groups each. Thrusters 0 and 1 both push down at the
    // nose and pitch it down. Thrusters 0 and 3 push down at x = 2 and up at x = -2, so their
    // forces cancel and only a roll remains.
    const Group groups[6] = {{THGROUP_ATT_PITCHDOWN, {0, 1}}, {THGROUP_ATT_PITCHUP, {2, 3}},
                             {THGROUP_ATT_BANKRIGHT, {0, 3}}, {THGROUP_ATT_BANKLEFT, {1, 2}},
                             {THGROUP_ATT_YAWRIGHT, {4}},     {THGROUP_ATT_YAWLEFT, {5}}};
    for (const Group& g : groups) {
        ASSERT_EQ(b->GetGroupThrusterCount(g.type), g.members.size()) << g.type;
        for (size_t i = 0; i < g.members.size(); ++i)
            EXPECT_EQ(b->GetGroupThruster(g.type, i), b->rcsThrusters[g.members[i]]) << g.type;
    }
}

// Per type: side of the dump nozzle and of the pair-separation motor, separation motors, attachments.
struct TypeCase {
    int type;
    double dumpX;     // x of the dump valve's thrust direction
    double pairSign;  // +1: pair-separation record as stored, -1: mirrored
    bool outer;       // separation motors and ABLOCK
    // Used only when outer is true, which is why inner types pass 0. Its sign also selects the
    // sign of the attachment's rotation vector.
    double ablockX;
};

class BoosterTypes : public BoosterSetup, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(BoosterTypes, TypeDependentSetup) {
    const TypeCase c = GetParam();
    StrapOnBooster* b = LoadType(c.type);
    ASSERT_NE(b, nullptr);

    // The dump direction is not a unit vector: 0.0625 + 0.1875 + 0.25 = 0.5, a length of about
    // 0.707. Normalising it would break this check.
    ExpectThruster(b, b->dumpThruster, {{0, -2.463, 1.967}, {c.dumpX, 0.4330127, 0.5}, 100, 0.060042},
                   b->mainTank);
    ASSERT_EQ(b->GetGroupThrusterCount(b->dumpGroup), 1u);

    const double s = c.pairSign;
    ExpectThruster(b, b->pairSeparationMotor, {{0, 0, 0}, {s * 0.9055688, 0.42419942, 0}, 490500, 2200},
                   b->pairSeparationTank);

    if (c.outer) {
        // The right outer booster uses the mirror images of the left one's records.
        const double m = c.type == 3 ? -1 : 1;
        // m flips x in both position and direction: motor 0 sits at x = 1.946 on type 4 and at x =
        // -1.946 on type 3, while y and z stay the same.
        ExpectThruster(b, b->separationMotors[0],
                       {{m * 1.946, 0.577, -15}, {m * -0.95881973, -0.28401534, 0}, 588600, 2200},
                       b->separationTank);
        ExpectThruster(b, b->separationMotors[3],
                       {{m * -5.971, 2.6, 15}, {m * 0.91685116, -0.39922919, 0}, 588600, 2200},
                       b->separationTank);
        ExpectThruster(b, b->auxSeparationMotors[1],
                       {{m * -5.477, 3.132, 15}, {m * 0.76604444, -0.64278761, 0}, 98100, 2200},
                       b->auxSeparationTank);
        EXPECT_EQ(b->GetGroupThrusterCount(b->separationGroup), 4u);
        EXPECT_EQ(b->GetGroupThrusterCount(b->auxSeparationGroup), 2u);
        // Both tanks start full, at the capacities checked in FixedSetupIsTheSameForEveryType.
        EXPECT_DOUBLE_EQ(b->GetPropellantMass(b->separationTank), 2500);
        EXPECT_DOUBLE_EQ(b->GetPropellantMass(b->auxSeparationTank), 130);

        // The argument false selects attachments towards a child and true those towards a parent.
        // The booster thus holds its partner as a child and hangs on the core as a child itself.
        ASSERT_EQ(b->AttachmentCount(false), 1u);
        ASSERT_EQ(b->GetAttachmentHandle(false, 0), b->hPartnerAttach);
        VECTOR3 p, d, r;
        b->GetAttachmentParams(b->hPartnerAttach, p, d, r);
        ExpectVec(p, {c.ablockX, 1.634, -12.35});
        ExpectVec(d, {0, 0, -1});
        ExpectVec(r, {(c.ablockX > 0 ? 1 : -1) * 0.688354576, -0.72537437, 0});
        EXPECT_STREQ(b->GetAttachmentId(b->hPartnerAttach), "ABLOCK");
    } else {
        EXPECT_EQ(b->separationMotors[0], nullptr);
        EXPECT_EQ(b->separationGroup, nullptr);
        // An inner booster still has both tanks, so the tank indices stay the same for every type,
        // but they are empty because it has no motors to feed.
        EXPECT_DOUBLE_EQ(b->GetPropellantMass(b->separationTank), 0);
        EXPECT_DOUBLE_EQ(b->GetPropellantMass(b->auxSeparationTank), 0);
        EXPECT_EQ(b->AttachmentCount(false), 0u);
        EXPECT_EQ(b->hPartnerAttach, nullptr);
    }

    ASSERT_EQ(b->AttachmentCount(true), 1u);
    ASSERT_EQ(b->GetAttachmentHandle(true, 0), b->hCoreAttach);
    VECTOR3 p, d, r;
    b->GetAttachmentParams(b->hCoreAttach, p, d, r);
    ExpectVec(p, {0, 0, -12.35});
    ExpectVec(d, {0, 0, 1});
    ExpectVec(r, {0, -1, 0});
    EXPECT_STREQ(b->GetAttachmentId(b->hCoreAttach), "CBLOCK");

    // Flames and particle streams: four main flames and three streams on the first chamber, sixteen nose
    // flames, the dump stream, a flame and a stream per flame position of the separation motors, and the
    // pair-separation motor's four flames and one stream; four flames and a stream for each of the three
    // soft-landing motors.
    const hl::VisualState* vis = world->visuals(Name(c.type));
    ASSERT_NE(vis, nullptr);
    size_t motorFlames = 0, rcsFlames = 0, mainFlames = 0, softLandingFlames = 0;
    for (const auto& e : vis->exhausts) {
        // This test by thruster must come first. The soft-landing flames are 10 or 8 long, match
        // neither length tested below, and would end up counted as nose flames.
        if (e.thruster == b->softLandingMotors[0] || e.thruster == b->softLandingMotors[1] ||
            e.thruster == b->softLandingMotors[2]) {
            ++softLandingFlames;
            EXPECT_DOUBLE_EQ(e.length, e.thruster == b->softLandingMotors[0] ? 10 : 8);
            EXPECT_DOUBLE_EQ(e.width, e.thruster == b->softLandingMotors[0] ? 1 : 1.2);
            EXPECT_EQ(e.tex, b->motorExhaustTex);
        } else if (e.length == 6) {
            ++motorFlames;
            EXPECT_DOUBLE_EQ(e.width, 0.7);
            EXPECT_EQ(e.tex, b->motorExhaustTex);
        } else if (e.length == 80) {
            ++mainFlames;
            EXPECT_DOUBLE_EQ(e.width, 4.5);
            EXPECT_DOUBLE_EQ(e.lofs, 1.0);
            EXPECT_EQ(e.tex, b->mainExhaustTex);
        } else {
            ++rcsFlames;
            EXPECT_EQ(e.tex, b->rcsExhaustTex);
        }
    }
    EXPECT_EQ(mainFlames, 4u);
    EXPECT_EQ(rcsFlames, 16u);
    // The pair-separation motor gives 4 flames on every type; an outer booster adds 22 for its
    // separation motors, which makes 26.
    EXPECT_EQ(motorFlames, c.outer ? 26u : 4u);
    EXPECT_EQ(softLandingFlames, 12u);
    // An inner booster has 3 streams on the first chamber, 1 for the dump, 1 for the
    // pair-separation motor and 3 for soft landing, together 8. An outer one adds one for each of
    // its 22 separation flames, which makes 30.
    EXPECT_EQ(vis->streams.size(), c.outer ? 30u : 8u);
    for (unsigned id : b->mainExhausts) EXPECT_GT(id, 0u);

    // Body, fairing, reuse equipment, truss, chutes, gear; chutes and gear hidden from outside.
    EXPECT_EQ(b->GetMeshCount(), 6u);
    // Indices follow the order of the list above, so chutes and gear move down when an optional
    // mesh is left out.
    EXPECT_EQ(b->chuteMesh, 4u);
    EXPECT_EQ(b->gearMesh, 5u);
    EXPECT_GE(b->dumpAnim, 0);
    EXPECT_DOUBLE_EQ(b->GetAnimation(b->dumpAnim), 0.0);
    // The gimbal animations rest at 0.5, the middle of their range, so that a chamber can swing to
    // both sides.
    EXPECT_DOUBLE_EQ(b->GetAnimation(b->gimbalAnimPitch), 0.5);
    EXPECT_DOUBLE_EQ(b->GetAnimation(b->gimbalAnimYaw), 0.5);
    // Dump valve, then a pitch node and a yaw component per chamber; the truss (seven components for an
    // inner booster, nine for an outer one), the chutes (72), the gear (28) and the motor covers (1).
    EXPECT_EQ(b->animComponents.size(), 9u + (c.outer ? 9u : 7u) + 72u + 28u + 1u);
}

// The two signs do not go together: the dump nozzle has the same side on types 1 and 3, the
// pair-separation motor on types 1 and 4. Neither can be derived from the other.
INSTANTIATE_TEST_SUITE_P(ByType, BoosterTypes,
                         ::testing::Values(TypeCase{1, 0.25, 1, false, 0}, TypeCase{2, -0.25, -1, false, 0},
                                           TypeCase{3, 0.25, -1, true, 4.096},
                                           TypeCase{4, -0.25, 1, true, -4.096}),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

// Meshes and the dump-valve and gimbal animations by type and mesh quality. The body mesh and the gimbal
// treat every quality but 0 and 1 as Low; the fairing, reuse and truss meshes and the dump-valve group
// only 2.
struct MeshCase {
    int type, quality;
    // Names in mesh index order, without the "Talvek\" folder that the test puts in front.
    std::vector<std::string> meshes;
    // Group index within the fairing mesh. Types outside 1..4 have no fairing, and their rows are
    // not checked against this value.
    UINT dumpGroup;
    // Number of body mesh groups that the yaw component of one chamber turns.
    size_t chamberGroups;
};

class BoosterMeshes : public BoosterSetup, public ::testing::WithParamInterface<MeshCase> {};

TEST_P(BoosterMeshes, MeshesAndAnimationsByTypeAndQuality) {
    const MeshCase& c = GetParam();
    // The quality comes from a configuration file, which has to be in place before the booster is
    // loaded.
    SetMeshQuality(c.quality);
    StrapOnBooster* b = LoadType(c.type);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->meshQuality, c.quality);
    const hl::VisualState* vis = world->visuals(Name(c.type));
    ASSERT_NE(vis, nullptr);
    std::vector<std::string> names;
    for (const auto& m : vis->meshes) names.push_back(m.name);
    std::vector<std::string> expected;
    for (const std::string& m : c.meshes) expected.push_back(Lower("Talvek\\" + m));
    // Comparing the whole list checks names, order and count together. The expected names are
    // lowered because the host reports them in lower case.
    EXPECT_EQ(names, expected);
    // Gear is last and chutes come just before it, whatever else is loaded. Type 3 at quality 2
    // has no truss mesh, so its chutes are at index 3 and its gear at 4.
    ASSERT_EQ(b->gearMesh + 1, vis->meshes.size());
    EXPECT_EQ(b->chuteMesh + 1, b->gearMesh);
    EXPECT_EQ(vis->meshes[b->chuteMesh].visibility, MESHVIS_COCKPIT);
    EXPECT_EQ(vis->meshes[b->gearMesh].visibility, MESHVIS_COCKPIT);
    EXPECT_EQ(vis->meshes[0].visibility, MESHVIS_EXTERNAL);

    if (c.type < 1 || c.type > 4) {
        // No fairing mesh: no dump-valve animation, and only the chute animations act on the chute mesh.
        EXPECT_EQ(b->dumpAnim, -1);
        // Without fairing, reuse and truss meshes the chutes move up to index 1, where the fairing
        // is on types 1..4. An animation still aimed at a fixed index 1 would move the chutes, and
        // this loop would catch it.
        for (const auto& entry : vis->components) {
            if (entry.second.mesh != b->chuteMesh) continue;
            EXPECT_NE(std::find(std::begin(b->chuteAnims), std::end(b->chuteAnims),
                                static_cast<int>(entry.second.anim)),
                      std::end(b->chuteAnims))
                << "animation " << entry.second.anim;
        }
    } else {
        const hl::AnimComponent& dump = Component(vis, b->dumpAnim, 0);
        EXPECT_EQ(dump.kind, MGROUP_TRANSFORM::SCALE);
        EXPECT_EQ(dump.mesh, 1u);
        EXPECT_EQ(dump.groups, std::vector<UINT>{c.dumpGroup});
        // Scaling to zero on all axes makes the group vanish when the animation reaches its end.
        ExpectVec(dump.scale, {0, 0, 0});
    }

    const VECTOR3 chambers[4] = {
        {-0.8, -0.8, -12.35}, {0.8, -0.8, -12.35}, {-0.8, 0.8, -12.35}, {0.8, 0.8, -12.35}};
    ASSERT_EQ(vis->animations[b->gimbalAnimPitch].components.size(), 4u);
    ASSERT_EQ(vis->animations[b->gimbalAnimYaw].components.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const hl::AnimComponent& pitch = Component(vis, b->gimbalAnimPitch, i);
        const hl::AnimComponent& yaw = Component(vis, b->gimbalAnimYaw, i);
        // The pitch component moves no mesh groups itself. It serves as the parent of the yaw
        // component, which holds the groups, so the chamber follows both rotations about the same
        // pivot.
        EXPECT_TRUE(pitch.groups.empty());
        ExpectVec(pitch.axis, {1, 0, 0});
        ExpectVec(pitch.ref, chambers[i]);
        // 0.2443461 rad is 14 degrees for the full range, hence 7 degrees to each side of the rest
        // state 0.5.
        EXPECT_NEAR(pitch.angle, 0.2443461, 1e-6);
        EXPECT_EQ(yaw.parent, vis->animations[b->gimbalAnimPitch].components[i]);
        EXPECT_EQ(yaw.mesh, 0u);
        EXPECT_EQ(yaw.groups.size(), c.chamberGroups);
        ExpectVec(yaw.axis, {0, 1, 0});
        ExpectVec(yaw.ref, chambers[i]);
    }
}

// Type 4 at quality 3 shows the two rules side by side: the body is the Low mesh TalvekA_e_LE with
// one chamber group, but the fairing stays TalvekA2_f_left with dump group 45.
INSTANTIATE_TEST_SUITE_P(
    ByTypeAndQuality, BoosterMeshes,
    ::testing::Values(MeshCase{1,
                               1,
                               {"TalvekA_e_H", "TalvekA1_f_right", "TalvekA_reuse_H", "TalvekA1_tr_right",
                                "TalvekA_chutes", "TalvekA_gear"},
                               72,
                               43},
                      MeshCase{2,
                               0,
                               {"TalvekA_e_L", "TalvekA1_f_left", "TalvekA_reuse_H", "TalvekA1_tr_left",
                                "TalvekA_chutes", "TalvekA_gear"},
                               72,
                               2},
                      MeshCase{3,
                               2,
                               {"TalvekA_e_LE", "TalvekA2_f_right_LE", "TalvekA_reuse_LE", "TalvekA_chutes",
                                "TalvekA_gear"},
                               7,
                               1},
                      MeshCase{4,
                               3,
                               {"TalvekA_e_LE", "TalvekA2_f_left", "TalvekA_reuse_H", "TalvekA2_tr_left",
                                "TalvekA_chutes", "TalvekA_gear"},
                               45,
                               1},
                      MeshCase{4,
                               1,
                               {"TalvekA_e_H", "TalvekA2_f_left", "TalvekA_reuse_H", "TalvekA2_tr_left",
                                "TalvekA_chutes", "TalvekA_gear"},
                               45,
                               43},
                      MeshCase{0, 1, {"TalvekA_e_H", "TalvekA_chutes", "TalvekA_gear"}, 45, 43},
                      MeshCase{9, 2, {"TalvekA_e_LE", "TalvekA_chutes", "TalvekA_gear"}, 7, 1}),
    [](const auto& info) {
        // Test names must be unique within a suite. Type 4 occurs with qualities 3 and 1, so the
        // type alone would not do.
        return "Type" + std::to_string(info.param.type) + "Quality" + std::to_string(info.param.quality);
    });

// Drag shape by main status: the pair shape while separated or in pair flight, the single shape otherwise,
// and no change for an unknown status.
TEST_F(BoosterSetup, DragShapeByMainStatus) {
    StrapOnBooster* b = LoadType(1);
    ASSERT_NE(b, nullptr);
    struct Case {
        int status;
        VECTOR3 cs, pmi;
    };
    // One booster runs through all rows, so each row starts from the shape the row before has
    // left. Pair and single shapes alternate at first to make the switches show; 9 and -1 come
    // last and must keep the single shape set by status 4.
    const Case cases[] = {{2, {156, 273, 24}, {100, 108, 15}}, {0, {137, 137, 12}, {100, 100, 10}},
                          {3, {156, 273, 24}, {100, 108, 15}}, {7, {137, 137, 12}, {100, 100, 10}},
                          {1, {137, 137, 12}, {100, 100, 10}}, {2, {156, 273, 24}, {100, 108, 15}},
                          {4, {137, 137, 12}, {100, 100, 10}}, {9, {137, 137, 12}, {100, 100, 10}},
                          {-1, {137, 137, 12}, {100, 100, 10}}};
    for (const Case& c : cases) {
        // The status is set by hand and the shape updated directly, without a simulation step, so
        // no phase logic can change the status in between.
        b->mainStatus = c.status;
        b->UpdateDragShape();
        VECTOR3 cs, pmi;
        b->GetCrossSections(cs);
        b->GetPMI(pmi);
        ExpectVec(cs, c.cs);
        ExpectVec(pmi, c.pmi);
    }
}

}  // namespace

// Booster set-up by type: tanks, chambers, motors, nose thrusters, attachments, meshes and drag shape.
#include <cmath>

#include "booster_test_support.h"

using namespace booster_test;

namespace {

void ExpectVec(const VECTOR3& actual, const VECTOR3& expected, double tol = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

struct ThrusterSpec {
    VECTOR3 pos, dir;
    double thrust, isp0;
};

void ExpectThruster(const StrapOnBooster* b, THRUSTER_HANDLE th, const ThrusterSpec& s, PROPELLANT_HANDLE tank) {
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

class BoosterSetup : public BoosterWorld {
protected:
    StrapOnBooster* LoadType(int type) {
        Load({BoosterBlock(type, "L1", Landed(), {})});
        return Booster("TalvekA" + std::to_string(type) + "_L1");
    }
};

TEST_F(BoosterSetup, FixedSetupIsTheSameForEveryType) {
    StrapOnBooster* b = LoadType(2);
    ASSERT_NE(b, nullptr);
    EXPECT_DOUBLE_EQ(b->GetSize(), 30.0);
    EXPECT_FALSE(b->GetEnableFocus());

    const double capacities[6] = {310000, 2500, 130, 300, 300, 5000};
    PROPELLANT_HANDLE tanks[6] = {b->mainTank,  b->separationTank, b->auxSeparationTank, b->pairSeparationTank,
                                  b->rcsTank,   b->softLandingTank};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b->GetPropellantHandleByIndex(i), tanks[i]) << i;
        EXPECT_DOUBLE_EQ(b->GetPropellantMaxMass(tanks[i]), capacities[i]) << i;
    }

    const VECTOR3 chambers[4] = {{-0.8, -0.8, -12.35}, {0.8, -0.8, -12.35}, {-0.8, 0.8, -12.35}, {0.8, 0.8, -12.35}};
    for (int i = 0; i < 4; ++i) {
        ExpectThruster(b, b->chambers[i], {chambers[i], {0, 0, 1}, 1977696, 3306}, b->mainTank);
        EXPECT_EQ(b->GetGroupThruster(THGROUP_MAIN, i), b->chambers[i]);
        // The chambers come first, so the core finds the first chamber at index 0.
        EXPECT_EQ(b->GetThrusterHandleByIndex(i), b->chambers[i]);
    }
    EXPECT_EQ(b->GetGroupThrusterCount(THGROUP_MAIN), 4u);

    // Nose thrusters and their groups.
    const ThrusterSpec rcs[6] = {{{2, 0, 20}, {0, -1, 0}, 6867, 3291},  {{-2, 0, 20}, {0, -1, 0}, 6867, 3291},
                                 {{2, 0, 20}, {0, 1, 0}, 6867, 3291},   {{-2, 0, 20}, {0, 1, 0}, 6867, 3291},
                                 {{-2, 0, 20}, {1, 0, 0}, 6867, 3291},  {{2, 0, 20}, {-1, 0, 0}, 6867, 3291}};
    for (int i = 0; i < 6; ++i) ExpectThruster(b, b->rcsThrusters[i], rcs[i], b->rcsTank);
    struct Group {
        THGROUP_TYPE type;
        std::vector<int> members;
    };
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
    double dumpX;       // x of the dump valve's thrust direction
    double pairSign;    // +1: pair-separation record as stored, -1: mirrored
    bool outer;         // separation motors and ABLOCK
    double ablockX;
};

class BoosterTypes : public BoosterSetup, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(BoosterTypes, TypeDependentSetup) {
    const TypeCase c = GetParam();
    StrapOnBooster* b = LoadType(c.type);
    ASSERT_NE(b, nullptr);

    ExpectThruster(b, b->dumpThruster, {{0, -2.463, 1.967}, {c.dumpX, 0.4330127, 0.5}, 100, 0.060042}, b->mainTank);
    ASSERT_EQ(b->GetGroupThrusterCount(b->dumpGroup), 1u);

    const double s = c.pairSign;
    ExpectThruster(b, b->pairSeparationMotor, {{0, 0, 0}, {s * 0.9055688, 0.42419942, 0}, 490500, 2200},
                   b->pairSeparationTank);

    if (c.outer) {
        // The right outer booster uses the mirror images of the left one's records.
        const double m = c.type == 3 ? -1 : 1;
        ExpectThruster(b, b->separationMotors[0], {{m * 1.946, 0.577, -15}, {m * -0.95881973, -0.28401534, 0},
                                                   588600, 2200}, b->separationTank);
        ExpectThruster(b, b->separationMotors[3], {{m * -5.971, 2.6, 15}, {m * 0.91685116, -0.39922919, 0},
                                                   588600, 2200}, b->separationTank);
        ExpectThruster(b, b->auxSeparationMotors[1], {{m * -5.477, 3.132, 15}, {m * 0.76604444, -0.64278761, 0},
                                                      98100, 2200}, b->auxSeparationTank);
        EXPECT_EQ(b->GetGroupThrusterCount(b->separationGroup), 4u);
        EXPECT_EQ(b->GetGroupThrusterCount(b->auxSeparationGroup), 2u);
        EXPECT_DOUBLE_EQ(b->GetPropellantMass(b->separationTank), 2500);
        EXPECT_DOUBLE_EQ(b->GetPropellantMass(b->auxSeparationTank), 130);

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

    // Body, fairing, reuse equipment, truss, chutes, gear; chutes and gear hidden from outside.
    EXPECT_EQ(b->GetMeshCount(), 6u);
    EXPECT_EQ(b->chuteMesh, 4u);
    EXPECT_EQ(b->gearMesh, 5u);
    EXPECT_GE(b->dumpAnim, 0);
    EXPECT_DOUBLE_EQ(b->GetAnimation(b->dumpAnim), 0.0);
    EXPECT_DOUBLE_EQ(b->GetAnimation(b->gimbalAnimPitch), 0.5);
    EXPECT_DOUBLE_EQ(b->GetAnimation(b->gimbalAnimYaw), 0.5);
    // Dump valve, then a pitch node and a yaw component per chamber.
    EXPECT_EQ(b->animComponents.size(), 9u);
}

INSTANTIATE_TEST_SUITE_P(ByType, BoosterTypes,
                         ::testing::Values(TypeCase{1, 0.25, 1, false, 0}, TypeCase{2, -0.25, -1, false, 0},
                                           TypeCase{3, 0.25, -1, true, 4.096}, TypeCase{4, -0.25, 1, true, -4.096}),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

// Mesh count by quality; the Low quality has no truss mesh.
struct QualityCase {
    int quality;
    unsigned meshes;
};

class BoosterQuality : public BoosterSetup, public ::testing::WithParamInterface<QualityCase> {};

TEST_P(BoosterQuality, MeshesByQuality) {
    SetMeshQuality(GetParam().quality);
    StrapOnBooster* b = LoadType(3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->meshQuality, GetParam().quality);
    EXPECT_EQ(b->GetMeshCount(), GetParam().meshes);
    EXPECT_EQ(b->gearMesh, GetParam().meshes - 1);
}

INSTANTIATE_TEST_SUITE_P(ByQuality, BoosterQuality,
                         ::testing::Values(QualityCase{0, 6}, QualityCase{1, 6}, QualityCase{2, 5}, QualityCase{3, 6}),
                         [](const auto& info) { return "Quality" + std::to_string(info.param.quality); });

// Drag shape by main status: the pair shape while separated or in pair flight, the single shape otherwise,
// and no change for an unknown status.
TEST_F(BoosterSetup, DragShapeByMainStatus) {
    StrapOnBooster* b = LoadType(1);
    ASSERT_NE(b, nullptr);
    struct Case {
        int status;
        VECTOR3 cs, pmi;
    };
    const Case cases[] = {{2, {156, 273, 24}, {100, 108, 15}}, {0, {137, 137, 12}, {100, 100, 10}},
                          {3, {156, 273, 24}, {100, 108, 15}}, {7, {137, 137, 12}, {100, 100, 10}},
                          {1, {137, 137, 12}, {100, 100, 10}}, {2, {156, 273, 24}, {100, 108, 15}},
                          {4, {137, 137, 12}, {100, 100, 10}}, {9, {137, 137, 12}, {100, 100, 10}},
                          {-1, {137, 137, 12}, {100, 100, 10}}};
    for (const Case& c : cases) {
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

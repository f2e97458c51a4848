// The booster's mechanisms one operation at a time: truss motion, chute stages and their aim and swing,
// probe, gear and soft-landing motors, and the animations they drive.
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "booster_test_support.h"
#include "host/src/runtime/visuals.h"

using namespace booster_test;

namespace {

// The "_L1" suffix has to agree with the core name that LoadOne passes to BoosterBlock, because
// the tests find their booster again by this name.
std::string Name(int type) { return "TalvekA" + std::to_string(type) + "_L1"; }

class BoosterMechanisms : public BoosterWorld {
protected:
    // Loads a single booster in the given flight state with extra scenario keys and looks it up by
    // name. The tests that assert on the result first stop there if the load produced no booster.
    // The type must be repeated in the helpers below when it is not 2.
    StrapOnBooster* LoadOne(const std::vector<std::string>& state, const std::vector<std::string>& keys,
                            int type = 2) {
        Load({BoosterBlock(type, "L1", state, keys)});
        return Booster(Name(type));
    }
    // Dereferences the visual without a check, so a booster of this type must already be loaded.
    const hl::VisualState& Vis(int type = 2) const { return *world->visuals(Name(type)); }
    // An animation that was not created has the id -1. The cast turns that into a huge index, so
    // at() throws and the test fails instead of reading a wrong element.
    double Anim(int id, int type = 2) const { return Vis(type).animations.at(static_cast<size_t>(id)).state; }
    // The groups of the component-th component of an animation.
    std::vector<UINT> GroupsOf(int anim, size_t component, int type = 2) const {
        // Two lookups are needed: the animation lists the keys of its components, and the visual
        // holds the components themselves under those keys.
        const hl::VisualState& v = Vis(type);
        return v.components.at(v.animations.at(static_cast<size_t>(anim)).components.at(component)).groups;
    }
    const hl::AnimComponent& Component(int anim, size_t component, int type = 2) const {
        const hl::VisualState& v = Vis(type);
        return v.components.at(v.animations.at(static_cast<size_t>(anim)).components.at(component));
    }
};

// ---- Trusses --------------------------------------------------------------------------------------------

TEST_F(BoosterMechanisms, CoreTrussMovesForOneAndAQuarterSeconds) {
    Load({BoosterBlock(2, "L1", Free(60000, 0), {"MAINSTATUS 4", "C_TRUSS 1 0"})}, 0.1);
    StrapOnBooster* b = Booster(Name(2));
    ASSERT_NE(b, nullptr);
    // Each step of 0.1 s adds 0.1 / 1.25 = 0.08, so twelve steps reach 0.96 and the truss must
    // still be moving.
    for (int i = 1; i <= 12; ++i) {
        world->step();
        ASSERT_EQ(b->coreTruss, TrussState::Moving) << i;
        EXPECT_NEAR(Anim(b->coreTrussAnim), 0.08 * i, 1e-9);
    }
    // The thirteenth step would give 1.04. The position stops at exactly 1 and the state changes
    // to Done in the same step.
    world->step();
    EXPECT_EQ(b->coreTruss, TrussState::Done);
    EXPECT_EQ(b->coreTrussPosition, 1.0);
    EXPECT_EQ(Anim(b->coreTrussAnim), 1.0);
}

TEST_F(BoosterMechanisms, TrussPositionsOutsideTheRangeAreClamped) {
    // Type 3 is used because only the outer types, 3 and 4, have the pair truss animation. The
    // core truss is loaded as Done at 1.5 and the pair truss as Moving at 1.2, so both branches of
    // the clamping are covered.
    StrapOnBooster* b = LoadOne(Free(60000, 0), {"MAINSTATUS 4", "C_TRUSS 2 1.5", "PARA_TRUSS 1 1.2"}, 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Anim(b->coreTrussAnim, 3), 1.0);
    EXPECT_EQ(Anim(b->pairTrussAnim, 3), 1.0);
    world->step();
    // A Moving truss at 1 is done at its next step; a Done one is left alone.
    EXPECT_EQ(b->pairTruss, TrussState::Done);
    EXPECT_EQ(Anim(b->pairTrussAnim, 3), 1.0);
    EXPECT_EQ(Anim(b->coreTrussAnim, 3), 1.0);
}

TEST_F(BoosterMechanisms, LowQualityTrussAdvancesWithoutAnimations) {
    // The quality must be set before the load, since it decides which animations the booster
    // creates.
    SetMeshQuality(2);
    StrapOnBooster* b = LoadOne(Free(60000, 0), {"MAINSTATUS 2"}, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->coreTrussAnim, -1);
    EXPECT_EQ(b->separationTrussAnim, -1);
    Element(b).Command(static_cast<int>(ElementCommand::Separated));
    // 1.3 s is just past the 1.25 s of the motion. The truss state has to advance by time alone
    // here, and driving an animation with id -1 must not raise a fault in the host.
    world->runFor(1.3);
    EXPECT_EQ(b->coreTruss, TrussState::Done);
    EXPECT_TRUE(world->faults().empty());
}

// The group sets and offsets that differ by type.
TEST_F(BoosterMechanisms, TrussMotionByType) {
    // The expected mesh groups and the sideways and upward shift of the core truss for one booster
    // type.
    struct Case {
        int type;
        std::vector<UINT> moved;
        VECTOR3 shift;
    };
    // The sideways shift changes sign within each pair: type 1 moves to +5 and type 2 to -5, while
    // type 3 moves to -5 and type 4 to +5. The inner types share one group set and the outer types
    // another.
    for (const Case& c : {Case{1, {6, 7, 8}, {5, 1, 0}}, Case{2, {6, 7, 8}, {-5, 1, 0}},
                          Case{3, {11, 12, 13}, {-5, 1, 0}}, Case{4, {11, 12, 13}, {5, 1, 0}}}) {
        Restart();
        StrapOnBooster* b = LoadOne(Free(60000, 0), {"MAINSTATUS 4"}, c.type);
        ASSERT_NE(b, nullptr);
        // Index 1 is the second component of the core truss animation, the one that carries the
        // shift.
        const hl::AnimComponent& k = Component(b->coreTrussAnim, 1, c.type);
        EXPECT_EQ(k.groups, c.moved) << c.type;
        EXPECT_EQ(k.mesh, 3u);
        EXPECT_DOUBLE_EQ(k.shift.x, c.shift.x) << c.type;
        EXPECT_DOUBLE_EQ(k.shift.y, c.shift.y);
        // The pair truss belongs to the outer booster and the matching part to the inner one, so a
        // type has one of the two animations and -1 for the other.
        EXPECT_EQ(b->pairTrussAnim >= 0, c.type >= 3);
        EXPECT_EQ(b->pairTrussPartAnim >= 0, c.type <= 2);
    }
}

// Truss parts hidden by the scenario state at loading: separation, pair and split parts.
TEST_F(BoosterMechanisms, TrussPartsByLoadedState) {
    // The animation states expected right after loading: 1 means the parts are hidden. Separation
    // parts are hidden from status 2 on, split parts from status 4 on.
    struct Case {
        int status;
        double separation, split;
    };
    for (const Case& c :
         {Case{0, 0, 0}, Case{1, 0, 0}, Case{2, 1, 0}, Case{3, 1, 0}, Case{4, 1, 1}, Case{7, 1, 1}}) {
        for (int type : {1, 3}) {
            Restart();
            // Status 7 is the landed one, so it is loaded with a ground state; the others are
            // loaded in free flight.
            StrapOnBooster* b = LoadOne(c.status == 7 ? Landed() : Free(60000, 0),
                                        {"MAINSTATUS " + std::to_string(c.status)}, type);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(Anim(b->separationTrussAnim, type), c.separation) << c.status << " " << type;
            EXPECT_EQ(Anim(b->splitTrussAnim, type), c.split) << c.status << " " << type;
            // Only inner types have this animation; asking for it on type 3 would throw. At
            // loading it follows the separation parts, although in flight it changes later than
            // they do.
            if (type == 1) {
                EXPECT_EQ(Anim(b->pairTrussPartAnim, type), c.separation) << c.status;
            }
        }
    }
}

// An inner booster split off by its partner before its own 30 s keeps its split parts in flight; a reload
// in single flight hides them.
TEST_F(BoosterMechanisms, InnerSplitByItsPartnerKeepsItsSplitPartsUntilReloaded) {
    StrapOnBooster* b = LoadOne(Free(60000, 0), {"MAINSTATUS 1"}, 1);
    ASSERT_NE(b, nullptr);
    Element(b).Command(static_cast<int>(ElementCommand::Separated));
    // The separation parts vanish with the command itself, before any time step.
    EXPECT_EQ(Anim(b->separationTrussAnim, 1), 1.0);
    EXPECT_EQ(b->coreTruss, TrussState::Moving);
    // After 0.3 s the booster is still in the Separated phase, which ends at 0.4 s, so the pair
    // truss part is still shown.
    world->runFor(0.3);
    EXPECT_EQ(Anim(b->pairTrussPartAnim, 1), 0.0);
    // At 0.5 s in total the pair flight has begun and the part is hidden.
    world->runFor(0.2);
    EXPECT_EQ(Anim(b->pairTrussPartAnim, 1), 1.0);
    world->runFor(5);
    // The command takes the place of the outer partner, which is not loaded. It comes after about
    // 5.5 s, well before the booster's own timer would reach 30 s.
    Element(b).Command(static_cast<int>(ElementCommand::PairSplit));
    world->step();
    EXPECT_EQ(b->mainStatus, BoosterMainStatus::SingleFlight);
    // The split by command changes the main status but leaves this animation at 0. Only the load
    // below, which derives the animation from the saved status, sets it to 1.
    EXPECT_EQ(Anim(b->splitTrussAnim, 1), 0.0);
    const std::string saved = world->saveScenario();
    Restart();
    ASSERT_TRUE(world->loadScenario(saved)) << world->lastError();
    // The pointer from before the restart must not be used again; the load creates a new booster
    // object.
    b = Booster(Name(1));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Anim(b->splitTrussAnim, 1), 1.0);
}

// ---- Animation set-up by type and quality ---------------------------------------------------------------

struct SetupCase {
    // One booster type at one mesh quality with the numbers expected from it. Type 0 stands for a
    // type outside 1 to 4.
    int type, quality;
    size_t truss;  // truss components
    // Expected mesh group numbers: the probe, the cover of the first chute stage, the first
    // harness group, the first of eight soft-landing groups and the nose door this type shows.
    UINT probe, firstCover, harnessFirst, coverFirst, noseDoor;
};

class BoosterAnimationSetup : public BoosterMechanisms, public ::testing::WithParamInterface<SetupCase> {};

// The reuse mesh's group column follows the reuse mesh loaded: Low exactly for quality 2.
TEST_P(BoosterAnimationSetup, ComponentsAndGroups) {
    const SetupCase& c = GetParam();
    // Must come before the load, because the components and their group numbers are fixed while
    // the booster is set up.
    SetMeshQuality(c.quality);
    StrapOnBooster* b = LoadOne(Free(60000, 0), {"MAINSTATUS 4"}, c.type);
    ASSERT_NE(b, nullptr);
    // Nine set-up components, the dump valve among them, which a type outside 1..4 does not get.
    const size_t setup = c.type >= 1 && c.type <= 4 ? 9u : 8u;
    // For type 1 at quality 1 the sum is 9 + 7 + 72 + 28 + 1 = 117. At quality 2 there are no
    // truss components and it is 110. Type 0 lacks the dump valve but has nine truss components,
    // which gives 118.
    EXPECT_EQ(b->animComponents.size(), setup + c.truss + 72u + 28u + 1u);
    for (int id : b->chuteAnims) EXPECT_GE(id, 0);
    for (int id : {b->gearLegAnim, b->gearStrutAnim, b->typeVariantAnim, b->probeAnim, b->probeDoneAnim,
                   b->softLandingAnim})
        EXPECT_GE(id, 0);
    const hl::VisualState& v = Vis(c.type);
    // The chute animations together must account for exactly the 72 components in the sum above,
    // so a component attached to the wrong animation shows up here.
    size_t total = 0;
    for (int id : b->chuteAnims) total += v.animations[id].components.size();
    EXPECT_EQ(total, 72u);
    EXPECT_EQ(GroupsOf(b->probeAnim, 0, c.type), std::vector<UINT>{c.probe});
    EXPECT_EQ(GroupsOf(b->chuteAnims[ChuteAnim::Stage1Done], 0, c.type), std::vector<UINT>{c.firstCover});
    // Only the first group is compared, which is enough to tell the two group columns apart.
    EXPECT_EQ(GroupsOf(b->chuteAnims[ChuteAnim::HarnessPitch], 0, c.type).front(), c.harnessFirst);
    EXPECT_EQ(GroupsOf(b->softLandingAnim, 0, c.type).size(), 8u);
    EXPECT_EQ(GroupsOf(b->softLandingAnim, 0, c.type).front(), c.coverFirst);
    EXPECT_EQ(GroupsOf(b->gearLegAnim, 0, c.type), std::vector<UINT>{c.noseDoor});
    EXPECT_EQ(GroupsOf(b->chuteAnims[ChuteAnim::Stage4Done], 0, c.type).size(), 14u);
    // The other types' nose doors are hidden for good.
    EXPECT_EQ(Anim(b->typeVariantAnim, c.type), 1.0);
    EXPECT_EQ(GroupsOf(b->typeVariantAnim, 0, c.type).size(), 2u);
    // Rotations carry finite angles.
    for (const auto& [id, k] : v.components) EXPECT_TRUE(std::isfinite(k.angle));
}

// In the quality 2 rows the group numbers are 29 lower than in the others, for example 96 against
// 67 for the probe and 92 against 63 for the nose door of type 1. Type 0 expects the same groups
// as type 4. The name generator must give each row a different name, as the test framework
// requires.
INSTANTIATE_TEST_SUITE_P(
    ByTypeAndQuality, BoosterAnimationSetup,
    ::testing::Values(SetupCase{1, 1, 7, 96, 94, 87, 99, 92}, SetupCase{2, 0, 7, 96, 94, 87, 99, 43},
                      SetupCase{3, 2, 0, 67, 65, 58, 70, 38}, SetupCase{4, 3, 9, 96, 94, 87, 99, 67},
                      SetupCase{1, 2, 0, 67, 65, 58, 70, 63}, SetupCase{0, 1, 9, 96, 94, 87, 99, 67}),
    [](const auto& info) {
        return "Type" + std::to_string(info.param.type) + "Quality" + std::to_string(info.param.quality);
    });

// ---- Chute stages ---------------------------------------------------------------------------------------

class BoosterChutes : public BoosterMechanisms {
protected:
    // A booster under chutes, driven by hand: the stage and step are set, then StepChutes runs.
    StrapOnBooster* Prepare(int stage, double dt) {
        // NextChuteStage refuses to advance while a stage is opening. The booster is therefore put
        // into the stage before the wanted one, marked Deployed, and then advanced, which leaves
        // the wanted stage Deploying.
        StrapOnBooster* b = LoadOne(FreeInAir(20000, -50), {"MAINSTATUS 5", "APSTATUS 2"});
        b->chuteStage = stage - 1;
        b->chuteState = BoosterMechanismState::Deployed;
        b->NextChuteStage();
        // StepChutes takes its time step from this field. The world is not stepped in these tests,
        // so the field must be set by hand.
        b->simdt = dt;
        return b;
    }
};

TEST_F(BoosterChutes, StageOneOpensInAQuarterSecond) {
    StrapOnBooster* b = Prepare(1, 0.1);
    // Each step adds 0.1 / 0.25 = 0.4. The third would give 1.2 and is capped at 1, but the stage
    // still counts as Deploying until the step after it.
    for (double p : {0.4, 0.8, 1.0}) {
        b->StepChutes();
        EXPECT_NEAR(b->chuteProgress, p, 1e-12);
        EXPECT_EQ(b->chuteState, BoosterMechanismState::Deploying);
        EXPECT_EQ(b->bodyDragFactor, 0.0);
        // The drag grows with the opening. Stage n uses element n - 1 of the array.
        EXPECT_EQ(b->chuteDragFactors[0], b->chuteProgress);
        EXPECT_NEAR(Anim(b->chuteAnims[ChuteAnim::Stage1Deploy]), p, 1e-12);
        EXPECT_EQ(Anim(b->chuteAnims[ChuteAnim::Stage1Done]), 0.0);
    }
    // This extra step finds the progress already at 1, marks the stage Deployed and sets its done
    // animation.
    b->StepChutes();
    EXPECT_EQ(b->chuteState, BoosterMechanismState::Deployed);
    EXPECT_EQ(Anim(b->chuteAnims[ChuteAnim::Stage1Done]), 1.0);
}

TEST_F(BoosterChutes, StageThreeKeepsTheBodyDragAndHoldsTheAutopilotPassive) {
    StrapOnBooster* b = Prepare(3, 0.125);
    // The stage opens in 1 s, so eight steps of 0.125 s reach 1 and a ninth finishes it. Unlike in
    // stage one, the body drag stays at its full value throughout.
    for (int i = 1; i <= 8; ++i) {
        b->StepChutes();
        EXPECT_NEAR(b->chuteProgress, 0.125 * i, 1e-12);
        EXPECT_EQ(b->chuteState, BoosterMechanismState::Deploying) << i;
        EXPECT_EQ(b->bodyDragFactor, 1.0);
        EXPECT_EQ(b->chuteDragFactors[2], b->chuteProgress);
        EXPECT_EQ(b->autopilotMode, BoosterAutopilotMode::Passive);
    }
    b->StepChutes();
    EXPECT_EQ(b->chuteState, BoosterMechanismState::Deployed);
}

TEST_F(BoosterChutes, StageFourPullsAtOnceAndPitchesToTheHorizon) {
    StrapOnBooster* b = Prepare(4, 0.02);
    // A single 0.02 s step is enough: the fourth factor is at once 1 instead of following the
    // progress, and the third drops to 0 in the same step.
    b->StepChutes();
    EXPECT_EQ(b->chuteDragFactors[3], 1.0);
    EXPECT_EQ(b->chuteDragFactors[2], 0.0);
    EXPECT_EQ(b->bodyDragFactor, 0.0);
    EXPECT_EQ(b->autopilotMode, BoosterAutopilotMode::PitchToHorizon);
}

TEST_F(BoosterChutes, ReleaseRunsFiveSecondsWithNoDrag) {
    StrapOnBooster* b = Prepare(5, 0.1);
    // Each step adds 0.1 / 5 = 0.02, so three steps give 0.06.
    for (int i = 1; i <= 3; ++i) b->StepChutes();
    EXPECT_NEAR(Anim(b->chuteAnims[ChuteAnim::Release]), 0.06, 1e-12);
    EXPECT_EQ(b->bodyDragFactor, 0.0);
    for (double f : b->chuteDragFactors) EXPECT_EQ(f, 0.0);
}

TEST_F(BoosterChutes, NoStageIsSkippedWhileOneOpens) {
    StrapOnBooster* b = Prepare(2, 0.02);
    // Prepare leaves stage two Deploying, so this call must change nothing.
    b->NextChuteStage();
    EXPECT_EQ(b->chuteStage, ChuteStage::Stage2);
    // With the state Deployed the guard against an opening stage no longer applies. What stops the
    // next call is that Released is the last stage.
    b->chuteState = BoosterMechanismState::Deployed;
    b->chuteStage = ChuteStage::Released;
    b->NextChuteStage();
    EXPECT_EQ(b->chuteStage, ChuteStage::Released);
    // Outside the descent nothing happens.
    b->mainStatus = BoosterMainStatus::SingleFlight;
    // The state is still Deployed here, so only the main status can hold back the first stage.
    b->chuteStage = ChuteStage::None;
    b->NextChuteStage();
    EXPECT_EQ(b->chuteStage, ChuteStage::None);
}

// ---- Aim and swing --------------------------------------------------------------------------------------

struct AimCase {
    // Also serves as the test name suffix, so it must be unique and contain only letters and
    // digits.
    std::string what;
    // Airflow direction in the booster's own axes, with z toward the nose. The expected angles
    // below are in radians.
    VECTOR3 air;
    double yaw, pitch;
};

class BoosterAim : public BoosterMechanisms, public ::testing::WithParamInterface<AimCase> {};

TEST_P(BoosterAim, AimChutes) {
    const AimCase& c = GetParam();
    StrapOnBooster* b = LoadOne(FreeInAir(20000, -50), {"MAINSTATUS 5"});
    ASSERT_NE(b, nullptr);
    // AimChutes is called directly on this value; no world step comes between that could replace
    // it.
    b->airflowDir = c.air;
    b->AimChutes();
    EXPECT_NEAR(b->chuteYaw, c.yaw, 1e-12);
    EXPECT_NEAR(b->chutePitch, c.pitch, 1e-12);
}

// For FromBelowAhead the horizontal length is 0.8, so the pitch is acos(0.8), about 0.644, with
// the negative sign of y. Straight up or down the horizontal length is 0 and the yaw must be 0
// rather than undefined; at rest both angles are 0.
INSTANTIATE_TEST_SUITE_P(Airflow, BoosterAim,
                         ::testing::Values(AimCase{"FromTheNose", {0, 0, -1}, 0, 0},
                                           AimCase{"FromTheRight", {1, 0, 0}, Pi / 2, 0},
                                           AimCase{"FromBehind", {0, 0, 1}, Pi, 0},
                                           AimCase{"FromBelowAhead", {0, -0.6, -0.8}, 0, -std::acos(0.8)},
                                           AimCase{"StraightUp", {0, 1, 0}, 0, Pi / 2},
                                           AimCase{"StraightDown", {0, -1, 0}, 0, -Pi / 2},
                                           AimCase{"AtRest", {0, 0, 0}, 0, 0}),
                         [](const auto& info) { return info.param.what; });

// A unit vector whose horizontal length rounds above 1 gives a finite pitch, and so do the landing angles.
TEST_F(BoosterMechanisms, ArcCosinesAreCapped) {
    StrapOnBooster* b = LoadOne(FreeInAir(20000, -50), {"MAINSTATUS 6"});
    ASSERT_NE(b, nullptr);
    // (0.6, 0, 0.8) with z two units of the last place up: a unit vector but for rounding, whatever the
    // compiler's contraction of x * x + z * z.
    const double x = 0.6, z = std::nextafter(std::nextafter(0.8, 1.0), 1.0);
    // Guards the test itself: if the length did not round above 1, the checks below would pass
    // without touching the cap.
    ASSERT_GT(std::sqrt(x * x + z * z), 1.0);
    b->airflowDir = _V(x, 0, -z);
    b->AimChutes();
    // The arc cosine of a number above 1 is not a number. Capped to 1 it gives exactly 0.
    EXPECT_EQ(b->chutePitch, 0.0);
    // Far above the height where the landing aim holds its angles, so the yaw is really computed
    // from the airflow.
    b->heightAboveGround = 1000;
    b->airflowDir = _V(0, x, -z);
    b->AimChutesForLanding();
    EXPECT_TRUE(std::isfinite(b->chuteYaw));
    EXPECT_EQ(b->chuteYaw, 0.0);
}

TEST_F(BoosterMechanisms, LandingAimKeepsItsAnglesNearTheGround) {
    StrapOnBooster* b = LoadOne(FreeInAir(20000, -50), {"MAINSTATUS 6"});
    ASSERT_NE(b, nullptr);
    b->airflowDir = _V(0, 0, 0);
    b->AimChutesForLanding();
    EXPECT_EQ(b->chuteYaw, 0.0);
    EXPECT_NEAR(b->chutePitch, Pi / 2, 1e-12);
    // Below the holding height a zero pitch is replaced by pi/2, and the slanted airflow set here
    // has no influence.
    b->chuteYaw = b->chutePitch = 0;
    b->heightAboveGround = 40;
    b->airflowDir = _V(0.3, 0.9, 0.3);
    b->AimChutesForLanding();
    EXPECT_EQ(b->chuteYaw, 0.0);
    EXPECT_NEAR(b->chutePitch, Pi / 2, 1e-12);
    // Angles that are already set are kept as they are near the ground.
    b->chuteYaw = 0.2;
    b->chutePitch = 1.0;
    b->AimChutesForLanding();
    EXPECT_EQ(b->chuteYaw, 0.2);
    EXPECT_EQ(b->chutePitch, 1.0);
    // From 45.5 m up it follows the air: from below and behind, pitch pi - atan(y/z), yaw 0.
    b->heightAboveGround = 45.5;
    b->airflowDir = _V(0, 0.6, 0.8);
    b->AimChutesForLanding();
    EXPECT_NEAR(b->chutePitch, Pi - std::atan(0.75), 1e-12);
    EXPECT_NEAR(b->chuteYaw, 0.0, 1e-12);
}

TEST_F(BoosterMechanisms, SwingStaysWithinItsLimits) {
    StrapOnBooster* b = LoadOne(FreeInAir(20000, -50), {"MAINSTATUS 6"});
    ASSERT_NE(b, nullptr);
    b->simdt = 0.02;
    // The offset and rate are carried from call to call by ChuteSwing. The limits start reversed
    // so that the first result replaces both.
    double offset = 0, rate = 0.01, lo = 1, hi = 0;
    // 20000 steps of 0.02 s make 400 s of swinging, long enough to come near both ends. The offset
    // must never exceed the amplitude of 0.5.
    for (int i = 0; i < 20000; ++i) {
        const double s = b->ChuteSwing(offset, rate, 0.5, 0.5, 0.1);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
        ASSERT_LE(std::fabs(offset), 0.5);
    }
    EXPECT_GE(lo, 0.0);
    EXPECT_LE(hi, 1.0);
    EXPECT_LT(hi - lo, 1.0 + 1e-12);
    // It swings to both sides and back.
    EXPECT_LT(lo, 0.1);
    EXPECT_GT(hi, 0.9);
    // A centre of 0.9995 plus an offset near 0.0009 comes to about 1.0004, so the result is capped
    // at exactly 1.
    offset = 0.0009;
    rate = 0.01;
    EXPECT_EQ(b->ChuteSwing(offset, rate, 0.9995, 0.001, 0.002), 1.0);
}

// Each booster swings with its own repeatable source; tests can set it.
TEST_F(BoosterMechanisms, RandomSourcePerBoosterRepeatable) {
    Load({BoosterBlock(1, "L1", FreeInAir(20000, -50), {"MAINSTATUS 6"}),
          BoosterBlock(2, "L1", FreeInAir(20000, -50), {"MAINSTATUS 6"})});
    // Each call takes the next eight numbers and so advances the booster's source; a second call
    // on the same booster continues the sequence.
    auto draws = [](StrapOnBooster* b) {
        std::vector<int> v;
        for (int i = 0; i < 8; ++i) v.push_back(b->random.Next());
        return v;
    };
    const std::vector<int> one = draws(Booster(Name(1))), two = draws(Booster(Name(2)));
    EXPECT_NE(one, two);
    for (int v : one) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 32767);
    }
    // The same scenario in a new world must give the same numbers, so the source may not depend on
    // the clock or on earlier runs.
    Restart();
    Load({BoosterBlock(1, "L1", FreeInAir(20000, -50), {"MAINSTATUS 6"}),
          BoosterBlock(2, "L1", FreeInAir(20000, -50), {"MAINSTATUS 6"})});
    EXPECT_EQ(draws(Booster(Name(1))), one);
    // With equal seeds both boosters draw the same sequence, which shows that their difference
    // above comes from the seed alone.
    Booster(Name(1))->random.Seed(7);
    Booster(Name(2))->random.Seed(7);
    EXPECT_EQ(draws(Booster(Name(1))), draws(Booster(Name(2))));
}

// ---- Probe, gear and soft-landing motors ------------------------------------------------------------------

TEST_F(BoosterMechanisms, ProbeFallsOneHundredMetres) {
    StrapOnBooster* b = LoadOne(FreeInAir(3000, -14), {"MAINSTATUS 6"});
    ASSERT_NE(b, nullptr);
    b->simdt = 0.1;
    b->StartProbe();
    ASSERT_EQ(b->probeState, BoosterMechanismState::Deploying);
    b->StepProbe();
    // The position is a fraction of 100 m. The speed gained in the step applies to the whole step:
    // 9.81 * 0.1 * 0.1 / 100 = 0.000981.
    EXPECT_NEAR(b->probePosition, 0.000981, 1e-12);
    int steps = 1;
    // The limit of 100 keeps a probe that never arrives from hanging the test. An ideal fall takes
    // sqrt(200 / 9.81) = 4.52 s, or 46 steps; the stepwise motion runs slightly ahead and needs
    // 44.
    while (b->probePosition < 1.0 && steps < 100) {
        b->StepProbe();
        ++steps;
    }
    EXPECT_EQ(steps, 44);
    EXPECT_EQ(Anim(b->probeAnim), 1.0);
    EXPECT_EQ(Anim(b->probeDoneAnim), 0.0);
    // Reaching the end and being Deployed are separate steps, so the done animation follows one
    // step later.
    b->StepProbe();
    EXPECT_EQ(b->probeState, BoosterMechanismState::Deployed);
    EXPECT_EQ(Anim(b->probeDoneAnim), 1.0);
}

TEST_F(BoosterMechanisms, GearDoorsThenLegs) {
    StrapOnBooster* b = LoadOne(FreeInAir(3000, -14), {"MAINSTATUS 6", "CHUTESTATUS 4", "RDTT 1 1 0"});
    ASSERT_NE(b, nullptr);
    b->simdt = 0.1;
    b->StartGear();
    ASSERT_EQ(b->gearState, BoosterMechanismState::Deploying);
    for (int i = 0; i < 20; ++i) {
        b->StepGear();
        EXPECT_NEAR(Anim(b->gearLegAnim), b->gearPosition, 1e-12);
        // Up to 0.2 only the first animation moves; the struts must stay folded until that part is
        // over.
        if (b->gearPosition <= 0.2) {
            EXPECT_EQ(Anim(b->gearStrutAnim), 0.0);
        }
    }
    while (b->gearState == BoosterMechanismState::Deploying) b->StepGear();
    EXPECT_EQ(b->gearPosition, 1.0);
    EXPECT_EQ(Anim(b->gearStrutAnim), 1.0);
    // At 0.6 half of the travel after 0.2 is done, yet the struts are only at about 0.31: they do
    // not follow the position linearly.
    EXPECT_NEAR(StrapOnBooster::StrutFollower(0.6), 0.3115671227106555, 1e-12);
    EXPECT_EQ(StrapOnBooster::StrutFollower(0.2), 0.0);
}

TEST_F(BoosterMechanisms, GearWaitsForTheProbeAndTheHarness) {
    struct Case {
        std::vector<std::string> keys;
        bool starts;
    };
    // The first case differs from the last only in a probe that is still falling, the second only
    // in a harness already released, so each condition is tested alone.
    for (const Case& c : {Case{{"MAINSTATUS 6", "CHUTESTATUS 4", "RDTT 3 0.5 0"}, false},
                          Case{{"MAINSTATUS 6", "CHUTESTATUS 5", "RDTT 1 1 0"}, false},
                          Case{{"MAINSTATUS 6", "CHUTESTATUS 4", "RDTT 1 1 0"}, true}}) {
        Restart();
        StrapOnBooster* b = LoadOne(FreeInAir(3000, -14), c.keys);
        ASSERT_NE(b, nullptr);
        b->StartGear();
        EXPECT_EQ(b->gearState == BoosterMechanismState::Deploying, c.starts)
            << c.keys[1] << " " << c.keys[2];
    }
}

TEST(BoosterPure, IgnitionHeightByDescentSpeed) {
    // The height is 15 m up to 13 m/s and 45.5 m from 16.7 m/s, with a straight line between. At
    // 14 m/s it is 15 + 30.5 / 3.7 = 23.243.
    const std::pair<double, double> cases[] = {
        {10, 15}, {13, 15}, {14, 23.243243243243}, {16.7, 45.5}, {20, 45.5}};
    for (const auto& [v, h] : cases) EXPECT_NEAR(StrapOnBooster::IgnitionHeight(v), h, 1e-9) << v;
}

// Fired below the ignition height for its speed; the release height is then a third of the firing height.
TEST_F(BoosterMechanisms, SoftLandingFiresThenReleases) {
    StrapOnBooster* b =
        LoadOne(FreeInAir(3000, -14), {"MAINSTATUS 6", "CHUTESTATUS 4", "BRCHUTE 1 1 0.5 0.5", "RDTT 1 1 0"});
    ASSERT_NE(b, nullptr);
    // At 14 m/s of descent the ignition height is 23.24 m, so 23.3 m must not fire and 23.2 m
    // must.
    b->horizonAirspeed = _V(0, -14, 0);
    b->heightAboveGround = 23.3;
    b->StepSoftLanding();
    EXPECT_EQ(b->GetThrusterLevel(b->softLandingMotors[0]), 0.0);
    EXPECT_EQ(b->chuteStage, ChuteStage::Stage4);
    b->heightAboveGround = 23.2;
    b->StepSoftLanding();
    EXPECT_EQ(b->GetThrusterLevel(b->softLandingMotors[0]), 1.0);
    // The release height is fixed at the moment of firing: 23.2 / 3 = 7.73 m, which lies between
    // the 7.8 m and 7.7 m tried next.
    EXPECT_NEAR(b->chuteReleaseHeight, 23.2 / 3, 1e-12);
    b->heightAboveGround = 7.8;
    b->StepSoftLanding();
    EXPECT_EQ(b->chuteStage, ChuteStage::Stage4);
    b->heightAboveGround = 7.7;
    b->StepSoftLanding();
    EXPECT_EQ(b->chuteStage, ChuteStage::Released);
    // Cut-off once the descent has stopped.
    b->horizonAirspeed = _V(0, -0.4, 0);
    b->StepSoftLanding();
    EXPECT_EQ(b->softLandingFired, 1);
    EXPECT_EQ(Anim(b->softLandingAnim), 1.0);
}

TEST_F(BoosterMechanisms, SlowDescentReleasesAtTwentyMetresAndFiresAtFifteen) {
    StrapOnBooster* b =
        LoadOne(FreeInAir(3000, -10), {"MAINSTATUS 6", "CHUTESTATUS 4", "BRCHUTE 1 1 0.5 0.5", "RDTT 1 1 0"});
    ASSERT_NE(b, nullptr);
    // At 10 m/s the ignition height is 15 m. Here the chutes go first, at 20 m, and the motors
    // fire afterwards, the reverse of the faster descent.
    b->horizonAirspeed = _V(0, -10, 0);
    b->heightAboveGround = 19.9;
    b->StepSoftLanding();
    EXPECT_EQ(b->chuteStage, ChuteStage::Released);
    EXPECT_EQ(b->GetThrusterLevel(b->softLandingMotors[0]), 0.0);
    b->heightAboveGround = 14.9;
    b->StepSoftLanding();
    EXPECT_EQ(b->GetThrusterLevel(b->softLandingMotors[0]), 1.0);
}

TEST_F(BoosterMechanisms, CutOffSetsTheHoverLevelOnce) {
    StrapOnBooster* b = LoadOne(FreeInAir(3000, -10), {"MAINSTATUS 6", "PRPLEVEL 0:0"});
    ASSERT_NE(b, nullptr);
    // The total mass less the empty mass is what the booster carries besides it; subtracting that
    // from 60000 makes the total exactly 60000.
    b->SetEmptyMass(60000 - b->GetMass() + b->GetEmptyMass());
    ASSERT_NEAR(b->GetMass(), 60000, 1e-6);
    b->CutSoftLanding();
    // The level comes to 564075 / 1128150 = 0.5 for the first motor only; the other two stay at
    // full level.
    EXPECT_NEAR(b->GetThrusterLevel(b->softLandingMotors[0]), 57500 * 9.81 / 1128150, 1e-12);
    EXPECT_EQ(b->GetThrusterLevel(b->softLandingMotors[1]), 1.0);
    EXPECT_EQ(b->GetThrusterLevel(b->softLandingMotors[2]), 1.0);
    // A different level is set so that a second cut-off that computed it again would be noticed.
    b->SetThrusterLevel(b->softLandingMotors[0], 0.2);
    b->CutSoftLanding();
    EXPECT_EQ(b->GetThrusterLevel(b->softLandingMotors[0]), 0.2);
}

TEST_F(BoosterMechanisms, LoadedLandedWithGearOutAndMotorsFired) {
    StrapOnBooster* b = LoadOne(Landed(), {"MAINSTATUS 7", "CHUTESTATUS 5", "GEARS 1 1", "RDTT 1 1 1"});
    ASSERT_NE(b, nullptr);
    // These states must be there directly after loading, before any step, since nothing is left to
    // play.
    EXPECT_EQ(Anim(b->gearLegAnim), 1.0);
    EXPECT_EQ(Anim(b->gearStrutAnim), 1.0);
    EXPECT_EQ(Anim(b->softLandingAnim), 1.0);
    EXPECT_EQ(Anim(b->probeDoneAnim), 1.0);
    world->step(2);
    // The resting height of the booster standing on its extended gear.
    EXPECT_NEAR(b->GetAltitude(), 4.598, 1e-3);
}

// Mechanism lines with numbers that are not finite keep those fields at their defaults; a probe loaded
// at a negative position starts at 0 and falls from rest.
TEST_F(BoosterMechanisms, NonFiniteMechanismNumbersCountAsMissing) {
    StrapOnBooster* b =
        LoadOne(FreeInAir(3000, -14), {"MAINSTATUS 6", "CHUTESTATUS 4", "BRCHUTE 3 nan inf 0.25",
                                       "GEARS 3 -nan", "RDTT 3 -0.5 0", "C_TRUSS 2 inf"});
    ASSERT_NE(b, nullptr);
    // Each number is judged by itself: the state 3 before the bad numbers and the 0.25 after them
    // are still taken, while progress and pitch keep their defaults of 0 and 0.5.
    EXPECT_EQ(b->chuteState, BoosterMechanismState::Deploying);
    EXPECT_EQ(b->chuteProgress, 0.0);
    EXPECT_EQ(b->chutePitchState, 0.5);
    EXPECT_EQ(b->chuteYawState, 0.25);
    EXPECT_EQ(b->gearState, BoosterMechanismState::Deploying);
    EXPECT_EQ(b->gearPosition, 0.0);
    EXPECT_EQ(b->coreTrussPosition, 0.0);
    EXPECT_EQ(b->probePosition, 0.0);
    world->step(3);
    // From rest: it has not jumped to the end.
    EXPECT_GT(b->probePosition, 0.0);
    EXPECT_LT(b->probePosition, 0.001);
    // A number that is not finite would spread from a mechanism into its animation, so every
    // animation is checked after the steps.
    for (const hl::Animation& a : Vis().animations) EXPECT_TRUE(std::isfinite(a.state));
}

}  // namespace

// The booster's element operations as the core stage and the partner send them.
#include <cmath>
#include <string>

#include "booster_test_support.h"

using namespace booster_test;

namespace {

// The element interface takes plain int codes, so the scoped enums need a cast. That also lets the
// tests send codes such as 42 or 99 that they do not take from an enum.
constexpr int C(ElementCommand c) { return static_cast<int>(c); }
constexpr int P(ElementParam p) { return static_cast<int>(p); }

class BoosterElement : public BoosterWorld {
protected:
    // Creates the booster at run time in a scenario without boosters and sends it Configure, whose
    // y carries the type and z the automatic removal. Returns null if creation fails, so callers
    // assert before use.
    StrapOnBooster* Configured(const std::string& name, VECTOR3 configure) {
        Load({});
        StrapOnBooster* b = Create(name);
        if (b) Element(b).SetVector(P(ElementParam::Configure), configure);
        return b;
    }
};

// The angle maps linearly from -r..r onto 0..1 with 0.5 as the centre: r / 2 gives (0.5 + 1) / 2 =
// 0.75. Angles beyond the range stop at the ends, so -2r gives 0 and 3r gives 1.
TEST(BoosterPure, AngleToAnimState) {
    const double r = BoosterConstants::GimbalRange;
    EXPECT_DOUBLE_EQ(StrapOnBooster::AngleToAnimState(0, r), 0.5);
    EXPECT_DOUBLE_EQ(StrapOnBooster::AngleToAnimState(-r, r), 0.0);
    EXPECT_DOUBLE_EQ(StrapOnBooster::AngleToAnimState(-2 * r, r), 0.0);
    EXPECT_DOUBLE_EQ(StrapOnBooster::AngleToAnimState(r, r), 1.0);
    EXPECT_DOUBLE_EQ(StrapOnBooster::AngleToAnimState(3 * r, r), 1.0);
    EXPECT_DOUBLE_EQ(StrapOnBooster::AngleToAnimState(r / 2, r), 0.75);
}

// Errors that turn the nose into the airflow: free where a denominator is 0, reflected for airflow from
// behind (an error of exactly 0 becomes pi), only the bank error when the host reports no airspeed.
TEST(BoosterPure, NoseIntoAirflowErrors) {
    // The marker for an axis that gets no error. It is compared like an ordinary number below.
    const double free = AttitudeController::FreeAxis;
    // Short by only a few 1e-15, well inside the tolerance of 1e-12.
    const double pi = 3.14159265358979;
    struct Case {
        bool has;
        VECTOR3 v;
        VECTOR3 errors;
    };
    // The pitch error uses y and z, the yaw error x and z. For (0, 50, -100) the pitch angle is
    // asin(50 / 111.8) = 0.464; as the flow comes from behind it is reflected to pi - 0.464 =
    // 2.678 and keeps its negative sign. Yaw has x = 0, so its error of 0 becomes pi. For (100, 0,
    // 0) y and z are both 0 and pitch is free, while yaw is pi / 2.
    const Case cases[] = {
        {true, {0, 0, 100}, {0, 0, -0.2}},
        {true, {0, 100, 100}, {-pi / 4, 0, -0.2}},
        {true, {100, 0, 100}, {0, pi / 4, -0.2}},
        {true, {0, 0, -100}, {pi, pi, -0.2}},
        {true, {0, 50, -100}, {-(pi - std::asin(50 / std::sqrt(12500.0))), pi, -0.2}},
        {true, {-100, 0, -100}, {pi, -(pi - pi / 4), -0.2}},
        {true, {100, 0, 0}, {free, pi / 2, -0.2}},
        {true, {0, 100, 0}, {-pi / 2, free, -0.2}},
        {true, {0, 0, 0}, {free, free, -0.2}},
        {false, {0, 100, 100}, {free, free, -0.2}},
    };
    for (const Case& c : cases) {
        // The bank of 0.2 is the same for all cases and comes back negated, with or without
        // airspeed.
        const VECTOR3 e = NoseIntoAirflowErrors(c.has, c.v, 0.2);
        EXPECT_NEAR(e.x, c.errors.x, 1e-12) << c.v.x << " " << c.v.y << " " << c.v.z;
        EXPECT_NEAR(e.y, c.errors.y, 1e-12) << c.v.x << " " << c.v.y << " " << c.v.z;
        EXPECT_NEAR(e.z, c.errors.z, 1e-12) << c.v.x << " " << c.v.y << " " << c.v.z;
    }
}

TEST_F(BoosterElement, ConfigureSetsTypeRemovalAndStatus) {
    // A type 3 booster with removal on: this one starts as lifted off and has a single attachment
    // for a child, the one that carries its partner.
    StrapOnBooster* b = Configured("TalvekA3_L1", _V(0, 3, 1));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->boosterType, 3);
    EXPECT_TRUE(b->autoDelete);
    EXPECT_EQ(b->mainStatus, BoosterMainStatus::LiftedOff);
    EXPECT_NE(b->hPartnerAttach, nullptr);
    EXPECT_EQ(b->AttachmentCount(false), 1u);

    StrapOnBooster* b2 = Create("TalvekA2_L1");
    ASSERT_NE(b2, nullptr);
    // The type is cut down to a whole number, not rounded: 2.9 gives type 2, where rounding would
    // give 3.
    Element(b2).SetVector(P(ElementParam::Configure), _V(0, 2.9, 0));
    EXPECT_EQ(b2->boosterType, 2);
    EXPECT_FALSE(b2->autoDelete);
    EXPECT_EQ(b2->mainStatus, BoosterMainStatus::OnPad);
}

// The set-up builds thrusters, meshes, attachments and animation components: it runs once per vessel.
TEST_F(BoosterElement, SetupRunsOncePerVessel) {
    // Quantities that would grow if the set-up ran a second time, plus the type, which a later
    // Configure must not replace.
    struct Counts {
        DWORD thrusters;
        UINT meshes;
        size_t components;
        DWORD attachments;
        int type;
    };
    // Adds attachments in both directions, to children and to the parent, so that a duplicate of
    // either kind shows.
    auto counts = [](StrapOnBooster* b) {
        return Counts{b->GetThrusterCount(), b->GetMeshCount(), b->animComponents.size(),
                      b->AttachmentCount(false) + b->AttachmentCount(true), b->boosterType};
    };
    auto expectSame = [](const Counts& a, const Counts& b) {
        EXPECT_EQ(a.thrusters, b.thrusters);
        EXPECT_EQ(a.meshes, b.meshes);
        EXPECT_EQ(a.components, b.components);
        EXPECT_EQ(a.attachments, b.attachments);
        EXPECT_EQ(a.type, b.type);
    };

    // Loading from a scenario already does the set-up, so the Configure that follows must change
    // nothing, and the booster stays type 4 although type 1 is sent.
    Load({BoosterBlock(4, "L1", Landed(), {})});
    StrapOnBooster* loaded = Booster("TalvekA4_L1");
    ASSERT_NE(loaded, nullptr);
    const Counts before = counts(loaded);
    // Makes sure there is something to compare; two empty set-ups would also be equal.
    EXPECT_GT(before.thrusters, 0u);
    Element(loaded).SetVector(P(ElementParam::Configure), _V(0, 1, 0));
    expectSame(before, counts(loaded));

    StrapOnBooster* created = Create("TalvekA3_L1");
    ASSERT_NE(created, nullptr);
    // A booster created at run time has no meshes until Configure tells it its type.
    EXPECT_EQ(created->GetMeshCount(), 0u);
    Element(created).SetVector(P(ElementParam::Configure), _V(0, 3, 0));
    const Counts first = counts(created);
    Element(created).SetVector(P(ElementParam::Configure), _V(0, 3, 0));
    // Asks for another type and for removal. Both are ignored after the first Configure, so
    // autoDelete stays false.
    Element(created).SetVector(P(ElementParam::Configure), _V(0, 1, 1));
    expectSame(first, counts(created));
    EXPECT_FALSE(created->autoDelete);
}

TEST_F(BoosterElement, ValuesAskedByTheCore) {
    StrapOnBooster* b = Configured("TalvekA1_L1", _V(0, 1, 0));
    ASSERT_NE(b, nullptr);
    LauncherElement& e = Element(b);
    EXPECT_DOUBLE_EQ(e.GetValue(P(ElementParam::MaxThrust)), 7910784.0);
    // Asking for the tank fill answers 0 just as the unknown code 42 does; a fill can be set but
    // is not reported here.
    EXPECT_DOUBLE_EQ(e.GetValue(P(ElementParam::TankFill)), 0.0);
    EXPECT_DOUBLE_EQ(e.GetValue(P(ElementParam::Throttle)), 0.0);
    EXPECT_DOUBLE_EQ(e.GetValue(42), 0.0);

    // Fixes the main tank so that the reserves below depend on the throttle alone.
    b->SetPropellantMass(b->mainTank, 100000);
    struct Case {
        double throttle, reserve;
    };
    // The reserve switches between two values and does not scale with the throttle. The limit
    // itself belongs to the low side: 0.01 still gives 26838.43, while 0.0101 gives 13084.73, the
    // same as full throttle.
    for (const Case c :
         {Case{0.0, 26838.43}, Case{0.01, 26838.43}, Case{0.0101, 13084.73}, Case{1.0, 13084.73}}) {
        e.SetValue(P(ElementParam::Throttle), c.throttle);
        EXPECT_NEAR(e.GetValue(P(ElementParam::PropellantReserve)), c.reserve, 0.005) << c.throttle;
    }
}

TEST_F(BoosterElement, TankFillByType) {
    // The second field is the expected fill of the two separation tanks: a type 3 booster at 0.5
    // gets 1250 and 65, a type 2 gets none.
    struct Case {
        int type;
        double separation;
    };
    Load({});
    for (const Case c : {Case{2, 0.0}, Case{3, 0.5}}) {
        StrapOnBooster* b = Create("TalvekA" + std::to_string(c.type) + "_L1");
        ASSERT_NE(b, nullptr);
        Element(b).SetVector(P(ElementParam::Configure), _V(0, c.type, 0));
        Element(b).SetValue(P(ElementParam::TankFill), 0.5);
        // Half of the main tank's 310000 kg. The pair separation, nose thruster and soft landing
        // tanks checked further down do not follow the fill and hold the same mass for both types.
        EXPECT_DOUBLE_EQ(b->GetPropellantMass(b->mainTank), 155000);
        EXPECT_DOUBLE_EQ(b->GetPropellantMass(b->separationTank), c.separation * 2500);
        EXPECT_DOUBLE_EQ(b->GetPropellantMass(b->auxSeparationTank), c.separation * 130);
        EXPECT_DOUBLE_EQ(b->GetPropellantMass(b->pairSeparationTank), 150);
        EXPECT_DOUBLE_EQ(b->GetPropellantMass(b->rcsTank), 150);
        EXPECT_DOUBLE_EQ(b->GetPropellantMass(b->softLandingTank), 2500);
    }
}

TEST_F(BoosterElement, SettersAndIgnoredCodes) {
    StrapOnBooster* b = Configured("TalvekA1_L1", _V(0, 1, 0));
    ASSERT_NE(b, nullptr);
    LauncherElement& e = Element(b);

    e.SetValue(P(ElementParam::Throttle), 1.5);  // unclamped
    EXPECT_DOUBLE_EQ(b->throttle, 1.5);
    e.SetVector(P(ElementParam::ThrustDirection), _V(0.1, 0.2, 0.97));
    EXPECT_DOUBLE_EQ(b->gimbalCommand.y, 0.2);
    e.SetFlag(P(ElementParam::Reusable), false);
    EXPECT_FALSE(b->reusable);
    e.SetFlag(P(ElementParam::AutoDelete), true);
    EXPECT_TRUE(b->autoDelete);

    e.SetText(P(ElementParam::CoreName), "CoreOne");
    EXPECT_STREQ(b->coreName, "CoreOne");
    // Longer than the stored name can be: the first 255 characters are kept, still terminated, so
    // it reads back as a normal string.
    const std::string longName(300, 'x');
    e.SetText(P(ElementParam::CoreName), longName.c_str());
    EXPECT_EQ(std::string(b->coreName), longName.substr(0, 255));

    // Codes the booster does not handle change nothing.
    const double main = b->GetPropellantMass(b->mainTank);
    // Some of these are codes the booster knows, sent through the setter of another kind, such as
    // the throttle as text or the core name as a flag. The checks below repeat the values set
    // above, so a code leaking into the wrong field would show.
    e.Command(C(ElementCommand::ToggleMast));
    e.Command(C(ElementCommand::TowerReady));
    e.Command(99);
    e.SetValue(P(ElementParam::GroundElevation), 12.0);
    e.SetInt(P(ElementParam::TankFill), 0);
    e.SetText(P(ElementParam::Throttle), "x");
    e.SetFlag(P(ElementParam::CoreName), false);
    EXPECT_EQ(b->mainStatus, BoosterMainStatus::OnPad);
    EXPECT_DOUBLE_EQ(b->GetPropellantMass(b->mainTank), main);
    EXPECT_DOUBLE_EQ(b->throttle, 1.5);
    EXPECT_FALSE(b->reusable);
    EXPECT_TRUE(b->autoDelete);
    EXPECT_EQ(std::string(b->coreName), longName.substr(0, 255));
}

// The commands build on one another in flight order, so the later checks rely on the state the
// earlier ones left.
TEST_F(BoosterElement, Commands) {
    StrapOnBooster* b = Configured("TalvekA3_L1", _V(0, 3, 0));
    ASSERT_NE(b, nullptr);
    LauncherElement& e = Element(b);

    // A value other than 0, so that the restart by LiftOff can be seen; the same is done before
    // Separated.
    b->phaseTimer = 7;
    e.Command(C(ElementCommand::LiftOff));
    EXPECT_EQ(b->mainStatus, BoosterMainStatus::LiftedOff);
    EXPECT_DOUBLE_EQ(b->phaseTimer, 0);

    e.Command(C(ElementCommand::DumpOn));
    EXPECT_DOUBLE_EQ(b->GetThrusterLevel(b->dumpThruster), 1.0);
    EXPECT_DOUBLE_EQ(b->GetAnimation(b->dumpAnim), 1.0);
    EXPECT_EQ(b->dumpOn, 1);

    // A round mass makes the change at separation plain: Separated adds 6200 kg to the main tank,
    // giving 106200.
    b->SetPropellantMass(b->mainTank, 100000);
    b->phaseTimer = 3;
    e.Command(C(ElementCommand::Separated));
    EXPECT_EQ(b->mainStatus, BoosterMainStatus::Separated);
    EXPECT_DOUBLE_EQ(b->phaseTimer, 0);
    // Separation also shuts the dump valve opened by DumpOn.
    EXPECT_DOUBLE_EQ(b->GetThrusterLevel(b->dumpThruster), 0.0);
    EXPECT_DOUBLE_EQ(b->GetPropellantMass(b->mainTank), 106200);
    EXPECT_DOUBLE_EQ(b->GetThrusterGroupLevel(b->separationGroup), 1.0);
    // The auxiliary motors stay off here although the booster is type 3; they fire only when pair
    // flight begins.
    EXPECT_DOUBLE_EQ(b->GetThrusterGroupLevel(b->auxSeparationGroup), 0.0);
    EXPECT_EQ(b->coreTruss, TrussState::Moving);
    VECTOR3 cs;
    b->GetCrossSections(cs);
    // The side area while the pair flies together. After the split it drops to 137 for the booster
    // alone.
    EXPECT_DOUBLE_EQ(cs.y, 273);

    e.Command(C(ElementCommand::PairSplit));
    EXPECT_EQ(b->mainStatus, BoosterMainStatus::SingleFlight);
    EXPECT_EQ(b->autopilotMode, BoosterAutopilotMode::RateDamping);
    EXPECT_DOUBLE_EQ(b->GetThrusterLevel(b->pairSeparationMotor), 1.0);
    // The split arms the controller for recovery, replacing its defaults of 0.3 for the level and
    // 1.0 for the response time.
    EXPECT_DOUBLE_EQ(b->controller.maxLevel(), 1.0);
    EXPECT_DOUBLE_EQ(b->controller.responseTime(), 0.75);
    EXPECT_FALSE(b->controller.adaptiveInertia());
    EXPECT_TRUE(b->controller.suppressNavmodes());
    b->GetCrossSections(cs);
    EXPECT_DOUBLE_EQ(cs.y, 137);
}

// Without recovery the split arms nothing: the controller keeps its defaults.
TEST_F(BoosterElement, PairSplitWithoutRecoveryLeavesTheControllerAlone) {
    StrapOnBooster* b = Configured("TalvekA1_L1", _V(0, 1, 0));
    ASSERT_NE(b, nullptr);
    // Must come before PairSplit, since the split is when the controller is armed. The mode still
    // becomes rate damping.
    Element(b).SetFlag(P(ElementParam::Reusable), false);
    Element(b).Command(C(ElementCommand::PairSplit));
    EXPECT_EQ(b->autopilotMode, BoosterAutopilotMode::RateDamping);
    EXPECT_DOUBLE_EQ(b->controller.maxLevel(), 0.3);
    EXPECT_DOUBLE_EQ(b->controller.responseTime(), 1.0);
}

}  // namespace

// The descent's thresholds and rates at their bounds: the chute stages' conditions and waits, the fourth
// stage's opening, the canopies' aiming ranges and swing speeds, the pair truss and the gear's strut.
#include <cmath>
#include <string>

#include "booster_test_support.h"
#include "host/src/runtime/visuals.h"

using namespace booster_test;

namespace {

const std::string Name = "TalvekA2_L1";

class BoosterBoundBehaviour : public BoosterWorld {
protected:
    StrapOnBooster* LoadOne(const std::vector<std::string>& keys, int type = 2) {
        Load({BoosterBlock(type, "L1", FreeInAir(20000, -50), keys)});
        return Booster("TalvekA" + std::to_string(type) + "_L1");
    }
    double Anim(int id) const { return world->visuals(Name)->animations.at(static_cast<size_t>(id)).state; }
    // The air from ahead, turned by yaw about y and then by pitch toward -y: the canopies' angles are the
    // same.
    static VECTOR3 Air(double yaw, double pitch) {
        return _V(-std::cos(pitch) * std::sin(yaw), -std::sin(pitch), -std::cos(pitch) * std::cos(yaw));
    }
};

// ---- Stage advances ---------------------------------------------------------------------------------------

// One post-step of 1/64 s (exact in binary, so that the timer lands on its bound) from the state given.
struct AdvanceCase {
    std::string what;
    int stage;
    double mach, height, vertical, timerAfter;
    int stageAfter;
};

void PrintTo(const AdvanceCase& c, std::ostream* os) { *os << c.what; }

class BoosterStageAdvance : public BoosterBoundBehaviour,
                            public ::testing::WithParamInterface<AdvanceCase> {};

TEST_P(BoosterStageAdvance, OnePostStep) {
    const AdvanceCase& c = GetParam();
    StrapOnBooster* b =
        LoadOne({"MAINSTATUS 5", "CHUTESTATUS " + std::to_string(c.stage), "BRCHUTE 1 1 0.5 0.5"});
    ASSERT_NE(b, nullptr);
    const double dt = 1.0 / 64;
    b->machNumber = c.mach;
    b->heightAboveGround = c.height;
    b->horizonAirspeed = _V(0, c.vertical, 0);
    b->phaseTimer = c.timerAfter - dt;
    ASSERT_EQ(b->phaseTimer + dt, c.timerAfter);
    b->clbkPostStep(world->simTime(), dt, 51544.5);
    EXPECT_EQ(b->chuteStage, c.stageAfter);
    const bool advanced = c.stageAfter != c.stage;
    EXPECT_EQ(b->phaseTimer, advanced ? 0.0 : c.timerAfter);
    EXPECT_EQ(b->mainStatus,
              c.stageAfter == ChuteStage::Stage4 ? BoosterMainStatus::Landing : BoosterMainStatus::Chutes);
}

const double Past10 = std::nextafter(10.0, 11.0);

INSTANTIATE_TEST_SUITE_P(
    AtTheBounds, BoosterStageAdvance,
    ::testing::Values(
        // The first canopy: below 58000 m and descending.
        AdvanceCase{"FirstJustBelow58km", 0, 5, std::nextafter(58000.0, 0.0), -1e-9, 0.5, 1},
        AdvanceCase{"NoFirstAt58km", 0, 5, 58000, -1e-9, 0.5, 0},
        AdvanceCase{"NoFirstLevel", 0, 5, 57000, 0, 0.5, 0},
        // The second: below Mach 3, more than 10 s into the first.
        AdvanceCase{"SecondJustBelowMach3", 1, std::nextafter(3.0, 0.0), 30000, -500, Past10, 2},
        AdvanceCase{"NoSecondAtMach3", 1, 3.0, 30000, -500, Past10, 1},
        AdvanceCase{"NoSecondJustAboveMach3", 1, std::nextafter(3.0, 4.0), 30000, -500, Past10, 1},
        AdvanceCase{"NoSecondAt10s", 1, 2.5, 30000, -500, 10.0, 1},
        // The third: below 5000 m, more than 10 s into the second.
        AdvanceCase{"ThirdJustPast10s", 2, 0.3, 4999, -80, Past10, 3},
        AdvanceCase{"NoThirdAt10s", 2, 0.3, 4999, -80, 10.0, 2},
        AdvanceCase{"ThirdJustBelow5km", 2, 0.3, std::nextafter(5000.0, 0.0), -80, 11, 3},
        AdvanceCase{"NoThirdAt5km", 2, 0.3, 5000, -80, 11, 2},
        // The fourth, and with it the landing: below 3500 m, more than 10 s into the third.
        AdvanceCase{"FourthJustPast10s", 3, 0.1, 3499, -30, Past10, 4},
        AdvanceCase{"NoFourthAt10s", 3, 0.1, 3499, -30, 10.0, 3},
        AdvanceCase{"FourthJustBelow3500m", 3, 0.1, std::nextafter(3500.0, 0.0), -30, 11, 4},
        AdvanceCase{"NoFourthAt3500m", 3, 0.1, 3500, -30, 11, 3}),
    [](const auto& info) { return info.param.what; });

// ---- The fourth stage's opening ---------------------------------------------------------------------------

// Open at 3 per second from the first step, the main canopies' states drawn back to neutral by the progress.
TEST_F(BoosterBoundBehaviour, FourthStageOpensInAThirdOfASecondDrawingTheCanopiesToNeutral) {
    StrapOnBooster* b = LoadOne({"MAINSTATUS 6", "CHUTESTATUS 3", "BRCHUTE 1 1 0.9 0.2"});
    ASSERT_NE(b, nullptr);
    b->NextChuteStage();
    ASSERT_EQ(b->chuteStage, ChuteStage::Stage4);
    b->simdt = 0.1;
    b->heightAboveGround = 1000;
    b->airflowDir = _V(0, 0, -1);
    using A = ChuteAnim;
    struct Row {
        double progress, pitch, yaw;
    };
    const Row rows[] = {{0.3, 0.78, 0.29}, {0.6, 0.612, 0.416}, {0.9, 0.5112, 0.4916}, {1.0, 0.5, 0.5}};
    for (const Row& r : rows) {
        b->StepChutes();
        SCOPED_TRACE(r.progress);
        EXPECT_NEAR(b->chuteProgress, r.progress, 1e-12);
        EXPECT_EQ(b->chuteState, BoosterMechanismState::Deploying);
        EXPECT_NEAR(Anim(b->chuteAnims[A::Stage4Deploy]), r.progress, 1e-12);
        EXPECT_EQ(Anim(b->chuteAnims[A::Stage4Done]), 0.0);
        for (int a : {A::MainPlusPitch, A::MainMinusPitch})
            EXPECT_NEAR(Anim(b->chuteAnims[a]), r.pitch, 1e-12);
        for (int a : {A::MainPlusYaw, A::MainMinusYaw}) EXPECT_NEAR(Anim(b->chuteAnims[a]), r.yaw, 1e-12);
    }
    b->StepChutes();
    EXPECT_EQ(b->chuteState, BoosterMechanismState::Deployed);
    EXPECT_EQ(Anim(b->chuteAnims[A::Stage4Done]), 1.0);
}

// ---- Aiming ranges ----------------------------------------------------------------------------------------

// An open canopy's states for the air's yaw and pitch: the first two turn over +-pi in yaw and +-pi/2 in
// pitch, the main canopies at the tail over +-pi/6 in yaw (clamped beyond) and +-pi/2 in pitch.
struct AimCase {
    int stage;
    double yaw, pitch;
    double yawState, pitchState;
};

TEST_F(BoosterBoundBehaviour, AimingRangesOfTheFirstThreeStages) {
    const AimCase cases[] = {{1, 0.2, -0.3, 0.5318309886183791, 0.40450703414486266},
                             {2, 0.6, -0.3, 0.5954929658551373, 0.40450703414486266},
                             {3, 0.2, -0.3, 0.6909859317102747, 0.40450703414486266},
                             {3, 0.6, 0.3, 1.0, 0.59549296585513734}};
    using A = ChuteAnim;
    for (const AimCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.stage) + " " + std::to_string(c.yaw));
        Restart();
        StrapOnBooster* b =
            LoadOne({"MAINSTATUS 5", "CHUTESTATUS " + std::to_string(c.stage), "BRCHUTE 1 1 0.5 0.5"});
        ASSERT_NE(b, nullptr);
        b->simdt = 0.02;
        b->airflowDir = Air(c.yaw, -c.pitch);
        b->StepChutes();
        EXPECT_NEAR(b->chuteYaw, c.yaw, 1e-12);
        EXPECT_NEAR(b->chutePitch, c.pitch, 1e-12);
        EXPECT_NEAR(b->chuteYawState, c.yawState, 1e-12);
        EXPECT_NEAR(b->chutePitchState, c.pitchState, 1e-12);
        if (c.stage < 3) {
            const bool one = c.stage == 1;
            EXPECT_NEAR(Anim(b->chuteAnims[one ? A::Stage1Yaw : A::Stage2Yaw]), c.yawState, 1e-12);
            EXPECT_NEAR(Anim(b->chuteAnims[one ? A::Stage1Pitch : A::Stage2Pitch]), c.pitchState, 1e-12);
        }
    }
}

// ---- Swing speeds -----------------------------------------------------------------------------------------

// From rest at neutral, each channel moves by its speed times a fresh random fraction times the step: the
// main canopies at the tail and the landing yaw slowly (0.002), the landing swing fast (0.1).
TEST_F(BoosterBoundBehaviour, SwingSpeedsOfTheMainCanopies) {
    using A = ChuteAnim;
    struct Case {
        int stage;
        int anims[4];  // channels 0 to 3
        double speeds[4];
    };
    const Case cases[] = {
        {3,
         {A::MainPlusYaw, A::MainPlusPitch, A::MainMinusYaw, A::MainMinusPitch},
         {0.002, 0.002, 0.002, 0.002}},
        {4, {A::MinusYaw, A::MinusSwing, A::PlusYaw, A::PlusSwing}, {0.002, 0.1, 0.002, 0.1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        Restart();
        StrapOnBooster* b = LoadOne({c.stage == 4 ? "MAINSTATUS 6" : "MAINSTATUS 5",
                                     "CHUTESTATUS " + std::to_string(c.stage), "BRCHUTE 1 1 0.5 0.5"});
        ASSERT_NE(b, nullptr);
        b->simdt = 0.1;
        b->heightAboveGround = 1000;
        b->airflowDir = _V(0, 0, -1);  // aimed straight back: every base is neutral
        BoosterRandom draws = b->random;
        b->StepChutes();
        for (int ch = 0; ch < 4; ++ch) {
            double r = draws.Next() / 32767.0;
            if (r == 0.0) r = 0.01;
            EXPECT_NEAR(Anim(b->chuteAnims[c.anims[ch]]), 0.5 + c.speeds[ch] * r * 0.1, 1e-12) << ch;
        }
    }
}

// ---- Pair truss and strut follower ------------------------------------------------------------------------

// The outer boosters' pair truss moves at 0.8 per second and is done in 1.25 s; the inner ones have none.
TEST_F(BoosterBoundBehaviour, PairTrussMovesOnTheOuterBoostersOnly) {
    for (int type : {1, 3}) {
        SCOPED_TRACE(type);
        Restart();
        Load({BoosterBlock(type, "L1", Free(60000, 0), {"MAINSTATUS 4", "PARA_TRUSS 1 0"})}, 0.1);
        StrapOnBooster* b = Booster("TalvekA" + std::to_string(type) + "_L1");
        ASSERT_NE(b, nullptr);
        for (int i = 1; i <= 12; ++i) {
            world->step();
            ASSERT_EQ(b->pairTruss, TrussState::Moving) << i;
            EXPECT_NEAR(b->pairTrussPosition, type == 3 ? 0.08 * i : 0.0, 1e-9) << i;
        }
        world->step();
        EXPECT_EQ(b->pairTruss, type == 3 ? TrussState::Done : TrussState::Moving);
        if (type == 3) {
            EXPECT_EQ(b->pairTrussPosition, 1.0);
            EXPECT_EQ(
                world->visuals("TalvekA3_L1")->animations.at(static_cast<size_t>(b->pairTrussAnim)).state,
                1.0);
        }
    }
}

// The strut follows the legs only past the doors' fifth of the motion, from 170 to 90 degrees of its hinge.
TEST(BoosterPure, StrutFollowerFromItsThreshold) {
    const std::pair<double, double> cases[] = {{0.0, 0.0},
                                               {0.2, 0.0},
                                               {0.2000001, 0.0},  // the shortening starts just past 0.2
                                               {0.201, 0.00023786641917911814},
                                               {0.205, 0.001324772062119134},
                                               {0.3, 0.039469293307184954},
                                               {0.6, 0.3115671227106555},
                                               {0.99, 0.9788280587656623},
                                               {1.0, 1.0}};
    for (const auto& [p, s] : cases) EXPECT_NEAR(StrapOnBooster::StrutFollower(p), s, 1e-12) << p;
}

}  // namespace

// A booster taken through its chute stages, saved in each of them and loaded again: every animation is
// back where the flight left it.
#include <cmath>
#include <string>

#include "booster_test_support.h"
#include "host/src/runtime/visuals.h"

using namespace booster_test;

namespace {

const std::string Name = "TalvekA2_L1";

struct RestoreCase {
    std::string what;
    int stage;
    bool open;  // saved once the stage is open, else halfway through its opening
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.what; }

class BoosterChuteRestore : public BoosterWorld, public ::testing::WithParamInterface<RestoreCase> {
protected:
    // Stages 1 to c.stage opened one after another by hand, with the air from ahead, right and below.
    StrapOnBooster* Walk(const RestoreCase& c) {
        Load({BoosterBlock(2, "L1", FreeInAir(20000, -50), {"MAINSTATUS 5"})});
        StrapOnBooster* b = Booster(Name);
        if (!b) return nullptr;
        const double yaw = 0.2, pitch = 0.3;
        b->airflowDir =
            _V(-std::cos(pitch) * std::sin(yaw), -std::sin(pitch), -std::cos(pitch) * std::cos(yaw));
        b->heightAboveGround = 1000;
        b->simdt = 0.05;
        for (int stage = 1; stage <= c.stage; ++stage) {
            if (stage == ChuteStage::Stage4) b->mainStatus = BoosterMainStatus::Landing;
            b->NextChuteStage();
            EXPECT_EQ(b->chuteStage, stage);
            if (stage == c.stage && !c.open) {
                while (b->chuteProgress < 0.5) b->StepChutes();
                break;
            }
            while (b->chuteState != BoosterMechanismState::Deployed) b->StepChutes();
            for (int i = 0; i < 3; ++i) b->StepChutes();
        }
        return b;
    }
};

// Animations a save does not carry: the landing swing restarts at neutral, and the aim of a canopy that
// the next open stage hides was that of an airflow no longer known.
bool Carried(int anim, const StrapOnBooster& b, const RestoreCase& c) {
    using A = ChuteAnim;
    if (anim == b.chuteAnims[A::MinusSwing] || anim == b.chuteAnims[A::PlusSwing]) return false;
    const bool hidden1 = c.stage > 2 || (c.stage == 2 && c.open);
    const bool hidden2 = c.stage > 3 || (c.stage == 3 && c.open);
    if (hidden1 && (anim == b.chuteAnims[A::Stage1Pitch] || anim == b.chuteAnims[A::Stage1Yaw])) return false;
    if (hidden2 && (anim == b.chuteAnims[A::Stage2Pitch] || anim == b.chuteAnims[A::Stage2Yaw])) return false;
    return true;
}

TEST_P(BoosterChuteRestore, EveryAnimationAsFlown) {
    const RestoreCase& c = GetParam();
    StrapOnBooster* b = Walk(c);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->chuteState, c.open ? BoosterMechanismState::Deployed : BoosterMechanismState::Deploying);
    std::vector<double> flown;
    for (const hl::Animation& a : world->visuals(Name)->animations) flown.push_back(a.state);
    std::vector<bool> carried;
    for (int id = 0; id < static_cast<int>(flown.size()); ++id) carried.push_back(Carried(id, *b, c));
    const std::string saved = world->saveScenario();

    Restart();
    ASSERT_TRUE(world->loadScenario(saved)) << world->lastError();
    const std::vector<hl::Animation>& loaded = world->visuals(Name)->animations;
    ASSERT_EQ(loaded.size(), flown.size());
    // Saved to four decimals; the main canopies' aim carries a swing offset of up to 0.002.
    for (size_t id = 0; id < flown.size(); ++id)
        if (carried[id]) {
            EXPECT_NEAR(loaded[id].state, flown[id], 0.0025) << "animation " << id;
        }
}

INSTANTIATE_TEST_SUITE_P(
    EveryStage, BoosterChuteRestore,
    ::testing::Values(RestoreCase{"Stage1Opening", 1, false}, RestoreCase{"Stage1Open", 1, true},
                      RestoreCase{"Stage2Opening", 2, false}, RestoreCase{"Stage2Open", 2, true},
                      RestoreCase{"Stage3Opening", 3, false}, RestoreCase{"Stage3Open", 3, true},
                      RestoreCase{"Stage4Opening", 4, false}, RestoreCase{"Stage4Open", 4, true},
                      RestoreCase{"Releasing", 5, false}, RestoreCase{"Released", 5, true}),
    [](const auto& info) { return info.param.what; });

}  // namespace

// The booster's scenario keys: written, read back, and the state restored after loading.
#include <string>

#include "booster_test_support.h"

using namespace booster_test;

namespace {

// Loads boosters from scenario text, or builds them through the element interface, and checks the
// fields and the saved lines that result. Most tests go through LoadOne, which puts the given key
// lines into one vessel block and looks the booster up again by the name built from type and core.
// The save tests then save the world, replace it with Restart and load the saved text into the new
// one. A booster pointer belongs to the world it came from, so it is looked up again after each
// Restart.
class BoosterScenario : public BoosterWorld {
protected:
    StrapOnBooster* LoadOne(int type, const std::vector<std::string>& keys, const std::string& core = "L1") {
        Load({BoosterBlock(type, core, Landed(), keys)});
        return Booster("TalvekA" + std::to_string(type) + "_" + core);
    }
};

// Every key written with a value other than its default, in every main status.
class BoosterRoundTrip : public BoosterScenario, public ::testing::WithParamInterface<int> {};

// The keys go in with short numbers and come out in the fixed order and format of the expected
// list: T_MARKER 12.5, for example, returns as 12.500000. CORE_NAME is not among the keys passed
// in, yet the save must hold it.
TEST_P(BoosterRoundTrip, EveryKeySurvivesSaveAndLoad) {
    const int status = GetParam();
    const std::vector<std::string> keys = {"MAINSTATUS " + std::to_string(status),
                                           "APSTATUS 4",
                                           "DUMPON 1",
                                           "T_MARKER 12.5",
                                           "ALLOW_AUTO_DELETE 1",
                                           "C_TRUSS 1 0.2500",
                                           "PARA_TRUSS 2 1.0000",
                                           "GEARS 3 0.3750",
                                           "RDTT 1 0.1250 1",
                                           "BRCHUTE 3 0.6250 0.4000 0.7000",
                                           "CHUTESTATUS 2",
                                           "REUSABLE_BOOSTERS 0"};
    // A core name other than the helper's default L1 shows that the name itself survives, both in
    // the vessel name and in CORE_NAME.
    StrapOnBooster* b = LoadOne(4, keys, "CoreTwelve");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->mainStatus, status);

    const std::vector<std::string> expected = {"BOOSTER 4",
                                               "MAINSTATUS " + std::to_string(status),
                                               "APSTATUS 4",
                                               "DUMPON 1",
                                               "T_MARKER 12.500000",
                                               "ALLOW_AUTO_DELETE 1",
                                               "C_TRUSS 1 0.2500",
                                               "PARA_TRUSS 2 1.0000",
                                               "CORE_NAME CoreTwelve",
                                               "GEARS 3 0.3750",
                                               "RDTT 1 0.1250 1",
                                               "BRCHUTE 3 0.6250 0.4000 0.7000",
                                               "CHUTESTATUS 2",
                                               "REUSABLE_BOOSTERS 0"};
    const std::string saved = world->saveScenario();
    // The resume line comes last; it is checked on its own.
    auto split = [](std::vector<std::string> lines) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. Without a resume line the string stays empty and the block is returned whole; the
        // check after the first save then fails.
        std::string resume;
        if (!lines.empty() && lines.back().rfind("FLIGHTSTATE ", 0) == 0) {
            resume = lines.back();
            lines.pop_back();
        }
        return std::make_pair(lines, resume);
    };
    const auto [block, resumeLine] = split(SavedBlock(saved, "TalvekA4_CoreTwelve"));
    EXPECT_FALSE(resumeLine.empty());
    // The module's keys follow the host's default lines, in this order.
    ASSERT_GE(block.size(), expected.size());
    // Only the last 14 lines are compared, since the host's own lines before them are not this
    // test's concern. The size check above must come first: with a shorter block, end() minus 14
    // would point before the beginning.
    const std::vector<std::string> tail(block.end() - expected.size(), block.end());
    EXPECT_EQ(tail, expected);

    // Loading the saved text gives the same lines again.
    Restart();
    ASSERT_TRUE(world->loadScenario(saved)) << world->lastError();
    const auto [again, resumeAgain] = split(SavedBlock(world->saveScenario(), "TalvekA4_CoreTwelve"));
    // The resume line is compared as text between the two saves, so loading and saving at once
    // must not alter it.
    EXPECT_EQ(resumeAgain, resumeLine);
    ASSERT_GE(again.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(again.end() - expected.size(), again.end()), expected);
    StrapOnBooster* r = Booster("TalvekA4_CoreTwelve");
    // Equal text alone could hide a value that is stored but never applied, so a sample of the
    // fields is also read from the reloaded booster.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mainStatus, status);
    EXPECT_EQ(r->autopilotMode, 4);
    EXPECT_DOUBLE_EQ(r->phaseTimer, 12.5);
    EXPECT_DOUBLE_EQ(r->coreTrussPosition, 0.25);
    EXPECT_DOUBLE_EQ(r->chuteYawState, 0.7);
    EXPECT_FALSE(r->reusable);
    EXPECT_TRUE(r->autoDelete);
}

// The end of Range is exclusive, so the statuses run from 0 to 7.
INSTANTIATE_TEST_SUITE_P(EveryMainStatus, BoosterRoundTrip, ::testing::Range(0, 8));

// A bare key switches its flag on, in either letter case, while the numbers 0, 2 and 7 all give
// false: a number is not read as "anything but zero is true". Where a line names only one flag,
// the other must show its default, which is true for reusable and false for autoDelete.
TEST_F(BoosterScenario, FlagsAndMissingNumbers) {
    struct Case {
        std::string line;
        bool reusable, autoDelete;
    };
    const Case cases[] = {{"reusable_boosters", true, false},    {"REUSABLE_BOOSTERS 2", false, false},
                          {"REUSABLE_BOOSTERS 0", false, false}, {"ALLOW_AUTO_DELETE", true, true},
                          {"allow_auto_delete 0", true, false},  {"ALLOW_AUTO_DELETE 7", true, false}};
    for (const Case& c : cases) {
        // A fresh world for each line keeps a flag set by one case from reaching the next.
        Restart();
        StrapOnBooster* b = LoadOne(1, {c.line});
        ASSERT_NE(b, nullptr) << c.line;
        EXPECT_EQ(b->reusable, c.reusable) << c.line;
        EXPECT_EQ(b->autoDelete, c.autoDelete) << c.line;
    }
}

// Repeated keys are applied in order, so the second line of a pair shows what a missing or
// unreadable number does to the value already read. C_TRUSS 1 has its state but no position: the
// state is taken and the position stays at 0.
TEST_F(BoosterScenario, NumbersMissingBehindKeysLeaveTheField) {
    StrapOnBooster* b = LoadOne(2, {"MAINSTATUS 3", "MAINSTATUS", "T_MARKER 4.5", "T_MARKER x", "C_TRUSS 1"});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->mainStatus, 3);
    EXPECT_DOUBLE_EQ(b->phaseTimer, 4.5);
    EXPECT_EQ(b->coreTruss, 1);
    EXPECT_DOUBLE_EQ(b->coreTrussPosition, 0.0);
}

// Numbers that are not finite count as missing: each field keeps the value of the line before.
TEST_F(BoosterScenario, NonFiniteNumbersLeaveTheField) {
    // Each number on a line is judged by itself. C_TRUSS 2 inf still moves the state from 1 to 2
    // but leaves 0.25, and BRCHUTE 3 nan nan 0.5 keeps 0.625 and 0.4 while the last number changes
    // from 0.7 to 0.5. Likewise RDTT 1 nan 0 clears softLandingFired and keeps the position 0.125.
    StrapOnBooster* b = LoadOne(2, {"T_MARKER 4.5", "T_MARKER nan", "C_TRUSS 1 0.25", "C_TRUSS 2 inf",
                                    "GEARS 3 0.375", "GEARS 3 -inf", "BRCHUTE 3 0.625 0.4 0.7",
                                    "BRCHUTE 3 nan nan 0.5", "RDTT 1 0.125 1", "RDTT 1 nan 0"});
    ASSERT_NE(b, nullptr);
    EXPECT_DOUBLE_EQ(b->phaseTimer, 4.5);
    EXPECT_EQ(b->coreTruss, 2);
    EXPECT_DOUBLE_EQ(b->coreTrussPosition, 0.25);
    EXPECT_DOUBLE_EQ(b->gearPosition, 0.375);
    EXPECT_DOUBLE_EQ(b->chuteProgress, 0.625);
    EXPECT_DOUBLE_EQ(b->chutePitchState, 0.4);
    EXPECT_DOUBLE_EQ(b->chuteYawState, 0.5);
    EXPECT_DOUBLE_EQ(b->probePosition, 0.125);
    EXPECT_EQ(b->softLandingFired, 0);
}

TEST_F(BoosterScenario, CoreNameIsOneWordOfUpTo255Characters) {
    const std::string forty(40, 'N');
    // The vessel is still named after L1, which is how LoadOne finds it; the CORE_NAME line
    // decides the field alone.
    StrapOnBooster* b = LoadOne(1, {"CORE_NAME " + forty});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(b->coreName), forty);

    Restart();
    // The blank ends the name, so the second word is dropped.
    b = LoadOne(1, {"CORE_NAME first second"});
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->coreName, "first");
}

// A type outside 1..4 is kept: the booster builds with its body, chute and gear meshes, steps, saves and
// reloads.
class BoosterOddType : public BoosterScenario, public ::testing::WithParamInterface<int> {};

TEST_P(BoosterOddType, BuildsStepsSavesAndReloads) {
    const int type = GetParam();
    Load({BoosterBlock(type, "L1", Free(60000, 100), {"MAINSTATUS 2"})});
    const std::string name = "TalvekA" + std::to_string(type) + "_L1";
    StrapOnBooster* b = Booster(name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->boosterType, type);
    EXPECT_EQ(b->GetMeshCount(), 3u);
    // Neither a partner attachment nor a separation group exists for these types, but the
    // pair-separation motor does, so code that uses the first two must allow for null.
    EXPECT_EQ(b->hPartnerAttach, nullptr);
    EXPECT_EQ(b->separationGroup, nullptr);
    EXPECT_NE(b->pairSeparationMotor, nullptr);
    // The pair-separation record of type 4, as stored.
    VECTOR3 d;
    b->GetThrusterDir(b->pairSeparationMotor, d);
    EXPECT_GT(d.x, 0);

    // The dump is switched on by command instead of by a key, so the reload below shows that a
    // flag changed in flight is saved too.
    b->Command(static_cast<int>(ElementCommand::DumpOn));
    world->runFor(31);
    EXPECT_EQ(b->mainStatus, BoosterMainStatus::SingleFlight);
    const std::string saved = world->saveScenario();

    Restart();
    ASSERT_TRUE(world->loadScenario(saved)) << world->lastError();
    StrapOnBooster* r = Booster(name);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->boosterType, type);
    EXPECT_EQ(r->dumpOn, 1);
    world->runFor(1);
}

TEST_P(BoosterOddType, ConfiguredBuildsStepsAndSaves) {
    const int type = GetParam();
    Load({});
    const std::string name = "TalvekA" + std::to_string(type) + "_L1";
    StrapOnBooster* b = Create(name);
    ASSERT_NE(b, nullptr);
    // The type travels in the y component as a floating-point number and is cut to a whole one,
    // not rounded: 0.7 gives 0 and 9.7 gives 9.
    Element(b).SetVector(static_cast<int>(ElementParam::Configure), _V(0, type + 0.7, 0));
    EXPECT_EQ(b->boosterType, type);
    EXPECT_EQ(b->GetMeshCount(), 3u);
    Element(b).SetValue(static_cast<int>(ElementParam::TankFill), 0.5);
    // Separated is what takes a configured booster into PairFlight; the second of simulation that
    // follows must leave it there.
    Element(b).Command(static_cast<int>(ElementCommand::Separated));
    world->runFor(1);
    EXPECT_EQ(b->mainStatus, BoosterMainStatus::PairFlight);
    const std::string saved = world->saveScenario();
    Restart();
    ASSERT_TRUE(world->loadScenario(saved)) << world->lastError();
    ASSERT_NE(Booster(name), nullptr);
    EXPECT_EQ(Booster(name)->boosterType, type);
}

// One value on either side of the range 1 to 4.
INSTANTIATE_TEST_SUITE_P(OutOfRange, BoosterOddType, ::testing::Values(0, 9));

// An unknown main status counts as missing: the booster keeps the phase it had.
TEST_F(BoosterScenario, UnknownMainStatusCountsAsMissing) {
    // 7 is the highest status the round trip covers and 12 lies beyond it, so the 7 read first
    // must stand.
    StrapOnBooster* b = LoadOne(3, {"MAINSTATUS 7", "MAINSTATUS 12", "T_MARKER 40"});
    ASSERT_NE(b, nullptr);
    world->runFor(1);
    EXPECT_EQ(b->mainStatus, BoosterMainStatus::Landed);
    // The timer goes on from the loaded 40 and gains the one second simulated. The tolerance
    // allows for rounding over the many small steps.
    EXPECT_NEAR(b->phaseTimer, 41, 1e-6);
}

}  // namespace

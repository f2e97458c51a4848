// Scenario values no use of the booster can take: codes outside their lists and numbers outside their
// ranges, loaded, flown and saved; and save lines written whole whatever the fields hold.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include "booster_test_support.h"
#include "host/src/runtime/visuals.h"
#include "tests/support/refused_fields.h"

using namespace booster_test;

namespace {

const std::string Name = "TalvekA2_L1";

struct BoundCase {
    std::string what;
    std::vector<std::string> keys;  // the last line holds the bad value
    std::function<double(const StrapOnBooster&)> field;
    double expected;                   // after loading
    std::vector<std::string> refused;  // the fields the load names as refused
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.what; }

// The booster's own lines of a saved scenario, after the host's default state.
std::vector<std::string> ModuleLines(const std::string& scenario) {
    std::vector<std::string> block = SavedBlock(scenario, Name);
    for (size_t i = 0; i < block.size(); ++i)
        if (block[i].rfind("BOOSTER ", 0) == 0)
            return std::vector<std::string>(block.begin() + i, block.end());
    return {};
}

class BoosterBounds : public BoosterWorld, public ::testing::WithParamInterface<BoundCase> {};

// Loaded, the field holds a sound value; a few steps fly without a fault or a NaN; the save loads and
// saves back to the same text.
TEST_P(BoosterBounds, LoadFlySave) {
    const BoundCase& c = GetParam();
    Load({BoosterBlock(2, "L1", FreeInAir(20000, -50), c.keys)});
    StrapOnBooster* b = Booster(Name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(c.field(*b), c.expected);
    EXPECT_EQ(scntest::RefusedFields(*world, Name), c.refused);
    world->step(10);
    EXPECT_TRUE(world->faults().empty())
        << world->faults().front().kind << " " << world->faults().front().text;
    for (const hl::Animation& a : world->visuals(Name)->animations) EXPECT_TRUE(std::isfinite(a.state));
    EXPECT_GE(b->bodyDragFactor, 0.0);
    EXPECT_LE(b->bodyDragFactor, 1.0);
    for (double f : b->chuteDragFactors) {
        EXPECT_GE(f, 0.0);
        EXPECT_LE(f, 1.0);
    }
    const std::string saved = world->saveScenario();
    Restart();
    ASSERT_TRUE(world->loadScenario(saved)) << world->lastError();
    EXPECT_TRUE(world->eventsOf("scenario-refused").empty());
    EXPECT_EQ(ModuleLines(world->saveScenario()), ModuleLines(saved));
}

const std::string Huge = "99999999999";  // past the int limits

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfKey, BoosterBounds,
    ::testing::Values(
        // Codes outside their lists keep the field.
        BoundCase{"MainStatusPastTheList",
                  {"MAINSTATUS 5", "MAINSTATUS 8"},
                  [](const StrapOnBooster& b) { return b.mainStatus; },
                  5,
                  {"main status"}},
        BoundCase{"MainStatusNegative",
                  {"MAINSTATUS -1"},
                  [](const StrapOnBooster& b) { return b.mainStatus; },
                  0,
                  {"main status"}},
        BoundCase{"MainStatusPastTheIntLimit",
                  {"MAINSTATUS " + Huge},
                  [](const StrapOnBooster& b) { return b.mainStatus; },
                  0,
                  {"main status"}},
        BoundCase{"AutopilotMode",
                  {"MAINSTATUS 4", "APSTATUS 6"},
                  [](const StrapOnBooster& b) { return b.autopilotMode; },
                  0,
                  {"autopilot mode"}},
        BoundCase{"ChuteStage",
                  {"MAINSTATUS 5", "CHUTESTATUS -2147483648"},
                  [](const StrapOnBooster& b) { return b.chuteStage; },
                  0,
                  {"chute stage"}},
        BoundCase{"ChuteStateTwoIsNoState",
                  {"MAINSTATUS 5", "CHUTESTATUS 1", "BRCHUTE 2 0.5 0.5 0.5"},
                  [](const StrapOnBooster& b) { return b.chuteState; },
                  0,
                  {"chute state"}},
        BoundCase{"GearState",
                  {"MAINSTATUS 6", "GEARS " + Huge + " 0.5"},
                  [](const StrapOnBooster& b) { return b.gearState; },
                  0,
                  {"gear state"}},
        BoundCase{"ProbeState",
                  {"MAINSTATUS 6", "RDTT 4 0.5 1"},
                  [](const StrapOnBooster& b) { return b.probeState; },
                  0,
                  {"probe state"}},
        BoundCase{"SoftLandingFiredIsAFlag",
                  {"MAINSTATUS 6", "RDTT 1 0.5 2"},
                  [](const StrapOnBooster& b) { return b.softLandingFired; },
                  0,
                  {"soft landing fired"}},
        BoundCase{"TrussState",
                  {"C_TRUSS 3 0.5"},
                  [](const StrapOnBooster& b) { return b.coreTruss; },
                  0,
                  {"core truss state"}},
        // Whole numbers bounded to the int range, kept (the Part gives a use for any type and dump flag).
        BoundCase{"TypePastTheIntLimit",
                  {"BOOSTER " + Huge},
                  [](const StrapOnBooster& b) { return b.boosterType; },
                  2147483647,
                  {}},
        BoundCase{"DumpFlagPastTheIntLimit",
                  {"DUMPON -" + Huge},
                  [](const StrapOnBooster& b) { return b.dumpOn; },
                  -2147483648.0,
                  {}},
        // A flag is on only for the number 1, not for one that wraps to 1 as an int.
        BoundCase{"RecoveryFlagPastTheIntLimit",
                  {"REUSABLE_BOOSTERS 4294967297"},
                  [](const StrapOnBooster& b) { return b.reusable; },
                  0,
                  {}},
        BoundCase{"RemovalFlagPastTheIntLimit",
                  {"ALLOW_AUTO_DELETE -4294967295"},
                  [](const StrapOnBooster& b) { return b.autoDelete; },
                  0,
                  {}},
        // The phase timer counts up from 0: a negative one is missing, as is one beyond any clock (1e12 s); a
        // large one within it is long past (a second inside it, so that the flight of the test stays inside).
        BoundCase{"NegativePhaseTime",
                  {"MAINSTATUS 4", "T_MARKER 3", "T_MARKER -1e-9"},
                  [](const StrapOnBooster& b) { return b.phaseTimer; },
                  3,
                  {"phase timer"}},
        BoundCase{"HugePhaseTime",
                  {"MAINSTATUS 4", "T_MARKER 3", "T_MARKER 1.0000000001e12"},
                  [](const StrapOnBooster& b) { return b.phaseTimer; },
                  3,
                  {"phase timer"}},
        BoundCase{"LongestPhaseTime",
                  {"MAINSTATUS 7", "T_MARKER 999999999999"},
                  [](const StrapOnBooster& b) { return b.phaseTimer; },
                  999999999999,
                  {}},
        // Positions, progress and animation states are clamped into 0..1.
        BoundCase{"CoreTrussMovingFarBelow",
                  {"MAINSTATUS 2", "C_TRUSS 1 -1e300"},
                  [](const StrapOnBooster& b) { return b.coreTrussPosition; },
                  0,
                  {}},
        BoundCase{"PairTrussFarAbove",
                  {"MAINSTATUS 4", "PARA_TRUSS 1 1e300"},
                  [](const StrapOnBooster& b) { return b.pairTrussPosition; },
                  1,
                  {}},
        BoundCase{"GearPosition",
                  {"MAINSTATUS 6", "GEARS 3 -1e308"},
                  [](const StrapOnBooster& b) { return b.gearPosition; },
                  0,
                  {}},
        BoundCase{"ProbePosition",
                  {"MAINSTATUS 6", "RDTT 3 1e308 0"},
                  [](const StrapOnBooster& b) { return b.probePosition; },
                  1,
                  {}},
        BoundCase{"ChutePitchState",
                  {"MAINSTATUS 5", "CHUTESTATUS 1", "BRCHUTE 1 1 -3 0.5"},
                  [](const StrapOnBooster& b) { return b.chutePitchState; },
                  0,
                  {}},
        BoundCase{"ChuteYawState",
                  {"MAINSTATUS 5", "CHUTESTATUS 1", "BRCHUTE 1 1 0.5 7"},
                  [](const StrapOnBooster& b) { return b.chuteYawState; },
                  1,
                  {}},
        // A flag that reads text as 1 names it; a resume line's values outside 0..1 keep their fields.
        BoundCase{"RecoveryFlagText",
                  {"REUSABLE_BOOSTERS x"},
                  [](const StrapOnBooster& b) { return b.reusable; },
                  1,
                  {"reusable boosters"}},
        BoundCase{"ResumedGimbalOutside",
                  {"MAINSTATUS 4", "FLIGHTSTATE 0.25 1.5 2"},
                  [](const StrapOnBooster& b) { return b.gimbalState[0]; },
                  0.25,
                  {"gimbal yaw state", "propellant trim pending"}},
        // Whether the flight carried its partner: 0 or 1, else the file is taken as not saying.
        BoundCase{"ResumedPartnerFlagOutside",
                  {"BOOSTER 3", "MAINSTATUS 3", "FLIGHTSTATE 0.5 0.5 1 2"},
                  [](const StrapOnBooster& b) { return b.partnerCarried; },
                  -1,
                  {"partner carried"}},
        BoundCase{"ResumedGimbalNoNumber",
                  {"MAINSTATUS 4", "FLIGHTSTATE x"},
                  [](const StrapOnBooster& b) { return b.propellantTrimPending; },
                  1,
                  {"gimbal pitch state", "gimbal yaw state", "propellant trim pending"}}),
    [](const auto& info) { return info.param.what; });

// A chute progress far outside 0..1 would become the drag factor of its stage: clamped, the open canopy
// neither pushes the booster up nor drags it more than its whole area.
TEST_F(BoosterWorld, ChuteProgressOutsideItsRangeIsClampedBeforeItDrags) {
    struct Case {
        int stage;
        std::string progress;
        double factor;
    };
    for (const Case& c :
         {Case{1, "-1e300", 0.0}, Case{2, "-1", 0.0}, Case{3, "5", 1.0}, Case{1, "1e300", 1.0}}) {
        SCOPED_TRACE(std::to_string(c.stage) + " " + c.progress);
        Restart();
        Load({BoosterBlock(2, "L1", FreeInAir(20000, -50),
                           {"MAINSTATUS 5", "CHUTESTATUS " + std::to_string(c.stage),
                            "BRCHUTE 1 " + c.progress + " 0.5 0.5"})});
        StrapOnBooster* b = Booster(Name);
        ASSERT_NE(b, nullptr);
        world->step(5);
        EXPECT_EQ(b->chuteDragFactors[c.stage - 1], c.factor);
        EXPECT_EQ(world->phys(Name).dragLevels.at(static_cast<size_t>(c.stage)), c.factor);
        EXPECT_TRUE(world->faults().empty());
    }
}

// Every line is written whole: a huge number is not cut, and the fields after it are kept.
TEST_F(BoosterWorld, SaveLinesAreWrittenWhole) {
    Load({BoosterBlock(2, "L1", FreeInAir(20000, -50), {"MAINSTATUS 6"})});
    StrapOnBooster* b = Booster(Name);
    ASSERT_NE(b, nullptr);
    // Values no load gives, held by the fields when the save is written.
    b->coreTrussPosition = -1e300;
    b->pairTrussPosition = 1e300;
    b->gearPosition = -1e300;
    b->probePosition = 1e300;
    b->softLandingFired = 1;
    b->chuteProgress = 1e300;
    b->chutePitchState = -1e300;
    b->chuteYawState = 1e300;
    const std::vector<std::string> block = SavedBlock(world->saveScenario(), Name);
    struct Line {
        std::string key;
        std::vector<double> numbers;
    };
    const Line lines[] = {{"C_TRUSS", {0, -1e300}},
                          {"PARA_TRUSS", {0, 1e300}},
                          {"GEARS", {0, -1e300}},
                          {"RDTT", {0, 1e300, 1}},
                          {"BRCHUTE", {0, 1e300, -1e300, 1e300}}};
    for (const Line& l : lines) {
        std::string text;
        ASSERT_TRUE(SavedValue(block, l.key, text)) << l.key;
        const char* p = text.c_str();
        for (double expected : l.numbers) {
            char* end = nullptr;
            EXPECT_EQ(std::strtod(p, &end), expected) << l.key << ": " << text.substr(0, 80);
            ASSERT_NE(end, p) << l.key;
            p = end;
        }
        EXPECT_EQ(std::string(p), "") << l.key;
    }
}

}  // namespace

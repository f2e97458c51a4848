// Flights saved in the middle of what the launcher does, loaded and flown on: each goes on as the straight
// flight did (the whole launch saved at many moments is in launch_flight_test.cpp).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "launch_fixture.h"

namespace launchtest {
namespace {

void Start(Flight& f) {
    ASSERT_TRUE(f.loaded()) << f.error();
    ASSERT_NE(f.core(), nullptr);
    f.until([] { return false; }, 1.0);
    f.press(OAPI_KEY_S);
}

std::array<int, 9> CodesOf(const CoreStage* c) {
    return {Code(c->mainStatus),    Code(c->flightStatus),   Code(c->payloadStatus),
            Code(c->stageStatus),   Code(c->autopilotMode),  Code(c->prestartStatus),
            Code(c->enginesStatus), Code(c->boostersStatus), Code(c->hatchState)};
}

// A launch far south with a payload too heavy to reach orbit: the core falls back burning its last
// propellant and hits the ground in its final burn, under automatic control.
std::string FallingBackScenario() {
    return "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\n  STEP 0.052948\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship L1\n"
           "END_FOCUS\nBEGIN_SHIPS\n"
           "L1:Talvek\\TalvekC\n  STATUS Landed Earth\n  POS -11.591942 -80.912070\n  HEADING 0\n"
           "  TOWER_NAME T1\n  REUSABLE_BOOSTERS 1\n  LAUNCHAP_DATA 0 265895.88 500.0000 -0.2023176 -1.4121820\n"
           "  PL_DESCRIPTION P1 0 0 10\nEND\n"
           "P1:Payload\n  STATUS Landed Earth\n  POS -11.581942 -80.912070\n  HEADING 0\n  EMPTYMASS 778394.4\nEND\n"
           "T1:Talvek Tower (TALVEK project)\n  STATUS Landed Earth\n  POS -11.591442 -80.912070\n  HEADING 0\n"
           "END\nEND_SHIPS\n";
}

// The core's codes at each step for 20 s from 2 s after its ground impact, from the flight itself or from its
// save then.
std::vector<std::array<int, 9>> CodesAfterImpact(bool reload) {
    std::vector<std::array<int, 9>> out;
    Flight f(FallingBackScenario(), false);
    Start(f);
    EXPECT_TRUE(f.until([&] { return f.core()->mainStatus == CoreMainStatus::GroundImpact; }, 700));
    f.until([] { return false; }, 2);
    // The case the test is about: the engines still in their final burn.
    EXPECT_EQ(f.core()->enginesStatus, EnginesStatus::FinalBurn);
    if (reload) {
        EXPECT_TRUE(f.reload()) << f.error();
    }
    const double end = f.world().simTime() + 20;
    while (f.world().simTime() < end) {
        f.step();
        out.push_back(CodesOf(f.core()));
    }
    return out;
}

// After its impact the core no longer refreshes its step data (its propellant reading is the impact step's)
// while its sequences run on: a core loaded then runs them on the same reading.
TEST(ResumedAfterGroundImpact, KeepsTheStateCodesOfTheStraightFlight) {
    const auto straight = CodesAfterImpact(false);
    const auto resumed = CodesAfterImpact(true);
    ASSERT_FALSE(straight.empty());
    EXPECT_EQ(resumed, straight);
}

// A booster in pair flight trims its propellant once, 5 s in: one saved after the trim does not trim again.
double PropellantOfABoosterInPairFlight(bool reload) {
    Flight f(
        "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\n  STEP 0.02\nEND_ENVIRONMENT\nBEGIN_SHIPS\n"
        "TalvekA1_L1:\\Talvek\\TalvekA\n  STATUS Landed Earth\n  POS 10 20\n  HEADING 0\n  PRPLEVEL 0:0.5\n"
        "  BOOSTER 1\n  MAINSTATUS 3\n  T_MARKER 4.9\n  CORE_NAME L1\nEND\nEND_SHIPS\n",
        false);
    EXPECT_TRUE(f.loaded()) << f.error();
    auto propellant = [&] {
        VESSEL* b = f.world().iface("TalvekA1_L1");
        return b ? b->GetPropellantMass(b->GetPropellantHandleByIndex(0)) : -1.0;
    };
    const double before = propellant();
    f.until([] { return false; }, 1);
    EXPECT_LT(propellant(), before);  // trimmed
    if (reload) {
        EXPECT_TRUE(f.reload()) << f.error();
    }
    f.until([] { return false; }, 1);
    return propellant();
}

TEST(ResumedBoosterInPairFlight, DoesNotTrimItsPropellantAgain) {
    EXPECT_EQ(PropellantOfABoosterInPairFlight(true), PropellantOfABoosterInPairFlight(false));
}

// The resume lines of the launcher's vessels, in file order.
std::vector<std::string> ResumeLines(const std::string& save) {
    std::vector<std::string> out;
    std::istringstream in(save);
    std::string line;
    while (std::getline(in, line))
        for (const char* key : {"  STEPDATA ", "  LAUNCHAP_FLIGHT ", "  FLIGHTSTATE "})
            if (line.rfind(key, 0) == 0) out.push_back(line);
    return out;
}

// A save loaded and saved again gives the same resume lines: in the countdown, with the
// boosters burning, after their separation and after the cut-off.
TEST(ResumeLines, ComeBackFromTheirSave) {
    for (double at : {-20.0, 60.0, 200.0, 430.0}) {
        Flight f("Launch.scn");  // one world at a time: the host acts on the last one made
        Start(f);
        ASSERT_TRUE(f.until(
            [&] {
                return f.core()->prestartStatus != PrestartStatus::Idle && f.clock() >= at &&
                       (at < 0 || f.core()->mainStatus >= CoreMainStatus::LiftOff);
            },
            700));
        const std::string text = f.world().saveScenario();
        for (const char* key : {"STEPDATA ", "LAUNCHAP_FLIGHT ", "FLIGHTSTATE "})
            EXPECT_NE(text.find(key), std::string::npos) << key << " at " << at;
        EXPECT_EQ(ResumeLines(text).size(), 6u) << "at " << at;  // the core's two, one per booster
        Flight loaded(text, false);
        ASSERT_TRUE(loaded.loaded()) << loaded.error();
        EXPECT_EQ(ResumeLines(loaded.world().saveScenario()), ResumeLines(text)) << "at " << at;
    }
}

// Flight data that is not a number (a vessel far outside any launch) saves as a value its load reads back,
// and what guidance computes from a target far outside any launch (a huge target flight path angle, and the
// errors it gives) and airspeeds far out come back as they were: the save is still a fixed point.
TEST(ResumeLines, FlightDataThatIsNotANumberSavesAFixedPoint) {
    Flight f("Launch.scn");
    Start(f);
    ASSERT_TRUE(
        f.until([&] { return f.core()->mainStatus >= CoreMainStatus::LiftOff && f.clock() >= 20; }, 700));
    f.core()->autopilot.requiredSpeed = std::nan("");
    f.core()->autopilot.attitudeErrors.y = -std::numeric_limits<double>::infinity();
    f.core()->autopilot.targetFlightPathAngle = 1.5e15;
    f.core()->autopilot.attitudeErrors.x = -1.5e15;
    f.core()->autopilot.airspeed = 5.7e8;  // far out, the air turning with the Earth moves faster than light
    f.core()->autopilot.horizonAirspeed.x = -5.7e8;
    f.core()->autopilot.previousInertialVelocity.x = -5.7e8;
    const std::string text = f.world().saveScenario();
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    Flight loaded(text, false);
    ASSERT_TRUE(loaded.loaded()) << loaded.error();
    EXPECT_EQ(ResumeLines(loaded.world().saveScenario()), ResumeLines(text));
}

// A save that counts its payload aboard with none left on the Stowmaster (its notice had not come yet): the
// notice comes at the first step, and the stage flies on its inertia without the payload from then, as a load
// of its next save gives, so that save comes back the same.
TEST(ResumedPayloadNotice, LeavesTheInertiaALoadGives) {
    Flight f(
        "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\n  STEP 0.02\nEND_ENVIRONMENT\nBEGIN_SHIPS\n"
        "L1:Talvek\\TalvekC\n  STATUS Landed Earth\n  POS 10 20\n  HEADING 0\n  PLSTATUS 1\n  STAGESTATUS 1\n"
        "  PL_DESCRIPTION P1 0 0 10\n  STEPDATA 0\nEND\nEND_SHIPS\n",
        false);
    ASSERT_TRUE(f.loaded()) << f.error();
    ASSERT_NE(f.core(), nullptr);
    f.step();
    ASSERT_EQ(f.core()->payloadStatus, PayloadStatus::None);
    VECTOR3 pmi{};
    f.core()->GetPMI(pmi);
    const VECTOR3 flown = f.core()->autopilot.controller.pmi();
    const std::string text = f.world().saveScenario();
    Flight loaded(text, false);
    ASSERT_TRUE(loaded.loaded()) << loaded.error();
    VECTOR3 loadedPmi{};
    loaded.core()->GetPMI(loadedPmi);
    const VECTOR3 kept = loaded.core()->autopilot.controller.pmi();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pmi[i], loadedPmi[i]) << "axis " << i;
        EXPECT_EQ(flown[i], kept[i]) << "axis " << i;
    }
    EXPECT_EQ(ResumeLines(loaded.world().saveScenario()), ResumeLines(text));
}

}  // namespace
}  // namespace launchtest

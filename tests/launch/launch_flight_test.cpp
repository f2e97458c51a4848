// The default launch and its variants flown from the shipped scenarios, and a flight saved and loaded again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "launch_fixture.h"
#include "toolkit/line_values.h"
#include "restart_unsaved.h"

namespace launchtest {
namespace {

bool PayloadReleased(const Flight& f) { return f.find("detach L1 P1") != nullptr; }

bool BoostersDown(Flight& f) {
    for (int i = 1; i <= 4; ++i) {
        VESSEL* b = f.world().iface("TalvekA" + std::to_string(i) + "_L1");
        if (!b) return false;
        VESSELSTATUS2 vs{};
        vs.version = 2;
        b->GetStatusEx(&vs);
        if (vs.status != 1) return false;
    }
    return true;
}

// Loads a scenario, lets the payload connect and orders the launch.
void Start(Flight& f) {
    ASSERT_TRUE(f.loaded()) << f.error();
    ASSERT_NE(f.core(), nullptr);
    f.until([] { return false; }, 1.0);
    f.press(OAPI_KEY_S);
}

double Gap(const Flight& f, const char* later, const char* earlier) {
    const Event* a = f.find(later);
    const Event* b = f.find(earlier);
    EXPECT_NE(a, nullptr) << later;
    EXPECT_NE(b, nullptr) << earlier;
    return a && b ? a->time - b->time : -1e9;
}

TEST(DefaultLaunch, FliesTheWholeSequenceToOrbitAndRecoversTheBoosters) {
    Flight f("Launch.scn");
    Start(f);
    ASSERT_EQ(f.count("countdown"), 1);
    EXPECT_NEAR(f.find("countdown")->mission, -30.0, 1e-9);

    // Under automatic control a higher time acceleration is set back to 1 at the next step.
    int warpChecks = 0;
    bool released = f.until(
        [&] {
            CoreStage* c = f.core();
            if (c->autopilotMode == CoreAutopilotMode::Auto && c->mainStatus >= CoreMainStatus::LiftOff &&
                f.world().steps() % 2500 == 0) {
                f.world().setTimeAcceleration(10);
                f.step();
                EXPECT_EQ(oapiGetTimeAcceleration(), 1.0) << "at " << f.world().simTime();
                ++warpChecks;
            }
            return PayloadReleased(f);
        },
        700);
    ASSERT_TRUE(released);
    EXPECT_GE(warpChecks, 5);

    // Ignition at T-8 s; lift-off once the boosters reach full thrust, about 8 s later.
    EXPECT_NEAR(f.find("ignition")->mission, -8.0, kStep + 1e-9);
    EXPECT_NEAR(Gap(f, "lift-off", "ignition"), 8.0, 0.5);
    EXPECT_NEAR(Gap(f, "lift-off", "booster thrust"), kStep, 1e-9);
    EXPECT_NEAR(f.find("lift-off")->mission, 0.0, 1e-9);
    EXPECT_EQ(f.find("detach L1 TalvekZ_L1")->time, f.find("lift-off")->time);

    // The boosters separate after their fuel-low, 1 to 4 in turn in one step, and fly on as two pairs.
    EXPECT_GT(Gap(f, "booster separation", "booster fuel-low"), 0.0);
    const Event* sep = f.find("booster separation");
    ASSERT_NE(sep, nullptr);
    std::vector<std::string> order;
    for (const Event& e : f.events())
        if (e.name.rfind("detach L1 TalvekA", 0) == 0) {
            order.push_back(e.name.substr(10));
            EXPECT_EQ(e.time, sep->time);
        }
    EXPECT_EQ(order, (std::vector<std::string>{"TalvekA1_L1", "TalvekA2_L1", "TalvekA3_L1", "TalvekA4_L1"}));
    EXPECT_GT(Gap(f, "detach TalvekA3_L1 TalvekA1_L1", "booster separation"), 0.0);
    EXPECT_GT(Gap(f, "detach TalvekA4_L1 TalvekA2_L1", "booster separation"), 0.0);

    // Main-phase end, fuel-low at the next step, final burn, cut-off at a periapsis 20 km up.
    EXPECT_NEAR(Gap(f, "fuel-low", "main-phase end"), kStep, 1e-9);
    EXPECT_GT(Gap(f, "final burn", "fuel-low"), 0.0);
    EXPECT_GT(Gap(f, "cut-off", "final burn"), 0.0);
    if (f.propellantAtCutoff() > 10) {
        EXPECT_LE(f.periapsisBeforeCutoff(), 20.0);
        EXPECT_GT(f.cutoffOrbit().pe, 20.0);
    }
    EXPECT_NEAR(f.cutoffOrbit().inc, 51.6, 0.2);
    EXPECT_NEAR(f.cutoffOrbit().ap, 200.0, 10.0);

    // The payload leaves 15 s after cut-off, in the orbit of the stack.
    // Stowmaster releases it at the post-step after the order.
    const double wait = Gap(f, "payload separation", "cut-off");
    EXPECT_GT(wait, 15.0);
    EXPECT_LE(wait, 15.0 + kStep + 1e-9);
    EXPECT_NEAR(Gap(f, "detach L1 P1", "payload separation"), kStep, 1e-9);
    const Orbit p = OrbitOf(f.world().iface("P1"));
    EXPECT_GT(p.pe, 20.0);
    EXPECT_NEAR(p.inc, f.cutoffOrbit().inc, 0.01);

    // Recovery is on: all four boosters come down under their chutes and stand, about 7 minutes later.
    EXPECT_TRUE(f.until([&] { return BoostersDown(f); }, 600));
    EXPECT_EQ(f.count("ground impact"), 0);
    EXPECT_TRUE(f.world().faults().empty()) << f.world().faults().front().kind;
}

// Launches that the checks refuse: the text, the standing message, and a new launch possible 15 s later.
struct RefusedCase {
    const char* scenario;
    const char* error;
};

class RefusedLaunch : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedLaunch, AbortsWithItsTextAndWaits) {
    Flight f(GetParam().scenario);
    Start(f);
    CoreStage* c = f.core();
    EXPECT_STREQ(c->rocketError, GetParam().error);
    EXPECT_EQ(c->prestartStatus, PrestartStatus::Abort);
    f.step();
    f.step();  // the status lines show the error during the wait that the first step begins
    EXPECT_STREQ(c->messageText, "ABORT LAUNCH");
    EXPECT_STREQ(c->statusLines[0], "ABORT LAUNCH");
    EXPECT_STREQ(c->statusLines[1], GetParam().error);
    EXPECT_TRUE(f.until([&] { return c->prestartStatus == PrestartStatus::Idle; }, 16));
    EXPECT_EQ(f.find("ignition"), nullptr);
    EXPECT_EQ(c->enginesStatus, EnginesStatus::Off);
}

INSTANTIATE_TEST_SUITE_P(Variants, RefusedLaunch,
                         ::testing::Values(RefusedCase{"LaunchNoPayload.scn", "ERROR: NO PAYLOAD PRESENT"},
                                           RefusedCase{"LaunchLightPayload.scn", "ERROR: TOO LIGHT PAYLOAD"},
                                           RefusedCase{"LaunchHeavyPayload.scn",
                                                       "ERROR: TOO HEAVY PAYLOAD"}));

TEST(LaunchVariants, NoInclinationFliesDueEastToTheLatitude) {
    Flight f("LaunchNoInclination.scn");
    Start(f);
    ASSERT_TRUE(f.until([&] { return f.find("cut-off") != nullptr; }, 700));
    EXPECT_NEAR(f.cutoffOrbit().inc, 45.6, 0.2);
    EXPECT_NEAR(f.cutoffOrbit().ap, 200.0, 10.0);
}

TEST(LaunchVariants, StartBeforeIgnitionAbortsTheLaunch) {
    Flight f("Launch.scn");
    Start(f);
    ASSERT_TRUE(f.until([&] { return f.clock() >= -10; }, 30));
    f.press(OAPI_KEY_S);
    CoreStage* c = f.core();
    EXPECT_EQ(c->prestartStatus, PrestartStatus::Abort);
    f.step();
    EXPECT_STREQ(c->messageText, "ABORT LAUNCH");
    EXPECT_EQ(f.towerCommands(), (std::vector<std::string>{"7", "0", "1"}));
    EXPECT_TRUE(f.until([&] { return c->prestartStatus == PrestartStatus::Idle; }, 16));
    f.until([] { return false; }, 10);
    EXPECT_EQ(f.find("ignition"), nullptr);
    EXPECT_EQ(c->mainStatus, CoreMainStatus::OnPad);
}

TEST(LaunchVariants, StartAfterThePadIsClearAbortsTheFlight) {
    Flight f("Launch.scn");
    Start(f);
    CoreStage* c = f.core();
    ASSERT_TRUE(f.until([&] { return c->mainStatus >= CoreMainStatus::LiftOff && f.clock() >= 60; }, 120));
    f.press(OAPI_KEY_S);
    EXPECT_EQ(c->flightStatus, FlightStatus::Aborted);
    f.step();
    EXPECT_STREQ(c->messageText, "ABORT FLIGHT");
    // The boosters dump, shut down early and separate; the core cuts off at its reserve; the payload leaves 2
    // s later.
    ASSERT_TRUE(f.until([&] { return PayloadReleased(f); }, 700));
    EXPECT_LT(f.find("booster separation")->mission, 140.0);  // nominally about 148 s
    const double wait = Gap(f, "payload separation", "cut-off");
    EXPECT_GT(wait, 2.0);
    EXPECT_LE(wait, 2.0 + kStep + 1e-9);
    if (f.cutoffOrbit().pe <= 20.0) {
        EXPECT_NEAR(f.propellantAtCutoff(), c->serviceData.coreReserve + 10, 3000);
    }
    EXPECT_EQ(f.find("main-phase end"), nullptr);
}

// The first step of a flight loaded with its boosters burning flies as the saved flight's next step would:
// the sequence's timers, the engine levels and the nozzles start where they were, the boosters' thrust acts
// at once and their mass counts, with the payload aboard or released.
struct LoadedStep {
    double timers[2] = {};
    double levels[7] = {};  // SERVICEDATA: booster and core levels, reserves, pad altitude
    double nozzles[8] = {};
    VECTOR3 engineDirs[4] = {};
};

LoadedStep Capture(Flight& f) {
    LoadedStep s;
    CoreStage* c = f.core();
    s.timers[0] = c->stepTimer;
    s.timers[1] = c->abortTimer;
    const ServiceData& d = c->serviceData;
    const double levels[7] = {d.boosterLevelA,  d.boosterLevelB, d.coreLevelA, d.coreLevelB,
                              d.boosterReserve, d.coreReserve,   d.padAltitude};
    std::copy(levels, levels + 7, s.levels);
    for (int i = 0; i < 8; ++i) s.nozzles[i] = c->nozzleStates[i];
    for (int i = 0; i < 4; ++i) c->GetThrusterDir(c->engines[i], s.engineDirs[i]);
    return s;
}

double Distance(const VECTOR3& a, const VECTOR3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class LoadedWithBoostersBurning : public ::testing::TestWithParam<bool> {};  // the payload released first

TEST_P(LoadedWithBoostersBurning, FliesItsFirstStepAsSaved) {
    Flight f("Launch.scn");
    Start(f);
    ASSERT_TRUE(
        f.until([&] { return f.core()->mainStatus >= CoreMainStatus::LiftOff && f.clock() >= 55; }, 200));
    if (GetParam()) {
        f.press(OAPI_KEY_J);
        ASSERT_TRUE(f.until([&] { return f.core()->payloadStatus == PayloadStatus::None; }, 10));
    }
    ASSERT_TRUE(f.until([&] { return f.clock() >= 60; }, 10));
    ASSERT_EQ(f.core()->stageStatus, StageStatus::BoostersAttached);
    const std::string text = f.world().saveScenario();
    const LoadedStep saved = Capture(f);
    const double boosters = 4 * f.core()->boosterThrust;
    ASSERT_GT(boosters, 0);
    const double gain = boosters / f.world().phys("L1").mass * kStep;
    f.step();
    const VECTOR3 vel = f.world().phys("L1").vel;
    const double mass = f.world().phys("L1").mass;

    Flight loaded(text, false);
    ASSERT_TRUE(loaded.loaded()) << loaded.error();
    const LoadedStep back = Capture(loaded);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(back.timers[i], saved.timers[i]) << "timer " << i;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(back.levels[i], saved.levels[i]) << "service value " << i;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(back.nozzles[i], saved.nozzles[i]) << "nozzle " << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Distance(back.engineDirs[i], saved.engineDirs[i]), 0) << "engine " << i;
    loaded.step();
    EXPECT_NEAR(loaded.world().phys("L1").mass, mass, 1e-6 * mass);
    // The boosters' gimbals and the forces the last post-step added come back with the save: the first step
    // gains what the saved flight's next step did, to rounding (a step's booster gain is some 0.2 m/s).
    EXPECT_LT(Distance(loaded.world().phys("L1").vel, vel), 1e-9 * gain)
        << "gain of a step " << gain << " m/s";
}

INSTANTIATE_TEST_SUITE_P(Payload, LoadedWithBoostersBurning, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Released" : "Aboard"; });

// A flight saved and loaded again goes on as if it had not stopped: its save carries all the flight goes by.
// A reference flight restarts, at the moment of the save, what a load starts afresh (the forces the last
// post-step added, the autopilot as its lines load it): the resumed flight must follow it too.
class ResumedLaunch : public ::testing::TestWithParam<const char*> {};

struct Outcome {
    std::vector<Event> events;
    Orbit payload;
};

enum class AtSave { Nothing, Reload, Restart };

// `saveAt`: a mission time after lift-off, "T-8" in the countdown, "cut-off" (3 s after it) or "release"
// (the step that lets the payload go).
Outcome Fly(const std::string& saveAt, AtSave what) {
    Outcome out;
    Flight f("Launch.scn");
    Start(f);
    if (what != AtSave::Nothing) {
        auto due = [&] {
            if (saveAt == "cut-off") {
                const Event* e = f.find("cut-off");
                return e && f.world().simTime() >= e->time + 3;
            }
            if (saveAt == "release") return PayloadReleased(f);
            // The last step before the ignition: the clock's sixth decimal decides whether the next one
            // ignites.
            if (saveAt == "T-8")
                return f.core()->prestartStatus == PrestartStatus::Countdown && f.clock() >= -8 - 1.5 * kStep;
            return f.core()->mainStatus >= CoreMainStatus::LiftOff && f.clock() >= std::stod(saveAt);
        };
        EXPECT_TRUE(f.until(due, 700));
        if (what == AtSave::Restart) {
            RestartUnsavedState(f.world(), "L1");
        } else {
            const double ratio = f.core()->autopilot.speedRatio;
            EXPECT_TRUE(f.reload()) << f.error();
            EXPECT_EQ(f.core()->autopilot.speedRatio, ratio);
        }
    }
    EXPECT_TRUE(
        f.until([&] { return PayloadReleased(f) && f.core()->payloadStatus == PayloadStatus::None; }, 700));
    f.until([] { return false; }, 5);
    out.events = f.events();
    out.payload = OrbitOf(f.world().iface("P1"));
    return out;
}

void ExpectSameEvents(const Outcome& a, const Outcome& b, double window) {
    ASSERT_EQ(a.events.size(), b.events.size());
    for (size_t i = 0; i < b.events.size(); ++i) {
        EXPECT_EQ(a.events[i].name, b.events[i].name);
        EXPECT_NEAR(a.events[i].mission, b.events[i].mission, window) << b.events[i].name;
    }
}

TEST_P(ResumedLaunch, FinishesWithTheSameEventsAndOrbit) {
    static const Outcome straight = Fly("", AtSave::Nothing);
    const Outcome reference = Fly(GetParam(), AtSave::Restart);
    const Outcome resumed = Fly(GetParam(), AtSave::Reload);
    // The same flight: the same events at the same steps and the orbit to the millimetre and 1e-6 degree
    // (the host's attitude comes back from its save to the last bits), against the straight flight and the
    // reference alike.
    for (const Outcome* other : {&straight, &reference}) {
        ExpectSameEvents(resumed, *other, 1e-6);
        EXPECT_NEAR(resumed.payload.pe, other->payload.pe, 1e-6);
        EXPECT_NEAR(resumed.payload.ap, other->payload.ap, 1e-6);
        EXPECT_NEAR(resumed.payload.inc, other->payload.inc, 1e-6);
    }
    RecordProperty("pe_gap_km", LineText("%.3g", resumed.payload.pe - straight.payload.pe));
    RecordProperty("ap_gap_km", LineText("%.3g", resumed.payload.ap - straight.payload.ap));
    RecordProperty("inc_gap_deg", LineText("%.3g", resumed.payload.inc - straight.payload.inc));
}

// Just after lift-off (before the gimbal trims are taken on), the countdown, with the boosters burning,
// after their separation, in the main phase, after the cut-off and in the step that lets the payload go.
INSTANTIATE_TEST_SUITE_P(SavedAt, ResumedLaunch,
                         ::testing::Values("T-8", "0.1", "20", "60", "120", "200", "300", "cut-off",
                                           "release"),
                         [](const auto& info) {
                             std::string name = info.param;
                             if (name == "cut-off") return std::string("CutOff");
                             if (name == "release") return std::string("Release");
                             if (name == "T-8") return std::string("Countdown");
                             for (char& ch : name)
                                 if (ch == '.') ch = '_';
                             return "T" + name;
                         });

}  // namespace
}  // namespace launchtest

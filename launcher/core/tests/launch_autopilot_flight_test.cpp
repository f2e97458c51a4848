// The launch autopilot in the host stand-in: arming on the ground, and a
// flight of the test rocket through the phases up to the main phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "hl/hostworld.h"
#include "launcher/core/launch_autopilot.h"
#include "launcher/core/tests/ap_test_rocket.h"

namespace {

using namespace launch_ap;

double Deg(double radians) { return radians / Degree; }
double Rad(double degrees) { return degrees * Degree; }

std::string Scenario(double latDeg, const std::string& world = "earth") {
    return "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\n  WORLD " + world +
           "\n  STEP 0.02\nEND_ENVIRONMENT\n"
           "BEGIN_FOCUS\n  Ship R\nEND_FOCUS\n"
           "BEGIN_SHIPS\nR:ApTestRocket\n  STATUS Landed Earth\n  POS -80.6 " +
           std::to_string(latDeg) + "\n  HEADING 0\nEND\nEND_SHIPS\n";
}

class RocketTest : public ::testing::Test {
protected:
    ApTestRocket* Load(double latDeg, const std::string& world = "earth") {
        world_.writeFile("Config/Vessels/ApTestRocket.cfg", "Module = ApTestRocket\n");
        EXPECT_TRUE(world_.loadScenario(Scenario(latDeg, world))) << world_.lastError();
        return world_.vesselAs<ApTestRocket>("R");
    }
    hl::HostWorld world_{HL_BUILD_ROOT};
};

TEST(RocketArming, GivesTheWorkedLaunchAzimuths) {
    struct Case {
        const char* name;
        double latDeg;
        double incDeg;  // negative: not set
        double azimuthDeg;
        double speedRatio;
    };
    const Case cases[] = {
        {"north-east", 45.6, 51.6, 61.53, 0.9923},
        {"due east", 45.6, -1, 90.0, 0.9923},
        {"north-west", 45.6, 98, 346.15, 0.9831},
        {"south-east", -30, 51.6, 136.18, 0.9923},
    };
    for (const Case& c : cases) {
        hl::HostWorld world(HL_BUILD_ROOT);
        world.writeFile("Config/Vessels/ApTestRocket.cfg", "Module = ApTestRocket\n");
        ASSERT_TRUE(world.loadScenario(Scenario(c.latDeg))) << world.lastError();
        world.step();
        LaunchAutopilot& ap = world.vesselAs<ApTestRocket>("R")->autopilot;
        if (c.incDeg >= 0) ap.targetInclination = Rad(c.incDeg);
        ASSERT_TRUE(ap.Arm(0.5, 200, 7500, DefaultSpeedRatio, DefaultSpeedRatio)) << c.name;
        EXPECT_EQ(ap.status, static_cast<int>(AutopilotStatus::Ready)) << c.name;
        EXPECT_NEAR(Deg(ap.launchLatitude), c.latDeg, 1e-9) << c.name;
        EXPECT_NEAR(Deg(ap.launchAzimuth), c.azimuthDeg, 0.005) << c.name;
        EXPECT_NEAR(ap.speedRatio, c.speedRatio, 0.00005) << c.name;
        EXPECT_NEAR(ap.circularSpeed, 7788.48, 0.01) << c.name;
        EXPECT_NEAR(ap.startAltitude, world.iface("R")->GetAltitude(), 1e-6) << c.name;
        EXPECT_DOUBLE_EQ(ap.targetAngularMomentum,
                         (ap.planetRadius + ap.targetAltitude) * ap.circularSpeed * ap.speedRatio);
    }
}

TEST_F(RocketTest, PredictionBeforeArmingUsesEquatorialSurfaceSpeed) {
    LaunchAutopilot& ap = Load(45.6)->autopilot;
    ap.targetInclination = Rad(51.6);
    EXPECT_NEAR(Deg(ap.PredictAzimuth(Rad(45.6), DefaultSpeedRatio)), 61.09, 0.005);
    EXPECT_NEAR(ap.launchSiteRotationSpeed, 464.58, 0.01);
}

TEST_F(RocketTest, ArmingRefusals) {
    ApTestRocket* rocket = Load(45.6);
    LaunchAutopilot& ap = rocket->autopilot;

    ap.targetInclination = Rad(40);
    EXPECT_FALSE(ap.Arm(0.5, 200, 7500, DefaultSpeedRatio, DefaultSpeedRatio));
    EXPECT_STREQ(ap.GetStatusText(), "Invalid desired equatorial inclination");

    // Only a scenario line can put the altitude out of range.
    ASSERT_TRUE(ap.ParseLine("LAUNCHAP_DATA 0 320000 51.6 0 0 0 200 8000 0 5 0 0 0.99 6"));
    EXPECT_FALSE(ap.Arm(0.5, 200, 7500, DefaultSpeedRatio, DefaultSpeedRatio));
    EXPECT_STREQ(ap.GetStatusText(), "Invalid desired orbit altitude");

    // With no inclination set the altitude is still tested, and kept as it was loaded.
    ap.EnableInclination(false);
    EXPECT_FALSE(ap.Arm(0.5, 200, 7500, DefaultSpeedRatio, DefaultSpeedRatio));
    EXPECT_STREQ(ap.GetStatusText(), "Invalid desired orbit altitude");
    EXPECT_EQ(ap.targetAltitude, 320000);
    EXPECT_FALSE(ap.IsInclinationSet());
    ASSERT_TRUE(ap.ParseLine("LAUNCHAP_DATA 0 149999.99 500 0 0 0 200 8000 0 5 0 0 0.99 6"));
    EXPECT_FALSE(ap.Arm(0.5, 200, 7500, DefaultSpeedRatio, DefaultSpeedRatio));
    ASSERT_TRUE(ap.SetTargetAltitude(300000));
    EXPECT_TRUE(ap.Arm(0.5, 200, 7500, DefaultSpeedRatio, DefaultSpeedRatio));
    EXPECT_NEAR(ap.targetInclination, Rad(45.6), 1e-9);
}

TEST(RocketArming, WithoutReferenceBody) {
    hl::HostWorld world(HL_BUILD_ROOT);
    world.writeFile("Config/Vessels/ApTestRocket.cfg", "Module = ApTestRocket\n");
    ASSERT_TRUE(world.loadScenario(Scenario(45.6, "empty"))) << world.lastError();
    LaunchAutopilot& ap = world.vesselAs<ApTestRocket>("R")->autopilot;
    EXPECT_FALSE(ap.Arm(0.5, 200, 7500, DefaultSpeedRatio, DefaultSpeedRatio));
    EXPECT_STREQ(ap.GetStatusText(), "No closest planetary body found");
}

TEST_F(RocketTest, SpeedRatioArgumentIsBoundedBeforeTheUpdate) {
    LaunchAutopilot& ap = Load(45.6)->autopilot;
    ap.targetInclination = Rad(51.6);
    struct Case {
        double given, same;
    };
    for (const Case& c : {Case{-1, 0.9923}, Case{2.5, 2.0}}) {
        ASSERT_TRUE(ap.Arm(0.5, 200, 7500, 5.0, c.given));
        const double result = ap.speedRatio;
        ASSERT_TRUE(ap.Arm(0.5, 200, 7500, 5.0, c.same));
        EXPECT_DOUBLE_EQ(result, ap.speedRatio) << c.given;
    }
}

TEST_F(RocketTest, UnknownPhaseRunsNoBranchAndGivesNumbers) {
    ApTestRocket* rocket = Load(45.6);
    LaunchAutopilot& ap = rocket->autopilot;
    ASSERT_TRUE(ap.ParseLine("LAUNCHAP_DATA 2 200000 51.6 0 0.7958701 1.07 200 7500 0 0.5 0 0 0.99 8"));
    ap.phase = 9;  // a scenario line cannot give it
    ap.status = 42;
    rocket->active = true;
    world_.step(5);
    EXPECT_EQ(ap.phase, 9);
    EXPECT_EQ(ap.status, 42);
    for (double level : ap.outputs) EXPECT_TRUE(std::isfinite(level));
}

// The flight: phases in order, errors converging, time acceleration held.
class RocketFlight : public RocketTest {
protected:
    void SetUp() override {
        rocket_ = Load(45.6);
        ASSERT_NE(rocket_, nullptr);
        rocket_->autopilot.targetInclination = Rad(51.6);
    }

    // Samples of the steps that ran one phase's branch.
    std::vector<ApTestRocket::Sample> Phase(AutopilotPhase phase) const {
        std::vector<ApTestRocket::Sample> out;
        for (const auto& s : rocket_->samples)
            if (s.ranPhase == static_cast<int>(phase) && s.time > rocket_->launchTime) out.push_back(s);
        return out;
    }

    static double AngleError(const ApTestRocket::Sample& s) {
        return std::max(std::fabs(s.errors.x), std::fabs(s.errors.y));
    }

    ApTestRocket* rocket_ = nullptr;
};

TEST_F(RocketFlight, TimeAccelerationHeldOnlyWhileActive) {
    world_.setTimeAcceleration(10);
    world_.step(3);
    EXPECT_EQ(oapiGetTimeAcceleration(), 10) << "inactive: left alone";
    ASSERT_TRUE(rocket_->Launch());
    world_.step();
    EXPECT_EQ(oapiGetTimeAcceleration(), 1);
    world_.runFor(20);
    world_.setTimeAcceleration(10);
    world_.step();
    EXPECT_EQ(oapiGetTimeAcceleration(), 1);
    rocket_->active = false;
    world_.setTimeAcceleration(10);
    world_.step(3);
    EXPECT_EQ(oapiGetTimeAcceleration(), 10);
}

TEST_F(RocketFlight, FliesThePhasesInOrderWithErrorsConverging) {
    ASSERT_TRUE(rocket_->Launch());
    const double launch = rocket_->launchTime;
    world_.runUntil(launch + 40);
    ASSERT_EQ(rocket_->autopilot.phase, static_cast<int>(AutopilotPhase::MainPhase));
    const double mainStart = Phase(AutopilotPhase::MainPhase).front().time;
    world_.runUntil(mainStart + 90);

    // Phases appear in order, each at least once, and never go back.
    std::vector<int> order;
    for (const auto& s : rocket_->samples) {
        if (s.time <= launch) continue;
        if (order.empty() || order.back() != s.phase) order.push_back(s.phase);
        EXPECT_TRUE(std::isfinite(s.errors.x) && std::isfinite(s.errors.y) && std::isfinite(s.errors.z))
            << s.time;
        for (double level : s.outputs) EXPECT_TRUE(std::isfinite(level)) << s.time;
        EXPECT_EQ(s.warp, 1) << s.time;
    }
    const std::vector<int> expected = {0, 1, 2, 3, 4};
    EXPECT_EQ(order, expected);

    // The chamber lock runs no controller step: the levels stay those of the last Ready step.
    const auto& all = rocket_->samples;
    for (size_t i = 1; i < all.size(); ++i) {
        if (all[i].ranPhase != static_cast<int>(AutopilotPhase::ChambersLock)) continue;
        for (int k = 0; k < 6; ++k) EXPECT_EQ(all[i].outputs[k], all[i - 1].outputs[k]) << all[i].time;
    }

    // No failure on the way.
    for (const auto& s : rocket_->samples) {
        if (s.time <= launch) continue;
        EXPECT_GE(s.status, static_cast<int>(AutopilotStatus::Ready)) << s.time;
    }

    // Vertical stabilisation: the stage stays upright.
    const auto vertical = Phase(AutopilotPhase::VerticalStabilization);
    ASSERT_FALSE(vertical.empty());
    for (const auto& s : vertical) EXPECT_LT(AngleError(s), Rad(2)) << s.time;

    // Turn: the error toward the turn direction shrinks; the turn ends well below the failure altitude.
    const auto turn = Phase(AutopilotPhase::TurnToHeading);
    ASSERT_GT(turn.size(), 10u);
    EXPECT_LT(AngleError(turn.back()), AngleError(turn.front()));
    EXPECT_LT(AngleError(turn.back()), Rad(3));
    EXPECT_LT(turn.back().altitude, 7500);

    // Main phase: the pitch error is the guidance's step, within its limits; once settled the stage holds
    // the azimuth, rolled over, keeps climbing and its flight path follows the pitch program.
    const auto main = Phase(AutopilotPhase::MainPhase);
    ASSERT_FALSE(main.empty());
    double worstYaw = 0, worstBank = 0, worstTrack = 0;
    for (const auto& s : main) {
        EXPECT_GT(s.verticalSpeed, 0) << s.time;
        EXPECT_GE(s.errors.x, -Rad(5.01)) << s.time;
        EXPECT_LE(s.errors.x, Rad(0.31)) << s.time;
        if (s.time < mainStart + 20) continue;
        worstYaw = std::max(worstYaw, std::fabs(s.errors.y));
        worstBank = std::max(worstBank, std::fabs(s.errors.z));
        worstTrack = std::max(worstTrack, std::fabs(s.flightPathAngle - s.targetFlightPathAngle));
    }
    EXPECT_LT(worstYaw, Rad(0.5));
    EXPECT_LT(worstBank, Rad(1));
    EXPECT_LT(worstTrack, Rad(3));
    EXPECT_TRUE(world_.faults().empty()) << world_.faults().front().text;
    EXPECT_NEAR(main.back().heading,
                rocket_->autopilot.ComputeLaunchAzimuth(rocket_->autopilot.latitude, true), Rad(2));
    EXPECT_FALSE(rocket_->autopilot.IsMainPhaseEnded());
}

TEST_F(RocketFlight, MainPhaseEndsWhenTheReserveBurnSuffices) {
    rocket_->deltaV = 7000;
    ASSERT_TRUE(rocket_->Launch());
    world_.runUntil(rocket_->launchTime + 110);
    ASSERT_TRUE(rocket_->autopilot.IsMainPhaseEnded());
    const LaunchAutopilot& ap = rocket_->autopilot;
    EXPECT_LE(ap.requiredSpeed - ap.deltaV, ap.speed);
    // Never before the main phase, and from its first true step on it stays.
    bool ended = false;
    for (const auto& s : rocket_->samples) {
        if (s.mainPhaseEnded && !ended) {
            EXPECT_EQ(s.ranPhase, static_cast<int>(AutopilotPhase::MainPhase)) << s.time;
        }
        if (ended) {
            EXPECT_TRUE(s.mainPhaseEnded) << s.time;
        }
        ended = ended || s.mainPhaseEnded;
    }
}

TEST_F(RocketFlight, LastPhasesPointAlongTheAirflowThenHold) {
    ASSERT_TRUE(rocket_->Launch());
    world_.runUntil(rocket_->launchTime + 60);
    ASSERT_EQ(rocket_->autopilot.phase, static_cast<int>(AutopilotPhase::MainPhase));
    rocket_->autopilot.BeginShutdownPreparation();
    world_.runFor(30);
    const auto prep = Phase(AutopilotPhase::ShutdownPreparation);
    ASSERT_FALSE(prep.empty());
    EXPECT_EQ(prep.back().status, static_cast<int>(AutopilotStatus::ShutdownPreparation));
    // The flight path keeps turning down under gravity, so the pitch error settles at the rate law's lag.
    EXPECT_LT(std::fabs(prep.back().errors.x), std::fabs(prep.front().errors.x));
    EXPECT_LT(std::fabs(prep.back().errors.x), Rad(2));
    EXPECT_LT(std::fabs(prep.back().errors.y), Rad(0.1));
    EXPECT_LT(std::fabs(prep.back().errors.z), Rad(0.1));
    VESSEL* v = world_.iface("R");
    EXPECT_NEAR(v->GetAOA(), prep.back().errors.x, 1e-3);
    EXPECT_GT(std::fabs(v->GetBank()), Rad(179.9));

    rocket_->autopilot.BeginHold();
    world_.runFor(10);
    const auto hold = Phase(AutopilotPhase::Hold);
    ASSERT_FALSE(hold.empty());
    EXPECT_EQ(hold.back().status, static_cast<int>(AutopilotStatus::ShutdownPreparation));
    // While the stage still turns the errors are zero; once it has stopped they stay as they were.
    for (size_t i = 1; i < hold.size(); ++i) {
        const VECTOR3& e = hold[i].errors;
        const VECTOR3& p = hold[i - 1].errors;
        const bool zero = e.x == 0 && e.y == 0 && e.z == 0;
        const bool kept = e.x == p.x && e.y == p.y && e.z == p.z;
        EXPECT_TRUE(zero || kept) << hold[i].time;
    }
    VECTOR3 w;
    v->GetAngularVel(w);
    EXPECT_LT(length(w), 0.002);
}

// The three flight failures, each brought about in flight: a stage knocked over during vertical
// stabilisation, a turn not done by the failure altitude, a stage falling back in the main phase. Each is
// reported through the status alone, in a step that ran its phase's branch; the phase stays.
struct FailureCase {
    const char* name;
    AutopilotPhase phase;
    AutopilotStatus failure;
};

class RocketFailure : public RocketFlight, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RocketFailure, ReportedInItsPhaseWhichStays) {
    const FailureCase& c = GetParam();
    ASSERT_TRUE(rocket_->Launch());
    LaunchAutopilot& ap = rocket_->autopilot;
    const double end = world_.simTime() + 120;
    while (ap.phase != static_cast<int>(c.phase) && world_.simTime() < end) world_.step();
    ASSERT_EQ(ap.phase, static_cast<int>(c.phase));
    VESSEL* v = world_.iface("R");
    switch (c.phase) {
    case AutopilotPhase::VerticalStabilization:
        ap.stabilizationAltitude = 5000;  // long enough to see the tilt
        v->SetAngularVel(_V(1.0, 0, 0));
        break;
    case AutopilotPhase::TurnToHeading:
        ap.turnFailAltitude = ap.altitude + 20;
        break;
    default:
        v->SetPropellantMass(v->GetPropellantHandleByIndex(0), 0);  // no thrust: it falls back
        break;
    }
    const size_t from = rocket_->samples.size();
    const double limit = world_.simTime() + 200;
    while (ap.status != static_cast<int>(c.failure) && world_.simTime() < limit) world_.step();
    ASSERT_EQ(ap.status, static_cast<int>(c.failure));
    EXPECT_FALSE(ap.IsOk());
    EXPECT_EQ(ap.phase, static_cast<int>(c.phase));
    const ApTestRocket::Sample& s = rocket_->samples.back();
    EXPECT_EQ(s.ranPhase, static_cast<int>(c.phase));
    // Until then the phase's own status stood.
    for (size_t i = from; i + 1 < rocket_->samples.size(); ++i)
        EXPECT_GE(rocket_->samples[i].status, static_cast<int>(AutopilotStatus::Ready))
            << rocket_->samples[i].time;
    if (c.phase == AutopilotPhase::MainPhase) {
        EXPECT_LT(s.verticalSpeed, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FlightFailures, RocketFailure,
    ::testing::Values(FailureCase{"VerticalStabilization", AutopilotPhase::VerticalStabilization,
                                  AutopilotStatus::VerticalStabilizationFailure},
                      FailureCase{"Turn", AutopilotPhase::TurnToHeading, AutopilotStatus::TurnFailure},
                      FailureCase{"Manoeuvre", AutopilotPhase::MainPhase, AutopilotStatus::ManeuverFailure}),
    [](const auto& info) { return std::string(info.param.name); });

// On the pad before ignition the altitude stands within a few rounding steps: each altitude test is put just
// above and just below it, the turn test (at most 79.5 degrees, not strict) exactly at its bound; each phase
// sets its own cap on the controller's levels.
TEST_F(RocketFlight, PhaseBoundariesAndLevelCapsOnThePad) {
    ASSERT_TRUE(rocket_->Launch());
    LaunchAutopilot& ap = rocket_->autopilot;
    ap.startAltitude = 1e9;  // no rise: Ready stays
    double lo = 1e30, hi = -1e30;
    for (int i = 0; i < 8; ++i) {
        world_.step();
        lo = std::min(lo, ap.altitude);
        hi = std::max(hi, ap.altitude);
    }
    ASSERT_LT(hi - lo, 1e-6) << "standing on the pad";
    hi += 1e-6;
    lo -= 1e-6;
    // Steps in a phase; the phase after each step, all of them the same or the first that differs.
    auto stepIn = [&](AutopilotPhase phase, int steps = 8) {
        for (int i = 0; i < steps; ++i) {
            ap.phase = static_cast<int>(phase);
            world_.step();
            if (ap.phase != static_cast<int>(phase)) break;
        }
        return static_cast<AutopilotPhase>(ap.phase);
    };
    ap.startAltitude = hi - 0.01;
    EXPECT_EQ(stepIn(AutopilotPhase::Ready), AutopilotPhase::Ready);
    EXPECT_EQ(ap.controller.maxLevel(), 0.3);
    ap.startAltitude = lo - 0.01;
    EXPECT_EQ(stepIn(AutopilotPhase::Ready, 1), AutopilotPhase::ChambersLock);

    ap.lockRise = hi - ap.startAltitude;
    EXPECT_EQ(stepIn(AutopilotPhase::ChambersLock), AutopilotPhase::ChambersLock);
    ap.lockRise = std::nextafter(lo - ap.startAltitude, -1e9);
    EXPECT_EQ(stepIn(AutopilotPhase::ChambersLock, 1), AutopilotPhase::VerticalStabilization);

    ap.stabilizationAltitude = hi;
    EXPECT_EQ(stepIn(AutopilotPhase::VerticalStabilization), AutopilotPhase::VerticalStabilization);
    EXPECT_EQ(ap.controller.maxLevel(), 1.0);
    ap.stabilizationAltitude = std::nextafter(lo, -1e9);
    EXPECT_EQ(stepIn(AutopilotPhase::VerticalStabilization, 1), AutopilotPhase::TurnToHeading);

    // At rest the flight-path angle keeps the value it had.
    ap.flightPathAngle = std::nextafter(TurnElevation, 10.0);
    ap.turnFailAltitude = hi;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(stepIn(AutopilotPhase::TurnToHeading, 1), AutopilotPhase::TurnToHeading);
        EXPECT_EQ(ap.status, static_cast<int>(AutopilotStatus::TurnToHeading));
    }
    EXPECT_EQ(ap.controller.maxLevel(), 0.3);
    ap.turnFailAltitude = std::nextafter(lo, -1e9);
    EXPECT_EQ(stepIn(AutopilotPhase::TurnToHeading, 1), AutopilotPhase::TurnToHeading);
    EXPECT_EQ(ap.status, static_cast<int>(AutopilotStatus::TurnFailure));
    ap.flightPathAngle = TurnElevation;
    EXPECT_EQ(stepIn(AutopilotPhase::TurnToHeading, 1), AutopilotPhase::MainPhase);
    EXPECT_EQ(ap.mainPhaseStartAltitude, ap.altitude);

    EXPECT_EQ(stepIn(AutopilotPhase::MainPhase, 1), AutopilotPhase::MainPhase);
    EXPECT_EQ(ap.controller.maxLevel(), 0.6);
    EXPECT_EQ(stepIn(AutopilotPhase::ShutdownPreparation, 1), AutopilotPhase::ShutdownPreparation);
    EXPECT_EQ(ap.controller.maxLevel(), 0.75);
    EXPECT_EQ(stepIn(AutopilotPhase::Hold, 1), AutopilotPhase::Hold);
    EXPECT_EQ(ap.controller.maxLevel(), 1.0);
    // The levels never pass the cap of the phase that ran.
    const double caps[7] = {0.3, 1.0, 1.0, 0.3, 0.6, 0.75, 1.0};
    for (const auto& s : rocket_->samples)
        for (double level : s.outputs) EXPECT_LE(level, caps[s.ranPhase] + 1e-12) << s.time;
}

}  // namespace

namespace {

MATRIX3 Columns(const VECTOR3& a, const VECTOR3& b, const VECTOR3& c) {
    return _M(a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z);
}

}  // namespace

// The thresholds of the two flight failures, each held just inside and just outside its bound: a tilt of 30
// degrees of either axis during vertical stabilisation (strictly more fails), and a vertical airspeed below 0
// in the main phase. The vessel is put in place and the autopilot stepped at once, so that the errors it
// measures are the ones put.
class RocketThreshold : public RocketFlight {
protected:
    // Flies to the phase, then leaves the stepping to the test.
    void FlyTo(AutopilotPhase phase) {
        ASSERT_TRUE(rocket_->Launch());
        LaunchAutopilot& ap = rocket_->autopilot;
        const double end = world_.simTime() + 200;
        while (ap.phase != static_cast<int>(phase) && world_.simTime() < end) world_.step();
        ASSERT_EQ(ap.phase, static_cast<int>(phase));
        rocket_->active = false;
    }
    // The horizon frame's axes in global coordinates, at the vessel now.
    MATRIX3 HorizonToGlobal() const {
        VESSEL* v = world_.iface("R");
        VECTOR3 h[3];
        const VECTOR3 e[3] = {_V(1, 0, 0), _V(0, 1, 0), _V(0, 0, 1)};
        for (int i = 0; i < 3; ++i) v->HorizonRot(e[i], h[i]);
        return mul(world_.phys("R").R, transp(Columns(h[0], h[1], h[2])));
    }
    // Puts the vessel with its axes given in the horizon frame and the velocity given, and steps the
    // autopilot once.
    void PlaceAndStep(const MATRIX3& attitude, const VECTOR3& velocity) {
        const hl::HostWorld::PhysView p = world_.phys("R");
        ASSERT_TRUE(world_.placeFree("R", p.pos, velocity, mul(HorizonToGlobal(), attitude)));
        rocket_->autopilot.Step(0.02, true);
    }
};

TEST_F(RocketThreshold, TiltLimitOfVerticalStabilization) {
    FlyTo(AutopilotPhase::VerticalStabilization);
    LaunchAutopilot& ap = rocket_->autopilot;
    ap.stabilizationAltitude = 1e6;
    struct Case {
        bool aboutX;  // else about y: the x axis rises
        double degrees;
        bool fails;
    };
    const Case cases[] = {
        {true, 29.999, false},  {true, 30.001, true},  {true, -29.999, false}, {true, -30.001, true},
        {false, 29.999, false}, {false, 30.001, true}, {false, -30.001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.degrees) + (c.aboutX ? " about x" : " about y"));
        const double s = std::sin(Rad(c.degrees)), k = std::cos(Rad(c.degrees));
        // Upright: x east, y south, z up; tilted by the angle about the vessel's x or y axis.
        const MATRIX3 attitude = c.aboutX ? Columns(_V(1, 0, 0), _V(0, s, -k), _V(0, k, s))
                                          : Columns(_V(k, s, 0), _V(0, 0, -1), _V(-s, k, 0));
        ap.status = static_cast<int>(AutopilotStatus::VerticalStabilization);
        PlaceAndStep(attitude, world_.phys("R").vel);
        const double measured = c.aboutX ? -ap.attitudeErrors.x : ap.attitudeErrors.y;
        EXPECT_NEAR(Deg(measured), c.degrees, 1e-6);
        EXPECT_EQ(ap.status, static_cast<int>(c.fails ? AutopilotStatus::VerticalStabilizationFailure
                                                      : AutopilotStatus::VerticalStabilization));
        EXPECT_EQ(ap.phase, static_cast<int>(AutopilotPhase::VerticalStabilization));
    }
}

TEST_F(RocketThreshold, VerticalSpeedOfTheMainPhase) {
    FlyTo(AutopilotPhase::MainPhase);
    LaunchAutopilot& ap = rocket_->autopilot;
    for (double vz : {0.001, -0.001, 0.01, -0.01}) {
        SCOPED_TRACE(vz);
        const MATRIX3 g = HorizonToGlobal();
        const VECTOR3 up = mul(g, _V(0, 1, 0));
        const VECTOR3 v = world_.phys("R").vel;
        const VECTOR3 level = v - up * dotp(v, up);
        const hl::HostWorld::PhysView p = world_.phys("R");
        ASSERT_TRUE(world_.placeFree("R", p.pos, level + up * vz, p.R));
        ap.status = static_cast<int>(AutopilotStatus::MainPhase);
        ap.Step(0.02, true);
        EXPECT_NEAR(ap.horizonAirspeed.y, vz, 1e-6);
        EXPECT_EQ(ap.status,
                  static_cast<int>(vz < 0 ? AutopilotStatus::ManeuverFailure : AutopilotStatus::MainPhase));
        EXPECT_EQ(ap.phase, static_cast<int>(AutopilotPhase::MainPhase));
    }
}

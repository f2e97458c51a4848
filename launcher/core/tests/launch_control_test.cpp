// The launch sequence's control, flown in the host stand-in: the 2.95 g levels of core and boosters, the
// transitions of the core engines, the cut-off of the engine pairs and the early cut-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sequence_fixture.h"

using seqtest::LaunchSetup;
using seqtest::LaunchWorld;

namespace {

constexpr double Limit = 2.95 * 9.81;  // m/s^2

// The thrust that the host applies this step, core engines and attached boosters, over the stack's mass.
double ThrustAcceleration(hl::HostWorld& world, CoreStage* core) {
    double thrust = 0;
    for (THRUSTER_HANDLE th : core->engines) thrust += core->GetThrusterLevel(th) * core->GetThrusterMax(th);
    for (int i = 1; i <= 4 && core->stageStatus != StageStatus::CoreOnly; ++i) {
        VESSEL* b = world.iface("TalvekA" + std::to_string(i) + "_L1");
        if (!b) continue;
        for (DWORD k = 0; k < b->GetThrusterCount(); ++k) {
            THRUSTER_HANDLE th = b->GetThrusterHandleByIndex(k);
            thrust += b->GetThrusterLevel(th) * b->GetThrusterMax(th);
        }
    }
    return thrust / core->GetMass();
}

// From 74 s the boosters hold 2.95 g with the core at 70 %; from 130 s core and boosters share one level that
// holds it; while the boosters throttle down before separation the core makes up their thrust. Each is
// checked on the thrust the host applies, whenever the level has reached its target inside the bounds of 0.7
// and 1.
TEST_F(LaunchWorld, LevelsHoldTwoPointNineFiveG) {
    LoadAndStart();
    CoreStage* core = Core();
    ASSERT_TRUE(StepUntil([&] { return core->mainStatus == CoreMainStatus::LiftOff; }, 60.0));
    int boostersAt74 = 0, common = 0, makeUp = 0;
    double levelBefore74 = -1, firstAfter74 = -1, coreBefore = 0, madeUpTo = 0;
    while (core->stageStatus != StageStatus::CoreOnly && world->simTime() < 600) {
        world->step();
        const ServiceData& d = core->serviceData;
        const double t = core->stepTimer;
        const bool inside = [](double l) { return l > 0.7 && l < 1.0; }(d.boosterLevelA);
        if (core->boostersStatus == BoostersStatus::Thrust && core->enginesStatus == EnginesStatus::Reduced) {
            if (t < 74.0) levelBefore74 = d.boosterLevelA;
            if (t >= 74.0 && firstAfter74 < 0) firstAfter74 = d.boosterLevelA;
            if (t >= 74.0 && t < 130.0 && d.boosterLevelA == core->boosterAccelLevel && inside) {
                ++boostersAt74;
                EXPECT_NEAR(d.coreLevelA, 0.7, 1e-12) << t;
                EXPECT_NEAR(ThrustAcceleration(*world, core), Limit, 0.003 * Limit) << t;
            }
        }
        if (core->boostersStatus == BoostersStatus::Thrust &&
            core->enginesStatus == EnginesStatus::AccelLimited && d.coreLevelA == core->coreAccelLevel &&
            d.boosterLevelA == core->boosterAccelLevel && d.coreLevelA > 0.7 && d.coreLevelA < 1.0) {
            ++common;
            EXPECT_EQ(d.coreLevelA, d.boosterLevelA) << t;
            EXPECT_NEAR(ThrustAcceleration(*world, core), Limit, 0.003 * Limit) << t;
        }
        if (core->boostersStatus == BoostersStatus::FuelLow) {
            // The core's target makes up what the boosters lose, within the same bounds.
            double boosters = 0, coreMax = 0;
            for (THRUSTER_HANDLE th : core->engines) coreMax += core->GetThrusterMax(th);
            for (int i = 1; i <= 4; ++i) {
                VESSEL* b = world->iface("TalvekA" + std::to_string(i) + "_L1");
                for (DWORD k = 0; b && k < b->GetThrusterCount(); ++k) {
                    THRUSTER_HANDLE th = b->GetThrusterHandleByIndex(k);
                    boosters += b->GetThrusterLevel(th) * b->GetThrusterMax(th);
                }
            }
            const double needed =
                std::fmin(1.0, std::fmax(0.7, (core->GetMass() * Limit - boosters) / coreMax));
            EXPECT_NEAR(core->coreAccelLevel, needed, 0.01) << t;
            EXPECT_GE(d.coreLevelA, coreBefore) << t;
            ++makeUp;
            if (d.coreLevelA == core->coreAccelLevel && d.coreLevelA > 0.7 && d.coreLevelA < 1.0) {
                EXPECT_NEAR(ThrustAcceleration(*world, core), Limit, 0.003 * Limit) << t;
            }
            madeUpTo = d.coreLevelA;
        }
        coreBefore = d.coreLevelA;
    }
    RecordProperty("samples", std::to_string(boostersAt74) + " " + std::to_string(common) + " " +
                                  std::to_string(makeUp));
    EXPECT_EQ(levelBefore74, 0.7);
    EXPECT_NE(firstAfter74, 0.7);  // the boosters' level moves from the first step at 74 s
    EXPECT_GT(boostersAt74, 0);
    EXPECT_GT(common, 0);
    EXPECT_GT(makeUp, 0);
    EXPECT_EQ(madeUpTo, 1.0);  // here the core reaches its bound before the boosters separate
}

// Reduced goes to AccelLimited in the step in which the level reaches its 2.95 g target from 130 s on, not
// before; at cut-off engines 1 and 4 stop at once and engines 2 and 3, with the dump stream, 0.2 s later.
TEST_F(LaunchWorld, EngineTransitionsAndTheCutoffOfThePairs) {
    LoadAndStart();
    CoreStage* core = Core();
    ASSERT_TRUE(StepUntil([&] { return core->enginesStatus == EnginesStatus::Reduced; }, 120.0));
    EnginesStatus before = core->enginesStatus;
    bool sawAccelLimited = false;
    while (core->enginesStatus != EnginesStatus::Cutoff && world->simTime() < 900) {
        const double levelBefore = core->serviceData.coreLevelA;
        world->step();
        if (before == EnginesStatus::Reduced && core->enginesStatus == EnginesStatus::AccelLimited) {
            sawAccelLimited = true;
            EXPECT_GE(core->stepTimer, 130.0);
            EXPECT_EQ(core->serviceData.coreLevelA, core->coreAccelLevel);
        }
        if (core->enginesStatus == EnginesStatus::Reduced && core->stepTimer >= 130.0) {
            EXPECT_NE(core->serviceData.coreLevelA, core->coreAccelLevel) << core->stepTimer;
        }
        if (core->enginesStatus == EnginesStatus::Reduced && core->stepTimer < 130.0 - 0.02) {
            EXPECT_TRUE(levelBefore == 1.0 || core->serviceData.coreLevelA <= levelBefore);
        }
        before = core->enginesStatus;
    }
    ASSERT_EQ(core->enginesStatus, EnginesStatus::Cutoff);
    EXPECT_TRUE(sawAccelLimited);
    const double pairLevel = core->serviceData.coreLevelB;
    ASSERT_GT(pairLevel, 0.0);
    auto level = [&](int engine) { return core->GetThrusterLevel(core->engines[engine]); };
    world->step();  // the first step of the cut-off
    while (core->serviceData.coreLevelB > 0.0 && core->stepTimer < 1.0) {
        EXPECT_LT(core->stepTimer, 0.2 + 1e-9);
        EXPECT_EQ(core->serviceData.coreLevelA, 0.0);
        EXPECT_EQ(core->serviceData.coreLevelB, pairLevel);
        EXPECT_EQ(level(0), 0.0);
        EXPECT_EQ(level(3), 0.0);
        EXPECT_EQ(level(1), pairLevel);
        EXPECT_EQ(level(2), pairLevel);
        EXPECT_GT(core->dumpLevel, 0.0);
        world->step();
    }
    EXPECT_NEAR(core->stepTimer, 0.2, 0.02 + 1e-9);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(level(i), 0.0) << i;
    EXPECT_EQ(core->dumpLevel, 0.0);
}

// The value of a key in a vessel's block of a saved scenario; empty when missing.
std::string SavedValue(const std::string& scenario, const std::string& vessel, const std::string& key) {
    const size_t at = scenario.find("\n" + vessel + ":");
    if (at == std::string::npos) return "";
    const size_t end = scenario.find("\nEND", at);
    const size_t k = scenario.find("\n  " + key + " ", at);
    if (k == std::string::npos || k > end) return "";
    const size_t v = k + key.size() + 4;
    return scenario.substr(v, scenario.find('\n', v) - v);
}

// The last payload released in flight cuts the core off early: with the boosters attached they dump at once
// and the core's reserve is set at their separation; with the core alone the reserve is set at once. Either
// way the core cuts off 10 kg above a reserve 15000 kg below the propellant of that moment.
TEST_F(LaunchWorld, LastPayloadReleasedInFlightCutsOffEarly) {
    for (bool boostersAttached : {true, false}) {
        SCOPED_TRACE(boostersAttached ? "boosters attached" : "core alone");
        world = std::make_unique<hl::HostWorld>();
        LoadAndStart();
        CoreStage* core = Core();
        ASSERT_TRUE(StepUntil([&] { return core->mainStatus == CoreMainStatus::Flight; }, 120.0));
        if (!boostersAttached) {
            for (int i = 1; i <= 4; ++i) {
                VESSEL* b = world->iface("TalvekA" + std::to_string(i) + "_L1");
                b->SetPropellantMass(b->GetPropellantHandleByIndex(0), 13000.0);
            }
            ASSERT_TRUE(StepUntil([&] { return core->stageStatus == StageStatus::CoreOnly; }, 60.0));
            ASSERT_LT(Code(core->enginesStatus), Code(EnginesStatus::AccelLimited));
        }
        EXPECT_EQ(world->pressKey(OAPI_KEY_J), 1);
        ASSERT_TRUE(StepUntil([&] { return core->payloadStatus == PayloadStatus::None; }, 2.0));
        world->setFocus("L1");
        if (boostersAttached) {
            EXPECT_EQ(core->stageStatus, StageStatus::BoostersAttached);
            EXPECT_GT(core->serviceData.boosterReserve, 0.0);
            const std::string saved = world->saveScenario();
            for (int i = 1; i <= 4; ++i)
                EXPECT_EQ(SavedValue(saved, "TalvekA" + std::to_string(i) + "_L1", "DUMPON"), "1") << i;
            EXPECT_LT(Code(core->enginesStatus), Code(EnginesStatus::AccelLimited));
            ASSERT_TRUE(StepUntil([&] { return core->stageStatus == StageStatus::CoreOnly; }, 300.0));
        }
        EXPECT_GE(Code(core->enginesStatus), Code(EnginesStatus::AccelLimited));
        const double reserve = core->serviceData.coreReserve;
        // Set in this step's pre-step or post-step: within one step's burn (about 35 kg at full thrust).
        EXPECT_NEAR(reserve, core->GetPropellantMass(core->coreTank) - 15000.0, 50.0);
        ASSERT_TRUE(StepUntil([&] { return core->enginesStatus == EnginesStatus::Cutoff; }, 300.0));
        if (!core->IsOrbitReached()) {
            // Within the last step's burn above the margin.
            EXPECT_LE(core->corePropellant, reserve + 10.0);
            EXPECT_GT(core->corePropellant, reserve + 10.0 - 500.0);
        }
    }
}

// Status lines 2 and 3 through a flight, compared in full with what the host reports: with the boosters
// attached, after their separation, in manual control and after cut-off.
TEST_F(LaunchWorld, StatusLinesTwoAndThreeThroughTheFlight) {
    LoadAndStart();
    CoreStage* core = Core();
    auto percent = [](double fraction) { return std::to_string(static_cast<int>(fraction * 100.0)); };
    auto expectedLine2 = [&] {
        std::string line = "CORE: fuel " + percent(core->GetPropellantMass(core->coreTank) / 710000.0) +
                           "%, thrust " + percent(core->GetThrusterLevel(core->engines[0])) + "%   ";
        if (core->stageStatus != StageStatus::CoreOnly) {
            VESSEL* b = world->iface("TalvekA1_L1");
            PROPELLANT_HANDLE p = b->GetPropellantHandleByIndex(0);
            line += "BOOSTERS: fuel " + percent(b->GetPropellantMass(p) / b->GetPropellantMaxMass(p)) +
                    "%, thrust " + percent(b->GetThrusterLevel(b->GetThrusterHandleByIndex(0))) + "%";
        }
        return line;
    };
    const std::string automatic =
        "AUTOPILOT: desired orbit altitude 200 km, equatorial inclination 51.60 deg";
    // The lines are formatted at the start of the post-step: compare them with the state the step before
    // left.
    std::string line2;
    auto stepAndCompare = [&] {
        line2 = expectedLine2();
        world->step();
        EXPECT_EQ(std::string(core->statusLines[1]), line2) << world->simTime();
    };
    ASSERT_TRUE(StepUntil(
        [&] { return core->mainStatus == CoreMainStatus::Flight && core->missionClock > 60; }, 120));
    for (int i = 0; i < 5; ++i) stepAndCompare();
    EXPECT_NE(line2.find("BOOSTERS: fuel "), std::string::npos);
    EXPECT_EQ(std::string(core->statusLines[2]), automatic);
    // Manual control for one step, then back to the autopilot.
    EXPECT_EQ(world->pressKey(OAPI_KEY_V), 1);
    world->step();
    EXPECT_EQ(std::string(core->statusLines[2]), "AUTOPILOT: off");
    core->autopilotMode = CoreAutopilotMode::Auto;
    ASSERT_TRUE(StepUntil([&] { return core->stageStatus == StageStatus::CoreOnly; }, 300));
    world->step();
    for (int i = 0; i < 5; ++i) stepAndCompare();
    EXPECT_EQ(line2.find("BOOSTERS"), std::string::npos);
    EXPECT_EQ(std::string(core->statusLines[2]), automatic);
    ASSERT_TRUE(StepUntil([&] { return core->enginesStatus == EnginesStatus::Cutoff; }, 600));
    world->step();
    EXPECT_EQ(std::string(core->statusLines[2]), "");
    stepAndCompare();
    EXPECT_EQ(line2, "CORE: fuel " + percent(core->corePropellant / 710000.0) + "%, thrust 0%   ");
}

// At lift-off the hatch closes at 0.75 per second; at pad clear the touchdown points move to the core's side,
// so that the core comes to rest lying on it.
TEST_F(LaunchWorld, HatchClosesAtItsRateAndTheTouchdownPointsMoveAtPadClear) {
    LoadAndStart();
    CoreStage* core = Core();
    ASSERT_TRUE(StepUntil([&] { return core->mainStatus == CoreMainStatus::LiftOff; }, 60.0));
    ASSERT_EQ(core->hatchState, HatchState::Closing);
    int steps = 0;
    double before = core->hatchPosition;
    while (core->hatchState == HatchState::Closing && steps < 200) {
        world->step();
        ++steps;
        if (core->hatchPosition > 0.0 || before > 0.0) {
            EXPECT_NEAR(before - core->hatchPosition, std::fmin(before, 0.75 * core->stepLength), 1e-12)
                << steps;
        }
        before = core->hatchPosition;
    }
    EXPECT_EQ(core->hatchState, HatchState::Closed);
    EXPECT_EQ(core->hatchPosition, 0.0);
    // From fully open, 1 / (0.75 x 0.02) steps, and one more that finds it closed.
    EXPECT_NEAR(steps, std::ceil(1.0 / (0.75 * 0.02)) + 1, 1);

    // Landed before pad clear the core stands on its tail; after pad clear it lies on its side (+y up).
    auto upAxis = [&](const VECTOR3& local) {
        const hl::HostWorld::PhysView v = world->phys("L1");
        const VECTOR3 up = v.pos / length(v.pos);
        const VECTOR3 axis = mul(v.R, local);
        return dotp(axis, up);
    };
    double lng = 0, lat = 0, rad = 0;
    core->GetEquPos(lng, lat, rad);
    ASSERT_TRUE(StepUntil([&] { return core->mainStatus == CoreMainStatus::PadClear; }, 60.0));
    ASSERT_TRUE(world->placeLanded("L1", lng, lat, 0));
    EXPECT_GT(upAxis(_V(0, 1, 0)), 0.99);
}

// In manual control with kill-rotation on, the nozzles take the autopilot's levels as their demands; with it
// off, the pilot's.
TEST_F(LaunchWorld, KillRotationFeedsTheNozzleDemandsInManualControl) {
    LoadAndStart();
    CoreStage* core = Core();
    ASSERT_TRUE(StepUntil([&] { return core->mainStatus == CoreMainStatus::Flight; }, 120.0));
    EXPECT_EQ(world->pressKey(OAPI_KEY_V), 1);
    world->setNavmode("L1", NAVMODE_KILLROT, true);
    world->setManualLevel(THGROUP_ATT_PITCHUP, 0.8);
    VECTOR3 spin = {0.05, -0.03, 0.02};
    core->SetAngularVel(spin);  // something for kill-rotation to stop
    bool nonZero = false;
    for (int i = 0; i < 20; ++i) {
        double outputs[6];
        std::copy(std::begin(core->autopilot.outputs), std::end(core->autopilot.outputs), outputs);
        world->step();
        ASSERT_TRUE(core->GetNavmodeState(NAVMODE_KILLROT));
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(core->gimbalDemands[k], outputs[k]) << i << " " << k;
            nonZero = nonZero || outputs[k] > 0;
        }
    }
    EXPECT_TRUE(nonZero);
    world->setNavmode("L1", NAVMODE_KILLROT, false);
    world->step();
    EXPECT_DOUBLE_EQ(core->gimbalDemands[0], 0.8);
    for (int k = 1; k < 6; ++k) EXPECT_EQ(core->gimbalDemands[k], 0.0) << k;
}

// In the insertion regime of the main phase (flight path within 5 degrees of the horizon and a reachable
// flight-path angle) the commanded pitch change is clamped to 2 degrees either way, which the pitch error of
// the stage, flying rolled over along its azimuth, shows.
TEST_F(LaunchWorld, InsertionClampsThePitchChangeToTwoDegrees) {
    LoadAndStart();
    CoreStage* core = Core();
    const LaunchAutopilot& ap = core->autopilot;
    const double deg = 0.017453292519943278;
    int insertion = 0;
    double largest = 0;
    while (core->enginesStatus != EnginesStatus::Cutoff && world->simTime() < 900) {
        world->step();
        if (ap.phase != static_cast<int>(AutopilotPhase::MainPhase) ||
            core->autopilotMode != CoreAutopilotMode::Auto)
            continue;
        const double s = ap.targetAngularMomentum / (ap.radius * ap.requiredSpeed);
        if (!(std::fabs(ap.flightPathAngle) < 5 * deg && std::fabs(s) <= 1)) continue;
        ++insertion;
        largest = std::max(largest, std::fabs(ap.attitudeErrors.x));
        EXPECT_LE(std::fabs(ap.attitudeErrors.x), 2 * deg + 0.05 * deg) << world->simTime();
    }
    RecordProperty("largest", std::to_string(largest / deg));
    EXPECT_GT(insertion, 0);
    EXPECT_GT(largest, 1.9 * deg);  // the clamp is reached
}

}  // namespace

// The launch flown in the host stand-in: core engines, boosters and main status through lift-off, pad clear,
// booster separation and cut-off; the payload release; the flight abort; resumption after a save.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sequence_fixture.h"

using seqtest::LaunchSetup;
using seqtest::LaunchWorld;

namespace {

// The pad clear and flight limits are counted from this height: 200 m above it is 205.68 m, and
// 5000 m above it is 5005.68 m.
const double Pad = 5.68;  // default ground elevation

// Reads one value out of a saved scenario text. The name must follow a line break and end in a
// colon, and the key must stand between two blanks before and one after, so a longer name or key
// that merely contains the wanted one is not taken. A key found beyond the END of the block
// belongs to another vessel and gives "<missing>".
std::string BlockValue(const std::string& scenario, const std::string& vessel, const std::string& key) {
    const std::string head = vessel + ":";
    size_t at = scenario.find("\n" + head);
    if (at == std::string::npos) return "<missing>";
    const size_t end = scenario.find("\nEND", at);
    const size_t k = scenario.find("  " + key + " ", at);
    if (k == std::string::npos || k > end) return "<missing>";
    // Skips the two blanks before the key, the key itself and the blank after it. For "
    // MAINSTATUS 2" that is 10 + 3 = 13 characters, which leaves "2".
    const size_t v = k + key.size() + 3;
    return scenario.substr(v, scenario.find('\n', v) - v);
}

// The attachment status is the handle of the attached vessel, or null when nothing hangs there.
bool PadBlockAttached(const CoreStage* c) { return c->GetAttachmentStatus(c->padBlockAttachment) != nullptr; }

// Flies one launch step by step and appends each status to a list when it differs from the last
// entry. Conditions tied to a moment are checked in the step where the change shows, and the order
// of the whole lists is checked after the loop. The loop ends when the payload is gone, or at 900
// s if that never happens.
TEST_F(LaunchWorld, NominalAscentRunsEveryMachine) {
    LoadAndStart();
    CoreStage* core = Core();
    // The lists start with the present status, so back() is valid from the first comparison and
    // the start state is part of the expected order.
    std::vector<CoreMainStatus> mains{core->mainStatus};
    std::vector<EnginesStatus> engines{core->enginesStatus};
    std::vector<BoostersStatus> boosters{core->boostersStatus};
    double prevStates[8];
    double prevAltitude = core->GetAltitude();
    double liftOffTime = -1, cutoffTime = -1;
    bool sawShutdownPairDelay = false, separatedChecked = false, releaseChecked = false;
    double reservedAtMainPhaseEnd = 0;
    double booster4Thrust = 0;

    while (world->simTime() < 900) {
        // These copies must be taken before the step, since the checks below compare the state on
        // both sides of it.
        for (int i = 0; i < 8; ++i) prevStates[i] = core->nozzleStates[i];
        const BoostersStatus boostersBefore = core->boostersStatus;
        const double levelBBefore = core->serviceData.boosterLevelB;
        const StageStatus stageBefore = core->stageStatus;
        world->step();
        const double dt = core->stepLength;
        // A reference into the core, so it shows the values after the step. Values from before the
        // step need the copies above.
        const ServiceData& d = core->serviceData;
        if (core->mainStatus != mains.back()) {
            mains.push_back(core->mainStatus);
            switch (core->mainStatus) {
            case CoreMainStatus::LiftOff:
                liftOffTime = world->simTime();
                // The boosters were already at Thrust when the step began: lift-off follows their
                // thrust and does not come in the same step.
                EXPECT_EQ(boostersBefore, BoostersStatus::Thrust);
                // The mission clock is exactly zero here, not just close to it, although the
                // countdown rarely ends on a step boundary.
                EXPECT_EQ(core->missionClock, 0.0);
                EXPECT_EQ(core->stageStatus, StageStatus::BoostersAttached);
                EXPECT_FALSE(PadBlockAttached(core));
                EXPECT_EQ(core->hatchState, HatchState::Closing);
                EXPECT_STREQ(core->messager.temporaryText, "START !");
                break;
            case CoreMainStatus::PadClear:
                // Both sides of the limit are checked, so the status must change in the very step
                // that crosses 205.68 m, neither earlier nor later.
                EXPECT_GE(core->altitude, Pad + 200.0);
                EXPECT_LT(prevAltitude, Pad + 200.0);
                EXPECT_STREQ(core->messager.temporaryText, "LAUNCHPAD CLEAR");
                break;
            case CoreMainStatus::Flight:
                EXPECT_GE(core->altitude, Pad + 5000.0);
                break;
            default:
                break;
            }
        }
        prevAltitude = core->altitude;
        if (core->enginesStatus != engines.back()) {
            engines.push_back(core->enginesStatus);
            const double sinceLiftOff = world->simTime() - liftOffTime;
            if (core->enginesStatus == EnginesStatus::Reduced) {
                // A change can only show at the end of a step, so it may be late by one step
                // length. The 1e-9 takes up rounding in the summed time.
                EXPECT_NEAR(sinceLiftOff, 30.0, dt + 1e-9);
            }
            if (core->enginesStatus == EnginesStatus::FuelLow) reservedAtMainPhaseEnd = d.coreReserve;
            if (core->enginesStatus == EnginesStatus::Cutoff) {
                cutoffTime = world->simTime();
                EXPECT_EQ(core->autopilotMode, CoreAutopilotMode::Manual);
                // Cut-off has two permitted causes: the orbit is reached, or less than 1010 of
                // core propellant is left.
                EXPECT_TRUE(core->IsOrbitReached() || core->corePropellant < 10.0 + 1000.0);
            }
        }
        if (core->boostersStatus != boosters.back()) {
            boosters.push_back(core->boostersStatus);
            if (core->boostersStatus == BoostersStatus::Ignition) {
                // The boosters must not light before the core has built up this much of its level.
                EXPECT_GT(d.coreLevelA, 0.7130394857667585);
            }
            if (core->boostersStatus == BoostersStatus::Shutdown) {
                // The pairs stop one after the other. Pair A is at zero in the step of the
                // shutdown, while pair B still has the level from before the step.
                EXPECT_EQ(d.boosterLevelA, 0.0);
                EXPECT_EQ(d.boosterLevelB, levelBBefore);
            }
        }
        // Levels in pairs; nozzles at their rate limit.
        if (core->enginesStatus != EnginesStatus::Cutoff) {
            ASSERT_EQ(d.coreLevelA, d.coreLevelB) << world->simTime();
        }
        if (core->boostersStatus != BoostersStatus::Shutdown) {
            ASSERT_EQ(d.boosterLevelA, d.boosterLevelB);
        }
        // Notes that pair B has reached zero too while the status is still Shutdown. After the
        // loop this must have been seen, or the boosters left with pair B burning.
        if (core->boostersStatus == BoostersStatus::Shutdown && d.boosterLevelB == 0.0 &&
            core->stepTimer >= 0.15)
            sawShutdownPairDelay = true;
        // Nozzle states move by at most one unit per second, so a step of 0.02 s may change them
        // by 0.02. The 1e-12 is for rounding.
        for (int i = 0; i < 8; ++i) ASSERT_LE(std::fabs(core->nozzleStates[i] - prevStates[i]), dt + 1e-12);
        // The booster throttle profile on the step timer.
        if (core->boostersStatus == BoostersStatus::Thrust && liftOffTime > 0) {
            if (core->stepTimer < 38.0) {
                EXPECT_EQ(d.boosterLevelA, 1.0);
            }
            if (core->stepTimer >= 38.0 + 3.0 / 0.1089 && core->stepTimer < 74.0) {
                EXPECT_NEAR(d.boosterLevelA, 0.7, 1e-9);
            }
        }
        // The core profile, and the level for 2.95 g on the stack as attached.
        if (core->enginesStatus == EnginesStatus::Reduced && core->stepTimer > 35.0 &&
            core->stepTimer < 130.0) {
            EXPECT_NEAR(d.coreLevelA, 0.7, 1e-9);
        }
        // The level wanted is mass times 2.95 g divided by full thrust, held between 0.7 and 1.0:
        // a result of 0.62 becomes 0.7 and one of 1.3 becomes 1.0. Asking for the stage status
        // from before the step leaves out the step of the separation, in which the mass jumps.
        if (core->enginesStatus == EnginesStatus::AccelLimited && stageBefore == StageStatus::CoreOnly) {
            const double level = core->GetMass() * 2.95 * 9.81 / core->coreMaxThrust;
            EXPECT_NEAR(core->coreAccelLevel, std::fmin(1.0, std::fmax(0.7, level)), 1e-3);
        }
        // The core applies the chamber level in force at the start of the step (the boosters step after it).
        if (core->stageStatus != StageStatus::CoreOnly && core->boostersStatus != BoostersStatus::Off) {
            // Compare first, then read the new value: booster4Thrust still holds what the booster
            // showed at the end of the previous step. It starts at 0, which fits the first step
            // after Off.
            EXPECT_DOUBLE_EQ(core->boosterThrust, booster4Thrust);
            VESSEL* b4 = world->iface("TalvekA4_L1");
            THRUSTER_HANDLE th = b4->GetThrusterHandleByIndex(0);
            // One booster stands for all, so the factor 4 holds as long as the four burn at the
            // same level.
            booster4Thrust = b4->GetThrusterLevel(th) * b4->GetThrusterMax(th) * 4.0;
        }
        if (!separatedChecked && core->boostersStatus == BoostersStatus::Separated) {
            separatedChecked = true;
            EXPECT_EQ(core->stageStatus, StageStatus::CoreOnly);
            EXPECT_STREQ(core->messager.temporaryText, "BOOSTERS SEPARATION");
            std::vector<std::string> detached;
            // The first 11 characters are the vessel name, as in "TalvekA1_L1". The list keeps the
            // order of the events, so the boosters must leave in the order 1 to 4.
            for (const std::string& t : EventTexts("detach", "L1 "))
                if (t.rfind("TalvekA", 0) == 0) detached.push_back(t.substr(0, 11));
            EXPECT_EQ(detached,
                      (std::vector<std::string>{"TalvekA1_L1", "TalvekA2_L1", "TalvekA3_L1", "TalvekA4_L1"}));
            // The status of the boosters is read from a save, so this also shows that they write
            // it.
            const std::string saved = world->saveScenario();
            for (int i = 1; i <= 4; ++i)
                EXPECT_EQ(BlockValue(saved, "TalvekA" + std::to_string(i) + "_L1", "MAINSTATUS"), "2") << i;
            // The handles must be cleared at separation, or the core would go on using vessels it
            // no longer carries.
            for (OBJHANDLE h : core->hBoosters) EXPECT_EQ(h, nullptr);
        }
        if (cutoffTime > 0 && !releaseChecked && core->payloadStatus != PayloadStatus::Aboard) {
            releaseChecked = true;
            // In a nominal flight the payload leaves 15 s after cut-off, again with one step of
            // tolerance.
            EXPECT_NEAR(world->simTime() - cutoffTime, 15.0, dt + 1e-9);
            EXPECT_STREQ(core->messager.temporaryText, "PAYLOAD SEPARATION");
        }
        if (releaseChecked && core->payloadStatus == PayloadStatus::None) break;
    }
    EXPECT_EQ(mains, (std::vector<CoreMainStatus>{CoreMainStatus::OnPad, CoreMainStatus::Ignition,
                                                  CoreMainStatus::LiftOff, CoreMainStatus::PadClear,
                                                  CoreMainStatus::Flight}));
    EXPECT_EQ(boosters, (std::vector<BoostersStatus>{BoostersStatus::Off, BoostersStatus::Ignition,
                                                     BoostersStatus::Thrust, BoostersStatus::FuelLow,
                                                     BoostersStatus::Shutdown, BoostersStatus::Separated}));
    EXPECT_TRUE(sawShutdownPairDelay);
    // The first four entries and the last three are fixed, and what lies between them is left
    // open. The size must be asserted first, because the indexing and end() - 3 below would
    // otherwise reach outside the list.
    ASSERT_GE(engines.size(), 5u);
    EXPECT_EQ(engines[0], EnginesStatus::Off);
    EXPECT_EQ(engines[1], EnginesStatus::Ignition);
    EXPECT_EQ(engines[2], EnginesStatus::FullThrust);
    EXPECT_EQ(engines[3], EnginesStatus::Reduced);
    EXPECT_EQ(engines.back(), EnginesStatus::Cutoff);
    const std::vector<EnginesStatus> tail(engines.end() - 3, engines.end());
    EXPECT_EQ(tail, (std::vector<EnginesStatus>{EnginesStatus::FuelLow, EnginesStatus::FinalBurn,
                                                EnginesStatus::Cutoff}));
    EXPECT_TRUE(core->autopilot.IsOk()) << core->autopilot.GetStatusText();
    EXPECT_TRUE(releaseChecked);
    EXPECT_EQ(core->dumpLevel, 0.0);
    EXPECT_EQ(core->hatchState, HatchState::Closed);
    EXPECT_EQ(core->hatchPosition, 0.0);
    EXPECT_GE(reservedAtMainPhaseEnd, 0.0);
    EXPECT_EQ(world->vessel("P1") != nullptr, true);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(world->faults().empty()) << world->faults().front().text;
}

// Start at 150 m does nothing, at 300 m it aborts the flight: the boosters dump, separate early, and the core
// cuts off at its reserve; the payload leaves 2 s after cut-off.
TEST_F(LaunchWorld, FlightAbortAfterThePadIsClear) {
    LoadAndStart();
    CoreStage* core = Core();
    // 150 m lies below the pad clear limit of 205.68 m, so neither V nor Start may have an effect
    // yet. 300 m lies above it.
    ASSERT_TRUE(StepUntil([&] { return core->altitude >= 150.0; }, 60.0));
    world->pressKey(OAPI_KEY_V);
    world->pressKey(OAPI_KEY_S);
    EXPECT_EQ(core->flightStatus, FlightStatus::Nominal);
    EXPECT_EQ(core->autopilotMode, CoreAutopilotMode::Auto);
    ASSERT_TRUE(StepUntil([&] { return core->altitude >= 300.0; }, 30.0));
    ASSERT_EQ(core->mainStatus, CoreMainStatus::PadClear);
    world->pressKey(OAPI_KEY_S);
    EXPECT_EQ(core->flightStatus, FlightStatus::Aborted);
    EXPECT_STREQ(core->messager.standingText, "ABORT FLIGHT");
    EXPECT_EQ(core->autopilotMode, CoreAutopilotMode::Auto);
    // The booster reserve is set at once by the key, whereas the core engines keep full thrust
    // until the boosters are gone.
    EXPECT_GT(core->serviceData.boosterReserve, 0.0);
    EXPECT_EQ(core->enginesStatus, EnginesStatus::FullThrust);  // the core follows at separation
    ASSERT_TRUE(StepUntil([&] { return core->altitude >= 4000.0; }, 60.0));
    // At 4000 m the status has not reached Flight, and J leaves the payload aboard.
    world->pressKey(OAPI_KEY_J);
    EXPECT_EQ(core->payloadStatus, PayloadStatus::Aboard);

    ASSERT_TRUE(StepUntil([&] { return core->stageStatus == StageStatus::CoreOnly; }, 300.0));
    // The comparison uses the numeric codes, so it depends on the order of the values in
    // EnginesStatus: AccelLimited or anything after it passes.
    EXPECT_GE(Code(core->enginesStatus), Code(EnginesStatus::AccelLimited));
    // The reserve is the propellant of this moment less 15000, so the core burns about 15000 more
    // before it cuts off. With 100000 in the tank the reserve would be 85000.
    EXPECT_DOUBLE_EQ(core->serviceData.coreReserve, core->GetPropellantMass(core->coreTank) - 15000.0);
    // A second Start moves the reserve to the propellant of that moment.
    world->runFor(1.0);
    // One second of burning has lowered the tank, so this equality holds only if the key works out
    // the reserve anew.
    world->pressKey(OAPI_KEY_S);
    EXPECT_DOUBLE_EQ(core->serviceData.coreReserve, core->GetPropellantMass(core->coreTank) - 15000.0);
    const double reserve = core->serviceData.coreReserve;
    ASSERT_TRUE(StepUntil([&] { return core->enginesStatus == EnginesStatus::Cutoff; }, 60.0));
    EXPECT_EQ(core->autopilot.phase, static_cast<int>(AutopilotPhase::Hold));
    // Cut-off must fall in a band around the reserve, from 1000 below to 1010 above. Thrust keeps
    // using propellant during a step, so the exact value cannot be hit.
    EXPECT_LE(core->corePropellant, reserve + 10.0 + 1000.0);
    EXPECT_GT(core->corePropellant, reserve - 1000.0);
    const double cutoff = world->simTime();
    ASSERT_TRUE(StepUntil([&] { return core->payloadStatus != PayloadStatus::Aboard; }, 10.0));
    EXPECT_NEAR(world->simTime() - cutoff, 2.0, 0.021);
}

// The payload vanishing during ignition: the stack still lifts off and leaves its pad block; the core's early
// cut-off is prepared at booster separation.
TEST_F(LaunchWorld, PayloadLostDuringIgnitionStillLiftsOff) {
    LoadAndStart();
    CoreStage* core = Core();
    ASSERT_TRUE(StepUntil(
        [&] { return core->enginesStatus == EnginesStatus::Ignition && core->stepTimer >= 3.0; }, 40.0));
    // Releases the payload directly, past the core's own release, so the core has to find out by
    // itself that it is gone.
    ASSERT_TRUE(core->stowmaster.ReleaseToOrbit(0));
    world->step(2);
    EXPECT_EQ(core->payloadStatus, PayloadStatus::None);
    // Ignition goes on and no booster reserve is set: the loss does not count as an abort for the
    // boosters.
    EXPECT_EQ(core->enginesStatus, EnginesStatus::Ignition);
    EXPECT_EQ(core->serviceData.boosterReserve, 0.0);
    ASSERT_TRUE(StepUntil([&] { return core->mainStatus == CoreMainStatus::LiftOff; }, 15.0));
    EXPECT_FALSE(PadBlockAttached(core));
    ASSERT_TRUE(StepUntil([&] { return core->mainStatus == CoreMainStatus::PadClear; }, 30.0));
    // Boosters nearly empty, so that they separate soon.
    for (int i = 1; i <= 4; ++i) {
        VESSEL* b = world->iface("TalvekA" + std::to_string(i) + "_L1");
        b->SetPropellantMass(b->GetPropellantHandleByIndex(0), 13000.0);
    }
    ASSERT_TRUE(StepUntil([&] { return core->stageStatus == StageStatus::CoreOnly; }, 60.0));
    // The same rule as for a flight abort, with 15000 left to burn, but here no key was pressed.
    EXPECT_DOUBLE_EQ(core->serviceData.coreReserve, core->GetPropellantMass(core->coreTank) - 15000.0);
    EXPECT_GE(Code(core->enginesStatus), Code(EnginesStatus::AccelLimited));
}

TEST_F(LaunchWorld, PilotReleasesThePayloadOnceInFlight) {
    LoadAndStart();
    CoreStage* core = Core();
    ASSERT_TRUE(StepUntil([&] { return core->mainStatus == CoreMainStatus::Flight; }, 120.0));
    // A return of 1 means that the vessel took the key.
    EXPECT_EQ(world->pressKey(OAPI_KEY_J), 1);
    EXPECT_EQ(core->payloadStatus, PayloadStatus::Separating);
    EXPECT_STREQ(core->messager.temporaryText, "PAYLOAD SEPARATION");
    ASSERT_TRUE(StepUntil([&] { return core->payloadStatus == PayloadStatus::None; }, 2.0));
    EXPECT_TRUE(core->stowmaster.IsEmpty());
    EXPECT_EQ(world->eventsOf("focus").empty(), false);  // the released payload took the focus
    // Keys go to the vessel in focus. Without this line the V below would reach the payload and
    // not the core.
    world->setFocus("L1");
    world->pressKey(OAPI_KEY_V);
    EXPECT_EQ(core->autopilotMode, CoreAutopilotMode::Manual);
}

// The state fields of the launch sequence as a save writes them, compared after loading the save.
struct SavedState {
    int main, flight, payload, stage, ap, prestart, engines, boosters, hatch;
    double hatchPos, dump, clock, stepTimer, abortTimer;
    double levels[4], reserves[2], padAltitude;
    double targets[8], states[8];
    std::string error, apMessage, standing, temporary;
    int temporaryOn;

    // Copies plain values and strings, so the result stays valid when the reload replaces the core
    // it was taken from.
    static SavedState Of(const CoreStage* c) {
        SavedState s{};
        s.main = Code(c->mainStatus);
        s.flight = Code(c->flightStatus);
        s.payload = Code(c->payloadStatus);
        s.stage = Code(c->stageStatus);
        s.ap = Code(c->autopilotMode);
        s.prestart = Code(c->prestartStatus);
        s.engines = Code(c->enginesStatus);
        s.boosters = Code(c->boostersStatus);
        s.hatch = Code(c->hatchState);
        s.hatchPos = c->hatchPosition;
        s.dump = c->dumpLevel;
        s.clock = c->missionClock;
        s.stepTimer = c->stepTimer;
        s.abortTimer = c->abortTimer;
        const ServiceData& d = c->serviceData;
        const double l[4] = {d.boosterLevelA, d.boosterLevelB, d.coreLevelA, d.coreLevelB};
        for (int i = 0; i < 4; ++i) s.levels[i] = l[i];
        s.reserves[0] = d.boosterReserve;
        s.reserves[1] = d.coreReserve;
        s.padAltitude = d.padAltitude;
        for (int i = 0; i < 8; ++i) {
            s.targets[i] = c->nozzleTargets[i];
            s.states[i] = c->nozzleStates[i];
        }
        s.error = c->rocketError;
        s.apMessage = c->autopilotMessage;
        s.standing = c->messager.standingText;
        s.temporary = c->messager.temporaryText;
        s.temporaryOn = c->messager.temporary;
        return s;
    }
    // This object is the state before the save and the argument the one after loading. Statuses
    // and texts must be equal, while numbers may differ by what the text form rounds away: 5e-5 is
    // the largest error of four decimals, 0.005 that of two. EXPECT rather than ASSERT shows all
    // differing fields in one run.
    void ExpectLoadedAs(const SavedState& o) const {
        EXPECT_EQ(o.main, main);
        EXPECT_EQ(o.flight, flight);
        EXPECT_EQ(o.payload, payload);
        EXPECT_EQ(o.stage, stage);
        EXPECT_EQ(o.ap, ap);
        EXPECT_EQ(o.prestart, prestart);
        EXPECT_EQ(o.engines, engines);
        EXPECT_EQ(o.boosters, boosters);
        EXPECT_EQ(o.hatch, hatch);
        EXPECT_NEAR(o.hatchPos, hatchPos, 5e-5);
        EXPECT_NEAR(o.dump, dump, 1e-6);
        EXPECT_NEAR(o.clock, clock, 1e-6);
        EXPECT_NEAR(o.stepTimer, stepTimer, 0.005);
        EXPECT_NEAR(o.abortTimer, abortTimer, 0.005);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(o.levels[i], levels[i], 5e-5) << i;
        for (int i = 0; i < 2; ++i) EXPECT_NEAR(o.reserves[i], reserves[i], 5e-5) << i;
        EXPECT_NEAR(o.padAltitude, padAltitude, 0.005);
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(o.targets[i], targets[i], 5e-5) << i;
            EXPECT_NEAR(o.states[i], states[i], 5e-5) << i;
        }
        EXPECT_EQ(o.error, error);
        EXPECT_EQ(o.apMessage, apMessage);
        EXPECT_EQ(o.standing, standing);
        EXPECT_EQ(o.temporary, temporary);
        EXPECT_EQ(o.temporaryOn, temporaryOn);
    }
};

// Flies to a chosen moment, saves and loads, compares the two states, then flies on to a later
// event. The second flight matters because a state can load correctly and still leave the sequence
// stuck.
TEST_F(LaunchWorld, FlightSavedAtAnyMomentResumes) {
    struct Case {
        const char* name;
        std::function<bool(const CoreStage*)> moment;
        std::function<bool(const CoreStage*)> goesOnTo;
    };
    const Case cases[] = {
        {"countdown", [](const CoreStage* c) { return c->missionClock >= -20.0; },
         [](const CoreStage* c) { return c->mainStatus == CoreMainStatus::LiftOff; }},
        {"gimbal check",
         [](const CoreStage* c) { return c->prestartStatus == PrestartStatus::GimbalYawLeft; },
         [](const CoreStage* c) { return c->mainStatus == CoreMainStatus::LiftOff; }},
        {"just after lift-off", [](const CoreStage* c) { return c->mainStatus == CoreMainStatus::LiftOff; },
         [](const CoreStage* c) { return c->mainStatus == CoreMainStatus::PadClear; }},
        {"boosters throttled",
         [](const CoreStage* c) {
             return c->stepTimer >= 50.0 && c->stageStatus == StageStatus::BoostersAttached;
         },
         [](const CoreStage* c) { return c->mainStatus == CoreMainStatus::Flight && c->stepTimer >= 80.0; }},
        {"boosters fuel low", [](const CoreStage* c) { return c->boostersStatus == BoostersStatus::FuelLow; },
         [](const CoreStage* c) { return c->boostersStatus == BoostersStatus::Separated; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts in a world of its own, so nothing carries over from the flight before.
        world = std::make_unique<hl::HostWorld>();
        LoadAndStart();
        ASSERT_TRUE(StepUntil([&] { return c.moment(Core()); }, 300.0));
        const SavedState before = SavedState::Of(Core());
        const double altitude = Core()->GetAltitude();
        Reload();
        // The core must be fetched again after the reload, since a pointer from before it would
        // refer to the old vessel.
        CoreStage* core = Core();
        before.ExpectLoadedAs(SavedState::Of(core));
        EXPECT_NEAR(core->GetAltitude(), altitude, 1e-3);
        ASSERT_TRUE(StepUntil([&] { return c.goesOnTo(core); }, 200.0));
        EXPECT_TRUE(core->autopilot.IsOk()) << core->autopilot.GetStatusText();
    }
}

// With payload mass 0, Start leads into a wait instead of a launch. The save falls 5 s into it,
// and the status must return to Idle within 11 s of the reload but not before 9.9 s on the world's
// clock, so the wait is neither dropped nor cut short.
TEST_F(LaunchWorld, AbortWaitAndTextsResumeAfterASave) {
    LaunchSetup s;
    s.payloadMass = 0;
    Load(s);
    world->step(2);
    world->pressKey(OAPI_KEY_S);
    world->runFor(5.0);
    const SavedState before = SavedState::Of(Core());
    Reload();
    before.ExpectLoadedAs(SavedState::Of(Core()));
    ASSERT_TRUE(StepUntil([&] { return Core()->prestartStatus == PrestartStatus::Idle; }, 11.0));
    EXPECT_GT(world->simTime(), 9.9);
}

TEST_F(LaunchWorld, MainStatusAfterTheFlight) {
    struct Case {
        int main;
        CoreMainStatus after;
    };
    // Back on the ground from the flight: impact. From below 5000 m no impact is seen.
    const Case cases[] = {{4, CoreMainStatus::GroundImpact}, {3, CoreMainStatus::PadClear}};
    for (const Case& c : cases) {
        world = std::make_unique<hl::HostWorld>();
        LaunchSetup s;
        s.payloadMass = 0;
        // Puts the core into its state after a flight through scenario lines, which saves flying
        // the whole ascent.
        s.coreLines =
            "  MAINSTATUS " + std::to_string(c.main) +
            "\n  STAGESTATUS 3\n  ENGINESSTATUS 7\n  PLSTATUS 3\n  ALLOW_AUTO_DELETE 1\n  T_COUNTER 400\n";
        Load(s);
        world->step(2);
        ASSERT_EQ(Core()->mainStatus, c.after) << c.main;
        if (c.after != CoreMainStatus::GroundImpact) continue;
        const double clock = Core()->missionClock;
        world->runFor(10.0);
        // After an impact the mission clock stands still, so it is compared for exact equality.
        EXPECT_EQ(Core()->missionClock, clock);
        // Together with the 10 s above this makes 31 s on the ground, enough for the automatic
        // removal that ALLOW_AUTO_DELETE 1 turned on. Core pointers must not be used after it.
        world->runFor(21.0);
        EXPECT_EQ(world->vessel("L1"), nullptr);
    }
}

// Calls UpdateNozzles directly, without a world step, so the inputs set in the loop are not
// overwritten before they are used.
TEST_F(LaunchWorld, NozzleTargetsFollowTheDemands) {
    Load();
    CoreStage* core = Core();
    const double k = core::MaxGimbalAngle;
    struct Case {
        int axis;  // demand of 1.0 on this axis
        double targets[8];
    };
    const Case cases[] = {
        {0, {k, k, k, k, 0, 0, 0, 0}},
        {3, {0, 0, 0, 0, -k, -k, -k, -k}},
        {4, {-k, k, -k, k, -k, -k, k, k}},
    };
    for (const Case& c : cases) {
        // Demands, trim, states and step length are all set afresh, or the result of one case
        // would leak into the next.
        for (double& g : core->gimbalDemands) g = 0;
        core->gimbalDemands[c.axis] = 1.0;
        core->coreTrim = 0;
        for (double& s : core->nozzleStates) s = 0.5;
        core->stepLength = 0.1;
        core->UpdateNozzles();
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(core->nozzleTargets[i], c.targets[i], 1e-15) << c.axis << " " << i;
            // Toward the target state at one unit per second.
            const double target = (c.targets[i] + k) / (2 * k);
            EXPECT_NEAR(core->nozzleStates[i], target == 0.5 ? 0.5 : (target > 0.5 ? 0.6 : 0.4), 1e-12);
        }
    }
}

TEST_F(LaunchWorld, DeltaVOfTheLastReserveBurn) {
    LaunchSetup s;
    s.payloadMass = 0;
    s.coreLines = "  STAGESTATUS 3\n";
    Load(s);
    world->step();
    CoreStage* core = Core();
    // Set after the step, so that the full 15000 is still there when the autopilot is fed.
    core->SetPropellantMass(core->coreTank, 15000.0);
    // The expected speed change depends on this mass. If it is ever altered, the test stops here
    // instead of reporting a puzzling deltaV.
    ASSERT_DOUBLE_EQ(core->stackEmptyMass, 72767.8);
    core->FeedAutopilot();
    // By the rocket equation, ln(87767.8 / 72767.8) is about 0.1874, so 832 m/s corresponds to an
    // exhaust speed of about 4440 m/s.
    EXPECT_NEAR(core->autopilot.deltaV, 832.0, 1.0);
}

TEST(StepToward, MovesAtMostTheRateAndNeverPast) {
    struct Case {
        double dt, value, target, rate, result;
    };
    // A step is rate times dt: 0.1 * 0.0625 takes 0.5 to 0.50625, and 0.1 * 0.1089 takes 0.8 down
    // to 0.78911. Where the step would pass the target the target is returned: 0.95 + 0.0625 gives
    // 1.0, and 0.71 - 0.1089 gives 0.7. A value already at its target stays there.
    const Case cases[] = {
        {0.1, 0.5, 1.0, 0.0625, 0.50625}, {1.0, 0.95, 1.0, 0.0625, 1.0}, {0.1, 0.8, 0.7, 0.1089, 0.78911},
        {1.0, 0.71, 0.7, 0.1089, 0.7},    {0.1, 0.7, 0.7, 1.0, 0.7},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(StepToward(c.dt, c.value, c.target, c.rate), c.result, 1e-15)
            << c.value << "->" << c.target;
}

}  // namespace

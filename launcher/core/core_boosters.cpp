// Booster control while the boosters are attached: their throttle machine, the commands sent to each booster
// every step, their thrust applied to the stack as forces, the propellant dump and the separation.
#include <cmath>

#include "core_stage.h"

namespace {
constexpr double BoosterStartLevel = 0.7130394857667585;
// Ignition jumps to this level in one step and ramps only from there.
constexpr double FirstBoosterLevel = 0.495;
constexpr double BoosterThrottleRate = 0.1089;
constexpr double BoosterFullThrustTime = 38.0;  // on the step timer from lift-off
constexpr double BoosterReducedLevel = 0.7;
constexpr double BoosterAccelStartTime = 74.0;  // from here the level holds 2.95 g
// Both margins are added to boosterReserve. With a reserve of 0 the boosters go to FuelLow below
// 12000 and to Shutdown below 10.
constexpr double BoosterFuelLowMargin = 12000.0;
constexpr double BoosterFuelLowLevel = 0.495;
constexpr double ShutdownMargin = 10.0;
constexpr double BoosterSecondPairDelay = 0.15;
constexpr double ChambersPerBooster = 4.0;
// Serves both as the start of the search for the emptiest booster and as the mass of one without a
// tank. The comparison is strict, so such a booster is never chosen.
constexpr double NoBoosterMass = 1000000.0;
}  // namespace

// Fuel transitions come first, then the throttle machine, then the commands and forces, so a
// status change takes effect in the same step. Level A is the one that ramps; B copies it until
// Shutdown, where the two are cut one after the other.
void CoreStage::RunBoosters() {
    ServiceData& d = serviceData;
    auto toward = [&](double target) {
        d.boosterLevelA = StepToward(stepLength, d.boosterLevelA, target, BoosterThrottleRate);
    };

    if (boostersStatus == BoostersStatus::Thrust) {
        // The else-if allows one fuel transition per call: even with nearly empty tanks the
        // boosters spend a step in FuelLow before Shutdown.
        if (BoosterFuelBelow(d.boosterReserve + BoosterFuelLowMargin))
            boostersStatus = BoostersStatus::FuelLow;
    } else if (boostersStatus == BoostersStatus::FuelLow) {
        if (BoosterFuelBelow(d.boosterReserve + ShutdownMargin)) {
            boostersStatus = BoostersStatus::Shutdown;
            // From here the timer counts the time since shutdown, which the delay between the two
            // pairs is measured on.
            stepTimer = 0.0;
        }
    }

    switch (boostersStatus) {
    case BoostersStatus::Off:
        d.boosterLevelA = 0.0;
        d.boosterLevelB = 0.0;
        if (d.coreLevelA > BoosterStartLevel) {
            boostersStatus = BoostersStatus::Ignition;
            CommandPadBlock(ElementCommand::BoosterIgnition);
        }
        break;
    case BoostersStatus::Ignition:
        // A level of exactly 0 marks the first step after the ignition command. The next steps
        // climb from 0.495 to 1.
        if (d.boosterLevelA == 0.0)
            d.boosterLevelA = FirstBoosterLevel;
        else
            toward(1.0);
        // The exact comparison relies on StepToward ending on the target itself.
        if (d.boosterLevelA == 1.0) boostersStatus = BoostersStatus::Thrust;
        d.boosterLevelB = d.boosterLevelA;
        break;
    case BoostersStatus::Thrust:
        // The later time is tested first, since a timer of 80 also passes the 38 test. Between 38
        // and 74 the level only comes down to 0.7; a lower one is left alone.
        if (stepTimer >= BoosterAccelStartTime)
            toward(boosterAccelLevel);
        else if (stepTimer >= BoosterFullThrustTime && d.boosterLevelA > BoosterReducedLevel)
            toward(BoosterReducedLevel);
        d.boosterLevelB = d.boosterLevelA;
        break;
    case BoostersStatus::FuelLow:
        // Low fuel only ever reduces the thrust: a level already at or under 0.495 stays.
        if (d.boosterLevelA > BoosterFuelLowLevel) toward(BoosterFuelLowLevel);
        d.boosterLevelB = d.boosterLevelA;
        break;
    case BoostersStatus::Shutdown:
        // The step that enters Shutdown has the timer at 0 and cuts A. Once 0.15 has passed a step
        // cuts B, and the step after that finds both at 0 and separates.
        if (d.boosterLevelA == 0.0 && d.boosterLevelB == 0.0) {
            messager.ShowTimed("BOOSTERS SEPARATION", 3.0);
            SeparateBoosters();
        } else if (stepTimer < BoosterSecondPairDelay) {
            d.boosterLevelA = 0.0;
        } else {
            d.boosterLevelB = 0.0;
        }
        break;
    default:
        break;
    }

    // Separated also passes this test, so the step that separates still calls ApplyBoosterForces.
    // With the handles cleared it adds nothing and sets boosterThrust to 0.
    if (boostersStatus != BoostersStatus::Off) {
        SendBoosterCommands();
        ApplyBoosterForces();
    }
}

void CoreStage::SendBoosterCommands() {
    for (int i = 0; i < core::BoosterCount; ++i) {
        LauncherElement* b = BoosterElement(i);
        if (!b) continue;
        // Boosters 0 and 3 form the pair that shuts down first; the others follow level B.
        const double level = (i == 0 || i == 3) ? serviceData.boosterLevelA : serviceData.boosterLevelB;
        b->SetValue(ElementCode(ElementParam::Throttle), level);
        b->SetVector(ElementCode(ElementParam::ThrustDirection),
                     mul(boosterRotations[i], boosterDirections[i]));
    }
}

void CoreStage::ApplyBoosterForces() {
    // The record starts empty each time and notes which boosters had a force added, and how much,
    // so it describes this call alone.
    pendingBoosterForces = {};
    pendingBoosterForces.valid = true;
    bool any = false;
    double last = 0.0;
    for (int i = 0; i < core::BoosterCount; ++i) {
        VESSEL* b = hBoosters[i] ? oapiGetVesselInterface(hBoosters[i]) : nullptr;
        if (!b) continue;
        THRUSTER_HANDLE chamber = b->GetThrusterHandleByIndex(0);
        if (!chamber) continue;
        // Chamber 0 stands for all four: at level 0.5 the booster pushes with twice one chamber's
        // maximum.
        const double thrust = b->GetThrusterLevel(chamber) * b->GetThrusterMax(chamber) * ChambersPerBooster;
        VECTOR3 own;
        b->GetThrusterDir(chamber, own);
        // The transposed rotation undoes the one in SendBoosterCommands and brings the direction
        // back into the core's axes, in which AddForce takes it.
        VECTOR3 dir = tmul(boosterRotations[i], own);
        const double len = length(dir);
        if (len > 0.0) dir = dir / len;
        AddForce(dir * thrust, boosterPoints[i]);
        pendingBoosterForces.added[i] = true;
        pendingBoosterForces.force[i] = dir * thrust;
        any = true;
        last = thrust;
    }
    boosterThrust = any ? last : 0.0;
}

void CoreStage::NotifyBoostersLiftOff() {
    for (int i = 0; i < core::BoosterCount; ++i)
        if (LauncherElement* b = BoosterElement(i)) b->Command(ElementCode(ElementCommand::LiftOff));
}

void CoreStage::DumpBoosters() {
    // No dump while the stack is still at the pad.
    if (Code(mainStatus) < Code(CoreMainStatus::PadClear)) return;
    LauncherElement* emptiest = nullptr;
    double least = NoBoosterMass;
    for (int i = 0; i < core::BoosterCount; ++i) {
        LauncherElement* b = BoosterElement(i);
        if (!b) continue;
        b->Command(ElementCode(ElementCommand::DumpOn));
        PROPELLANT_HANDLE tank = b->GetPropellantHandleByIndex(0);
        const double m = tank ? b->GetPropellantMass(tank) : NoBoosterMass;
        if (m < least) {
            least = m;
            emptiest = b;
        }
    }
    // The emptiest booster sets the reserve, and with it both fuel thresholds, for all of them.
    // With no candidate the reserve is 0.
    serviceData.boosterReserve =
        emptiest ? emptiest->GetValue(ElementCode(ElementParam::PropellantReserve)) : 0.0;
}

void CoreStage::SeparateBoosters() {
    for (int i = 0; i < core::BoosterCount; ++i) {
        if (boosterAttachments[i]) DetachChild(boosterAttachments[i], 0.0);
        if (hBoosters[i]) NotifyBoosterSeparated(hBoosters[i]);
        // Cleared last, because the notice above still needs the handle.
        hBoosters[i] = nullptr;
    }
    boostersStatus = BoostersStatus::Separated;
    stageStatus = StageStatus::CoreOnly;
    ApplyStageConfig();
    BlinkStagePicture();
    if (payloadStatus == PayloadStatus::None || flightStatus == FlightStatus::Aborted) PrepareEarlyCutoff();
}

void CoreStage::NotifyBoosterSeparated(OBJHANDLE booster) {
    if (LauncherElement* b = GetLauncherElement(booster, ElementClass::Booster))
        b->Command(ElementCode(ElementCommand::Separated));
}

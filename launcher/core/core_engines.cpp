// Core engines and thrust vector control: the engine machine from ignition to cut-off, the 2.95 g levels, the
// propellant and orbit tests, and the nozzles that follow the attitude demands at a limited rate.
#include <cmath>

#include "core_stage.h"

namespace {
// At this rate the run from 0.5 to 1.0 takes 8 s. RunPrestart lights the engines at -8 s on the
// mission clock, so full level comes at about zero.
constexpr double CoreThrottleRate = 0.0625;
constexpr double FirstIgnitionLevel = 0.5;
constexpr double CoreFullThrustTime = 30.0;  // on the step timer from lift-off
constexpr double CoreReducedLevel = 0.7;
// Measured on the same step timer as the full-thrust time. Until then the core aims at 0.7,
// afterwards at the 2.95 g level.
constexpr double CoreReducedEndTime = 130.0;
constexpr double AccelLimit = 2.95 * 9.81;
constexpr double MinAccelLevel = 0.7;
constexpr double MaxAccelLevel = 1.0;
constexpr double CoreFuelLowLevel = 0.5;
constexpr double FinalBurnMargin = 7500.0;
// Metres of periapsis height above the body's radius, not distance from its centre.
constexpr double OrbitMargin = 20000.0;
constexpr double CoreSecondPairDelay = 0.2;
constexpr double PayloadReleaseDelay = 15.0;
constexpr double AbortedReleaseDelay = 2.0;
constexpr double GimbalCheckDemand = 0.3;
constexpr double TrimRise = 0.5;

// A level for 2.95 g: numerator / divisor, bounded to the acceleration levels.
double AccelLevel(double numerator, double divisor) {
    double level;
    // A zero divisor means there is no thrust to share the force. The sign of what is left then
    // picks the bound: the boosters alone giving too much force means minimum, otherwise maximum.
    if (divisor == 0.0)
        level = numerator < 0.0 ? MinAccelLevel : MaxAccelLevel;
    else
        level = numerator / divisor;
    if (level > MaxAccelLevel) level = MaxAccelLevel;
    if (level < MinAccelLevel) level = MinAccelLevel;
    return level;
}

double Clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
}  // namespace

// The result lands exactly on the target and never passes it, so callers may compare with ==. With
// rate 0.0625 and dt 0.1 a step is 0.00625: 0.5 goes to 0.50625, while 0.998 goes straight to 1.0.
double StepToward(double dt, double value, double target, double rate) {
    if (value == target) return value;
    const double step = rate * dt;
    if (value < target) return value + step >= target ? target : value + step;
    return value - step <= target ? target : value - step;
}

// Runs once per post-step, after UpdateStepData and RunPrestart, so it works on this step's
// timers, altitude and fuel. The tests with Code() rely on the numeric order of EnginesStatus, so
// a new state has to be placed by value with care.
void CoreStage::RunCoreEngines() {
    ServiceData& d = serviceData;
    auto toward = [&](double target) {
        d.coreLevelA = StepToward(stepLength, d.coreLevelA, target, CoreThrottleRate);
        d.coreLevelB = d.coreLevelA;
    };
    switch (enginesStatus) {
    // Returning here skips the group levels and the nozzle code below, so the nozzles keep the
    // position they have while the engines are off.
    case EnginesStatus::Off:
        d.coreLevelA = 0.0;
        d.coreLevelB = 0.0;
        return;
    case EnginesStatus::Ignition:
        // A level of exactly zero marks the first ignition step: the level jumps to 0.5 and is
        // ramped from there in the following steps.
        if (d.coreLevelA == 0.0) {
            d.coreLevelA = FirstIgnitionLevel;
            d.coreLevelB = d.coreLevelA;
        } else {
            toward(1.0);
        }
        // Lift-off is from the pad: a loaded state past it whose engines still ignite (a hand-edited file)
        // would go back to a stage and a pose its save does not load to.
        if (boostersStatus == BoostersStatus::Thrust &&
            (mainStatus == CoreMainStatus::OnPad || mainStatus == CoreMainStatus::Ignition)) {
            d.coreLevelA = 1.0;
            d.coreLevelB = 1.0;
            mainStatus = CoreMainStatus::LiftOff;
            // The pad block goes; a stage already without boosters (a loaded one) stays so.
            if (Code(stageStatus) < Code(StageStatus::BoostersAttached))
                stageStatus = StageStatus::BoostersAttached;
            enginesStatus = EnginesStatus::FullThrust;
            // The displayed clock starts again from zero at the real lift-off, and the 30 s and
            // 130 s throttle times count from the step timer cleared with it.
            missionClock = 0.0;
            stepTimer = 0.0;
            messager.ShowTimed("START !", 3.0);
            BlinkStagePicture();
            DetachPadBlock();
            CommandPadBlock(ElementCommand::ToggleMast);
            NotifyBoostersLiftOff();
            CloseHatch();
            ApplyStageConfig();
            RefreshControlButtons();  // the buttons follow the new state
        }
        break;
    case EnginesStatus::FullThrust:
        // The trims wait until the stage has risen half a metre above its pad altitude. Writing
        // the same constants again in later steps changes nothing.
        if (altitude - d.padAltitude > TrimRise) {
            coreTrim = core::CoreGimbalTrim;
            boosterTrim = core::BoosterGimbalTrim;
        }
        d.coreLevelA = 1.0;
        d.coreLevelB = 1.0;
        if (stepTimer >= CoreFullThrustTime) enginesStatus = EnginesStatus::Reduced;
        // Checked after the state's own transition, so low fuel overrides a move to Reduced made
        // in this same step.
        CheckCoreFuelLow();
        break;
    case EnginesStatus::Reduced:
        // The target depends on the present mass and booster level, so it has to be computed
        // before the level is moved toward it.
        UpdateThrottleLimits();
        if (stepTimer < CoreReducedEndTime) {
            toward(CoreReducedLevel);
        } else {
            toward(coreAccelLevel);
            // The exact comparison works because StepToward returns the target itself on arrival.
            // A target that keeps moving faster than the throttle rate delays this change of
            // state.
            if (d.coreLevelA == coreAccelLevel) enginesStatus = EnginesStatus::AccelLimited;
        }
        CheckCoreFuelLow();
        break;
    case EnginesStatus::AccelLimited:
        UpdateThrottleLimits();
        toward(coreAccelLevel);
        CheckCoreFuelLow();
        break;
    case EnginesStatus::FuelLow:
        // Only lowers the level: an engine already at or below 0.5 is not throttled up here. From
        // 0.7 the way down takes 3.2 s.
        if (d.coreLevelA > CoreFuelLowLevel) toward(CoreFuelLowLevel);
        // A nominal flight stays in this state until the fuel nears the reserve. Any other flight
        // status goes to the final burn at once, with the autopilot told to hold.
        if (flightStatus == FlightStatus::Nominal) {
            if (CoreFuelBelow(d.coreReserve + FinalBurnMargin)) {
                if (autopilotMode == CoreAutopilotMode::Auto) autopilot.BeginShutdownPreparation();
                enginesStatus = EnginesStatus::FinalBurn;
            }
        } else {
            if (autopilotMode == CoreAutopilotMode::Auto) autopilot.BeginHold();
            enginesStatus = EnginesStatus::FinalBurn;
        }
        break;
    case EnginesStatus::FinalBurn: {
        toward(CoreFuelLowLevel);
        // An aborted flight, or one with no payload, cuts off with coreReserve still in the tank.
        // Otherwise the reserve is burnt too, down to the cut-off margin.
        const bool early = flightStatus == FlightStatus::Aborted || payloadStatus == PayloadStatus::None;
        const double limit = early ? d.coreReserve + core::CutoffMargin : core::CutoffMargin;
        if (IsOrbitReached() || CoreFuelBelow(limit)) {
            // Cutoff times both the second engine pair and the payload release on this timer, so
            // it has to start from zero here.
            stepTimer = 0.0;
            enginesStatus = EnginesStatus::Cutoff;
            autopilotMode = CoreAutopilotMode::Manual;
            RefreshControlButtons();
        }
        break;
    }
    case EnginesStatus::Cutoff:
        // Level B keeps its last value until 0.2 s have passed, so the engines on level A stop
        // first. With 0.1 s steps, B is still on at 0.1 s and goes to zero at 0.2 s.
        if (stepTimer < CoreSecondPairDelay) {
            d.coreLevelA = 0.0;
        } else {
            d.coreLevelA = 0.0;
            d.coreLevelB = 0.0;
            dumpLevel = 0.0;
        }
        // SeparatePayload changes the status from Aboard, which keeps the release from being
        // started again in the next step.
        if (payloadStatus == PayloadStatus::Aboard) {
            const bool aborted = flightStatus == FlightStatus::Aborted;
            if ((aborted && stepTimer > AbortedReleaseDelay) || stepTimer > PayloadReleaseDelay)
                SeparatePayload();
        }
        break;
    default:
        break;
    }

    // Engines 1 and 4 follow level A, engines 2 and 3 level B. The two differ during cut-off.
    for (int i = 0; i < core::EngineCount; ++i)
        if (engineGroups[i])
            SetThrusterGroupLevel(engineGroups[i], (i == 0 || i == 3) ? d.coreLevelA : d.coreLevelB);
    // From cut-off on the nozzles hold their last position. The order matters: demands give
    // targets, targets move the states, and the states give the thrust directions.
    if (Code(enginesStatus) > Code(EnginesStatus::Off) && Code(enginesStatus) < Code(EnginesStatus::Cutoff)) {
        UpdateGimbalInputs();
        UpdateNozzles();
        ApplyNozzles();
    }
}

// The two results have different units: coreMaxThrust is the sum of four engines, boosterMaxThrust
// that of one booster, with booster 0 standing for the rest. Users of the latter multiply by 4.
void CoreStage::UpdateMaxThrust() {
    coreMaxThrust = engines[0] ? 4.0 * GetThrusterMax(engines[0]) : 0.0;
    boosterMaxThrust = 0.0;
    if (Code(stageStatus) < Code(StageStatus::CoreOnly))
        if (LauncherElement* b = BoosterElement(0))
            boosterMaxThrust = b->GetValue(ElementCode(ElementParam::MaxThrust));
}

void CoreStage::UpdateThrottleLimits() {
    UpdateMaxThrust();
    const double force = GetMass() * AccelLimit;
    const ServiceData& d = serviceData;
    // With the boosters running low their level is taken as given and the core fills up to the
    // limit. Say the force is 11.6 MN, the core can give 8 MN and four boosters of 2 MN run at
    // 0.5: 7.6 / 8 gives 0.95.
    if (boostersStatus == BoostersStatus::FuelLow) {
        coreAccelLevel = AccelLevel(force - 4.0 * boosterMaxThrust * d.boosterLevelA, coreMaxThrust);
        boosterAccelLevel = AccelLevel(d.boosterLevelA, 1.0);
    } else if (enginesStatus == EnginesStatus::Reduced && stepTimer < CoreReducedEndTime) {
        // While the core follows its timed level, the roles are swapped and the boosters take what
        // the core leaves.
        boosterAccelLevel = AccelLevel(force - coreMaxThrust * d.coreLevelA, 4.0 * boosterMaxThrust);
        coreAccelLevel = AccelLevel(d.coreLevelA, 1.0);
    } else {
        // Core and boosters share one level. Without boosters boosterMaxThrust is zero, and the
        // same formula serves the core alone.
        coreAccelLevel = AccelLevel(force, coreMaxThrust + 4.0 * boosterMaxThrust);
        boosterAccelLevel = coreAccelLevel;
    }
}

bool CoreStage::CoreFuelBelow(double limit) {
    const double flow = coreTank ? GetPropellantFlowrate(coreTank) : 0.0;
    // The second test looks ahead, so that the tank does not run dry between steps: at 1000 kg/s
    // and 0.1 s steps it is true from 400 kg down. An empty or absent tank also gives true, as 0
    // >= 0.
    return corePropellant < limit || flow * (2.0 * stepLength + 0.2) >= corePropellant;
}

bool CoreStage::BoosterFuelBelow(double limit) {
    // Boosters that are gone are skipped. If none is found this start value remains, and the
    // answer is false for limits up to it.
    double least = 1000000.0;
    double greatest = 0.0;
    for (OBJHANDLE h : hBoosters) {
        VESSEL* b = h ? oapiGetVesselInterface(h) : nullptr;
        if (!b) continue;
        PROPELLANT_HANDLE tank = b->GetPropellantHandleByIndex(0);
        if (!tank) continue;
        const double m = b->GetPropellantMass(tank);
        const double f = b->GetPropellantFlowrate(tank);
        if (m < least) least = m;
        if (f > greatest) greatest = f;
    }
    // The smallest mass is paired with the largest flow, even if they belong to different
    // boosters, so the answer errs on the early side.
    return least < limit || greatest * (2.0 * stepLength + 0.15) >= least;
}

void CoreStage::CheckCoreFuelLow() {
    if (CoreFuelBelow(serviceData.coreReserve + core::FinalBurnReserve) &&
        Code(enginesStatus) < Code(EnginesStatus::FuelLow))
        enginesStatus = EnginesStatus::FuelLow;
}

// Afterwards coreReserve + FinalBurnReserve equals the fuel now aboard, so CheckCoreFuelLow trips
// as soon as a little more is burnt. This is how the end of the autopilot's main phase starts the
// shutdown sequence.
void CoreStage::SetCoreReserveFromFuel() {
    serviceData.coreReserve = (coreTank ? GetPropellantMass(coreTank) : 0.0) - core::FinalBurnReserve;
}

bool CoreStage::IsOrbitReached() {
    double pe = 0.0;
    OBJHANDLE body = GetPeDist(pe);
    if (!body) return false;
    if (bodyRadius == 0.0) bodyRadius = oapiGetSize(body);
    // GetPeDist measures from the centre of the body, hence the subtraction of its radius.
    return pe - bodyRadius > OrbitMargin;
}

double CoreStage::GetBoosterFuelFraction() const {
    VESSEL* b = hBoosters[0] ? oapiGetVesselInterface(hBoosters[0]) : nullptr;
    if (!b) return 0.0;
    PROPELLANT_HANDLE tank = b->GetPropellantHandleByIndex(0);
    if (!tank) return 0.0;
    const double capacity = b->GetPropellantMaxMass(tank);
    return capacity > 0.0 ? b->GetPropellantMass(tank) / capacity : 0.0;
}

void CoreStage::UpdateGimbalInputs() {
    // Cleared first, so that a branch that sets nothing, such as manual mode without focus, leaves
    // the nozzles a centred demand.
    for (double& g : gimbalDemands) g = 0.0;
    if (autopilotMode == CoreAutopilotMode::Auto) {
        if (Code(mainStatus) >= Code(CoreMainStatus::LiftOff)) {
            // FeedAutopilot runs after the engines in a step, so these outputs date from before
            // this step's autopilot run.
            for (int i = 0; i < 6; ++i) gimbalDemands[i] = autopilot.outputs[i];
        } else {
            switch (prestartStatus) {
            case PrestartStatus::GimbalPitchUp:
                gimbalDemands[0] = GimbalCheckDemand;
                break;
            case PrestartStatus::GimbalPitchDown:
                gimbalDemands[1] = GimbalCheckDemand;
                break;
            case PrestartStatus::GimbalYawLeft:
                gimbalDemands[2] = GimbalCheckDemand;
                break;
            case PrestartStatus::GimbalYawRight:
                gimbalDemands[3] = GimbalCheckDemand;
                break;
            default:
                break;
            }
        }
    } else if (GetNavmodeState(NAVMODE_KILLROT)) {
        for (int i = 0; i < 6; ++i) gimbalDemands[i] = autopilot.outputs[i];
    } else if (hasFocus) {
        // The index is added to the pitch-up group, so the demand order has to match Orbiter's:
        // pitch up, pitch down, yaw left, yaw right, bank left, bank right.
        for (int i = 0; i < 6; ++i)
            gimbalDemands[i] = GetManualControlLevel(static_cast<THGROUP_TYPE>(THGROUP_ATT_PITCHUP + i),
                                                     MANCTRL_ANYMODE, MANCTRL_ANYDEVICE);
    }
}

// Targets are angles, with pitch in 0 to 3 and yaw in 4 to 7. States run from 0 to 1 with 0.5 as
// centre. A pitch demand of 0.3 without trim gives (0.3k + k) / 2k = 0.65, reached from the centre
// in 0.15 s.
void CoreStage::UpdateNozzles() {
    const double k = core::MaxGimbalAngle;
    const double* g = gimbalDemands;
    const double p = (g[0] - g[1]) * k;
    const double y = (g[2] - g[3]) * k;
    const double r = (g[4] - g[5]) * k;
    // Pitch plane: engines 1 and 3 take p - r, 2 and 4 p + r; yaw plane: engines 1 and 2 y - r, 3 and 4 y +
    // r.
    nozzleTargets[0] = p - r;
    nozzleTargets[1] = p + r;
    nozzleTargets[2] = p - r;
    nozzleTargets[3] = p + r;
    nozzleTargets[4] = y - r;
    nozzleTargets[5] = y - r;
    nozzleTargets[6] = y + r;
    nozzleTargets[7] = y + r;
    for (int i = 0; i < core::EngineCount; ++i) {
        // The clamp is needed because pitch, roll and trim can add up to more than the gimbal
        // range.
        const double pitchTarget = Clamp01((nozzleTargets[i] + coreTrim + k) / (2.0 * k));
        const double yawTarget = Clamp01((nozzleTargets[4 + i] + k) / (2.0 * k));
        nozzleStates[i] = StepToward(stepLength, nozzleStates[i], pitchTarget, 1.0);
        nozzleStates[4 + i] = StepToward(stepLength, nozzleStates[4 + i], yawTarget, 1.0);
    }
}

void CoreStage::ParkNozzles() {
    // Off centre on the pad until the engines start and the rate limiter brings them to their targets.
    static const double parked[8] = {0.3, 0.35, 0.32, 0.4, 0.65, 0.35, 0.65, 0.35};
    for (int i = 0; i < 8; ++i) nozzleStates[i] = parked[i];
}

void CoreStage::ApplyNozzles() {
    const double k = core::MaxGimbalAngle;
    for (int i = 0; i < core::EngineCount; ++i) {
        SineMemo& a = nozzleAngles[4 * i];
        SineMemo& b = nozzleAngles[4 * i + 1];
        // Turns the state back into an angle: 0.65 becomes 0.3 of the maximum, 0.5 becomes zero.
        a.Set((nozzleStates[i] - 0.5) * 2.0 * k);
        b.Set((nozzleStates[4 + i] - 0.5) * 2.0 * k);
        engineDirections[i] = _V(b.Sin(), -a.Sin(), std::fabs(a.Cos() * b.Cos()));
        if (engines[i]) SetThrusterDir(engines[i], engineDirections[i]);
        SineMemo& g = nozzleAngles[4 * i + 2];
        SineMemo& y = nozzleAngles[4 * i + 3];
        // The booster directions come straight from the targets plus their own trim, without the
        // clamp and rate limit that the core nozzles get.
        g.Set(nozzleTargets[i] + boosterTrim);
        y.Set(nozzleTargets[4 + i]);
        boosterDirections[i] = _V(y.Sin(), -g.Sin(), std::fabs(g.Cos() * y.Cos()));
    }
    for (int i = 0; i < 8; ++i)
        if (nozzleAnimations[i] >= 0) SetAnimation(static_cast<UINT>(nozzleAnimations[i]), nozzleStates[i]);
}

void CoreStage::DetachPadBlock() {
    if (padBlockAttachment) DetachChild(padBlockAttachment, 0.0);
    ApplyStageConfig();
}

void CoreStage::SeparatePayload() {
    // The status changes at once, but the jettison itself is carried on by the JettisonStep call
    // in each post-step.
    payloadStatus = PayloadStatus::Separating;
    stowmaster.StartJettison();
    messager.ShowUntilCleared("PAYLOAD SEPARATION");
}

// Only requests the movement; AnimateHatch carries it out over the following steps.
void CoreStage::CloseHatch() { hatchState = HatchState::Closing; }

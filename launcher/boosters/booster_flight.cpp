// Booster flight: engines and gimbal while attached, separation, pair flight, split and the recovery descent
// under the attitude autopilot.
#include <algorithm>
#include <cmath>

#include "booster.h"
#include "toolkit/vessel_helpers.h"

using namespace BoosterConstants;

namespace {

constexpr double Pi = 3.14159265358979;
constexpr double Free = AttitudeController::FreeAxis;

// Reflects an angle error for airflow from behind; an error of exactly 0 becomes pi.
double FromBehind(double e) {
    // The free marker is recognised by its exact value, so it must come through unchanged.
    if (e == Free) return e;
    return e < 0.0 ? -(Pi + e) : Pi - e;
}

}  // namespace

// Roll is corrected by the bank angle even without airspeed, while pitch and yaw then stay free.
VECTOR3 NoseIntoAirflowErrors(bool hasAirspeed, const VECTOR3& v, double bank) {
    VECTOR3 e = _V(Free, Free, -bank);
    if (!hasAirspeed) return e;
    // An axis whose denominator is 0 stays free.
    const double dp = std::sqrt(v.y * v.y + v.z * v.z);
    const double dy = std::sqrt(v.x * v.x + v.z * v.z);
    if (dp > 0.0) e.x = -std::asin(v.y / dp);
    if (dy > 0.0) e.y = std::asin(v.x / dy);
    // The arcsine covers only a quarter turn to either side, so airflow from behind needs the
    // longer angle. For v = (0, 10, -100) the pitch error of -0.0997 becomes -3.042.
    if (v.z < 0.0) {
        e.x = FromBehind(e.x);
        e.y = FromBehind(e.y);
    }
    return e;
}

// Moves by at most simdt per step, one unit per second, and ends exactly on the target without
// overshoot. A gimbal state thus crosses its full 14 degrees in 1 s.
double StrapOnBooster::MoveToward(double target, double current) const {
    if (target == current) return current;
    if (target > current) return std::min(target, current + simdt);
    return std::max(target, current - simdt);
}

// Maps -range to 0, an angle of 0 to 0.5 and +range to 1; angles beyond are held at the ends. The
// range must not be 0.
double StrapOnBooster::AngleToAnimState(double angle, double range) {
    return Clamp01((angle + range) / range * 0.5);
}

void StrapOnBooster::AddMainPropellant(double fraction) {
    if (!mainTank) return;
    const double m = GetPropellantMass(mainTank) + fraction * GetPropellantMaxMass(mainTank);
    // A negative fraction removes propellant, and the result stops at 0: taking 6200 kg from 5000
    // kg leaves an empty tank.
    SetPropellantMass(mainTank, std::max(0.0, m));
}

void StrapOnBooster::UpdateAirData() {
    machNumber = GetMachNumber();
    GetHorizonAirspeedVector(horizonAirspeed);
    heightAboveGround = GetAltitude() - GearDownHeight;
    VECTOR3 v;
    if (GetShipAirspeedVector(v)) {
        const double l = length(v);
        // The unit vector points against the motion. At zero speed it becomes the zero vector
        // instead of a division by 0, and without a reported airspeed the last direction stays.
        airflowDir = l > 0.0 ? -v / l : _V(0, 0, 0);
    }
}

void StrapOnBooster::UpdateGimbal() {
    const double r = GimbalRange;
    const VECTOR3& c = gimbalCommand;
    // Pitch runs opposite to y and yaw along x: a command of 0.06 on both gives targets of about
    // 0.254 and 0.746. Commands past 7 degrees stop at 0 or 1.
    const double targetPitch = Clamp01((r - gimbalCommandAsin[1].Of(c.y)) / r * 0.5);
    const double targetYaw = Clamp01((r + gimbalCommandAsin[0].Of(c.x)) / r * 0.5);
    gimbalState[0] = MoveToward(targetPitch, gimbalState[0]);
    gimbalState[1] = MoveToward(targetYaw, gimbalState[1]);
    PointChambersByGimbalState();
}

void StrapOnBooster::PointChambersByGimbalState() {
    const double r = GimbalRange;
    SetAnim(gimbalAnimPitch, gimbalState[0]);
    SetAnim(gimbalAnimYaw, gimbalState[1]);
    SineMemo& tx = gimbalAngles[0];
    SineMemo& ty = gimbalAngles[1];
    tx.Set((gimbalState[0] - 0.5) * 2.0 * r);
    ty.Set((gimbalState[1] - 0.5) * 2.0 * r);
    // Undoes the mapping of UpdateGimbal, so a settled state returns the commanded x and y. The
    // direction is stored here and reaches the thrusters only through ApplyThrustDirection.
    thrustDir = _V(ty.Sin(), -tx.Sin(), std::fabs(tx.Cos() * ty.Cos()));
}

void StrapOnBooster::ApplyThrustDirection() {
    for (THRUSTER_HANDLE th : chambers)
        if (th) SetThrusterDir(th, thrustDir);
}

void StrapOnBooster::clbkPreStep(double simt, double step, double mjd) {
    if (!reusable) return;
    simdt = step;
    // Runs before clbkPostStep in the frame, so its height, Mach and descent checks see fresh
    // values.
    if (mainStatus >= BoosterMainStatus::SingleFlight) UpdateAirData();
    if (mainStatus == BoosterMainStatus::Chutes || mainStatus == BoosterMainStatus::Landing ||
        mainStatus == BoosterMainStatus::Landed)
        StepChutes();
}

// Advances the phase first, then the engines, trusses and autopilot. Branches that return early
// skip that second half, which is why they stop the autopilot themselves.
void StrapOnBooster::clbkPostStep(double simt, double step, double mjd) {
    simdt = step;
    phaseTimer += simdt;
    const double rcsMass = rcsTank ? GetPropellantMass(rcsTank) : 0.0;
    const double rcsFraction = rcsMass / RcsTankCapacity;

    if (reusable &&
        (mainStatus == BoosterMainStatus::SingleFlight || mainStatus == BoosterMainStatus::Chutes ||
         mainStatus == BoosterMainStatus::Landing) &&
        oapiGetTimeAcceleration() > 1.0)
        oapiSetTimeAcceleration(1.0);

    switch (mainStatus) {
    case BoosterMainStatus::Separated:
        for (unsigned int id : mainExhausts) DelExhaust(id);
        throttle = 0.05;
        if (phaseTimer >= SeparatedDuration) {
            if (IsOuter()) SetGroupLevel(auxSeparationGroup, 1.0);
            if (IsInner()) SetAnim(pairTrussPartAnim, 1.0);
            mainStatus = BoosterMainStatus::PairFlight;
            phaseTimer = 0.0;
            // Arms the single removal of the propellant that was added at separation.
            propellantTrimPending = true;
        }
        break;
    case BoosterMainStatus::PairFlight:
        UpdatePairMass();
        if (phaseTimer > 5.0) {
            throttle = 0.0;
            if (propellantTrimPending) {
                AddMainPropellant(-0.02);
                propellantTrimPending = false;
            }
        } else {
            // Falls from 0.05 to 0 over 5 s; after 2 s it is 0.03.
            throttle = std::max(0.0, 0.05 - 0.01 * phaseTimer);
        }
        if (phaseTimer >= PairFlightDuration) {
            // SplitPair acts for outer boosters only, so the status is set again below for the
            // inner one, whose own timer may run out first.
            SplitPair();
            SetAnim(splitTrussAnim, 1.0);
            phaseTimer = 0.0;
            mainStatus = BoosterMainStatus::SingleFlight;
            propellantTrimPending = true;
        }
        break;
    case BoosterMainStatus::SingleFlight:
        // An expendable booster has no recovery and goes straight to Landed, where CheckAutoDelete
        // is called.
        if (!reusable) {
            mainStatus = BoosterMainStatus::Landed;
            return;
        }
        if (GroundContact()) {
            StopAutopilot();
            mainStatus = BoosterMainStatus::Landed;
            return;
        }
        // Restarting the timer here means that the 15 s wait for the chute phase begins only now,
        // about 25 s after the split.
        if (phaseTimer > 10.0 && autopilotMode == BoosterAutopilotMode::RateDamping) {
            autopilotMode = BoosterAutopilotMode::NoseIntoAirflow;
            phaseTimer = 0.0;
        } else if (autopilotMode == BoosterAutopilotMode::NoseIntoAirflow && rcsFraction < 0.5) {
            autopilotMode = BoosterAutopilotMode::RollDamping;
        }
        if (heightAboveGround < 65000.0 && phaseTimer > 15.0) {
            mainStatus = BoosterMainStatus::Chutes;
            autopilotMode = BoosterAutopilotMode::RollDamping;
            ShowMesh(chuteMesh, MESHVIS_EXTERNAL);
        }
        break;
    case BoosterMainStatus::Chutes:
        if (GroundContact()) {
            StopAutopilot();
            mainStatus = BoosterMainStatus::Landed;
            ShowMesh(chuteMesh, MESHVIS_COCKPIT);
            return;
        }
        switch (chuteStage) {
        case ChuteStage::None:
            // A negative y in the horizon frame means descent, so no chute opens while the booster
            // is still climbing.
            if (heightAboveGround < 58000.0 && horizonAirspeed.y < 0.0) {
                NextChuteStage();
                phaseTimer = 0.0;
            }
            break;
        case ChuteStage::Stage1:
            // The 10 s minimum keeps stages from opening in consecutive steps when the next limit
            // is already met.
            if (machNumber < 3.0 && phaseTimer > 10.0) {
                NextChuteStage();
                phaseTimer = 0.0;
            }
            break;
        case ChuteStage::Stage2:
            if (heightAboveGround < 5000.0 && phaseTimer > 10.0) {
                NextChuteStage();
                phaseTimer = 0.0;
            }
            break;
        case ChuteStage::Stage3:
            if (heightAboveGround < 3500.0 && phaseTimer > 10.0) {
                NextChuteStage();
                phaseTimer = 0.0;
                ShowMesh(gearMesh, MESHVIS_EXTERNAL);
                mainStatus = BoosterMainStatus::Landing;
            }
            break;
        default:
            break;
        }
        // Below 75 kg of the 300 kg capacity the autopilot leaves all axes free.
        if (autopilotMode == BoosterAutopilotMode::RollDamping && rcsFraction < 0.25)
            autopilotMode = BoosterAutopilotMode::Passive;
        break;
    case BoosterMainStatus::Landing:
        if (phaseTimer > 25.0) {
            StartProbe();
            StartGear();
        }
        StepGear();
        StepProbe();
        StepSoftLanding();
        if (GroundContact()) {
            // Motor and autopilot are stopped before the chute stage moves on and the status
            // changes, because the Landed phase no longer steps them.
            CutSoftLanding();
            StopAutopilot();
            NextChuteStage();
            mainStatus = BoosterMainStatus::Landed;
        }
        break;
    case BoosterMainStatus::Landed:
        if (CheckAutoDelete(simdt)) return;
        break;
    default:
        break;
    }

    if (mainStatus < BoosterMainStatus::SingleFlight) SetGroupLevel(mainGroup, throttle);
    // From PairFlight on the chambers keep their last direction.
    if (mainStatus < BoosterMainStatus::PairFlight) {
        UpdateGimbal();
        ApplyThrustDirection();
    }

    if (coreTruss == TrussState::Moving) {
        // At 0.8 per second the motion takes 1.25 s. The cap yields exactly 1.0, which the
        // equality test below relies on.
        coreTrussPosition = std::min(1.0, coreTrussPosition + TrussRate * simdt);
        if (coreTrussPosition == 1.0) coreTruss = TrussState::Done;
        SetAnim(coreTrussAnim, coreTrussPosition);
    }
    if (pairTruss == TrussState::Moving && IsOuter()) {
        pairTrussPosition = std::min(1.0, pairTrussPosition + TrussRate * simdt);
        if (pairTrussPosition == 1.0) pairTruss = TrussState::Done;
        SetAnim(pairTrussAnim, pairTrussPosition);
    }

    if (reusable) {
        // The height field starts at 40 and is refreshed only from SingleFlight on, so its default
        // does not trip the 5 m limit earlier.
        if ((rcsMass <= 0.0 || heightAboveGround < 5.0) && autopilotMode != BoosterAutopilotMode::Off) {
            autopilotMode = BoosterAutopilotMode::Off;
            ZeroAttitudeGroups(this);
        }
        if (autopilotMode != BoosterAutopilotMode::Off) StepAutopilot();
    }
}

// The outer booster leads the split: it releases the partner, tells it to fly alone and then drops
// its own empty mass back to a single booster's 57410 kg.
void StrapOnBooster::SplitPair() {
    if (!IsOuter()) return;
    if (hPartnerAttach) DetachChild(hPartnerAttach, 0.0);
    mainStatus = BoosterMainStatus::SingleFlight;
    UpdateDragShape();
    SendPairSplit();
    SetGroupLevel(pairSeparationGroup, 1.0);
    SetEmptyMass(BoosterDryMass);
    pairTruss = TrussState::Moving;
    ArmAutopilot();
    autopilotMode = BoosterAutopilotMode::RateDamping;
}

void StrapOnBooster::SendPairSplit() {
    if (!IsOuter()) return;
    if (LauncherElement* partner = PartnerElement())
        partner->Command(static_cast<int>(ElementCommand::PairSplit));
}

// Sets the controller only. The angle deadband equals 0.5 degrees and the rate limit 15 degrees
// per second; torque and inertia have the same ratio, 2746.8, on each axis.
void StrapOnBooster::ArmAutopilot() {
    if (!reusable) return;
    controller.SetResponseTime(0.75);
    controller.SetSuppressNavmodes(true);
    controller.SetAdaptiveInertia(false);
    controller.SetKillrotAssist(false);
    controller.SetAngleDeadband(0.008726646259971639);
    controller.SetRateDeadband(1.745329251994328e-06);
    controller.SetMaxLevel(1.0);
    const double rate = 0.2617993877991492;
    controller.SetMaxRate(_V(rate, rate, rate));
    controller.SetMaxTorque(_V(274680, 274680, 27468));
    controller.SetPMI(_V(100, 100, 10));
}

// Free leaves an axis out, while 0 asks for no change of angle on it. Off and Passive free all
// three.
VECTOR3 StrapOnBooster::AutopilotErrors() const {
    switch (autopilotMode) {
    case BoosterAutopilotMode::NoseIntoAirflow: {
        VECTOR3 v;
        const bool has = GetShipAirspeedVector(v);
        return NoseIntoAirflowErrors(has, v, GetBank());
    }
    case BoosterAutopilotMode::RollDamping:
        return _V(Free, Free, 0);
    case BoosterAutopilotMode::RateDamping:
        return _V(0, 0, 0);
    case BoosterAutopilotMode::PitchToHorizon:
        return _V(GetPitch(), Free, Free);
    default:
        return _V(Free, Free, Free);
    }
}

void StrapOnBooster::StepAutopilot() {
    controller.SetErrors(AutopilotErrors());
    controller.Update(simdt, true);
    // Levels persist between steps, so the groups are cleared first and only non-zero ones
    // written. Otherwise a later zero could wipe a thruster shared with a group already set.
    ZeroAttitudeGroups(this);
    const auto& levels = controller.levels();
    for (int i = 0; i < 6; ++i)
        if (levels[i] != 0.0)
            SetThrusterGroupLevel(static_cast<THGROUP_TYPE>(THGROUP_ATT_PITCHUP + i), levels[i]);
}

void StrapOnBooster::StopAutopilot() {
    if (autopilotMode == BoosterAutopilotMode::Off) return;
    autopilotMode = BoosterAutopilotMode::Off;
    // Without this the attitude thrusters would go on firing at their last levels, as
    // StepAutopilot no longer runs.
    ZeroAttitudeGroups(this);
}

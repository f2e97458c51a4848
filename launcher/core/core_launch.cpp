// Launch start, checks and aborts: the pilot's commands to the launch sequence. These only set state codes,
// timers, reserves and texts; the per-step machines carry the launch out.
#include <cmath>

#include "core_stage.h"
#include "scenario_text.h"

namespace {
// An order at T-30 leaves 5 s of procedures until T-25 and brings ignition at T-8, 22 s after the
// order.
constexpr double LaunchOrderClock = -30.0;
// abortTimer counts up from here and RunPrestart leaves AbortWait once it is above 0, so the wait
// lasts about 15 s.
constexpr double AbortWait = -15.0;
constexpr double LockRise = 0.5;
constexpr double TurnFailAltitude = 7500.0;
constexpr double MaxSpeedRatio = 0.9923;
constexpr double MinPayloadMass = 22000.0;
constexpr double MinThrustToWeight = 1.25;
constexpr double Gravity = 9.81;
}  // namespace

int CoreStage::clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) {
    if (!down) return 0;
    // Returning 0 leaves the key to Orbiter, so Shift combinations pass through, Ctrl+Shift+Space
    // included; returning 1 consumes it.
    if (kstate && KEYMOD_SHIFT(kstate)) return 0;
    if (kstate && KEYMOD_CONTROL(kstate)) {
        if (key != OAPI_KEY_SPACE) return 0;
        openDialogRequest = true;
        return 1;
    }
    switch (key) {
    case OAPI_KEY_S:
        StartOrAbort();
        return 1;
    case OAPI_KEY_J:
        RequestJettison();
        return 1;
    case OAPI_KEY_V:
        SetManual();
        return 1;
    default:
        return 0;
    }
}

void CoreStage::StartOrAbort() {
    messager.Reset();
    rocketError[0] = '\0';
    // The same key starts and stops; the prestart state decides which. Message and error are
    // cleared beforehand, so the texts set by the calls below stay.
    switch (prestartStatus) {
    case PrestartStatus::Idle:
        StartLaunch();
        break;
    case PrestartStatus::Procedures:
    case PrestartStatus::Countdown:
        AbortLaunch();
        break;
    default:
        // From ignition until the main status has passed LiftOff, neither abort applies and the
        // key starts none; the same holds from engine cut-off on.
        if (Code(prestartStatus) >= Code(PrestartStatus::Ignition) &&
            Code(mainStatus) > Code(CoreMainStatus::LiftOff) &&
            Code(enginesStatus) < Code(EnginesStatus::Cutoff))
            AbortFlight();
        break;
    }
    if (controlsDialog) {
        SendMessageA(controlsDialog, WM_CONTROLS_LAYOUT, 0, reinterpret_cast<LPARAM>(this));
        // SendMessageA returns only after the dialog has handled the layout message, so the handle
        // is tested again in case that handling cleared it.
        if (controlsDialog)
            SendMessageA(controlsDialog, WM_CONTROLS_BUTTONS, 0, reinterpret_cast<LPARAM>(this));
    }
}

void CoreStage::StartLaunch() {
    missionClock = LaunchOrderClock;
    autopilotMode = CoreAutopilotMode::Auto;
    stepTimer = 0.0;
    prestartStatus = PrestartStatus::Procedures;
    serviceData.padAltitude = GetAltitude();
    // AbortLaunch overwrites the clock, mode and prestart state set above, so it must come after
    // them. The payload check runs even when Arm fails, so its error text is still set; a second
    // abort just sets the same values again.
    if (!autopilot.Arm(LockRise, groundElevation + 200.0, TurnFailAltitude, MaxSpeedRatio,
                       PayloadMassFactor()))
        AbortLaunch();
    if (!CheckPayload()) AbortLaunch();
    UpdateTargetDisplay();
}

bool CoreStage::CheckPayload() {
    const char* error = nullptr;
    if (stowmaster.IsEmpty())
        error = "ERROR: NO PAYLOAD PRESENT";
    else if (!HasLiftoffThrust())
        error = "ERROR: TOO HEAVY PAYLOAD";
    else if (stowmaster.GetPayloadMassTotal() < MinPayloadMass)
        error = "ERROR: TOO LIGHT PAYLOAD";
    if (!error) return true;
    CopyText(rocketError, sizeof rocketError, error);
    return false;
}

bool CoreStage::HasLiftoffThrust() {
    // The first chamber of the first booster stands for all sixteen. Without it the result is
    // false, which CheckPayload reports as a payload that is too heavy.
    VESSEL* booster = hBoosters[0] ? oapiGetVesselInterface(hBoosters[0]) : nullptr;
    if (!booster) return false;
    THRUSTER_HANDLE chamber = booster->GetThrusterHandleByIndex(0);
    if (!chamber) return false;
    // Four boosters of four chambers each, and the four core engines.
    const double thrust = 16.0 * booster->GetThrusterMax(chamber) + 4.0 * GetThrusterMax(engines[0]);
    // The pad block's mass is taken off the load to be lifted. A mass of 700000 kg needs 700000 *
    // 9.81 * 1.25, about 8.58 MN.
    const double mass = GetMass() - (hPadBlock ? oapiGetMass(hPadBlock) : 0.0);
    return thrust / (mass * Gravity) >= MinThrustToWeight;
}

double CoreStage::PayloadMassFactor() const {
    const double m = stowmaster.GetPayloadMassTotal();
    // Constant up to 80000 kg; above that the quartic takes over almost without a step, as it
    // gives about 0.9921 at 80000.
    if (m <= 80000.0) return 0.9923;
    const double m2 = m * m;
    return -9.15713189530859e-21 * m2 * m2 + 5.10921164188838e-15 * m2 * m - 9.88273463983638e-10 * m2 +
           7.8136131117609e-05 * m - 1.17472670235844;
}

void CoreStage::AbortLaunch() {
    missionClock = 0.0;
    prestartStatus = PrestartStatus::Abort;
    autopilotMode = CoreAutopilotMode::Manual;
    stepTimer = 0.0;
    flightStatus = FlightStatus::Aborted;
    abortTimer = AbortWait;
    messager.SetStanding("ABORT LAUNCH");
}

void CoreStage::AbortFlight() {
    flightStatus = FlightStatus::Aborted;
    messager.SetStanding("ABORT FLIGHT");
    PrepareEarlyCutoff();
}

void CoreStage::PrepareEarlyCutoff() {
    // While the boosters are attached (also on the pad) only they are prepared; the core follows at their
    // separation. Raising the engines on the pad would skip the state that performs lift-off.
    if (Code(stageStatus) < Code(StageStatus::CoreOnly)) {
        DumpBoosters();
        return;
    }
    // The state is raised here but not lowered, so an abort at a later engine state does not set
    // the engines back.
    if (Code(enginesStatus) < Code(EnginesStatus::AccelLimited)) enginesStatus = EnginesStatus::AccelLimited;
    serviceData.coreReserve = (coreTank ? GetPropellantMass(coreTank) : 0.0) - core::FinalBurnReserve;
}

void CoreStage::ResetAfterAbort() {
    // RunPrestart sets Idle before it calls this, so the dialog already finds the idle state when
    // the messages below reach it.
    autopilot.Reset();
    flightStatus = FlightStatus::Nominal;
    messager.Reset();
    rocketError[0] = '\0';
    if (controlsDialog) {
        SendMessageA(controlsDialog, WM_CONTROLS_LAYOUT, 0, reinterpret_cast<LPARAM>(this));
        if (controlsDialog)
            SendMessageA(controlsDialog, WM_CONTROLS_BUTTONS, 0, reinterpret_cast<LPARAM>(this));
    }
}

void CoreStage::RequestJettison() {
    // Once separation starts the status is no longer Aboard, so a second request does not restart
    // it.
    if (mainStatus == CoreMainStatus::Flight && payloadStatus == PayloadStatus::Aboard) {
        payloadStatus = PayloadStatus::Separating;
        stowmaster.StartJettison();
        messager.ShowUntilCleared("PAYLOAD SEPARATION");
    }
    RefreshControlButtons();
}

void CoreStage::SetManual() {
    if (Code(mainStatus) > Code(CoreMainStatus::LiftOff) && autopilotMode == CoreAutopilotMode::Auto)
        autopilotMode = CoreAutopilotMode::Manual;
    RefreshControlButtons();
}

void CoreStage::RefreshControlButtons() {
    if (controlsDialog) SendMessageA(controlsDialog, WM_CONTROLS_BUTTONS, 0, reinterpret_cast<LPARAM>(this));
}

void CoreStage::UpdateTargetDisplay() {
    targetAltitudeKm = GetTargetAltitudeKm();
    targetInclinationDeg = GetTargetInclinationDeg();
}

// The generic space tug: state machine, engine-start limit, gimbal, payload balance trigger, automatic
// removal, J key, head-up display and scenario keys.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "tug.h"
#include "toolkit/hud_status.h"
#include "toolkit/line_values.h"
#include "toolkit/release_state.h"
#include "toolkit/scenario_line_reader.h"
#include "toolkit/vessel_helpers.h"

namespace {

// Largest swing to either side of the centre. The gimbal animations turn 15 degrees over their
// whole 0 to 1 state, so this has to stay half of that for the drawn engine and the thrust
// direction to agree.
constexpr double GimbalRange = 0.1308996938995746;  // 7.5 degrees
// These moments and the cross sections below go both to the vessel itself and to the stowmaster as
// the bare tug's base values, so one definition serves the two.
const VECTOR3 TugPMI{1.96, 1.95, 1.57};
const VECTOR3 TugCrossSections{18.18, 17.76, 14.14};

// Moves a 0 to 1 state at one unit per second, so centre to end stop takes half a second. The move
// is capped at the distance left, which prevents overshoot: with dt 0.02 and target 1, 0.5 becomes
// 0.52, while 0.99 moves by 0.01 and stops on the target.
double StepToward(double state, double target, double dt) {
    if (state == target) return state;
    const double move = std::min(dt, std::fabs(target - state));
    return state < target ? state + move : state - move;
}

}  // namespace

// Retakes the balance at once instead of waiting for the mass change that CheckBalance looks for.
// CheckBalance returns early when no payload is left, so the offset after the last release depends
// on this call.
void TugStowmaster::OnPayloadsChanged() {
    if (GetCarrierInterface()) owner_.UpdateMassBalance();
}

TugVessel::TugVessel(OBJHANDLE hVessel, int flightmodel)
    : VESSEL2(hVessel, flightmodel), stowmaster(hVessel, *this) {}

TugVessel::~TugVessel() = default;

// The order matters: the tanks must exist before CreateEngines hands them to the thrusters, and
// the adapter meshes must be loaded before ApplyAdapter can show one of them.
void TugVessel::clbkSetClassCaps(FILEHANDLE) {
    SetSize(10);
    SetEmptyMass(TugEmptyMass);
    SetCameraOffset(_V(0, 0, 1.38));
    SetTouchdownPoints(_V(0, -2.6, 2.95), _V(-2, -1.9, -1.5), _V(2, -1.9, -1.5));
    EnableTransponder(true);
    SetCW(0.25, 0.25, 2, 2);
    SetCrossSections(TugCrossSections);
    SetPMI(TugPMI);
    InitNavRadios(4);
    SetRotDrag(_V(0.2, 0.2, 0.05));
    mainTank = CreatePropellantResource(TugMainPropellant, TugMainPropellant, 1.0);
    rcsTank = CreatePropellantResource(TugRcsPropellant, TugRcsPropellant, 1.0);
    CreateEngines();
    parentAttachment = CreateAttachment(true, _V(0, 0, -1.01), _V(0, 0, -1), _V(0, 1, 0), "QV");
    // Static, so the mesh is loaded once and shared by the tugs of this module. It is added before
    // the adapters and so gets index 0, which the gimbal animations address and which ApplyAdapter
    // takes as "no adapter mesh".
    static MESHHANDLE mesh = oapiLoadMeshGlobal("Haulcraft\\QVtug");
    AddMesh(mesh);
    ConfigureStowmaster();
    LoadAdapterMeshes();
    CreateAnimations();
    ApplyAdapter();
}

// Hands the current settings to the stowmaster in one go. It runs at set-up and again after a
// load, because the scenario loader writes the jettison and focus fields directly.
void TugVessel::ConfigureStowmaster() {
    stowmaster.SetAttachPoint(_V(0, 0, payloadAttachZ), _V(0, 0, 1), _V(0, 1, 0));
    stowmaster.SetJettisonInterval(jettisonInterval);
    stowmaster.SetJettisonSpeed(jettisonSpeed);
    stowmaster.SetFocusOnRelease(allowSendFocus);
    stowmaster.SetBaseEmptyMass(TugEmptyMass);
    stowmaster.SetBasePMI(TugPMI);
    stowmaster.SetBaseCrossSections(TugCrossSections, _V(0, 0, 1));
}

// Shows the selected adapter, hides the others and moves the payload attach point to match. The
// default is set first, so type 0 ends at 2.96, whereas type 3 with its mesh present ends at
// 4.613.
void TugVessel::ApplyAdapter() {
    payloadAttachZ = TugDefaultAttachZ;
    for (int i = 1; i <= 3; ++i) {
        if (adapterMeshes[i - 1] == 0) continue;
        if (i == adapterType) {
            SetMeshVisibilityMode(adapterMeshes[i - 1], MESHVIS_EXTERNAL);
            payloadAttachZ = adapterAttachZ[i - 1];
        } else {
            // Visible only from a virtual cockpit, which hides the adapter in outside views
            // without deleting its mesh, so a later change of type can show it again.
            SetMeshVisibilityMode(adapterMeshes[i - 1], MESHVIS_VC);
        }
    }
    stowmaster.SetAttachPoint(_V(0, 0, payloadAttachZ), _V(0, 0, 1), _V(0, 1, 0));
}

void TugVessel::SetSendFocus(bool send) {
    allowSendFocus = send;
    stowmaster.SetFocusOnRelease(send);
}

// Returns whether the value was taken as given. A request for 12 stores 10 and returns false; NaN
// or an infinity keeps the present speed and also returns false.
bool TugVessel::SetJettisonSpeed(double speed) {
    const double v = std::isfinite(speed) ? std::clamp(speed, 1.0, 10.0) : jettisonSpeed;
    jettisonSpeed = v;
    stowmaster.SetJettisonSpeed(v);
    return v == speed;
}

// Works like the speed setter, but over 5 to 30 s. A scenario may hold a shorter interval, down to
// 1 s, which stays until this setter is called.
bool TugVessel::SetJettisonInterval(double interval) {
    const double v = std::isfinite(interval) ? std::clamp(interval, 5.0, 30.0) : jettisonInterval;
    jettisonInterval = v;
    stowmaster.SetJettisonInterval(v);
    return v == interval;
}

// May be called when the engine is already gone: both handles are then null and nothing is
// deleted. Other methods test these handles to learn whether an engine exists.
void TugVessel::DeleteMainEngine() {
    if (mainGroup) {
        SetThrusterGroupLevel(mainGroup, 0.0);
        DelThrusterGroup(mainGroup, true);
    }
    // The group took its thruster with it; a handle kept beyond this point would be stale.
    mainGroup = nullptr;
    mainThruster = nullptr;
}

// Switching the limit on keeps the count of starts used, so a tug that already has seven loses its
// engine at once. Starts made without a limit are not counted.
void TugVessel::SetLimitedStarts(bool limited) {
    if (limited) {
        startLimit = MaxEngineStarts;
        if (startsUsed >= MaxEngineStarts) {
            DeleteMainEngine();
            tugState = TugPassive;
        }
    } else {
        startLimit = 0;
        // The old engine goes first, or CreateEngines would add a second main thruster beside it.
        DeleteMainEngine();
        CreateEngines();
        // A provisional state: the next post-step checks the attachment and moves an unattached
        // tug on to free flight. Leaving it passive would skip that check.
        tugState = TugOnVehicle;
    }
}

// Stores the complement, so 3 remaining means 4 used. Out-of-range requests are clamped and return
// false: 10 is stored as 7 remaining.
bool TugVessel::SetStartsRemaining(int remaining) {
    const int n = std::clamp(remaining, 0, MaxEngineStarts);
    startsUsed = MaxEngineStarts - n;
    if (n == 0) {
        // No start left never allows another burn.
        if (startLimit != 0) {
            DeleteMainEngine();
            tugState = TugPassive;
        }
    } else if (tugState == TugPassive) {
        // A passive tug has lost its engine, so granting it starts again means building a new one.
        DeleteMainEngine();
        CreateEngines();
        tugState = TugOnVehicle;
    }
    return n == remaining;
}

void TugVessel::SetAdapterType(int type) {
    adapterType = type;
    ApplyAdapter();
}

void TugVessel::clbkFocusChanged(bool getfocus, OBJHANDLE, OBJHANDLE) { hasFocus = getfocus; }

// The loaded balance mass has to last through the stowmaster's pre-step, where payloads found
// again trigger UpdateMassBalance. It is cleared afterwards so that later balances use the actual
// propellant.
void TugVessel::clbkPreStep(double, double simdt, double) {
    stowmaster.PreStep(simdt);
    loadedBalanceMass = 0;
}

// The attachment check comes before the start count because it overwrites the state; the other way
// round it would turn a tug that has just become passive back to free flight. The passive case
// leaves out the check for the same reason. Automatic removal is judged last, on the state as
// updated in this step.
void TugVessel::clbkPostStep(double, double simdt, double) {
    lastStepLength = simdt;
    stowmaster.JettisonStep(simdt);
    switch (tugState) {
    case TugOnVehicle:
        CheckCarrierAttachment();
        break;
    case TugFreeFlight: {
        CheckCarrierAttachment();
        bool deleted = false;
        if (startLimit != 0) deleted = CountEngineStarts();
        // Skipped on the step that deletes the engine, so the gimbal states stay where the last
        // burn left them.
        if (!deleted) UpdateGimbal(simdt);
        CheckBalance();
        break;
    }
    case TugPassive:
        CheckBalance();
        break;
    default:
        break;
    }
    if (tugState != TugOnVehicle) CheckAutoDelete();
}

void TugVessel::CheckCarrierAttachment() {
    tugState = IsAttachedToCarrier(this) ? TugOnVehicle : TugFreeFlight;
}

// Counts a start when the level rises past the threshold and acts on the limit only when it falls
// again, so the last permitted burn runs to its end. With limit 7 and 6 used, ignition makes it 7
// and the engine is deleted at cut-off. Returns true only for that deletion.
bool TugVessel::CountEngineStarts() {
    if (!mainGroup) return false;
    const double level = GetThrusterGroupLevel(mainGroup);
    if (!engineBurning && level > TugBurnThreshold) {
        engineBurning = 1;
        ++startsUsed;
    } else if (engineBurning && level < TugBurnThreshold) {
        engineBurning = 0;
        if (startsUsed >= startLimit) {
            DeleteMainEngine();
            tugState = TugPassive;
            return true;
        }
    }
    return false;
}

// The stick steers the engine only while it fires and this tug has the focus; otherwise both axes
// drift back to 0.5. Opposite inputs cancel: full pitch up gives target 1, full pitch down 0, and
// yaw right at 0.7 gives 0.15.
void TugVessel::UpdateGimbal(double dt) {
    double pitchTarget = 0.5, yawTarget = 0.5;
    if (mainGroup && GetThrusterGroupLevel(mainGroup) > 0 && hasFocus) {
        const double u = GetManualControlLevel(THGROUP_ATT_PITCHUP, MANCTRL_ANYMODE, MANCTRL_ANYDEVICE);
        const double d = GetManualControlLevel(THGROUP_ATT_PITCHDOWN, MANCTRL_ANYMODE, MANCTRL_ANYDEVICE);
        const double l = GetManualControlLevel(THGROUP_ATT_YAWLEFT, MANCTRL_ANYMODE, MANCTRL_ANYDEVICE);
        const double r = GetManualControlLevel(THGROUP_ATT_YAWRIGHT, MANCTRL_ANYMODE, MANCTRL_ANYDEVICE);
        pitchTarget = (u - d + 1) / 2;
        yawTarget = (l - r + 1) / 2;
    }
    pitchGimbal = StepToward(pitchGimbal, pitchTarget, dt);
    yawGimbal = StepToward(yawGimbal, yawTarget, dt);
    ApplyGimbal();
}

// State 0.5 points the thrust straight along z; pitch state 1 alone gives about (0, -0.131,
// 0.991). An animation index of -1 means none was created, and without an engine only the
// animations are set.
void TugVessel::ApplyGimbal() {
    if (pitchAnimation != static_cast<UINT>(-1)) SetAnimation(pitchAnimation, pitchGimbal);
    if (yawAnimation != static_cast<UINT>(-1)) SetAnimation(yawAnimation, yawGimbal);
    if (!mainThruster) return;
    const double p = (pitchGimbal - 0.5) * 2 * GimbalRange;
    const double y = (yawGimbal - 0.5) * 2 * GimbalRange;
    SetThrusterDir(mainThruster, _V(std::sin(y), -std::sin(p), std::fabs(std::cos(p) * std::cos(y))));
}

// Rebuilding the eight attitude thrusters every step would be wasteful, so the balance is retaken
// once the tug's mass has moved more than 2 percent from the last check. From 19500 kg that is a
// change of over 390 kg: 19100 triggers it, 19120 does not.
void TugVessel::CheckBalance() {
    if (stowmaster.IsEmpty()) return;
    const double m = GetPropellantMass(rcsTank) + GetPropellantMass(mainTank) + TugEmptyMass;
    currentMass = m;
    if (std::fabs(lastBalanceMass - m) / lastBalanceMass > 0.02) {
        UpdateMassBalance();
        // Updated here and not in UpdateMassBalance, so a balance caused by a payload change does
        // not move this reference. That is why the two masses are saved separately.
        lastBalanceMass = currentMass;
    }
}

void TugVessel::UpdateMassBalance() {
    cgOffset = 0;
    double s = 0;
    for (int i = 0; i <= stowmaster.GetLastSlotIndex(); ++i)
        s += stowmaster.GetPayloadMass(i) * stowmaster.GetPayloadPosition(i).z;
    // The payloads found again at the first step after a load are balanced with the mass the saved balance
    // had, so that the attitude thrusters sit where they sat.
    balanceMass = loadedBalanceMass > 0
                      ? loadedBalanceMass
                      : TugEmptyMass + GetPropellantMass(mainTank) + GetPropellantMass(rcsTank);
    // A 3000 kg payload at z = 5 on a full tug gives 2 * 15000 / 19500, about 1.54, which puts the
    // thrusters at z of about -3.90. The divisor includes the dry mass and so cannot be zero. The
    // offset must be set before CreateRcs, which reads it.
    cgOffset = 2 * s / balanceMass;
    CreateRcs();
}

void TugVessel::CheckAutoDelete() {
    removal.Step(this, allowAutoDelete && stowmaster.IsEmpty(), lastStepLength);
}

void TugVessel::RequestJettison() {
    if (tugState != TugOnVehicle) stowmaster.StartJettison();
}

// J is reported as consumed even when the tug is still on its vehicle and RequestJettison does
// nothing. With Shift or Control held the key is passed on.
int TugVessel::clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) {
    if (!down || key != OAPI_KEY_J) return 0;
    if (kstate && (KEYMOD_SHIFT(kstate) || KEYMOD_CONTROL(kstate))) return 0;
    RequestJettison();
    return 1;
}

bool TugVessel::clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC) {
    VESSEL2::clbkDrawHUD(mode, hps, hDC);
    if (!hps) return true;
    const StatusBox box = LeftStatusBox(hps->W, hps->H);
    const int x = box.textX, top = box.top, s = box.step;
    DrawStatusBox(hDC, box);
    static const char* const StateTexts[] = {"Space tug status: on vehicle", "Space tug status: free flight",
                                             "Space tug status: passive"};
    // The state is used directly as an index, so the texts must keep the order of the TugState
    // values.
    if (tugState >= TugOnVehicle && tugState <= TugPassive)
        DrawHudText(hDC, x, top + s, StateTexts[tugState]);
    if (tugState != TugOnVehicle) {
        if (startLimit != 0)
            DrawHudTextF(hDC, x, top + 3 * s, "Engine's starts %d of %d", startsUsed, startLimit);
        if (!stowmaster.IsEmpty()) {
            DimmedText dimmed(hDC);
            DrawHudText(hDC, x, top + 19 * s, "To jettison payload(s)");
            DrawHudText(hDC, x, top + 21 * s, "press J-key");
        }
    }
    const StatusBox right = RightStatusBox(box, hps->W);
    DrawStatusBox(hDC, right);
    DrawFuelTanksStatus(hDC, *this, right, "RCS", rcsTank, "Main", mainTank);
    return true;
}

void TugVessel::clbkSaveState(FILEHANDLE scn) {
    VESSEL2::clbkSaveState(scn);
    oapiWriteScenario_int(scn, "TUGSTATE", tugState);
    oapiWriteScenario_string(scn, "JETTISONSPEED", DecimalsOrExact(jettisonSpeed, 6).c_str());
    oapiWriteScenario_string(scn, "JETTISONINT", DecimalsOrExact(jettisonInterval, 6).c_str());
    oapiWriteScenario_int(scn, "ADAPTER_TYPE", adapterType);
    oapiWriteScenario_string(scn, "STARTS",
                             LineText("%d %d %d", startLimit, startsUsed, engineBurning).c_str());
    oapiWriteScenario_int(scn, "ALLOW_AUTO_DELETE", allowAutoDelete ? 1 : 0);
    oapiWriteScenario_int(scn, "ALLOW_SEND_FOCUS", allowSendFocus ? 1 : 0);
    // What a resumed flight needs beyond the lines above: where the engine points, the masses the payload
    // balance was taken at, and the ground time left before removal.
    oapiWriteScenario_string(scn, "GIMBAL",
                             (DecimalsOrExact(pitchGimbal, 6) + " " + DecimalsOrExact(yawGimbal, 6)).c_str());
    // A payload change still waiting for the next pre-step is balanced there with the mass of that moment, as
    // the first pre-step after a load does without the second number.
    const bool balanceAfresh =
        stowmaster.IsConnected() ? stowmaster.IsChangePending() : loadedBalanceMass == 0;
    // The loader tells the two forms apart by whether the line has ended after the first number. A
    // tug saved again before its first pre-step still holds the loaded mass and writes it back, so
    // the text stays the same.
    std::string balance = DecimalsOrExact(lastBalanceMass, 6);
    if (!balanceAfresh) balance += " " + DecimalsOrExact(balanceMass, 6);
    oapiWriteScenario_string(scn, "BALANCE", balance.c_str());
    oapiWriteScenario_string(scn, "DELETE_TIMER", DecimalsOrExact(removal.autoDeleteTimer, 6).c_str());
    stowmaster.SaveState(scn);
}

// Reads values into the fields first and applies most of them after the loop, so the order of
// these lines hardly matters. The number added to the line pointer is the length of the key and
// has to change with it.
void TugVessel::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    char* line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) {
        if (KeyMatches(line, "TUGSTATE")) {
            ScenarioLineReader(GetName(), line, line + 8)
                .Code(tugState, {TugOnVehicle, TugFreeFlight, TugPassive}, "tug state");
        } else if (KeyMatches(line, "STARTS")) {
            // No limit or one of up to seven starts, of which at most seven are used.
            ScenarioLineReader in(GetName(), line, line + 6);
            // Each value is judged by itself: "STARTS 7 8 1" refuses the 8, leaves the used count
            // at its earlier value and still reads the burning flag.
            in.Int(startLimit, 0, MaxEngineStarts, "start limit");
            in.Int(startsUsed, 0, MaxEngineStarts, "starts used");
            // Restoring this flag keeps a burn in progress from being counted as a second start on
            // the first step after the load.
            in.Code(engineBurning, {0, 1}, "engine burning");
        } else if (KeyMatches(line, "JETTISONSPEED")) {
            // Any finite number: it is brought into the jettison speeds after the block.
            ScenarioLineReader(GetName(), line, line + 13).Finite(jettisonSpeed, "jettison speed");
        } else if (KeyMatches(line, "JETTISONINT")) {
            ScenarioLineReader(GetName(), line, line + 11).Finite(jettisonInterval, "jettison interval");
        } else if (KeyMatches(line, "PLFERM")) {
            // A line without a name leaves the empty name, which selects the first adapter.
            char mesh[64] = {};
            double unused = 0;
            // The width 63 leaves room for the terminator, and the second number is read but not
            // used.
            std::sscanf(line + 6, "%63s%lf", mesh, &unused);
            adapterType = AdapterFromMesh(mesh);
            ApplyAdapter();
        } else if (KeyMatches(line, "ADAPTER_TYPE")) {
            ScenarioLineReader(GetName(), line, line + 12)
                .Code(adapterType, {TugNoAdapter, TugWidePayload, TugNarrowPayload, TugSecondTug},
                      "adapter type");
            ApplyAdapter();
        } else if (KeyMatches(line, "ALLOW_AUTO_DELETE")) {
            // Only 1 switches it on, and a bare key counts as 1; a 2 therefore reads as off.
            allowAutoDelete =
                ScenarioLineReader(GetName(), line, line + 17).IntOr(1, "automatic removal") == 1;
        } else if (KeyMatches(line, "ALLOW_SEND_FOCUS")) {
            allowSendFocus = ScenarioLineReader(GetName(), line, line + 16).IntOr(1, "focus to payload") == 1;
        } else if (KeyMatches(line, "GIMBAL")) {
            ScenarioLineReader in(GetName(), line, line + 6);
            in.Clamped(pitchGimbal, 0, 1, "pitch gimbal");
            in.Clamped(yawGimbal, 0, 1, "yaw gimbal");
        } else if (KeyMatches(line, "BALANCE")) {
            // Tug masses: the dry tug up to full tanks. Without the second number the balance is taken
            // afresh.
            ScenarioLineReader in(GetName(), line, line + 7);
            // The lower bound keeps the divisor in CheckBalance well above zero.
            in.Within(lastBalanceMass, TugEmptyMass, TugFullMass, "balance check mass");
            double mass = 0;
            if (!in.Ended()) in.Within(mass, TugEmptyMass, TugFullMass, "balance mass");
            // A missing or refused second number leaves the mass at 0, so the loaded mass stays
            // unset and the first balance uses the tanks.
            if (mass > 0) balanceMass = loadedBalanceMass = mass;
        } else if (KeyMatches(line, "DELETE_TIMER")) {
            ScenarioLineReader(GetName(), line, line + 12)
                .Clamped(removal.autoDeleteTimer, 0, AutoRemoval::Delay, "removal timer");
        } else {
            stowmaster.ParseScenarioLine(line);
            ParseScenarioLineEx(line, status);
        }
    }
    // The sign is dropped before clamping: -3 becomes 3, and 0 becomes 0.1. The lower limits here
    // are below those of the setters, so slower or quicker scenario settings survive.
    jettisonSpeed = std::clamp(std::fabs(jettisonSpeed), 0.1, 10.0);
    jettisonInterval = std::clamp(jettisonInterval, 1.0, 30.0);
    ConfigureStowmaster();
    // Class set-up has already built the engine by now, so a tug loaded as passive must lose it
    // again.
    if (tugState == TugPassive) DeleteMainEngine();
    ApplyAdapter();
    // Points the engine as saved before the first step. A passive tug does not run UpdateGimbal,
    // so its drawn engine gets its position here.
    ApplyGimbal();
}

// The booster as a launcher element: the codes it answers, its scenario keys and the module entry points.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "booster.h"
#include "launcher/core/scenario_text.h"
#include "toolkit/bounded_int.h"
#include "toolkit/scenario_line_reader.h"

using namespace BoosterConstants;

namespace {

// The value text behind key when line starts with it (without regard to case), else null.
const char* KeyValue(const char* line, const char* key) {
    // The result points into line itself, just past the key, so it holds good only as long as that
    // text stands.
    return KeyMatches(line, key) ? line + std::strlen(key) : nullptr;
}

// A mechanism's state code and its position 0..1; a code not in the list or a number that is not finite
// keeps its field, a position outside 0..1 is clamped into it.
void ReadStateAndPosition(ScenarioLineReader in, int& state, std::initializer_list<int> codes,
                          double& position, const char* what) {
    // The reader moves on through the values as it goes, so the code has to be taken before the
    // position, the order in which clbkSaveState writes them.
    in.Code(state, codes, LineText("%s state", what).c_str());
    in.Clamped(position, 0.0, 1.0, LineText("%s position", what).c_str());
}

// Deploying is 3 and no mechanism state has the code 2, so the accepted set is 0, 1 and 3.
constexpr std::initializer_list<int> MechanismCodes = {
    BoosterMechanismState::Stowed, BoosterMechanismState::Deployed, BoosterMechanismState::Deploying};
constexpr std::initializer_list<int> TrussCodes = {TrussState::Idle, TrussState::Moving, TrussState::Done};

}  // namespace

// An index of -1 marks an animation that has not been defined. Skipping it here lets callers set
// an animation without asking first whether this booster has it.
void StrapOnBooster::SetAnim(int anim, double state) const {
    if (anim >= 0) SetAnimation(static_cast<UINT>(anim), state);
}

void StrapOnBooster::SetGroupLevel(THGROUP_HANDLE group, double level) const {
    if (group) SetThrusterGroupLevel(group, level);
}

// Before the set-up the mesh fields still hold 0, which would address whatever mesh has that
// index, so the call is dropped until typeSetupDone is true.
void StrapOnBooster::ShowMesh(unsigned int mesh, WORD mode) const {
    if (typeSetupDone) SetMeshVisibilityMode(mesh, mode);
}

// A command only switches state and starts things; the gradual part is done by clbkPostStep, which
// goes by mainStatus, phaseTimer and the truss states. Each change of phase here also restarts
// phaseTimer, because the limits in clbkPostStep count from the start of the phase.
void StrapOnBooster::Command(int code) {
    switch (code) {
    case static_cast<int>(ElementCommand::Separated):
        phaseTimer = 0.0;
        mainStatus = BoosterMainStatus::Separated;
        SetGroupLevel(dumpGroup, 0.0);
        UpdateDragShape();
        AttachPartner();
        // Two percent of the tank's capacity, 6200 kg at 310000 kg, feeds the thrust tail-off.
        // clbkPostStep takes the same fraction out again once PairFlight has lasted more than 5 s,
        // so the two values belong together.
        AddMainPropellant(0.02);
        if (IsOuter()) SetGroupLevel(separationGroup, 1.0);
        SetAnim(separationTrussAnim, 1.0);
        coreTruss = TrussState::Moving;
        break;
    case static_cast<int>(ElementCommand::LiftOff):
        mainStatus = BoosterMainStatus::LiftedOff;
        UpdateDragShape();
        phaseTimer = 0.0;
        break;
    // Sent by the outer booster from SendPairSplit. The receiver enters SingleFlight at once,
    // whatever its own pair-flight timer says.
    case static_cast<int>(ElementCommand::PairSplit):
        phaseTimer = 0.0;
        mainStatus = BoosterMainStatus::SingleFlight;
        UpdateDragShape();
        SetGroupLevel(pairSeparationGroup, 1.0);
        // ArmAutopilot only sets up the controller and leaves the mode alone, so the mode has to
        // be chosen separately.
        ArmAutopilot();
        autopilotMode = BoosterAutopilotMode::RateDamping;
        break;
    case static_cast<int>(ElementCommand::DumpOn):
        SetGroupLevel(dumpGroup, 1.0);
        SetAnim(dumpAnim, 1.0);
        dumpOn = 1;
        break;
    default:
        break;
    }
}

void StrapOnBooster::SetText(int code, const char* text) {
    // A null text keeps the old name, and a longer one is cut to 255 characters plus the
    // terminator.
    if (code == static_cast<int>(ElementParam::CoreName) && text)
        std::snprintf(coreName, sizeof coreName, "%s", text);
}

void StrapOnBooster::SetVector(int code, VECTOR3 value) {
    switch (code) {
    case static_cast<int>(ElementParam::Configure):
        // Only the first Configure of a booster that has not been set up counts.
        if (typeSetupDone) return;
        // The type has to be stored before RunTypeSetup, since IsInner and IsOuter go by it.
        boosterType = BoundedInt(value.y);
        autoDelete = value.z != 0.0;
        mainStatus = BoundedInt(value.z);
        RunTypeSetup();
        break;
    case static_cast<int>(ElementParam::ThrustDirection):
        // Only stored here: UpdateGimbal turns x and y into target angles and moves the chambers
        // there gradually. The z part is not used.
        gimbalCommand = value;
        break;
    default:
        break;
    }
}

void StrapOnBooster::SetFlag(int code, bool value) {
    if (code == static_cast<int>(ElementParam::Reusable))
        reusable = value;
    else if (code == static_cast<int>(ElementParam::AutoDelete))
        autoDelete = value;
}

void StrapOnBooster::SetValue(int code, double value) {
    // This value drives the main engines up to separation; from the Separated phase on,
    // clbkPostStep overwrites it with its own tail-off.
    if (code == static_cast<int>(ElementParam::Throttle)) {
        throttle = value;
    } else if (code == static_cast<int>(ElementParam::TankFill)) {
        // Tanks that do not exist are skipped, and the fraction is of each tank's own capacity, so
        // 0.5 leaves the main tank half full.
        auto fill = [&](PROPELLANT_HANDLE tank, double fraction) {
            if (tank) SetPropellantMass(tank, fraction * GetPropellantMaxMass(tank));
        };
        fill(mainTank, value);
        // Inner boosters get empty separation tanks, in line with the separation groups being
        // fired for outer types alone. A type outside 1 to 4 is neither, and its two separation
        // tanks keep what they hold.
        if (IsInner()) {
            fill(separationTank, 0.0);
            fill(auxSeparationTank, 0.0);
        } else if (IsOuter()) {
            fill(separationTank, value);
            fill(auxSeparationTank, value);
        }
        fill(pairSeparationTank, value);
        fill(rcsTank, value);
        fill(softLandingTank, value);
    }
}

double StrapOnBooster::GetValue(int code) {
    // The sum for four equal chambers, read from the first one; 0 as long as the chambers have not
    // been created.
    if (code == static_cast<int>(ElementParam::MaxThrust))
        return chambers[0] ? 4.0 * GetThrusterMax(chambers[0]) : 0.0;
    if (code == static_cast<int>(ElementParam::PropellantReserve)) return EstimatePropellantReserve();
    if (code == static_cast<int>(ElementParam::Released))
        return mainStatus >= BoosterMainStatus::Separated ? 1.0 : 0.0;
    return 0.0;
}

// Both terms are proportional to the propellant mass m, and 0.26838 is 1/3.726. With the throttle
// at 0.01 or less the second term drops out: 10000 kg give about 2684. Above 0.01 the engine term
// is 1750.65 against the dump flow of 1665.50, which leaves 48.75 percent of that, about 1308. The
// throttle acts as a switch, not as a scale, and the constant dump flow keeps the divisor above 0.
double StrapOnBooster::EstimatePropellantReserve() const {
    const double m = mainTank ? GetPropellantMass(mainTank) : 0.0;
    const double F = ChamberThrust;
    const double r = throttle > 0.01 ? 1.0 : 0.0;
    return 0.2683843263553409 * m - r * F * 0.0003247239278346532 * 2.726 * m /
                                        (3.726 * (F * r * 0.0008851974272772646 + DumpMassFlow));
}

// Each line with several values must keep the order in which clbkLoadStateEx reads them. Positions
// are rounded to four decimals.
void StrapOnBooster::clbkSaveState(FILEHANDLE scn) {
    VESSEL2::clbkSaveState(scn);
    oapiWriteScenario_int(scn, "BOOSTER", boosterType);
    oapiWriteScenario_int(scn, "MAINSTATUS", mainStatus);
    oapiWriteScenario_int(scn, "APSTATUS", autopilotMode);
    oapiWriteScenario_int(scn, "DUMPON", dumpOn);
    oapiWriteScenario_float(scn, "T_MARKER", phaseTimer);
    oapiWriteScenario_int(scn, "ALLOW_AUTO_DELETE", autoDelete ? 1 : 0);
    oapiWriteScenario_string(scn, "C_TRUSS", LineText("%d %0.4f", coreTruss, coreTrussPosition).c_str());
    oapiWriteScenario_string(scn, "PARA_TRUSS", LineText("%d %0.4f", pairTruss, pairTrussPosition).c_str());
    oapiWriteScenario_string(scn, "CORE_NAME", coreName);
    oapiWriteScenario_string(scn, "GEARS", LineText("%d %0.4f", gearState, gearPosition).c_str());
    oapiWriteScenario_string(scn, "RDTT",
                             LineText("%d %0.4f %d", probeState, probePosition, softLandingFired).c_str());
    oapiWriteScenario_string(
        scn, "BRCHUTE",
        LineText("%d %0.4f %0.4f %0.4f", chuteState, chuteProgress, chutePitchState, chuteYawState).c_str());
    oapiWriteScenario_int(scn, "CHUTESTATUS", chuteStage);
    oapiWriteScenario_int(scn, "REUSABLE_BOOSTERS", reusable ? 1 : 0);
    SaveResumeLine(scn);
}

void StrapOnBooster::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    char* line;
    while (oapiReadScenario_nextline(scn, line)) {
        const char* v;
        // v is captured by reference, so the reader must be made after the condition of the branch
        // has set v to the value text.
        auto values = [&] { return ScenarioLineReader(GetName(), line, v); };
        if ((v = KeyValue(line, "BOOSTER"))) {
            values().Int(boosterType, INT_MIN, INT_MAX, "booster type");
        } else if ((v = KeyValue(line, "MAINSTATUS"))) {
            values().Code(mainStatus, {0, 1, 2, 3, 4, 5, 6, 7}, "main status");
        } else if ((v = KeyValue(line, "APSTATUS"))) {
            values().Code(autopilotMode, {0, 1, 2, 3, 4, 5}, "autopilot mode");
        } else if ((v = KeyValue(line, "DUMPON"))) {
            values().Int(dumpOn, INT_MIN, INT_MAX, "dump on");
        } else if ((v = KeyValue(line, "T_MARKER"))) {
            // Seconds counted up from 0 in the phase.
            values().Within(phaseTimer, 0.0, ClockLimit, "phase timer");
        } else if ((v = KeyValue(line, "ALLOW_AUTO_DELETE"))) {
            // Only the number 1 means true; 0 and 2 both switch the removal off.
            autoDelete = values().IntOr(1, "automatic removal") == 1;
        } else if ((v = KeyValue(line, "C_TRUSS"))) {
            ReadStateAndPosition(values(), coreTruss, TrussCodes, coreTrussPosition, "core truss");
        } else if ((v = KeyValue(line, "PARA_TRUSS"))) {
            ReadStateAndPosition(values(), pairTruss, TrussCodes, pairTrussPosition, "pair truss");
        } else if ((v = KeyValue(line, "CORE_NAME"))) {
            // The width leaves room for the terminator in the 256-byte field, and a blank value
            // leaves the name as it was.
            std::sscanf(v, "%255s", coreName);
        } else if ((v = KeyValue(line, "GEARS"))) {
            ReadStateAndPosition(values(), gearState, MechanismCodes, gearPosition, "gear");
        } else if ((v = KeyValue(line, "RDTT"))) {
            ScenarioLineReader in = values();
            in.Code(probeState, MechanismCodes, "probe state");
            in.Clamped(probePosition, 0.0, 1.0, "probe position");
            in.Code(softLandingFired, {0, 1}, "soft landing fired");
        } else if ((v = KeyValue(line, "BRCHUTE"))) {
            ScenarioLineReader in = values();
            in.Code(chuteState, MechanismCodes, "chute state");
            in.Clamped(chuteProgress, 0.0, 1.0, "chute progress");
            in.Clamped(chutePitchState, 0.0, 1.0, "chute pitch state");
            in.Clamped(chuteYawState, 0.0, 1.0, "chute yaw state");
        } else if ((v = KeyValue(line, "CHUTESTATUS"))) {
            values().Code(chuteStage, {0, 1, 2, 3, 4, 5}, "chute stage");
        } else if ((v = KeyValue(line, "REUSABLE_BOOSTERS"))) {
            reusable = values().IntOr(1, "reusable boosters") == 1;
        } else if (ParseResumeLine(line)) {
        } else {
            ParseScenarioLineEx(line, status);
        }
    }
    // The set-up waits for the end of the file because the booster type may stand on any line. The
    // animations can be restored only after it, when their indices exist.
    RunTypeSetup();
    RestoreAnimations();
    ApplyResumedGimbal();
    // The controller's settings are not among the keys saved above, so a flight loaded with an
    // active mode has them set again; the loaded mode itself stays.
    if (autopilotMode != BoosterAutopilotMode::Off) ArmAutopilot();
}

// A value of -1, when the file says nothing, couples the partner as well; only an explicit 0
// prevents it.
void StrapOnBooster::clbkPostCreation() {
    // The partner may stand later in the file than this booster; a flight that did not carry it leaves it be.
    if (partnerCarried != 0) AttachPartner();
}

// Brings the animations to the positions that belong to the loaded phase, without playing the
// motion in between.
void StrapOnBooster::RestoreAnimations() {
    auto trusses = [&](double separation, double pairPart, double split) {
        SetAnim(separationTrussAnim, separation);
        if (IsInner()) SetAnim(pairTrussPartAnim, pairPart);
        SetAnim(splitTrussAnim, split);
    };
    switch (mainStatus) {
    case BoosterMainStatus::OnPad:
    case BoosterMainStatus::LiftedOff:
        trusses(0, 0, 0);
        break;
    case BoosterMainStatus::Separated:
    case BoosterMainStatus::PairFlight:
        trusses(1, 1, 0);
        break;
    case BoosterMainStatus::SingleFlight:
        trusses(1, 1, 1);
        break;
    case BoosterMainStatus::Chutes:
        trusses(1, 1, 1);
        ShowMesh(chuteMesh, MESHVIS_EXTERNAL);
        RestoreChuteAnimations();
        break;
    case BoosterMainStatus::Landing:
    case BoosterMainStatus::Landed:
        trusses(1, 1, 1);
        // A booster can be Landed without ever opening a chute, for example after ground contact
        // in SingleFlight. Its stage is then None, and chutes and gear stay hidden.
        if (chuteStage != ChuteStage::None) ShowMesh(chuteMesh, MESHVIS_EXTERNAL);
        RestoreChuteAnimations();
        if (chuteStage != ChuteStage::None) ShowMesh(gearMesh, MESHVIS_EXTERNAL);
        ApplyGearAnimation();
        RestoreProbeAnimation();
        break;
    default:
        break;
    }
    SetAnim(dumpAnim, dumpOn != 0 ? 1.0 : 0.0);
    // The truss positions are saved on their own, so they are restored in every phase, even
    // halfway through the motion.
    SetAnim(coreTrussAnim, coreTrussPosition);
    if (IsOuter()) SetAnim(pairTrussAnim, pairTrussPosition);
}

DLLCLBK VESSEL* ovcInit(OBJHANDLE hVessel, int flightModel) {
    return new StrapOnBooster(hVessel, flightModel);
}

DLLCLBK void ovcExit(VESSEL* vessel) {
    // The host hands back a plain VESSEL pointer; the cast returns it to the class created in
    // ovcInit before it is deleted.
    if (vessel) delete static_cast<StrapOnBooster*>(vessel);
}

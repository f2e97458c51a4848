// Scenario block, settings operations and payload status of the core stage.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "core_stage.h"
#include "scenario_text.h"
#include "toolkit/bounded_int.h"
#include "toolkit/scenario_line_reader.h"

namespace {

// The clocks: the mission clock starts a launch at -30 s and the abort wait at -15 s.
constexpr double MinClock = -30.0;
constexpr double MinAbortTimer = -15.0;
constexpr double MaxClock = ClockLimit;
// A nozzle target is the demand of two controller levels of at most 1 each, times the gimbal angle.
constexpr double MaxNozzleTarget = 2.0 * core::MaxGimbalAngle;
// A reserve is a propellant mass kept back, at most a full core tank from empty either way.
constexpr double MaxReserve = core::TankCapacity;

// Reads a state code; a missing number, or one outside the codes of the state, leaves it as it was.
template <class E>
void ReadCode(ScenarioLineReader in, E& field, std::initializer_list<int> codes, const char* what) {
    // Starting from the current code means a refused value has nothing to undo: the field is
    // assigned only when the reader accepts a number from the list, so the cast never yields a
    // code outside the enumeration.
    int v = Code(field);
    if (in.Code(v, codes, what)) field = static_cast<E>(v);
}

// The reader is this function's own copy, and it moves along the line from one call to the next,
// so the four numbers land in `out` in file order. The names passed for messages count from 1:
// "pitch target 1" to "pitch target 4".
void ReadFourWithin(ScenarioLineReader in, double* out, double lo, double hi, const char* what) {
    for (int i = 0; i < 4; ++i) in.Within(out[i], lo, hi, LineText("%s %d", what, i + 1).c_str());
}

void ReadFourClamped(ScenarioLineReader in, double* out, double lo, double hi, const char* what) {
    for (int i = 0; i < 4; ++i) in.Clamped(out[i], lo, hi, LineText("%s %d", what, i + 1).c_str());
}

void WriteFour(FILEHANDLE scn, const char* key, const double* v) {
    oapiWriteScenario_string(scn, key, LineText("%1.4f %1.4f %1.4f %1.4f", v[0], v[1], v[2], v[3]).c_str());
}

// `decimals` decimals when they read back as the same double, else the fewest digits that do.
void FormatState(char (&out)[32], double value, int decimals = 4) {
    // A value of 12.5 with two decimals gives "12.50", which reads back equal and stays. The
    // double from 0.1 + 0.2 gives "0.3000" with four, which reads back as a different number, so
    // the exact form replaces it. A number too long for the 32 characters is cut off here and
    // caught by the same comparison.
    std::snprintf(out, sizeof out, "%.*f", decimals, value);
    if (std::strtod(out, nullptr) != value) FormatExact(out, value);
}

// The nozzles are rate-limited: a loaded flight must start them where they were, or its first steps fly
// with other thrust directions (older files with four decimals still read).
void WriteFourExact(FILEHANDLE scn, const char* key, const double* v) {
    char parts[4][32];
    for (int i = 0; i < 4; ++i) FormatState(parts[i], v[i]);
    // Four parts of at most 31 characters, three blanks and the terminator need 128 characters, so
    // the line cannot be cut short here.
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s %s %s %s", parts[0], parts[1], parts[2], parts[3]);
    oapiWriteScenario_string(scn, key, buf);
}

// Clamps value into [lo, hi]; false when it had to change.
bool ClampInto(double& value, double lo, double hi) {
    // With the limits 0.1 and 52, a value of 60 becomes 52 and gives false, while 5.68 stays as it
    // is and gives true. The setters below hand this result on, so their false can mean "taken,
    // but changed".
    const double clamped = std::min(std::max(value, lo), hi);
    const bool unchanged = clamped == value;
    value = clamped;
    return unchanged;
}

}  // namespace

void CoreStage::clbkSaveState(FILEHANDLE scn) {
    SaveDefaultState(scn);
    char buf[256];

    oapiWriteScenario_string(scn, "HATCH", LineText("%d %0.4f", Code(hatchState), hatchPosition).c_str());
    // The states are saved as bare numbers, so giving an existing enumerator another number
    // changes the meaning of scenarios already saved. A new code must also be added to the list
    // its key accepts in clbkLoadStateEx.
    oapiWriteScenario_int(scn, "MAINSTATUS", Code(mainStatus));
    oapiWriteScenario_int(scn, "FLIGHTSTATUS", Code(flightStatus));
    oapiWriteScenario_int(scn, "PLSTATUS", Code(payloadStatus));
    oapiWriteScenario_int(scn, "STAGESTATUS", Code(stageStatus));
    oapiWriteScenario_int(scn, "APSTATUS", Code(autopilotMode));
    oapiWriteScenario_int(scn, "PRESTARTSTATUS", Code(prestartStatus));
    oapiWriteScenario_int(scn, "ENGINESSTATUS", Code(enginesStatus));
    oapiWriteScenario_int(scn, "BOOSTERSSTATUS", Code(boostersStatus));
    oapiWriteScenario_float(scn, "DUMPLEVEL", dumpLevel);
    oapiWriteScenario_float(scn, "G_ELEVATION", groundElevation);
    oapiWriteScenario_float(scn, "T_COUNTER", missionClock);
    // Every duration of the sequence is read on the step timer: a loaded flight keeps it to the bit, or its
    // next event may come a step apart.
    char timers[2][32];
    FormatState(timers[0], stepTimer, 2);
    FormatState(timers[1], abortTimer, 2);
    std::snprintf(buf, sizeof buf, "%s %s", timers[0], timers[1]);
    oapiWriteScenario_string(scn, "T_MARKER", buf);
    oapiWriteScenario_float(scn, "JETTISONSPEED", jettisonSpeed);
    oapiWriteScenario_float(scn, "JETTISONINT", jettisonInterval);
    // Empty texts get no line at all. Loading then leaves the field as it was before the block was
    // read.
    if (towerName[0]) oapiWriteScenario_string(scn, "TOWER_NAME", towerName);
    if (rocketError[0]) oapiWriteScenario_string(scn, "CUR_ROCKET_ERR", rocketError);
    if (autopilotMessage[0]) oapiWriteScenario_string(scn, "CUR_AP_MSG", autopilotMessage);
    oapiWriteScenario_int(scn, "REUSABLE_BOOSTERS", reusableBoosters ? 1 : 0);
    oapiWriteScenario_int(scn, "ALLOW_AUTO_DELETE", autoDelete ? 1 : 0);
    oapiWriteScenario_int(scn, "ALLOW_SEND_FOCUS", sendFocus ? 1 : 0);
    // Both nozzle arrays hold the pitch of engines 1 to 4 in elements 0 to 3 and their yaw in 4 to
    // 7, so each array is saved as two lines of four. The targets are angles in radians, the
    // states positions from 0 to 1.
    WriteFour(scn, "PITCH_ANGLE", &nozzleTargets[0]);
    WriteFour(scn, "YAW_ANGLE", &nozzleTargets[4]);
    WriteFourExact(scn, "PITCH_PROC", &nozzleStates[0]);
    WriteFourExact(scn, "YAW_PROC", &nozzleStates[4]);
    const ServiceData& d = serviceData;
    // The levels move at a limited rate: a loaded flight starts them where they were.
    char levels[7][32];
    // The line has no names for its numbers, so this order must stay the same as the order of the
    // reads under SERVICEDATA in clbkLoadStateEx.
    const double values[7] = {d.boosterLevelA,  d.boosterLevelB, d.coreLevelA, d.coreLevelB,
                              d.boosterReserve, d.coreReserve,   d.padAltitude};
    // The pad altitude, the last value, is tried with two decimals and the others with four.
    // Either way a value that does not survive the short form is written in full.
    for (int i = 0; i < 7; ++i) FormatState(levels[i], values[i], i == 6 ? 2 : 4);
    // Seven parts of at most 31 characters with six blanks and the terminator come to 224, within
    // the 256 of the buffer. Count again before adding a value to the line.
    std::snprintf(buf, sizeof buf, "%s %s %s %s %s %s %s", levels[0], levels[1], levels[2], levels[3],
                  levels[4], levels[5], levels[6]);
    oapiWriteScenario_string(scn, "SERVICEDATA", buf);
    for (const PayloadAdapter& a : adapters) {
        // The line carries no adapter number. Loading fills the slots from 0 in file order, so
        // adapters 0 and 3 saved as enabled come back in slots 0 and 1.
        if (!a.enabled) continue;
        oapiWriteScenario_string(scn, "PL_ARMS", LineText("%2.4f %2.4f", a.nose, a.tail).c_str());
    }

    stowmaster.SaveState(scn);
    autopilot.SaveState(scn);
    messager.Save(scn);
    SaveResumeLines(scn);
}

// Reads the block line by line and offers each line to the core's own keys first, then to the
// resume lines, the autopilot and the Stowmaster, and last to the messager and the host. Fields
// are only stored while reading; the limits that span the block and ApplyState follow after the
// last line, so the order of the lines does not matter to them.
void CoreStage::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    char* line = nullptr;
    int adapterLines = 0;
    while (oapiReadScenario_nextline(scn, line)) {
        // The values behind a key of keyLength characters.
        auto values = [&](std::size_t keyLength) {
            // The length given must be that of the key in the same branch, such as 5 for HATCH or
            // 10 for MAINSTATUS. Too small a number would leave part of the key in front of the
            // values.
            return ScenarioLineReader(GetName(), line, line + keyLength);
        };
        if (KeyMatches(line, "HATCH")) {
            // Two values come from this line, so one reader is kept for both; calling values(5)
            // again would start over at the state code.
            ScenarioLineReader in = values(5);
            int state = Code(hatchState);
            if (in.Code(state, {0, 1, 2, 3}, "hatch state")) hatchState = static_cast<HatchState>(state);
            in.Clamped(hatchPosition, 0.0, 1.0, "hatch position");
        } else if (KeyMatches(line, "MAINSTATUS")) {
            ReadCode(values(10), mainStatus, {0, 1, 2, 3, 4, 5}, "main status");
        } else if (KeyMatches(line, "FLIGHTSTATUS")) {
            ReadCode(values(12), flightStatus, {0, 1}, "flight status");
        } else if (KeyMatches(line, "PLSTATUS")) {
            ReadCode(values(8), payloadStatus, {0, 1, 2, 3}, "payload status");
        } else if (KeyMatches(line, "STAGESTATUS")) {
            // 0 is none of the core's own codes, but its reading is defined: it counts as on the pad.
            ReadCode(values(11), stageStatus, {0, 1, 2, 3}, "stage status");
        } else if (KeyMatches(line, "APSTATUS")) {
            ReadCode(values(8), autopilotMode, {0, 1}, "autopilot mode");
        } else if (KeyMatches(line, "PRESTARTSTATUS")) {
            ReadCode(values(14), prestartStatus, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "prestart status");
        } else if (KeyMatches(line, "ENGINESSTATUS")) {
            ReadCode(values(13), enginesStatus, {0, 1, 2, 3, 4, 5, 6, 7}, "engines status");
        } else if (KeyMatches(line, "BOOSTERSSTATUS")) {
            ReadCode(values(14), boostersStatus, {0, 1, 2, 3, 4, 5}, "boosters status");
        } else if (KeyMatches(line, "DUMPLEVEL")) {
            values(9).Clamped(dumpLevel, 0.0, 1.0, "dump level");
        } else if (KeyMatches(line, "G_ELEVATION")) {
            // Clamped into its range after the block: a finite number is no refusal.
            values(11).Finite(groundElevation, "ground elevation");
        } else if (KeyMatches(line, "T_COUNTER")) {
            values(9).Within(missionClock, MinClock, MaxClock, "mission clock");
        } else if (KeyMatches(line, "T_MARKER")) {
            ScenarioLineReader in = values(8);
            in.Within(stepTimer, 0.0, MaxClock, "step timer");
            in.Within(abortTimer, MinAbortTimer, MaxClock, "abort timer");
        } else if (KeyMatches(line, "JETTISONSPEED")) {
            // Only a finite number is asked for here, as for the ground elevation; the range is
            // applied after the loop.
            values(13).Finite(jettisonSpeed, "jettison speed");
        } else if (KeyMatches(line, "JETTISONINT")) {
            values(11).Finite(jettisonInterval, "jettison interval");
        } else if (KeyMatches(line, "TOWER_NAME")) {
            // The width 255 in the format leaves room for the terminator in NameSize characters,
            // and the two must change together. Scanning into a local array keeps the present
            // tower name when the key stands alone on its line.
            char name[core::NameSize];
            if (std::sscanf(line + 10, "%255s", name) == 1) CopyText(towerName, sizeof towerName, name);
        } else if (KeyMatches(line, "CUR_ROCKET_ERR")) {
            CopyText(rocketError, sizeof rocketError, TextAfterKey(line, 14));
        } else if (KeyMatches(line, "CUR_AP_MSG")) {
            CopyText(autopilotMessage, sizeof autopilotMessage, TextAfterKey(line, 10));
        } else if (KeyMatches(line, "REUSABLE_BOOSTERS")) {
            // Only the number 1 switches the option on; a 0 or a 2 switches it off. The two
            // options below follow the same rule.
            reusableBoosters = values(17).IntOr(1, "reusable boosters") == 1;
        } else if (KeyMatches(line, "ALLOW_AUTO_DELETE")) {
            autoDelete = values(17).IntOr(1, "automatic removal") == 1;
        } else if (KeyMatches(line, "ALLOW_SEND_FOCUS")) {
            sendFocus = values(16).IntOr(1, "focus to payload") == 1;
        } else if (KeyMatches(line, "PITCH_ANGLE")) {
            // The limit is twice the 7 degree gimbal angle, 14 degrees or about 0.2443 rad, on
            // either side of zero.
            ReadFourWithin(values(11), &nozzleTargets[0], -MaxNozzleTarget, MaxNozzleTarget, "pitch target");
        } else if (KeyMatches(line, "YAW_ANGLE")) {
            ReadFourWithin(values(9), &nozzleTargets[4], -MaxNozzleTarget, MaxNozzleTarget, "yaw target");
        } else if (KeyMatches(line, "PITCH_PROC")) {
            ReadFourClamped(values(10), &nozzleStates[0], 0.0, 1.0, "pitch state");
        } else if (KeyMatches(line, "YAW_PROC")) {
            ReadFourClamped(values(8), &nozzleStates[4], 0.0, 1.0, "yaw state");
        } else if (KeyMatches(line, "SERVICEDATA")) {
            ServiceData& d = serviceData;
            ScenarioLineReader in = values(11);
            in.Clamped(d.boosterLevelA, 0.0, 1.0, "booster level A");
            in.Clamped(d.boosterLevelB, 0.0, 1.0, "booster level B");
            in.Clamped(d.coreLevelA, 0.0, 1.0, "core level A");
            in.Clamped(d.coreLevelB, 0.0, 1.0, "core level B");
            in.Within(d.boosterReserve, -MaxReserve, MaxReserve, "booster reserve");
            in.Within(d.coreReserve, -MaxReserve, MaxReserve, "core reserve");
            in.Within(d.padAltitude, launch_ap::MinAltitude, launch_ap::MaxAltitude, "pad altitude");
        } else if (KeyMatches(line, "PL_ARMS")) {
            // Lines beyond the fifth are still taken by this branch but change nothing, so they
            // neither overrun the array nor reach the other parsers.
            if (adapterLines < core::AdapterCount) {
                PayloadAdapter& a = adapters[adapterLines++];
                ScenarioLineReader in = values(7);
                in.Clamped(a.nose, core::AdapterMin, core::AdapterMax, "adapter nose arm");
                in.Clamped(a.tail, core::AdapterMin, core::AdapterMax, "adapter tail arm");
                // Being listed is what enables an adapter, since disabled ones are not saved.
                a.enabled = true;
            }
        } else if (ParseResumeLine(line)) {
        } else if (!autopilot.ParseLine(line) && !stowmaster.ParseScenarioLine(line)) {
            // The messager's answer is not looked at: a line that gets this far goes to the host's
            // parser as well, which handles the default vessel lines.
            messager.LoadLine(line, GetName());
            ParseScenarioLineEx(line, status);
        }
    }

    // Clamping after the loop also covers a value that no line replaced. A loaded elevation of 0
    // becomes 0.1 here.
    ClampInto(groundElevation, core::MinGroundElevation, core::MaxGroundElevation);
    ClampInto(jettisonSpeed, 0.0, 10.0);
    ClampInto(jettisonInterval, 0.0, 30.0);
    // Without any PL_ARMS line the first adapter is switched on with the arm positions it already
    // has, so at least one adapter is enabled after every load.
    if (adapterLines == 0) adapters[0].enabled = true;

    // Must come after the clamping above, so that the settings are applied with values inside
    // their ranges.
    ApplyState();
    UpdateTargetDisplay();
}

// ---------------------------------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------------------------------

void CoreStage::SetAutoDelete(int on) {
    // Any number other than 0 counts as on. The new value is passed at once to the boosters that
    // exist; BoosterElement gives null for an absent one or one of another class, and that booster
    // is skipped.
    autoDelete = on != 0;
    for (int i = 0; i < core::BoosterCount; ++i)
        if (LauncherElement* b = BoosterElement(i))
            b->SetFlag(ElementCode(ElementParam::AutoDelete), autoDelete);
}

void CoreStage::SetReusableBoosters(int on) {
    reusableBoosters = on != 0;
    for (int i = 0; i < core::BoosterCount; ++i)
        if (LauncherElement* b = BoosterElement(i))
            b->SetFlag(ElementCode(ElementParam::Reusable), reusableBoosters);
}

// An elevation out of range is not refused: 60 is stored and applied as 52, and the false only
// tells the caller that its number was changed.
bool CoreStage::SetGroundElevation(double elevation) {
    const bool unchanged = ClampInto(elevation, core::MinGroundElevation, core::MaxGroundElevation);
    groundElevation = elevation;
    ApplyGroundElevation();
    return unchanged;
}

void CoreStage::ApplyGroundElevation() {
    // The touchdown points come first because the landed state set below rests the vessel on them.
    UpdateTouchdownPoints();
    if (LauncherElement* pad = PadBlockElement())
        pad->SetValue(ElementCode(ElementParam::GroundElevation), groundElevation);
    // A core standing on the ground is put back into the landed state (status 1) with its present
    // position, so that it takes up the new height. In flight only the points and the pad block's
    // value change.
    if (GroundContact()) {
        VESSELSTATUS2 vs{};
        // The version has to be filled in before GetStatusEx, which uses it to tell the layout of
        // the structure.
        vs.version = 2;
        vs.flag = VS_THRUSTRESET;
        GetStatusEx(&vs);
        vs.status = 1;
        DefSetStateEx(&vs);
    }
}

void CoreStage::SetSendFocus(int on) {
    sendFocus = on != 0;
    stowmaster.SetFocusOnRelease(sendFocus);
}

bool CoreStage::SetJettisonSpeed(double speed) {
    const bool unchanged = ClampInto(speed, 0.0, 10.0);
    jettisonSpeed = speed;
    stowmaster.SetJettisonSpeed(jettisonSpeed);
    return unchanged;
}

bool CoreStage::SetJettisonInterval(double interval) {
    // An interval of 2 becomes 5 and gives false. The member and the Stowmaster both get the
    // clamped value, so they stay equal.
    const bool unchanged = ClampInto(interval, 5.0, 30.0);
    jettisonInterval = interval;
    stowmaster.SetJettisonInterval(jettisonInterval);
    return unchanged;
}

void CoreStage::ClearTower() {
    // Name and handle go together, as SelectTower sets them together. With the name empty,
    // clbkSaveState writes no TOWER_NAME line.
    towerName[0] = '\0';
    hTower = nullptr;
}

bool CoreStage::SelectTower(const char* name) {
    // Every check returns before a field is touched, so a failed choice keeps the tower selected
    // before.
    if (!name) return false;
    OBJHANDLE h = oapiGetVesselByName(name);
    if (!h) return false;
    VESSEL* v = oapiGetVesselInterface(h);
    if (!v) return false;
    // The same check as at creation: without regard to case, one leading backslash ignored.
    if (!IsElementClass(v->GetClassName(), ElementClass::Tower)) return false;
    // The name is taken from the vessel found, not from the argument, so the saved text has the
    // vessel's own spelling.
    CopyText(towerName, sizeof towerName, v->GetName());
    hTower = h;
    return true;
}

const PayloadAdapter& CoreStage::GetAdapter(int index) const {
    // A reference must refer to some adapter, so a wrong index is moved to the nearest one: -1
    // gives adapter 0 and 7 gives adapter 4. The setters below ignore a wrong index instead.
    return adapters[std::clamp(index, 0, core::AdapterCount - 1)];
}

void CoreStage::EnableAdapter(int index, int on) {
    if (index < 0 || index >= core::AdapterCount) return;
    // Adapter 0 can be switched on but not off; a request to disable it changes nothing, though
    // the adapters are still applied again.
    if (on)
        adapters[index].enabled = true;
    else if (index != 0)
        adapters[index].enabled = false;
    ApplyAdapters();
}

bool CoreStage::SetAdapterPosition(int index, double position, int which) {
    // False is returned for a wrong index, where nothing is stored, and also for a clamped
    // position, which is stored and applied.
    if (index < 0 || index >= core::AdapterCount) return false;
    const bool unchanged = ClampInto(position, core::AdapterMin, core::AdapterMax);
    // The value 0 picks the nose arm and any other number the tail arm. The position is kept for a
    // disabled adapter too.
    if (which == 0)
        adapters[index].nose = position;
    else
        adapters[index].tail = position;
    ApplyAdapters();
    return unchanged;
}

int CoreStage::GetTargetAltitudeKm() const {
    // Rounded half up; an altitude read from a scenario can lie far outside the range of the setters.
    const double a = autopilot.GetTargetAltitude() * 0.001;
    const double whole = std::floor(a);
    // 226.5 km has the whole part 226 and the rest 0.5, and gives 227; -0.5 gives 0. Comparing the
    // rest avoids floor(a + 0.5), where the double just below 0.5 would be rounded up to 1 by the
    // addition itself.
    return BoundedInt(whole + (a - whole >= 0.5 ? 1.0 : 0.0));
}

// Multiplying by a double keeps a large number of kilometres from overflowing an int.
bool CoreStage::SetTargetAltitudeKm(int km) { return autopilot.SetTargetAltitude(km * 1000.0); }

double CoreStage::GetTargetInclinationDeg() const { return autopilot.GetTargetInclination() / RAD; }

bool CoreStage::SetTargetInclinationDeg(double degrees) {
    // PI lies beyond any real latitude, which ends at PI/2, and is what the autopilot receives in
    // flight or when no position is available.
    double latitude = PI;
    if (GroundContact()) {
        double lng, lat, rad;
        // The three variables have no value until GetEquPos succeeds, so the latitude is copied
        // only then.
        if (GetEquPos(lng, lat, rad)) latitude = lat;
    }
    return autopilot.SetTargetInclination(degrees * RAD, latitude);
}

bool CoreStage::IsInclinationSet() const { return autopilot.IsInclinationSet(); }

void CoreStage::SetInclinationEnabled(int on) { autopilot.EnableInclination(on != 0); }

void CoreStage::FormatLaunchAzimuth(char* buffer, int size) {
    if (!buffer || size <= 0) return;
    double lng = 0, lat = 0, rad = 0;
    // The zeros above are placeholders for the case without a reference body; the formatter is
    // told by this flag whether the latitude is a real one.
    const bool havePosition = GetEquPos(lng, lat, rad) != nullptr;
    FormatLaunchAzimuthText(autopilot, prestartStatus == PrestartStatus::Idle, GroundContact(), havePosition,
                            lat, buffer, static_cast<std::size_t>(size));
}

void CoreStage::FormatLaunchPoint(char* buffer, int size) {
    if (!buffer || size <= 0) return;
    double lng = 0, lat = 0, rad = 0;
    const bool havePosition = GetEquPos(lng, lat, rad) != nullptr;
    FormatLaunchPointText(GroundContact(), havePosition, lng, lat, buffer, static_cast<std::size_t>(size));
}

// ---------------------------------------------------------------------------------------------------------------
// Payload status
// ---------------------------------------------------------------------------------------------------------------

void CoreStage::UpdatePayloadStatus() {
    // Emptiness is tested first, so once the last payload has gone the status is None even if a
    // jettison still counts as active.
    if (stowmaster.IsEmpty()) {
        payloadStatus = PayloadStatus::None;
        BlinkStagePicture();
        messager.ShowTimed("PAYLOAD SEPARATION", 3.0);
        // The codes rise with the flight, so this holds from Ignition (1) onward and leaves out
        // only a core still on the pad.
        if (Code(mainStatus) > Code(CoreMainStatus::OnPad)) PrepareEarlyCutoff();
    } else if (stowmaster.IsJettisonActive()) {
        payloadStatus = PayloadStatus::Separating;
        BlinkStagePicture();
    } else {
        payloadStatus = PayloadStatus::Aboard;
        ShowStagePicture();
    }
    // The message is handled before SendMessageA returns, and the dialog reads the core through
    // the pointer it is given, so the new status must already be set at this point.
    if (controlsDialog) SendMessageA(controlsDialog, WM_CONTROLS_BUTTONS, 0, reinterpret_cast<LPARAM>(this));
}

// Per-step callbacks of the core stage: the fixed order in which the prestart countdown, the main-status
// transitions, the core engines and the boosters are stepped and the launch autopilot is fed; the status
// texts.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core_stage.h"
#include "scenario_text.h"
#include "toolkit/bounded_int.h"

namespace {

constexpr double PadClearHeight = 200.0;
constexpr double FlightHeight = 5000.0;
// The altitude is compared first, so ground contact is not asked for at greater heights.
constexpr double ImpactAltitude = 1000.0;
// Fraction of the full travel per second, so a complete opening or closing takes about 1.33 s.
constexpr double HatchRate = 0.75;

// Control torque per newton of one engine or one booster that the gimballed engines or boosters give.
VECTOR3 CoreTorqueLeverOf() {
    // Sine of the largest deflection: the sideways force per newton of thrust. For pitch and yaw
    // it acts on four engines at the arm -z, positive for engines behind the origin.
    const double s = std::sin(core::MaxGimbalAngle);
    const VECTOR3& e = core::EnginePositions[0];
    return _V(s * 4.0 * -e.z, s * 4.0 * -e.z, s * 8.0 * std::sqrt(2.0) * e.x);
}
VECTOR3 BoosterTorqueLeverOf() {
    const double s = std::sin(core::MaxGimbalAngle);
    const VECTOR3& b = core::BoosterPoints[0];
    // Roll deflects both planes at once, hence the square root of two, and acts at the booster
    // point's distance from the long axis.
    return _V(s * 4.0 * -b.z, s * 4.0 * -b.z, s * 4.0 * std::sqrt(2.0) * std::sqrt(b.x * b.x + b.y * b.y));
}
const VECTOR3 CoreTorqueLever = CoreTorqueLeverOf();
const VECTOR3 BoosterTorqueLever = BoosterTorqueLeverOf();

// The conversions the status lines use (%s, %d, %W.Pf and %%) written directly, as vsnprintf writes them:
// the lines are formatted at every step. False, with nothing to trust in out, at any other conversion.
bool FormatPlain(char* out, std::size_t size, const char* format, va_list args) {
    std::size_t n = 0;
    auto put = [&](const char* b, const char* e) {
        // One byte is kept for the terminator. With size 10 and 8 characters written there is room
        // for 1 more; with 9 there is room for none, and further text is dropped without an error.
        const std::size_t room = size > n + 1 ? size - n - 1 : 0;
        const std::size_t k = std::min(room, static_cast<std::size_t>(e - b));
        std::memcpy(out + n, b, k);
        n += k;
    };
    char buf[64];
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            const char* e = std::strchr(f, '%');
            if (!e) e = f + std::strlen(f);
            put(f, e);
            // Steps back by one because the loop's own increment then lands on the percent sign or
            // the terminator.
            f = e - 1;
            continue;
        }
        ++f;
        if (*f == '%') {
            put(f, f + 1);
        } else if (*f == 's') {
            const char* t = va_arg(args, const char*);
            // A null string is left to vsnprintf, as is any other case that returns false.
            if (!t) return false;
            put(t, t + std::strlen(t));
        } else if (*f == 'd') {
            const auto r = std::to_chars(buf, buf + sizeof buf, va_arg(args, int));
            put(buf, r.ptr);
        } else if (f[0] >= '1' && f[0] <= '9' && f[1] == '.' && f[2] >= '0' && f[2] <= '9' && f[3] == 'f') {
            const int width = f[0] - '0', precision = f[2] - '0';
            const double v = va_arg(args, double);
            // Infinities and NaN take the long way through vsnprintf. So does a number whose
            // digits do not fit in buf.
            if (!std::isfinite(v)) return false;
            const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
            if (r.ec != std::errc()) return false;
            // Nine blanks cover the largest width a single digit can ask for. A width of 6 with
            // the text 2.5 puts three blanks in front.
            static const char kBlanks[] = "         ";
            if (width > r.ptr - buf) put(kBlanks, kBlanks + (width - (r.ptr - buf)));
            put(buf, r.ptr);
            // Moves from the width digit to the closing f; the loop's increment then goes past it.
            f += 3;
        } else {
            return false;
        }
    }
    if (size > 0) out[n] = '\0';
    return true;
}

// Formats into a fixed field, cut at its length.
__attribute__((format(printf, 3, 4))) void FormatCut(char* out, std::size_t size, const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    // FormatPlain may have taken some arguments before it gives up, so the fallback needs its own
    // untouched copy of the list.
    va_copy(again, args);
    if (!FormatPlain(out, size, format, args)) std::vsnprintf(out, size, format, again);
    va_end(again);
    va_end(args);
}

// Prefix and whole seconds toward zero: T-25 s at -25.4 s, T+0 s at -0.5 s.
void FormatClock(char* out, std::size_t size, int seconds) {
    FormatCut(out, size, "%s%d s", seconds >= 0 ? "T+" : "T", seconds);
}

// Appends pieces to a fixed field and cuts at its length, as FormatCut does for the same text.
class FieldWriter {
public:
    FieldWriter(char* out, std::size_t size) : out_(out), size_(size) {}
    // The terminator is written here and not by Put, so the field may be read as a string only
    // after the writer has gone out of scope.
    ~FieldWriter() {
        if (size_ > 0) out_[n_] = '\0';
    }
    void Put(const char* b, std::size_t k) {
        const std::size_t room = size_ > n_ + 1 ? size_ - n_ - 1 : 0;
        if (k > room) k = room;
        std::memcpy(out_ + n_, b, k);
        n_ += k;
    }
    template <std::size_t N>
    void Put(const char (&literal)[N]) {
        // Leaves out the literal's own terminator, which would otherwise end the text early.
        Put(literal, N - 1);
    }
    void PutText(const char* t) { Put(t, std::strlen(t)); }
    void PutInt(long long v) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        Put(buf, static_cast<std::size_t>(r.ptr - buf));
    }
    // Hundredths as %.2f writes them (n >= 0).
    void PutHundredths(long long n) {
        PutInt(n / 100);
        // The digits are taken one by one so that leading zeros stay: 1234 gives 12.34 and 5 gives
        // 0.05.
        const char d[3] = {'.', static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
        Put(d, 3);
    }

private:
    char* out_;
    std::size_t size_;
    std::size_t n_ = 0;
};

}  // namespace

// The value in hundredths that %.2f rounds it to, or -1 when that is not certain without the exact
// decimal expansion (a product within a rounding error of a half, a value not finite, negative, -0 or
// past 1e6); the caller formats those the long way.
long long CoreStage::StatusHundredths(double v) {
    // The negated range test also catches NaN, for which both comparisons are false.
    if (!(v >= 0.0 && v < 1e6) || std::signbit(v)) return -1;  // -0 writes as -0.00
    const double x = v * 100.0;
    const double whole = std::floor(x);
    const double frac = x - whole;
    // Near a half, the product's rounding error could tip the result the wrong way. 1.234 gives
    // 123 and 1.236 gives 124, but 0.125 gives 12.5 and therefore -1.
    if (std::fabs(frac - 0.5) < 1e-6) return -1;
    return static_cast<long long>(whole) + (frac > 0.5 ? 1 : 0);
}

void CoreStage::clbkPreStep(double, double simdt, double) {
    UpdateEmptyMass();
    stowmaster.PreStep(simdt);
    // Has to come before the payload test below, since it may find the Stowmaster empty and update
    // the payload status.
    DeliverLoadedPayloadNotice();
    if (payloadStatus != PayloadStatus::None) autopilot.SetTorqueOffset(stowmaster.GetThrustTorque());
}

void CoreStage::clbkPostStep(double, double simdt, double) {
    // The recorded forces belonged to the integration that has just finished, so a save made from
    // now on must not carry them unless they are recorded again.
    pendingBoosterForces.valid = false;
    // After the impact the clock, timers, altitude and fuel figures stay frozen at their last
    // values, while the engine and autopilot code below still reads them.
    if (mainStatus != CoreMainStatus::GroundImpact) {
        UpdateStepData(simdt);
        FormatStatusLines();
        RefreshControls();
    }
    stowmaster.JettisonStep(simdt);
    // Runs before RunCoreEngines, so an ignition commanded here already brings the engines to
    // their first level in the same step.
    if (mainStatus == CoreMainStatus::OnPad || mainStatus == CoreMainStatus::Ignition) RunPrestart();

    // Makes at most one transition per step. LiftOff is set later, in RunCoreEngines, so the
    // pad-clear test begins with the next step.
    switch (mainStatus) {
    case CoreMainStatus::LiftOff:
        if (IsPadClear()) {
            mainStatus = CoreMainStatus::PadClear;
            messager.ShowTimed("LAUNCHPAD CLEAR", 3.0);
            UpdateTouchdownPoints();
            RefreshControlButtons();
        }
        break;
    case CoreMainStatus::PadClear:
        if (IsAbove5Km()) {
            mainStatus = CoreMainStatus::Flight;
            RefreshControlButtons();
        }
        break;
    case CoreMainStatus::Flight:
        if (altitude < ImpactAltitude && GroundContact()) {
            mainStatus = CoreMainStatus::GroundImpact;
            RefreshControlButtons();
        }
        break;
    case CoreMainStatus::GroundImpact:
        // A true result ends the step here, before the engines, boosters, autopilot and hatch are
        // run.
        if (CheckAutoDelete(simdt)) return;
        break;
    default:
        break;
    }

    RunCoreEngines();
    // Zeroed at every step, so that no old value reaches FeedAutopilot once the stage has no
    // boosters to run.
    boosterThrust = 0.0;
    if (stageStatus == StageStatus::OnPad || stageStatus == StageStatus::BoostersAttached) RunBoosters();
    // Comes after engines and boosters because it passes their present levels and thrust on to the
    // autopilot.
    FeedAutopilot();
    AnimateHatch();
}

// The one place where a step's clock, timers, altitude and fuel are taken. The sequence code reads
// these fields, so this has to run before it.
void CoreStage::UpdateStepData(double dt) {
    stepLength = dt;
    // Negative during the countdown; RunCoreEngines sets it to zero at lift-off.
    missionClock += dt;
    stepTimer += dt;
    abortTimer += dt;
    altitude = GetAltitude();
    corePropellant = coreTank ? GetPropellantMass(coreTank) : 0.0;
    coreFuelFraction = corePropellant * (1.0 / core::TankCapacity);
    boosterFuelFraction = GetBoosterFuelFraction();
    pictureBlinker.Update(dt);
    messager.Update(dt);
    accelerationMeter.Update(dt, this);
}

// Altitude is compared with the ground's own elevation added: on ground at 10 m the pad counts as
// clear from 210 m.
bool CoreStage::IsPadClear() const { return altitude >= groundElevation + PadClearHeight; }
bool CoreStage::IsAbove5Km() const { return altitude >= groundElevation + FlightHeight; }

// ---------------------------------------------------------------------------------------------------------------
// Prestart countdown
// ---------------------------------------------------------------------------------------------------------------

void CoreStage::CommandPadBlock(ElementCommand code) {
    // Without a pad block the command is simply dropped, so callers need not test for one.
    if (LauncherElement* pad = PadBlockElement()) pad->Command(ElementCode(code));
}

void CoreStage::CommandTower(ElementCommand code) {
    if (LauncherElement* tower = TowerElement()) tower->Command(ElementCode(code));
}

// Goes by two clocks: the mission clock triggers the events at -25 s and -8 s, the step timer the
// waits after ignition. One second of waiting and four half-second swings bring Ready at about -5
// s, a little later with long steps.
void CoreStage::RunPrestart() {
    // The gimbal check states only wait; the engines read them for their demands.
    auto nextGimbalStep = [this](PrestartStatus next, double wait) {
        if (stepTimer >= wait) {
            // Cleared at every change, so that the next state measures its wait from its own
            // start.
            stepTimer = 0.0;
            prestartStatus = next;
        }
    };
    switch (prestartStatus) {
    case PrestartStatus::Procedures:
        dumpLevel = 1.0;
        // A flight that starts with the clock already past -25 s spends one step here and then
        // goes on to the countdown.
        if (missionClock < -25.0) {
            messager.ShowTimed("PRESTART PROCEDURES", 3.0);
        } else {
            CommandTower(ElementCommand::TowerPrestartEnd);
            prestartStatus = PrestartStatus::Countdown;
        }
        break;
    case PrestartStatus::Countdown:
        if (missionClock >= -8.0) {
            messager.ShowTimed("IGNITION", 3.0);
            stepTimer = 0.0;
            enginesStatus = EnginesStatus::Ignition;
            mainStatus = CoreMainStatus::Ignition;
            CommandPadBlock(ElementCommand::CoreIgnition);
            prestartStatus = PrestartStatus::Ignition;
            RefreshControlButtons();  // after the state change, so that the buttons show it
        }
        break;
    case PrestartStatus::Ignition:
        nextGimbalStep(PrestartStatus::GimbalPitchUp, 1.0);
        break;
    case PrestartStatus::GimbalPitchUp:
        nextGimbalStep(PrestartStatus::GimbalPitchDown, 0.5);
        break;
    case PrestartStatus::GimbalPitchDown:
        nextGimbalStep(PrestartStatus::GimbalYawLeft, 0.5);
        break;
    case PrestartStatus::GimbalYawLeft:
        nextGimbalStep(PrestartStatus::GimbalYawRight, 0.5);
        break;
    case PrestartStatus::GimbalYawRight:
        nextGimbalStep(PrestartStatus::Ready, 0.5);
        break;
    case PrestartStatus::Ready:
        // This state is not left here, so the command is repeated at every step until lift-off
        // ends the calls to RunPrestart.
        CommandTower(ElementCommand::TowerReady);
        break;
    case PrestartStatus::Abort:
        dumpLevel = 0.0;
        CommandTower(ElementCommand::TowerAbortA);
        CommandTower(ElementCommand::TowerAbortB);
        // Moves on at once, so that the tower gets its abort commands a single time.
        prestartStatus = PrestartStatus::AbortWait;
        break;
    case PrestartStatus::AbortWait:
        // abortTimer counts up by the step length, so a wait is set by starting it below zero:
        // from -10 it ends after about 10 s.
        if (abortTimer > 0.0) {
            // Idle is set before the reset is called, so ResetAfterAbort already finds the
            // countdown ended and may set another state that lasts.
            prestartStatus = PrestartStatus::Idle;
            ResetAfterAbort();
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Autopilot feed and hatch
// ---------------------------------------------------------------------------------------------------------------

void CoreStage::FeedAutopilot() {
    // Tested before Step below, so that a failing autopilot is already switched off when it is
    // called in this step.
    if (autopilotMode == CoreAutopilotMode::Auto && !autopilot.IsOk()) {
        autopilotMode = CoreAutopilotMode::Manual;
        RefreshControlButtons();
    }
    CopyText(autopilotMessage, sizeof autopilotMessage, autopilot.GetStatusText());
    // Thrust of one engine at level A. The torque levers expect this figure per engine, and the
    // total below multiplies it by four.
    coreEngineThrust = (engines[0] ? GetThrusterMax(engines[0]) : 0.0) * serviceData.coreLevelA;
    autopilot.SetMaxTorque(coreEngineThrust * CoreTorqueLever + boosterThrust * BoosterTorqueLever);
    autopilot.SetThrust((coreEngineThrust + boosterThrust) * 4.0);
    const double mp = coreTank ? GetPropellantMass(coreTank) : 0.0;
    // The velocity the last reserve burn gives, down to the cut-off margin.
    const double burnt = core::FinalBurnReserve - core::CutoffMargin;
    // The rocket equation: 1 + burnt / (m - burnt) equals m / (m - burnt), with m the present mass
    // of fuel and empty stack. Burning 10 t of 110 t gives ln 1.1 = 0.095 times the exhaust
    // velocity, about 286 m/s at 3000 m/s.
    autopilot.SetDeltaV(core::EngineIspVacuum * std::log(1.0 + burnt / (mp + stackEmptyMass - burnt)));
    autopilot.Step(stepLength, autopilotMode == CoreAutopilotMode::Auto);
    // Once the main phase has ended, the reserve is set from the fuel now aboard, which makes the
    // next fuel check leave the main burn. The status test stops it from being moved again after
    // that.
    if (Code(enginesStatus) < Code(EnginesStatus::FuelLow) && autopilotMode == CoreAutopilotMode::Auto &&
        autopilot.IsMainPhaseEnded())
        SetCoreReserveFromFuel();
}

void CoreStage::AnimateHatch() {
    const double dt = stepLength;
    if (hatchState == HatchState::Closing) {
        // The end state is set one step after the position reaches its limit, so the final
        // position has been passed to the animation before the early return below takes over.
        if (hatchPosition > 0.0)
            hatchPosition = std::fmax(hatchPosition - HatchRate * dt, 0.0);
        else
            hatchState = HatchState::Closed;
    } else if (hatchState == HatchState::Opening) {
        if (hatchPosition < 1.0)
            hatchPosition = std::fmin(hatchPosition + HatchRate * dt, 1.0);
        else
            hatchState = HatchState::Open;
    } else {
        return;
    }
    if (hatchAnimation >= 0) SetAnimation(static_cast<UINT>(hatchAnimation), hatchPosition);
}

// ---------------------------------------------------------------------------------------------------------------
// Status texts
// ---------------------------------------------------------------------------------------------------------------

void CoreStage::FormatStatusLines() {
    // The lines are asked for at every step and mostly read the same: each is written again only when
    // what it shows has changed, and the joined text with it.
    StatusCache& c = statusCache;
    // Starts true until a joined text exists, so that the first call builds one even if no line
    // differs.
    bool changed = !c.valid;
    const char* message = messager.CurrentTextPointer();
    // Compares as many characters as the field can hold; a longer message would otherwise differ
    // from its own cut copy at every step.
    if (std::strncmp(messageText, message, sizeof messageText - 1) != 0) {
        CopyText(messageText, sizeof messageText, message);
        c.lineValid[0] = false;
    }
    if (prestartStatus == PrestartStatus::AbortWait && flightStatus == FlightStatus::Aborted) {
        CopyText(statusLines[0], sizeof statusLines[0], messageText);
        CopyText(statusLines[1], sizeof statusLines[1], rocketError);
        // Marked invalid although just written, because they hold abort texts: the normal lines
        // are rebuilt as soon as this state ends.
        c.lineValid[0] = c.lineValid[1] = false;
        changed = true;
    } else {
        const int seconds = BoundedInt(missionClock);
        // The clock text changes once per second, so most steps skip the formatting. A new text
        // also forces the first line to be rewritten.
        if (!c.clockValid || seconds != c.clockSeconds) {
            FormatClock(timerText, sizeof timerText, seconds);
            c.clockSeconds = seconds;
            c.clockValid = true;
            c.lineValid[0] = false;
        }
        const double km = std::fabs(altitude - serviceData.padAltitude) * 0.001;
        const int airspeed = BoundedInt(GetAirspeed());
        const long long hundredths = StatusHundredths(km);
        // A negative value means the rounding was uncertain. It says nothing about whether the
        // number changed, so the line is then always rewritten.
        if (!c.lineValid[0] || hundredths < 0 || hundredths != c.altitudeHundredths ||
            airspeed != c.airspeed) {
            if (hundredths < 0) {
                FormatCut(statusLines[0], sizeof statusLines[0],
                          "%s   altitude = %4.2f km   airspeed = %d m/s   %s", timerText, km, airspeed,
                          messageText);
            } else {
                FieldWriter w(statusLines[0], sizeof statusLines[0]);
                w.PutText(timerText);
                w.Put("   altitude = ");
                w.PutHundredths(hundredths);
                w.Put(" km   airspeed = ");
                w.PutInt(airspeed);
                w.Put(" m/s   ");
                w.PutText(messageText);
            }
            c.altitudeHundredths = hundredths;
            c.airspeed = airspeed;
            c.lineValid[0] = true;
            changed = true;
        }
        const bool withBoosters = Code(stageStatus) < Code(StageStatus::CoreOnly);
        // The booster figures are set to zero without boosters, so that leftover values cannot
        // cause a rewrite of a line that does not show them.
        const int percents[4] = {BoundedInt(coreFuelFraction * 100.0),
                                 BoundedInt(serviceData.coreLevelA * 100.0),
                                 withBoosters ? BoundedInt(boosterFuelFraction * 100.0) : 0,
                                 withBoosters ? BoundedInt(serviceData.boosterLevelA * 100.0) : 0};
        if (!c.lineValid[1] || withBoosters != c.withBoosters ||
            std::memcmp(percents, c.percents, sizeof percents) != 0) {
            char boosters[36] = "";
            if (withBoosters)
                FormatCut(boosters, sizeof boosters, "BOOSTERS: fuel %d%%, thrust %d%%", percents[2],
                          percents[3]);
            FormatCut(statusLines[1], sizeof statusLines[1], "CORE: fuel %d%%, thrust %d%%   %s", percents[0],
                      percents[1], boosters);
            c.withBoosters = withBoosters;
            std::memcpy(c.percents, percents, sizeof percents);
            c.lineValid[1] = true;
            changed = true;
        }
    }
    // The autopilot line: which of its forms, and what that form shows.
    int form;
    // Forms: 0 is an autopilot error, 1 is off before cut-off, 2 is an empty line from cut-off on,
    // 3 shows the target orbit in automatic mode.
    if (autopilotMode == CoreAutopilotMode::Manual)
        form = !autopilot.IsOk() ? 0 : (Code(enginesStatus) < Code(EnginesStatus::Cutoff) ? 1 : 2);
    else
        form = 3;
    // Compares just what the current form shows. The inclination is compared by its bits, so a NaN
    // equals itself and does not force a rewrite at every step, while 0 and -0, which print
    // differently, count as a change.
    const bool same =
        c.lineValid[2] && form == c.autopilotForm &&
        (form == 0   ? std::strncmp(autopilotMessage, c.autopilotMessage, sizeof c.autopilotMessage) == 0
         : form == 3 ? targetAltitudeKm == c.targetAltitudeKm &&
                           std::memcmp(&targetInclinationDeg, &c.targetInclinationDeg, sizeof(double)) == 0
                     : true);
    if (!same) {
        if (form == 0) {
            FormatCut(statusLines[2], sizeof statusLines[2], "AUTOPILOT: off, ERROR: %s", autopilotMessage);
            CopyText(c.autopilotMessage, sizeof c.autopilotMessage, autopilotMessage);
        } else if (form == 1) {
            CopyText(statusLines[2], sizeof statusLines[2], "AUTOPILOT: off");
        } else if (form == 2) {
            statusLines[2][0] = '\0';
        } else {
            FormatCut(statusLines[2], sizeof statusLines[2],
                      "AUTOPILOT: desired orbit altitude %d km, equatorial inclination %3.2f deg",
                      targetAltitudeKm, targetInclinationDeg);
            c.targetAltitudeKm = targetAltitudeKm;
            c.targetInclinationDeg = targetInclinationDeg;
        }
        c.autopilotForm = form;
        c.lineValid[2] = true;
        changed = true;
    }
    if (changed) {
        {
            // The inner block ends the writer's life, and with it writes the terminator, before
            // the text is marked valid.
            FieldWriter w(c.joined, sizeof c.joined);
            w.PutText(statusLines[0]);
            w.Put("\r\n");
            w.PutText(statusLines[1]);
            w.Put("\r\n");
            w.PutText(statusLines[2]);
        }
        c.valid = true;
    }
}

void CoreStage::GetStatusText(char* buffer) const {
    if (!buffer) return;
    // The caller's buffer has to hold the whole joined text and its terminator. Before the first
    // joined text exists, the lines are put together directly and cut at 256 bytes.
    if (statusCache.valid)
        std::memcpy(buffer, statusCache.joined, std::strlen(statusCache.joined) + 1);
    else
        FormatCut(buffer, 256, "%s\r\n%s\r\n%s", statusLines[0], statusLines[1], statusLines[2]);
}

void CoreStage::RefreshControls() {
    // The first post-step with focus, and Ctrl+Space, ask for the dialog.
    if (openDialogRequest && hasFocus) {
        OpenControls();
        openDialogRequest = false;
    }
    // SendMessageA returns only after the dialog has handled the message, so its handler runs
    // inside this step and sees the stage before the prestart and engine code have run.
    if (controlsDialog && (prestartStatus != PrestartStatus::Idle || flightStatus == FlightStatus::Aborted))
        SendMessageA(controlsDialog, WM_CONTROLS_STATUS, 0, reinterpret_cast<LPARAM>(this));
}

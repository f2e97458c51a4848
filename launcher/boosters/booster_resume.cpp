// The booster's resume line: what its scenario lines round or do not carry and a flight under way goes by
// (the gimbal and the level the core set, the step timer and positions before their rounding, the
// propellant trim still to come, the recovery autopilot's controller). A file without it loads as before.
#include <cmath>

#include "booster.h"
#include "booster_constants.h"
#include "toolkit/line_values.h"

namespace {

constexpr char kResumeKey[] = "FLIGHTSTATE";

// The exact value where the field holds what its line rounds it to (half a unit of the line's last
// decimal); else the line was edited and its value stands.
void Refine(LineValues& in, double& field, double halfUnit, double lo, double hi) {
    double exact = NAN;
    if (!in.Within(exact, lo, hi) || !std::isfinite(exact)) return;
    if (std::fabs(exact - field) <= halfUnit * (1 + 1e-9)) field = exact;
}

}  // namespace

void StrapOnBooster::SaveResumeLine(FILEHANDLE scn) const {
    std::string text = ExactText(phaseTimer);
    auto put = [&](double v) { text += ' ' + ExactText(v); };
    for (double v : {coreTrussPosition, pairTrussPosition, gearPosition, probePosition, chuteProgress,
                     chutePitchState, chuteYawState})
        put(v);
    put(throttle);
    put(gimbalState[0]);
    put(gimbalState[1]);
    for (int i = 0; i < 3; ++i) put(gimbalCommand[i]);
    put(propellantTrimPending ? 1 : 0);
    text += ' ' + controller.StateText();
    oapiWriteScenario_string(scn, kResumeKey, text.c_str());
}

bool StrapOnBooster::ParseResumeLine(const char* line) {
    if (!KeyMatches(line, kResumeKey)) return false;
    LineValues in(line + sizeof kResumeKey - 1);
    Refine(in, phaseTimer, 5e-7, -1e13, 1e13);
    for (double* p : {&coreTrussPosition, &pairTrussPosition, &gearPosition, &probePosition, &chuteProgress,
                      &chutePitchState, &chuteYawState})
        Refine(in, *p, 5e-5, 0, 1);
    in.Within(throttle, 0, 1);
    in.Within(gimbalState[0], 0, 1);
    in.Within(gimbalState[1], 0, 1);
    for (int i = 0; i < 3; ++i) in.Within(gimbalCommand[i], -1, 1);
    int trim = propellantTrimPending ? 1 : 0;
    in.Int(trim, 0, 1);
    propellantTrimPending = trim == 1;
    controller.ReadState(in);
    gimbalResumed = true;
    return true;
}

void StrapOnBooster::ApplyResumedGimbal() {
    if (!gimbalResumed) return;
    // The chambers point as the gimbal state did at the save (as UpdateGimbal turns it into a direction).
    const double r = BoosterConstants::GimbalRange;
    SetAnim(gimbalAnimPitch, gimbalState[0]);
    SetAnim(gimbalAnimYaw, gimbalState[1]);
    SineMemo& tx = gimbalAngles[0];
    SineMemo& ty = gimbalAngles[1];
    tx.Set((gimbalState[0] - 0.5) * 2.0 * r);
    ty.Set((gimbalState[1] - 0.5) * 2.0 * r);
    thrustDir = _V(ty.Sin(), -tx.Sin(), std::fabs(tx.Cos() * ty.Cos()));
    ApplyThrustDirection();
}

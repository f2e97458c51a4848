// The extension module's station-attitude autopilot and its main engine gimbal.
#include <algorithm>
#include <cmath>

#include "boom_module.h"
#include "toolkit/vessel_helpers.h"

using namespace station;

namespace {

// asin and acos arguments may round just past 1.
double Unit(double v) { return std::clamp(v, -1.0, 1.0); }

// Keeps the sign of v and returns pi - |v|: an error of 0.2 becomes about 2.94, and -0.2 becomes
// -2.94.
double TurnOver(double v) {
    // Upside down: the error grows toward pi so that the controller turns the stack over. An error of
    // exactly 0 is the farthest point, pi.
    if (v == 0.0) return Pi;
    return std::fabs(v) * (Pi - std::fabs(v)) / v;
}

}  // namespace

// asin covers only -pi/2 to pi/2, so a Sun on the -y side is folded over: x = 0.6, y = -0.8 gives
// asin 0.6435 and then pi - 0.6435, about 2.498. Near either end of the z axis the azimuth loses
// its meaning, and 0 asks for no bank.
double station::SunAzimuth(const VECTOR3& sun, double xyNorm) {
    const double x = sun.x, y = sun.y, z = sun.z;
    if (std::acos(Unit(std::fabs(z))) < SunCone) return 0.0;
    double A = std::asin(Unit(x / xyNorm));
    if (y < 0.0) {
        if (x > 0.0)
            A = Pi - A;
        else if (x < 0.0)
            A = -Pi - A;
    }
    return std::isfinite(A) ? A : 0.0;
}

// Both errors are 0 when the x and y axes are level, which holds with z straight up as well as
// straight down. Z.y tells the two apart: z down is the rest attitude, z up goes through TurnOver.
void station::VerticalErrors(const VECTOR3& X, const VECTOR3& Y, const VECTOR3& Z, double& pitch,
                             double& yaw) {
    pitch = std::asin(Unit(Y.y));
    yaw = -std::asin(Unit(X.y));
    if (Z.y > 0.0) {
        pitch = TurnOver(pitch);
        yaw = TurnOver(yaw);
    }
}

double station::StepToward(double target, double current, double maxStep) {
    const double d = target - current;
    if (d == 0.0) return current;
    // Cut to the remaining distance, so the result lands on target instead of swinging past it.
    const double step = std::min(maxStep, std::fabs(d));
    return d > 0.0 ? current + step : current - step;
}

// An engine at (0, 0, -8.191) with cg at (0, 0.1, 0) gives uy = 0.0122, a = -0.7 degrees and
// targetX = 0.15. Larger angles stop at one degree, and a cg on the engine itself leaves both
// targets at 0.5.
void station::GimbalTargets(const VECTOR3& cg, const VECTOR3& r, double& targetX, double& targetY) {
    const VECTOR3 d{cg.x - r.x, cg.y - r.y, cg.z - r.z};
    const double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    double ux = 0.0, uy = 0.0;
    if (n > 0.0 && std::isfinite(n)) {
        ux = Unit(d.x / n);
        uy = Unit(d.y / n);
    }
    const double a = std::clamp(-std::asin(uy), -OneDegree, OneDegree);
    const double b = std::clamp(std::asin(ux), -OneDegree, OneDegree);
    targetX = (1.0 + a / OneDegree) / 2.0;
    targetY = (1.0 + b / OneDegree) / 2.0;
}

// Undoes the mapping of GimbalTargets: 0.15 becomes -0.7 degrees, and the minus sign turns that
// into thrust with a positive y, toward the cg.
VECTOR3 station::GimbalDirection(double gimbalX, double gimbalY) {
    const double ax = 2.0 * (gimbalX - 0.5) * OneDegree;
    const double ay = 2.0 * (gimbalY - 0.5) * OneDegree;
    return {std::sin(ay), -std::sin(ax), std::fabs(std::cos(ax) * std::cos(ay))};
}

void StationBoomModule::ConfigureController() {
    controller.SetAngleDeadband(OneDegree);
    controller.SetRateDeadband(8.72664625997164e-07);
    controller.SetMaxLevel(1.0);
    controller.SetMaxRate({OneDegree, OneDegree, OneDegree});
    // The BoomTorque values at 300 m. UpdateThrusterRefs replaces them with those of the actual
    // extension, so it has to run after this method.
    controller.SetMaxTorque({6149560, 6149560, 110000});
    controller.SetPMI({62305, 62305, 3.3});
}

void StationBoomModule::UpdateSunDirection() {
    OBJHANDLE sun = oapiGetGbodyByName("Sun");
    if (!sun) return;
    VECTOR3 global{0, 0, 0}, local{0, 0, 0};
    oapiGetGlobalPos(sun, &global);
    Global2Local(global, local);
    VECTOR3 s{local.x / AU, local.y / AU, local.z / AU};
    const double n = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    // Keeps the last good direction; the negated test also catches NaN.
    if (!(n > 0.0) || !std::isfinite(n)) return;
    sunDirection = {s.x / n, s.y / n, s.z / n};
    sunXYNorm = std::sqrt(sunDirection.x * sunDirection.x + sunDirection.y * sunDirection.y);
}

void StationBoomModule::SetSunDirectionForTest(const VECTOR3& sun) {
    sunDirection = sun;
    sunXYNorm = std::sqrt(sun.x * sun.x + sun.y * sun.y);
}

void StationBoomModule::AutopilotStep() {
    if (oapiGetTimeAcceleration() > AutopilotWarpLimit) {
        ZeroAttitudeGroups(this);
        return;
    }
    const VECTOR3 unitAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) HorizonRot(unitAxes[i], horizonAxes[i]);
    const double A = SunAzimuth(sunDirection, sunXYNorm);
    double p = 0.0, q = 0.0;
    VerticalErrors(horizonAxes[0], horizonAxes[1], horizonAxes[2], p, q);
    controller.SetErrors({p, q, -A});
    controller.Update(lastStep, autopilotOn == 1);

    thrustersFiring = false;
    // SetGroupLevel skips zero levels, so the levels of the previous step have to be cleared
    // first.
    ZeroAttitudeGroups(this);
    const auto& lv = controller.levels();
    SetGroupLevel(THGROUP_ATT_PITCHDOWN, lv[1]);
    SetGroupLevel(THGROUP_ATT_PITCHUP, lv[0]);
    SetGroupLevel(THGROUP_ATT_YAWLEFT, lv[2]);
    SetGroupLevel(THGROUP_ATT_YAWRIGHT, lv[3]);
    SetGroupLevel(THGROUP_ATT_BANKLEFT, lv[4]);
    SetGroupLevel(THGROUP_ATT_BANKRIGHT, lv[5]);
}

void StationBoomModule::SetGroupLevel(THGROUP_TYPE group, double level) {
    // The groups share thrusters: writing 0 to an idle bank group would shut down thrusters just
    // lit for pitch or yaw.
    if (level == 0.0) return;
    SetThrusterGroupLevel(group, level);
    if (level > FiringThreshold) thrustersFiring = true;
}

void StationBoomModule::ToggleAutopilot() {
    thrustersFiring = false;
    // Switching on needs the docked state and switching off a fully deployed boom, so the
    // autopilot cannot be dropped while the boom extends.
    if (autopilotOn == 0) {
        if (!IsModule(BoomModuleState::Docked)) return;
        ZeroAttitudeGroups(this);
        autopilotOn = 1;
    } else if (autopilotOn == 1) {
        if (!IsBoom(BoomState::Deployed)) return;
        ZeroAttitudeGroups(this);
        autopilotOn = 0;
    }
}

void StationBoomModule::GimbalMainEngine(const VECTOR3& cg) {
    THRUSTER_HANDLE m = boomThrusters[0];
    if (!m) return;
    VECTOR3 r{0, 0, 0};
    GetThrusterRef(m, r);
    double tx = 0.5, ty = 0.5;
    GimbalTargets(cg, r, tx, ty);
    // The step length in seconds is the largest change of state, so the full two degrees of travel
    // take one second.
    gimbalX = StepToward(tx, gimbalX, lastStep);
    gimbalY = StepToward(ty, gimbalY, lastStep);
    SetAnim(gimbalXAnimation, gimbalX);
    SetAnim(gimbalYAnimation, gimbalY);
    SetThrusterDir(m, GimbalDirection(gimbalX, gimbalY));
}

void StationBoomModule::clbkPreStep(double, double simdt, double) {
    lastStep = simdt;
    VECTOR3 cg{0, 0, 0};
    if (!GetSuperstructureCG(cg)) cg = {0, 0, 0};
    GimbalMainEngine(cg);
}

// The probe's Earth-pointing autopilot: pointing errors into the attitude-rate controller, its levels onto
// the six attitude groups, off by itself once aligned and still.
#include <algorithm>
#include <cmath>

#include "probe/probe.h"
#include "toolkit/vessel_helpers.h"

namespace {

// Attitude thruster reference points: pitch and yaw torque (|B.z| + |A.z|) x 260, bank |A.y| x 1040.
constexpr VECTOR3 RefA{1.75, 0.414, -1.672};
constexpr VECTOR3 RefB{1.75, 0.414, -1.83};

}  // namespace

// The pitch error is the angle between the vector's shadow in the yz plane and +z, the yaw error
// the same in the xz plane. The arc cosine gives only a size, so the sign comes from d.y or d.x.
// For (0, 0.6, 0.8) the pitch cosine is 0.8 / 1, giving -0.6435 because d.y is positive, and the
// yaw cosine is 0.8 / 0.8, giving 0.
probe::PointingErrors probe::PointingErrorsFor(const VECTOR3& d, double yzNorm, double xzNorm) {
    PointingErrors e;
    if (yzNorm > 0.0) {
        const double a = std::acos(std::clamp(d.z / yzNorm, -1.0, 1.0));
        e.pitch = d.y < 0.0 ? a : -a;
    }
    if (xzNorm > 0.0) {
        const double b = std::acos(std::clamp(d.z / xzNorm, -1.0, 1.0));
        e.yaw = d.x < 0.0 ? -b : b;
    }
    return e;
}

void DeepSpaceProbe::ConfigureController() {
    // Pitch and yaw get (1.83 + 1.672) x 260 = 910.52, bank gets 0.414 x 1040 = 430.56.
    const double pitchYaw = (std::fabs(RefB.z) + std::fabs(RefA.z)) * 260.0;
    const double bank = std::fabs(RefA.y) * 1040.0;
    // This equals AlignmentThreshold, the angle AutopilotStep tests before switching off, so the
    // two belong together.
    controller.SetAngleDeadband(0.01 * RAD);
    controller.SetRateDeadband(0.000001 * RAD);
    controller.SetMaxLevel(1.0);
    controller.SetMaxRate(_V(RAD, RAD, RAD));
    controller.SetMaxTorque(_V(pitchYaw, pitchYaw, bank));
    controller.SetPMI(_V(45, 45, 63));
}

void DeepSpaceProbe::UpdateEarthDirection() {
    OBJHANDLE earth = oapiGetGbodyByName("Earth");
    if (!earth) return;  // the last vector and distance stay
    VECTOR3 global{0, 0, 0}, local{0, 0, 0};
    oapiGetGlobalPos(earth, &global);
    Global2Local(global, local);
    local /= probe::AstronomicalUnit;
    const double distance = length(local);
    // The negated comparison also catches a distance that is not a number. Leaving before the
    // first assignment keeps distance, vector and norms from the same reading.
    if (!(distance > 0.0) || !std::isfinite(distance)) return;  // at Earth's centre no direction exists
    earthDistance = distance;
    earthDirection = local / distance;
    earthXZNorm = std::sqrt(earthDirection.x * earthDirection.x + earthDirection.z * earthDirection.z);
    earthYZNorm = std::sqrt(earthDirection.y * earthDirection.y + earthDirection.z * earthDirection.z);
}

void DeepSpaceProbe::AutopilotStep() {
    if (oapiGetTimeAcceleration() > probe::TimeAccelerationLimit)
        oapiSetTimeAcceleration(probe::TimeAccelerationLimit);
    lastErrors = probe::PointingErrorsFor(earthDirection, earthYZNorm, earthXZNorm);
    controller.SetErrors(_V(lastErrors.pitch, lastErrors.yaw, 0.0));
    // The controller works on the direction UpdateEarthDirection stored last, so that method has
    // to run first for the errors to be current.
    controller.Update(lastStep, autopilotOn == 1);
    // The loop below writes only levels other than 0, so a group whose level has dropped to 0
    // would keep its old thrust without this reset.
    ZeroAttitudeGroups(this);
    const auto& level = controller.levels();
    const std::pair<THGROUP_TYPE, size_t> outputs[] = {
        {THGROUP_ATT_PITCHDOWN, 1}, {THGROUP_ATT_PITCHUP, 0},  {THGROUP_ATT_YAWLEFT, 2},
        {THGROUP_ATT_YAWRIGHT, 3},  {THGROUP_ATT_BANKLEFT, 4}, {THGROUP_ATT_BANKRIGHT, 5}};
    for (const auto& [group, i] : outputs)
        if (level[i] != 0.0) SetThrusterGroupLevel(group, level[i]);
    // Bank has no angle error and counts only through the rotation test. Without an Earth vector
    // both errors are 0, so the end of the rotation alone switches the autopilot off.
    if (std::fabs(lastErrors.pitch) < probe::AlignmentThreshold &&
        std::fabs(lastErrors.yaw) < probe::AlignmentThreshold && controller.RotationStopped()) {
        ZeroAttitudeGroups(this);
        autopilotOn = 0;
    }
}

void DeepSpaceProbe::ToggleAutopilot() {
    // The condition covers both directions: while the ion engine gives thrust, the call changes
    // nothing.
    if (!release.Is(ReleaseState::Deployed) || IonLevel() > 0.0) return;
    if (autopilotOn != 1) {
        autopilotOn = 1;
    } else {
        autopilotOn = 0;
        // The groups hold the levels of the last step until something resets them.
        ZeroAttitudeGroups(this);
    }
}

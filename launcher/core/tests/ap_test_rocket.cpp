/*
 * Flies a four-engine rocket under the launch autopilot and records what happened. Launch arms the
 * autopilot and starts the ignition delay; from then on each post-step sets the thrust, turns the
 * nozzles, tells the autopilot what torque and thrust it has, steps it and stores a sample. The
 * nozzles are steered before the autopilot runs, so its outputs take effect one step later.
 */
#include "launcher/core/tests/ap_test_rocket.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMaxGimbal = 7 * launch_ap::Degree;
const VECTOR3 kPmi = {76, 76, 2};

// Engines 1 to 4: (+x, +y), (-x, +y), (+x, -y), (-x, -y), as on the core.
VECTOR3 EnginePosition(int i) {
    const double o = ApTestRocket::EngineOffset;
    return {i % 2 == 0 ? o : -o, i < 2 ? o : -o, -ApTestRocket::EngineArm};
}

// Moves at one unit per second without overshooting, so a nozzle state crosses its whole range, 14
// degrees, in one second.
double StepToward(double dt, double value, double target) {
    if (value < target) return std::min(value + dt, target);
    if (value > target) return std::max(value - dt, target);
    return value;
}

}  // namespace

ApTestRocket::ApTestRocket(OBJHANDLE hVessel, int flightmodel)
    : VESSEL2(hVessel, flightmodel), autopilot(hVessel) {}

void ApTestRocket::clbkSetClassCaps(FILEHANDLE) {
    SetSize(15);
    SetEmptyMass(EmptyMass);
    SetPMI(kPmi);
    SetCrossSections({60, 60, 12.6});
    // Standing on its tail.
    SetTouchdownPoints({0, 2, -EngineArm}, {-1.732, -1, -EngineArm}, {1.732, -1, -EngineArm});
    tank = CreatePropellantResource(PropellantMass);
    for (int i = 0; i < 4; ++i)
        engines[i] = CreateThruster(EnginePosition(i), {0, 0, 1}, EngineThrust, tank, EngineIsp);
    CreateThrusterGroup(engines, 4, THGROUP_MAIN);
    // The same inertia that the host was given, so the autopilot reckons with the body it actually
    // turns.
    autopilot.SetInertia(kPmi);
}

bool ApTestRocket::Launch(double speedRatio) {
    // When Arm refuses, active and launchTime stay as they were.
    if (!autopilot.Arm(0.5, 200, 7500, launch_ap::DefaultSpeedRatio, speedRatio)) return false;
    active = true;
    launchTime = oapiGetSimTime();
    return true;
}

void ApTestRocket::SteerEngines(double dt) {
    // The levels of the previous autopilot step, from lift-off on.
    const bool flying = active && !GroundContact();
    const double* o = autopilot.outputs;
    const double p = flying ? (o[0] - o[1]) * kMaxGimbal : 0;
    const double y = flying ? (o[2] - o[3]) * kMaxGimbal : 0;
    const double r = flying ? (o[4] - o[5]) * kMaxGimbal : 0;
    // Four deflections for pitch, then four for yaw. Roll enters with opposite signs on opposite
    // sides of the axis, so its side forces add up to a turn about the axis and cancel as a push.
    const double targets[8] = {p - r, p + r, p - r, p + r, y - r, y - r, y + r, y + r};
    for (int i = 0; i < 8; ++i) {
        // Maps -7 to +7 degrees onto 0 to 1, with 0.5 as centred. Full pitch plus full roll asks
        // for 14 degrees, which gives 1.5 and is held at 1.
        const double state = std::clamp((targets[i] + kMaxGimbal) / (2 * kMaxGimbal), 0.0, 1.0);
        nozzleStates[i] = StepToward(dt, nozzleStates[i], state);
    }
    for (int i = 0; i < 4; ++i) {
        const double a = (nozzleStates[i] - 0.5) * 2 * kMaxGimbal;
        const double b = (nozzleStates[4 + i] - 0.5) * 2 * kMaxGimbal;
        SetThrusterDir(engines[i], {std::sin(b), -std::sin(a), std::fabs(std::cos(a) * std::cos(b))});
    }
}

void ApTestRocket::clbkPostStep(double simt, double simdt, double) {
    if (active && simt - launchTime >= IgnitionDelay) {
        // Full thrust, held below the acceleration limit.
        level = std::min(1.0, AccelerationLimit * GetMass() / (4 * EngineThrust));
    } else {
        level = 0;
    }
    for (THRUSTER_HANDLE th : engines) SetThrusterLevel(th, level);
    SteerEngines(simdt);

    const double engineThrust = EngineThrust * level;
    const double pitchLever = 4 * EngineArm * std::sin(kMaxGimbal);
    // Each engine adds roll torque through both its x and its y deflection, hence the factor 2.
    const double bankLever = 4 * 2 * EngineOffset * std::sin(kMaxGimbal);
    autopilot.SetMaxTorque({engineThrust * pitchLever, engineThrust * pitchLever, engineThrust * bankLever});
    autopilot.SetThrust(4 * engineThrust);
    autopilot.SetDeltaV(deltaV);
    // Read before Step, which may move on to another phase.
    const int ranPhase = autopilot.phase;
    autopilot.Step(simdt, active);

    VECTOR3 h = {0, 0, 0};
    GetHorizonAirspeedVector(h);
    double heading = std::atan2(h.x, h.z);
    // Due west gives -90 degrees from atan2, stored as 270.
    if (heading < 0) heading += 2 * launch_ap::Pi;
    Sample s{simt,
             ranPhase,
             autopilot.phase,
             autopilot.status,
             autopilot.attitudeErrors,
             {},
             oapiGetTimeAcceleration(),
             GetAltitude(),
             h.y,
             autopilot.flightPathAngle,
             autopilot.targetFlightPathAngle,
             heading,
             autopilot.IsMainPhaseEnded()};
    std::copy(std::begin(autopilot.outputs), std::end(autopilot.outputs), s.outputs);
    samples.push_back(s);
}

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) { return new ApTestRocket(hvessel, flightmodel); }

DLLCLBK void ovcExit(VESSEL* vessel) { delete static_cast<ApTestRocket*>(vessel); }

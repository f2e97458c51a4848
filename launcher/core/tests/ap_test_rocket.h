// A small test rocket that flies the launch autopilot in the host stand-in:
// four gimballed engines steered from the autopilot's six levels the way the
// core stage steers its own, and a record of every step.
#pragma once

#include <vector>

#include "hl/hostapi.h"
#include "launcher/core/launch_autopilot.h"

class ApTestRocket : public VESSEL2 {
public:
    struct Sample {
        double time;
        int ranPhase;  // the phase whose branch ran in this step
        int phase;     // the phase after it
        int status;
        VECTOR3 errors;
        double outputs[6];
        double warp;
        double altitude;
        double verticalSpeed;
        double flightPathAngle;
        double targetFlightPathAngle;
        double heading;  // of the airspeed, from north toward east
        bool mainPhaseEnded;
    };

    static constexpr double EmptyMass = 20000;
    static constexpr double PropellantMass = 180000;
    static constexpr double EngineThrust = 687500;  // each of four
    static constexpr double EngineIsp = 3500;
    static constexpr double EngineArm = 15;      // engines this far behind the centre of gravity
    static constexpr double EngineOffset = 1.5;  // and this far off the axis, in x and y
    static constexpr double AccelerationLimit = 3 * 9.81;
    static constexpr double IgnitionDelay = 2;  // s from the launch order

    ApTestRocket(OBJHANDLE hVessel, int flightmodel);

    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkPostStep(double simt, double simdt, double mjd) override;

    // The launch order: arms the autopilot and hands the rocket to it.
    bool Launch(double speedRatio = launch_ap::DefaultSpeedRatio);

    LaunchAutopilot autopilot;
    bool active = false;
    double launchTime = -1;
    double deltaV = 0;  // handed to the autopilot as the reserve burn's velocity change
    std::vector<Sample> samples;

private:
    void SteerEngines(double dt);

    PROPELLANT_HANDLE tank = nullptr;
    THRUSTER_HANDLE engines[4] = {};
    double nozzleStates[8] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    double level = 0;
};

// Launch autopilot of the core stage: targets, arming, launch azimuth, the
// flight phases and the main-phase guidance. The six controller levels it
// leaves in `outputs` are turned into engine gimbal demands by the core.
#pragma once

#include <cstddef>
#include <string>

#include "hl/hostapi.h"
#include "toolkit/attitude_controller.h"

enum class AutopilotStatus : int {
    NoReferenceBody = 0,
    InvalidInclination = 1,
    InvalidAltitude = 2,
    VerticalStabilizationFailure = 3,
    TurnFailure = 4,
    ManeuverFailure = 5,
    Ready = 6,
    ChambersLock = 7,
    VerticalStabilization = 8,
    TurnToHeading = 9,
    MainPhase = 10,
    ShutdownPreparation = 11,
};

enum class AutopilotPhase : int {
    Ready = 0,
    ChambersLock = 1,
    VerticalStabilization = 2,
    TurnToHeading = 3,
    MainPhase = 4,
    ShutdownPreparation = 5,
    Hold = 6,
};

namespace launch_ap {
inline constexpr double Pi = 3.14159265358979;
inline constexpr double HalfPi = 1.570796326794895;
inline constexpr double ThreeHalfPi = 4.712388980384685;
inline constexpr double TwoPi = 6.28318530717958;
inline constexpr double Degree = 0.017453292519943278;
inline constexpr double TenthDegree = 0.0017453292519943279;
// 500 degrees: no inclination set.
inline constexpr double InclinationNotSet = 8.72664625997164;
// Half a unit of the last digit of a saved inclination (0.00005 degree).
inline constexpr double SavedInclinationPrecision = 0.00005 * Degree;
// 79.5 degrees: elevation of the turn direction and end of the turn.
inline constexpr double TurnElevation = 1.3875367553354907;
inline constexpr double GravitationalConstant = 6.67259e-11;
// Upper bound of the speed ratio the core arms with; also used for predictions.
inline constexpr double DefaultSpeedRatio = 0.9923;
// Altitudes a launch can have to do with, read from a scenario: a thousand km below the mean radius to a
// million km above it (a target beyond the setters' range is still read, and refused at the launch order).
inline constexpr double MinAltitude = -1e6;
inline constexpr double MaxAltitude = 1e9;
// Altitudes the autopilot notes in flight: as far as the host keeps a vessel from the body's centre.
inline constexpr double MaxFlightAltitude = 1e13;
}  // namespace launch_ap

class LaunchAutopilot {
public:
    explicit LaunchAutopilot(OBJHANDLE vessel);

    // Targets and arming.
    bool Arm(double lockRise, double stabilizationAltitude, double turnFailAltitude, double maxSpeedRatio,
             double speedRatio);
    void Reset();
    bool IsOk() const { return status >= static_cast<int>(AutopilotStatus::Ready); }
    const char* GetStatusText() const;

    double GetTargetAltitude() const { return targetAltitude; }
    bool SetTargetAltitude(double altitude);
    double GetTargetInclination() const { return targetInclination; }
    bool SetTargetInclination(double inclination, double latitude);
    bool IsInclinationSet() const { return targetInclination != launch_ap::InclinationNotSet; }
    void EnableInclination(bool on);

    static double MinInclination(double latitude);
    static bool IsInclinationReachable(double inclination, double latitude);

    double PredictAzimuth(double latitude, double maxSpeedRatio);

    void SaveState(FILEHANDLE scn) const;
    // Test hook: starts afresh what the scenario line does not carry, as loading the line into a new
    // autopilot does (the controller as constructed, with this one's inertia; the flight data and step inputs
    // as constructed; the line's fields as it reads them back).
    void RestartAsLoaded();
    // report: name refused values (false for a line the autopilot wrote itself).
    bool ParseLine(const char* line, bool report = true);
    // The text after the LAUNCHAP_DATA key, whole.
    std::string StateLine() const;
    // LAUNCHAP_FLIGHT: what LAUNCHAP_DATA rounds or leaves out, written exact (the line's fields before their
    // rounding, the flight data and the controller). A file without it
    // loads as before; its fields refine the data line's only where they round to what that line holds.
    std::string FlightStateText() const;
    void SaveFlightState(FILEHANDLE scn) const;
    bool ParseFlightLine(const char* line, bool report = true);
    // The text after the LAUNCHAP_DATA key, cut at `size`.
    void FormatStateLine(char* buffer, std::size_t size) const;

    void UpdatePlanetData();
    // Planet values from a body's mass, rotation period and radius.
    void SetPlanet(double mass, double period, double radius);
    double ComputeLaunchAzimuth(double latitude, bool followLatitudeTrend) const;
    void UpdateTargetSpeedRatio(double maxSpeedRatio);
    void InitLaunchGeometry();

    // Per step.
    void Step(double simdt, bool active);
    void SetInertia(const VECTOR3& pmi) { controller.SetPMI(pmi); }
    void SetMaxTorque(const VECTOR3& torque) { controller.SetMaxTorque(torque); }
    void SetThrust(double value) {
        previousThrust = thrust;
        thrust = value;
    }
    void SetDeltaV(double value) { deltaV = value; }
    void SetTorqueOffset(const VECTOR3& torque) { controller.SetTorqueOffset(torque); }
    void BeginShutdownPreparation() { phase = static_cast<int>(AutopilotPhase::ShutdownPreparation); }
    void BeginHold() { phase = static_cast<int>(AutopilotPhase::Hold); }
    bool IsMainPhaseEnded() const { return mainPhaseEnded; }

    double PitchProgram(double h) const;
    // Elevation of the airspeed vector h; at rest the previous angle stands.
    static double FlightPathAngle(const VECTOR3& h, double airspeed, double previous);
    // Errors that turn the longitudinal axis toward horizon-frame direction t, rolled over.
    VECTOR3 ErrorsToward(const VECTOR3& t, double bank) const;
    // Errors that point the longitudinal axis straight up.
    VECTOR3 VerticalErrors() const;
    // Elevation of the thrust that holds the flight path against the other forces.
    double ThrustElevation(const VECTOR3& deltaVelocity) const;

    // Target data.
    OBJHANDLE vessel;
    AttitudeController controller;
    double outputs[6] = {0, 0, 0, 0, 0, 0};
    int status = static_cast<int>(AutopilotStatus::Ready);
    int phase = static_cast<int>(AutopilotPhase::Ready);
    bool planetDataReady = false;
    bool mainPhaseEnded = false;
    double targetAltitude = 200000;
    double targetInclination = launch_ap::InclinationNotSet;
    double speedRatio = launch_ap::DefaultSpeedRatio;
    double circularSpeed = 7909.786176839281;
    double targetAngularMomentum = 0;
    double launchLongitude = 0;
    double launchLatitude = 0;
    double launchAzimuth = 0;
    VECTOR3 turnDirection = {0, 0, 1};
    double startAltitude = 0;
    double lockRise = 5.0;
    double stabilizationAltitude = 200;
    double turnFailAltitude = 8000;
    double mainPhaseStartAltitude = 0;
    double deltaV = 0;
    OBJHANDLE referenceBody = nullptr;
    double planetRadius = 6371010;
    double rotationPeriod = 86164.09;
    double planetMass = 5.973698968e24;
    double gm = 398678695425352;
    double launchSiteRotationSpeed = 0;

    // Flight data and step inputs.
    double stepLength = 0.01;
    double altitude = 0;
    double radius = 6371010;
    double latitude = 0;
    double previousLatitude = 0;
    double pitch = 0;
    VECTOR3 axisX = {1, 0, 0};
    VECTOR3 axisY = {0, 1, 0};
    VECTOR3 axisZ = {0, 0, 1};
    VECTOR3 horizonAirspeed = {0, 0, 0};
    double airspeed = 0;
    double flightPathAngle = 0;
    VECTOR3 surfaceVelocity = {0, 0, 0};
    VECTOR3 previousInertialVelocity = {0, 0, 0};
    double speed = 0;
    double requiredSpeed = 0;
    double targetFlightPathAngle = 0;
    double mass = 1.0;
    double previousMass = 1.0;
    double thrust = 0;
    double previousThrust = 0;
    VECTOR3 attitudeErrors = {0, 0, 0};

private:
    void UpdateFlightData(VESSEL* v);
    void StepVerticalStabilization();
    void StepTurnToHeading(VESSEL* v);
    void StepMainPhase(VESSEL* v);
    void StepShutdownPreparation(VESSEL* v);
    void StepHold();
    void CheckMainPhaseEnd();
};

// Texts of the controls dialog and the autopilot page. `onGround`: the core
// touches the ground; `havePosition`: the host gave its equatorial position.
// While the core is not idle the prediction runs on a copy, so that the armed
// speed ratio stays as it was armed.
void FormatLaunchAzimuthText(LaunchAutopilot& autopilot, bool idle, bool onGround, bool havePosition,
                             double latitude, char* buffer, std::size_t size);
void FormatLaunchPointText(bool onGround, bool havePosition, double longitude, double latitude, char* buffer,
                           std::size_t size);

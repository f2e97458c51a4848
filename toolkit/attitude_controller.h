// Attitude-rate controller: turns per-axis attitude errors into the levels of
// the six attitude thruster groups (pitch up/down, yaw left/right, bank
// left/right), under rate limits and angle/rate deadbands.
//
// Owner's calling order: construct with the vessel handle, set up once, then
// every simulation step SetErrors, optionally SetTorqueOffset, Update, and
// apply levels() to the groups THGROUP_ATT_PITCHUP + index.
#pragma once

#include <array>
#include <string>

#include "hl/hostapi.h"
#include "toolkit/line_values.h"

class AttitudeController {
public:
    // Rate limit upper bound per axis: 30 degrees per second.
    static const VECTOR3 DefaultMaxRate;
    // Stop angle per axis below time acceleration 20; also the knee of the target-rate law.
    static const VECTOR3 NominalStopAngle;
    // An error of exactly this value marks an axis as not controlled.
    static constexpr double FreeAxis = 4.0 * 3.14159265358979;
    // Above this time acceleration (strictly) the accelerated law runs.
    static constexpr double TimeAccelerationThreshold = 20.0;
    static constexpr double Degree = 0.017453292519943278;
    static constexpr double KneeAngle = 1.0471975511965965;  // 60 degrees

    explicit AttitudeController(OBJHANDLE vessel);

    void SetPMI(const VECTOR3& pmi);
    void SetMaxTorque(const VECTOR3& maxTorque);
    void SetResponseTime(double responseTime);
    void SetMaxLevel(double maxLevel);        // levelCap follows at the next active Update
    void SetMaxRate(const VECTOR3& maxRate);  // rate limits follow at the next measurement
    void SetErrors(const VECTOR3& errors);    // previous errors keep the current ones
    void SetRateDeadband(double rateDeadband);
    void SetAngleDeadband(double angleDeadband);
    void SetKillrotAssist(bool on);
    void SetSuppressNavmodes(bool on);
    void SetAdaptiveInertia(bool on);
    void SetTorqueOffset(const VECTOR3& offset);  // acts on the next Update only

    // True when every component of the measured angular velocity is below the rate deadband.
    bool RotationStopped() const;

    // One control step; afterwards levels() holds the new output.
    void Update(double simdt, bool active);

    // What one Update carries into the next (its levels, errors and measured angular velocity); the rest is
    // set up or measured anew. A save that holds it resumes the control exactly.
    void RestoreCarriedState(const std::array<double, 6>& levels, const VECTOR3& errors,
                             const VECTOR3& angularVelocity);
    // What one step leaves for the next (levels, rates, inertia, errors, limits), as the numbers of a
    // scenario line written exact, and read back from one: a flight resumed from a save steers on as it
    // was. A number missing or outside what its field can hold keeps the field as it is.
    std::string StateText() const;
    void ReadState(LineValues& in);

    // Output: level i belongs to the host group THGROUP_ATT_PITCHUP + i.
    const std::array<double, 6>& levels() const { return levels_; }
    const std::array<double, 6>& previousLevels() const { return previousLevels_; }

    // Read-only view of the rest of the state.
    OBJHANDLE vessel() const { return vessel_; }
    const VECTOR3& maxRate() const { return maxRate_; }
    double angleDeadband() const { return angleDeadband_; }
    double rateDeadband() const { return rateDeadband_; }
    double halfAngleDeadband() const { return halfAngleDeadband_; }
    double doubleRateDeadband() const { return doubleRateDeadband_; }
    double responseTime() const { return responseTime_; }
    double maxLevel() const { return maxLevel_; }
    double levelCap() const { return levelCap_; }
    double timeAcceleration() const { return timeAcceleration_; }
    bool killrotAssist() const { return killrotAssist_; }
    bool suppressNavmodes() const { return suppressNavmodes_; }
    bool adaptiveInertia() const { return adaptiveInertia_; }
    const VECTOR3& angularVelocity() const { return angularVelocity_; }
    const VECTOR3& previousAngularVelocity() const { return previousAngularVelocity_; }
    const VECTOR3& targetRate() const { return targetRate_; }
    const VECTOR3& pmi() const { return pmi_; }
    const VECTOR3& inertia() const { return inertia_; }
    const VECTOR3& maxTorque() const { return maxTorque_; }
    const VECTOR3& torque() const { return torque_; }
    const VECTOR3& rateLimit() const { return rateLimit_; }
    const VECTOR3& torqueOffset() const { return torqueOffset_; }
    const VECTOR3& errors() const { return errors_; }
    const VECTOR3& previousErrors() const { return previousErrors_; }
    double mass() const { return mass_; }

    // Target rate of one axis up to time acceleration 20 (error, previous error, rate limit).
    double TargetRate(double e, double ePrev, double w) const;
    // Target rate of one axis above time acceleration 20
    // (error, previous error, angular velocity, step h = 2 * simdt, rate limit).
    double AcceleratedTargetRate(double e, double ePrev, double omega, double h, double w) const;

private:
    friend struct AttitudeControllerTestAccess;

    void Measure(VESSEL* v, double simdt);
    // The measurement once the host values are read.
    void Absorb(double timeAcceleration, double mass, const VECTOR3& angularVelocity, double simdt);
    void ComputeTorque(double T);
    void ComputeLevels();
    // Torque law with time constant T, then the levels.
    void Control(double T);
    bool InDeadband(double e, double ePrev) const;

    std::array<double, 6> levels_{};
    std::array<double, 6> previousLevels_{};
    OBJHANDLE vessel_;
    VECTOR3 maxRate_;
    double angleDeadband_ = 0.0017453292519943279;
    double rateDeadband_ = 0.0001;
    double responseTime_ = 1.0;
    double maxLevel_ = 0.3;
    double levelCap_ = 0.3;
    double halfAngleDeadband_ = 0.0017453292519943279 / 2.0;
    double doubleRateDeadband_ = 0.0002;
    double timeAcceleration_ = 1.0;
    bool killrotAssist_ = false;
    bool suppressNavmodes_ = false;
    bool adaptiveInertia_ = true;
    VECTOR3 angularVelocity_;
    VECTOR3 previousAngularVelocity_;
    VECTOR3 targetRate_;
    VECTOR3 pmi_;
    VECTOR3 inertia_;
    VECTOR3 maxTorque_;
    VECTOR3 torque_;
    VECTOR3 rateLimit_;
    VECTOR3 torqueOffset_;
    VECTOR3 errors_;
    VECTOR3 previousErrors_;
    double mass_ = 1.0;
};

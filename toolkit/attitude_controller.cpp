/*
 * Runs one control step as a chain: measure the vessel, derive inertia and a rate limit, choose a
 * target rate per axis, turn the rate gap into torque, and turn torque into thruster levels. Each
 * link leaves its result in member fields that the next one reads, so the order inside Update
 * matters. The levels of one step also serve the following step, which compares them with the rate
 * change they caused to estimate inertia. Without active control, the same torque and level links
 * can still assist the host's kill rotation mode with a target rate of zero.
 */
#include "toolkit/attitude_controller.h"

#include <cmath>
#include <limits>

const VECTOR3 AttitudeController::DefaultMaxRate{0.5235987755982984, 0.5235987755982984, 0.5235987755982984};
const VECTOR3 AttitudeController::NominalStopAngle{1.0471975511965965, 1.0471975511965965,
                                                   1.0471975511965965};

namespace {

constexpr VECTOR3 Zero{0.0, 0.0, 0.0};

// Modes switched off while the controller flies: the automatic attitude modes, then kill rotation.
constexpr int ActiveOffOrder[] = {NAVMODE_HLEVEL,     NAVMODE_PROGRADE, NAVMODE_RETROGRADE, NAVMODE_NORMAL,
                                  NAVMODE_ANTINORMAL, NAVMODE_HOLDALT,  NAVMODE_KILLROT};

}  // namespace

// Inertia and maximum torque start at zero, so SetPMI and SetMaxTorque belong before the first
// active Update. Until then, with no torque offset, the torque ratio is 0/0 and no group fires.
AttitudeController::AttitudeController(OBJHANDLE vessel)
    : vessel_(vessel),
      maxRate_(DefaultMaxRate),
      angularVelocity_(Zero),
      previousAngularVelocity_(Zero),
      targetRate_(Zero),
      pmi_(Zero),
      inertia_(Zero),
      maxTorque_(Zero),
      torque_(Zero),
      rateLimit_(DefaultMaxRate),
      torqueOffset_(Zero),
      errors_(Zero),
      previousErrors_(Zero) {}

// These are moments per unit of mass: Absorb multiplies them by the vessel's current mass at each
// measurement.
void AttitudeController::SetPMI(const VECTOR3& pmi) { pmi_ = pmi; }
void AttitudeController::SetMaxTorque(const VECTOR3& maxTorque) { maxTorque_ = maxTorque; }
void AttitudeController::SetResponseTime(double responseTime) { responseTime_ = responseTime; }
void AttitudeController::SetMaxLevel(double maxLevel) { maxLevel_ = maxLevel; }
void AttitudeController::SetMaxRate(const VECTOR3& maxRate) { maxRate_ = maxRate; }

// Call once per step: a second call with the same errors makes current and previous equal, which
// hides the sign change or growth InDeadband looks for.
void AttitudeController::SetErrors(const VECTOR3& errors) {
    previousErrors_ = errors_;
    errors_ = errors;
}

void AttitudeController::SetRateDeadband(double rateDeadband) {
    rateDeadband_ = rateDeadband;
    doubleRateDeadband_ = 2.0 * rateDeadband;
}

void AttitudeController::SetAngleDeadband(double angleDeadband) {
    angleDeadband_ = angleDeadband;
    halfAngleDeadband_ = angleDeadband / 2.0;
}

void AttitudeController::SetKillrotAssist(bool on) { killrotAssist_ = on; }
void AttitudeController::SetSuppressNavmodes(bool on) { suppressNavmodes_ = on; }
void AttitudeController::SetAdaptiveInertia(bool on) { adaptiveInertia_ = on; }
void AttitudeController::SetTorqueOffset(const VECTOR3& offset) { torqueOffset_ = offset; }

bool AttitudeController::RotationStopped() const {
    return std::fabs(angularVelocity_.x) < rateDeadband_ && std::fabs(angularVelocity_.y) < rateDeadband_ &&
           std::fabs(angularVelocity_.z) < rateDeadband_;
}

void AttitudeController::Update(double simdt, bool active) {
    // The old levels must be kept before the clearing, since Absorb needs the ones that produced
    // the rate change it is about to measure.
    previousLevels_ = levels_;
    levels_.fill(0.0);

    VESSEL* v = oapiGetVesselInterface(vessel_);
    if (v != nullptr) {
        if (!active) {
            if (killrotAssist_ && v->GetNavmodeState(NAVMODE_KILLROT)) {
                Measure(v, simdt);
                if (RotationStopped()) {
                    v->DeactivateNavmode(NAVMODE_KILLROT);
                } else {
                    // Stopping the rotation may use full thrust instead of maxLevel_. The errors
                    // play no part in the target here, but an axis still marked free gets no
                    // torque.
                    levelCap_ = 1.0;
                    targetRate_ = Zero;
                    // A long step could outlast the response time, and torque held that long would
                    // overshoot. With T at two steps, one step corrects half of the rate gap.
                    Control(timeAcceleration_ > TimeAccelerationThreshold ? 2.0 * simdt : responseTime_);
                }
            }
            if (suppressNavmodes_) {
                // The loop counts through the modes, so it relies on their constants being
                // consecutive.
                for (int mode = NAVMODE_HLEVEL; mode <= NAVMODE_HOLDALT; ++mode) {
                    if (v->GetNavmodeState(mode)) v->DeactivateNavmode(mode);
                }
            }
        } else {
            for (int mode : ActiveOffOrder) {
                if (v->GetNavmodeState(mode)) v->DeactivateNavmode(mode);
            }
            // Set before Measure, because Absorb works the cap into the rate limits.
            levelCap_ = maxLevel_;
            Measure(v, simdt);
            double T;
            if (timeAcceleration_ > TimeAccelerationThreshold) {
                const double h = 2.0 * simdt;
                for (int i = 0; i < 3; ++i)
                    targetRate_[i] = AcceleratedTargetRate(errors_[i], previousErrors_[i],
                                                           angularVelocity_[i], h, rateLimit_[i]);
                T = h;
            } else {
                // A free axis gets a meaningless target here, which ComputeTorque then ignores.
                for (int i = 0; i < 3; ++i)
                    targetRate_[i] = TargetRate(errors_[i], previousErrors_[i], rateLimit_[i]);
                T = responseTime_;
            }
            Control(T);
        }
    }
    // Cleared on every path, so an offset given for a step without control cannot leak into a
    // later one.
    torqueOffset_ = Zero;
}

// Fills the current fields, not the previous ones: the next SetErrors and Update shift them into
// the previous fields themselves.
void AttitudeController::RestoreCarriedState(const std::array<double, 6>& levels, const VECTOR3& errors,
                                             const VECTOR3& angularVelocity) {
    levels_ = levels;
    errors_ = errors;
    angularVelocity_ = angularVelocity;
}

void AttitudeController::Measure(VESSEL* v, double simdt) {
    VECTOR3 omega{0.0, 0.0, 0.0};
    v->GetAngularVel(omega);
    Absorb(oapiGetTimeAcceleration(), v->GetMass(), omega, simdt);
}

void AttitudeController::Absorb(double timeAcceleration, double mass, const VECTOR3& angularVelocity,
                                double simdt) {
    timeAcceleration_ = timeAcceleration;
    mass_ = mass;
    previousAngularVelocity_ = angularVelocity_;
    angularVelocity_ = angularVelocity;

    inertia_ = pmi_ * mass_;
    if (adaptiveInertia_) {
        // A zero step gives an infinite or NaN acceleration; the estimate is then 0 or NaN and is
        // rejected below, leaving mass times PMI.
        const VECTOR3 a = (angularVelocity_ - previousAngularVelocity_) / simdt;
        for (int i = 0; i < 3; ++i) {
            // ComputeLevels fires at most one group of a pair, so the larger level is the one that
            // fired. Level 0.3 of torque 1000 with an acceleration of 0.2 gives an inertia of
            // 1500.
            const double L = std::fmax(previousLevels_[2 * i], previousLevels_[2 * i + 1]);
            const double estimate = std::fabs(L * maxTorque_[i] / a[i]);
            // A thruster that did not fire or a rate that did not change tells nothing.
            if (std::isfinite(estimate) && estimate > 0.0) inertia_[i] = estimate;
        }
    }

    const bool accelerated = timeAcceleration_ > TimeAccelerationThreshold;
    for (int i = 0; i < 3; ++i) {
        const double p = accelerated ? 0.5 * errors_[i] : NominalStopAngle[i];
        // The highest rate that the capped torque can brake to zero within angle p. For 60
        // degrees, torque 1000, inertia 10000 and cap 0.3 it is about 0.25 rad/s. A NaN root, as
        // from 0/0, falls back to the maximum rate.
        const double root = std::sqrt(2.0 * std::fabs(p) * maxTorque_[i] / inertia_[i] * levelCap_);
        rateLimit_[i] = (std::isnan(root) || root > maxRate_[i]) ? maxRate_[i] : root;
    }
}

bool AttitudeController::InDeadband(double e, double ePrev) const {
    // Between the half and the full deadband only an error that grew or changed sign counts as
    // inside. With a deadband of 0.1 degrees, 0.08 after 0.09 is still driven inward, while 0.08
    // after 0.07 is left to coast.
    if (std::fabs(e) < angleDeadband_ && (e * ePrev < 0.0 || std::fabs(e) > std::fabs(ePrev))) return true;
    return std::fabs(e) < halfAngleDeadband_;
}

// The rate opposes the error and rises linearly from twice the rate deadband at the half angle
// deadband to w at the knee. With default deadbands and w at 30 degrees per second, an error of 30
// degrees gives about -15 degrees per second.
double AttitudeController::TargetRate(double e, double ePrev, double w) const {
    if (InDeadband(e, ePrev)) return 0.0;
    const double ae = std::fabs(e);
    double r;
    if (ae >= KneeAngle)
        r = w;
    else
        r = doubleRateDeadband_ +
            (ae - halfAngleDeadband_) * (w - doubleRateDeadband_) / (KneeAngle - halfAngleDeadband_);
    return e > 0.0 ? -r : (e < 0.0 ? r : 0.0);
}

double AttitudeController::AcceleratedTargetRate(double e, double ePrev, double omega, double h,
                                                 double w) const {
    if (e == FreeAxis) return 0.0;
    if (InDeadband(e, ePrev)) return 0.0;
    const double d = omega - e / h;
    if (std::fabs(d) > w) return d > 0.0 ? w : -w;
    // The rate -e/h would remove the error in time h. It is smaller than d here, and d has passed
    // the limit check, so the result stays within w. For e = 0.1, h = 2 and omega = -0.02, d is
    // -0.07 and the result is -0.05.
    if (std::fabs(e) < h * std::fabs(d)) return -e / h;
    return d;
}

void AttitudeController::Control(double T) {
    ComputeTorque(T);
    ComputeLevels();
}

void AttitudeController::ComputeTorque(double T) {
    for (int i = 0; i < 3; ++i) {
        // A free axis gets no torque at all, whatever the offset.
        if (errors_[i] == FreeAxis) {
            torque_[i] = 0.0;
            continue;
        }
        double d = targetRate_[i] - angularVelocity_[i];
        // Only the rate gap is dropped; the torque offset is still countered below.
        if (std::fabs(d) < rateDeadband_) d = 0.0;
        torque_[i] = inertia_[i] * d / T - torqueOffset_[i];
    }
}

void AttitudeController::ComputeLevels() {
    // Group on the positive and on the negative torque side of each axis.
    static constexpr int Positive[3] = {0, 2, 5};
    // The third axis is crossed: positive torque fires group 5 and negative torque group 4.
    static constexpr int Negative[3] = {1, 3, 4};
    for (int i = 0; i < 3; ++i) {
        double l = std::fabs(torque_[i] / maxTorque_[i]);
        if (!(l > 0.0)) continue;  // also a ratio that is not a number
        // This also catches an infinite ratio from a zero maximum torque. Groups not written here
        // keep the zero Update gave them.
        if (l > levelCap_) l = levelCap_;
        levels_[torque_[i] >= 0.0 ? Positive[i] : Negative[i]] = l;
    }
}

// Writes 49 numbers without labels, so their order must match ReadState exactly. Response time,
// deadbands, maximum rate and the switches are not among them and must come from the owner's
// setup.
std::string AttitudeController::StateText() const {
    std::string text;
    // A value that is not finite (a torque from errors far outside any flight) would read back as missing and
    // the save would not load to the same text: it is written as 0, which its field reads as itself.
    auto put = [&](double v) {
        if (!text.empty()) text += ' ';
        text += ExactText(std::isfinite(v) ? v : 0.0);
    };
    for (double l : levels_) put(l);
    for (double l : previousLevels_) put(l);
    put(maxLevel_);
    put(levelCap_);
    put(timeAcceleration_);
    put(mass_);
    for (const VECTOR3* v : {&angularVelocity_, &previousAngularVelocity_, &targetRate_, &pmi_, &inertia_,
                             &maxTorque_, &torque_, &rateLimit_, &torqueOffset_, &errors_, &previousErrors_})
        for (int i = 0; i < 3; ++i) put((*v)[i]);
    return text;
}

void AttitudeController::ReadState(LineValues& in) {
    // Bounds: levels are fractions; a measured rate or a rate limit beyond 1e6 degrees per second and an
    // inertia or mass beyond 1e30 no step gives; what the controller computes from its errors (target rates,
    // torques) has no range but that of a finite number, since the errors it is given have none.
    constexpr double Big = 1e30;
    constexpr double Rate = 1e6 * Degree;
    constexpr double Any = std::numeric_limits<double>::max();
    for (double& l : levels_) in.Within(l, 0.0, 1.0);
    for (double& l : previousLevels_) in.Within(l, 0.0, 1.0);
    in.Within(maxLevel_, 0.0, 1.0);
    in.Within(levelCap_, 0.0, 1.0);
    in.Within(timeAcceleration_, 1e-9, 1e9);
    in.Within(mass_, 1e-9, Big);
    const struct {
        VECTOR3* v;
        double lo, hi;
    } vectors[] = {{&angularVelocity_, -Rate, Rate},
                   {&previousAngularVelocity_, -Rate, Rate},
                   {&targetRate_, -Any, Any},
                   {&pmi_, -Big, Big},
                   {&inertia_, -Big, Big},
                   {&maxTorque_, -Big, Big},
                   {&torque_, -Any, Any},
                   {&rateLimit_, 0.0, Rate},
                   {&torqueOffset_, -Big, Big},
                   {&errors_, -Any, Any},
                   {&previousErrors_, -Any, Any}};
    // Same vector order as in StateText. Components are checked one by one, so a refused number
    // does not undo its neighbours.
    for (const auto& f : vectors)
        for (int i = 0; i < 3; ++i) in.Within((*f.v)[i], f.lo, f.hi);
}

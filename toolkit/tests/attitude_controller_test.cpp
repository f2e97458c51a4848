// Control laws of the attitude-rate controller, driven directly with measured values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "toolkit/attitude_controller.h"
#include "toolkit/line_values.h"

// Reaches the controller's measurement and control steps without a host vessel.
struct AttitudeControllerTestAccess {
    // Makes the shift a full update performs before it measures: the current levels become the
    // previous ones and the current ones start at zero. Two rules follow for callers: levels whose
    // effect is to be measured are set before this call, and Control runs after it, or its result
    // would be wiped.
    static void Absorb(AttitudeController& c, double timeAcceleration, double mass, const VECTOR3& omega,
                       double simdt) {
        c.previousLevels_ = c.levels_;
        c.levels_.fill(0.0);
        c.Absorb(timeAcceleration, mass, omega, simdt);
    }
    // Puts in a target directly, so that the level tests depend on the control step alone and not
    // on the law that turns angle errors into rates.
    static void SetTargetRate(AttitudeController& c, const VECTOR3& target) { c.targetRate_ = target; }
    static void SetLevelCap(AttitudeController& c, double cap) { c.levelCap_ = cap; }
    static void SetLevels(AttitudeController& c, const std::array<double, 6>& levels) { c.levels_ = levels; }
    static void Control(AttitudeController& c, double T) { c.Control(T); }
};
using Access = AttitudeControllerTestAccess;

namespace {

constexpr double Deg = AttitudeController::Degree;
// In rad/s. The defaults are compared with it by EXPECT_EQ, bit for bit, so its digits must not be
// rounded.
constexpr double W = 0.5235987755982984;  // default rate limit

TEST(AttitudeControllerDefaults, MatchTheDocumentedValues) {
    AttitudeController c(nullptr);
    EXPECT_EQ(c.angleDeadband(), 0.0017453292519943279);
    EXPECT_EQ(c.halfAngleDeadband(), 0.0017453292519943279 / 2);
    EXPECT_EQ(c.rateDeadband(), 0.0001);
    EXPECT_EQ(c.doubleRateDeadband(), 0.0002);
    EXPECT_EQ(c.responseTime(), 1.0);
    EXPECT_EQ(c.maxLevel(), 0.3);
    EXPECT_EQ(c.levelCap(), 0.3);
    EXPECT_EQ(c.mass(), 1.0);
    EXPECT_TRUE(c.adaptiveInertia());
    EXPECT_FALSE(c.killrotAssist());
    EXPECT_FALSE(c.suppressNavmodes());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c.maxRate()[i], W);
        EXPECT_EQ(c.rateLimit()[i], W);
        EXPECT_EQ(AttitudeController::NominalStopAngle[i], 1.0471975511965965);
    }
    EXPECT_EQ(AttitudeController::FreeAxis, 12.56637061435916);
    for (double l : c.levels()) EXPECT_EQ(l, 0.0);
}

TEST(AttitudeControllerDefaults, DeadbandSettersKeepTheirPartners) {
    AttitudeController c(nullptr);
    c.SetAngleDeadband(0.01);
    c.SetRateDeadband(0.003);
    EXPECT_EQ(c.halfAngleDeadband(), 0.005);
    EXPECT_EQ(c.doubleRateDeadband(), 0.006);
    c.SetErrors({1, 2, 3});
    // The second call moves the first call's errors into previousErrors: y goes from 2 to 5 and
    // the 2 stays readable as the step before.
    c.SetErrors({4, 5, 6});
    EXPECT_EQ(c.previousErrors().y, 2);
    EXPECT_EQ(c.errors().y, 5);
}

struct TargetCase {
    const char* name;
    double e, ePrev, expected;
};

// Size of the expected rate for a positive error between half the deadband and the knee: a
// straight line from 0.0002 at half the deadband to W at KneeAngle. The cases add the sign, since
// the target rate turns against the error.
double Linear(double e) {
    const double half = 0.0017453292519943279 / 2;
    return 0.0002 + (e - half) * (W - 0.0002) / (AttitudeController::KneeAngle - half);
}

TEST(AttitudeControllerTargetRate, FollowsTheDeadbandsAndTheKnee) {
    const double half = 0.0017453292519943279 / 2;
    // Inside the deadband (0.001745) the previous error decides. 0.0012 after 0.0015 is shrinking
    // and still gets a rate, about -0.000364; 0.0012 after 0.0010, after 0 or after the opposite
    // sign gets none. A steady error exactly at half the deadband still counts, 0.0008 below it
    // does not. Outside the deadband the previous error no longer matters, and from the knee on
    // the rate stays at the limit.
    const TargetCase cases[] = {
        {"half deadband, steady", half, half, -0.0002},
        {"half deadband, steady, negative", -half, -half, 0.0002},
        {"first step inside deadband", 0.0015, 0.0, 0.0},
        {"sign changed inside deadband", 0.0012, -0.0013, 0.0},
        {"grew inside deadband", 0.0012, 0.0010, 0.0},
        {"shrinking inside deadband", 0.0012, 0.0015, -Linear(0.0012)},
        {"below half deadband", 0.0008, 0.0008, 0.0},
        {"outside deadband, first step", 0.002, 0.0, -Linear(0.002)},
        {"30 degrees", 30 * Deg, 31 * Deg, -Linear(30 * Deg)},
        {"60 degrees", AttitudeController::KneeAngle, 0.0, -W},
        {"minus 90 degrees", -90 * Deg, -90 * Deg, W},
    };
    AttitudeController c(nullptr);
    for (const auto& k : cases) EXPECT_NEAR(c.TargetRate(k.e, k.ePrev, W), k.expected, 1e-15) << k.name;
}

struct AcceleratedCase {
    const char* name;
    double e, ePrev, omega, h, expected;
};

TEST(AttitudeControllerTargetRate, AcceleratedLawSaturatesAndStopsOnTarget) {
    // In the overshoot case the error is 0.1 and the step 1, so the expected -0.1 removes the
    // error in exactly one step and no more. The two deadband cases expect 0 although the vessel
    // still turns at 0.1: the target there is rest, not the present rate.
    const AcceleratedCase cases[] = {
        {"free axis", AttitudeController::FreeAxis, 1.0, 0.3, 1.0, 0.0},
        {"inside deadband, first step", 0.0015, 0.0, 0.1, 1.0, 0.0},
        {"below half deadband", 0.0005, 0.0005, 0.1, 1.0, 0.0},
        {"saturated", 1.0, 1.0, 0.0, 1.0, -W},
        {"saturated, negative error", -1.0, -1.0, 0.0, 1.0, W},
        {"overshoots within one step", 0.1, 0.1, -0.1, 1.0, -0.1},
        {"rate difference", 0.1, 0.1, 0.05, 1.0, -0.05},
    };
    AttitudeController c(nullptr);
    for (const auto& k : cases)
        EXPECT_NEAR(c.AcceleratedTargetRate(k.e, k.ePrev, k.omega, k.h, W), k.expected, 1e-15) << k.name;
}

// A controller with inertia 100 kg m^2 and torque 50 N m on each axis, adaptive inertia off.
AttitudeController MakeController() {
    AttitudeController c(nullptr);
    // Only the shape of the inertia: it is multiplied by the mass, so the 100 comes from the mass
    // of 100 that a test hands to Absorb. A test that passes another mass gets another inertia.
    c.SetPMI({1, 1, 1});
    c.SetMaxTorque({50, 50, 50});
    c.SetAdaptiveInertia(false);
    return c;
}

struct LevelCase {
    const char* name;
    VECTOR3 target;  // target rate
    VECTOR3 omega;   // measured angular velocity
    VECTOR3 errors;
    // Two levels per axis, in the order x, y, z. On x and y a positive torque goes to the first of
    // the pair, on z to the second, so bank right is index 5.
    std::array<double, 6> expected;
};

TEST(AttitudeControllerLevels, GoToTheGroupOnTheTorqueSideCappedAtTheCap) {
    // torque = 100 * (target - omega) / 1 s; level = torque / 50, capped at 0.3
    const LevelCase cases[] = {
        {"pitch up", {0.1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0.2, 0, 0, 0, 0, 0}},
        {"pitch down", {-0.1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0.2, 0, 0, 0, 0}},
        {"yaw left", {0, 0.05, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0.1, 0, 0, 0}},
        {"yaw right", {0, -0.05, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0, 0.1, 0, 0}},
        {"bank right", {0, 0, 0.1}, {0, 0, 0}, {0, 0, 1}, {0, 0, 0, 0, 0, 0.2}},
        {"bank left", {0, 0, -0.1}, {0, 0, 0}, {0, 0, 1}, {0, 0, 0, 0, 0.2, 0}},
        {"above the cap", {1, -1, 1}, {0, 0, 0}, {1, 1, 1}, {0.3, 0, 0, 0.3, 0, 0.3}},
        {"rate error inside rate deadband", {0.00005, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"free axis whatever the rate",
         {0, 0, 0},
         {0.3, 0, 0},
         {AttitudeController::FreeAxis, 0, 0},
         {0, 0, 0, 0, 0, 0}},
        {"no torque", {0.2, 0.1, 0.3}, {0.2, 0.1, 0.3}, {1, 1, 1}, {0, 0, 0, 0, 0, 0}},
    };
    // Each case gets a fresh controller, so no levels, rates or previous errors carry over from
    // the one before.
    for (const auto& k : cases) {
        AttitudeController c = MakeController();
        c.SetErrors(k.errors);
        // Supplies the mass and angular velocity that Control works with. For "above the cap" that
        // gives 100 * 1 = 100 N m, a level of 2.0, cut to 0.3.
        Access::Absorb(c, 1.0, 100.0, k.omega, 0.1);
        Access::SetLevelCap(c, 0.3);
        Access::SetTargetRate(c, k.target);
        Access::Control(c, 1.0);
        // The tolerance must stay far below 0.0001: that is the level the case inside the rate
        // deadband would show (100 * 0.00005 / 50) if the deadband were not applied.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(c.levels()[i], k.expected[i], 1e-12) << k.name << " level " << i;
        // The torque is checked as well as the levels: by the plain law the rate of 0.3 would ask
        // for -30 N m here.
        if (k.errors.x == AttitudeController::FreeAxis) {
            EXPECT_EQ(c.torque().x, 0.0) << k.name;
        }
    }
}

TEST(AttitudeControllerLevels, TorqueOffsetIsSubtracted) {
    AttitudeController c = MakeController();
    c.SetErrors({1, 1, 1});
    Access::Absorb(c, 1.0, 100.0, {0, 0, 0}, 0.1);
    // The offset is taken off the wanted torque before the levels are formed. x: 10 - 5 = 5 N m,
    // level 0.1. y: 0 - (-5) = 5 N m, so an axis without any rate error still fires, on its
    // positive side.
    c.SetTorqueOffset({5, -5, 0});
    Access::SetTargetRate(c, {0.1, 0, 0});
    Access::Control(c, 1.0);
    EXPECT_DOUBLE_EQ(c.torque().x, 10 - 5);
    EXPECT_DOUBLE_EQ(c.torque().y, 5);
    EXPECT_DOUBLE_EQ(c.levels()[0], 0.1);
    EXPECT_DOUBLE_EQ(c.levels()[2], 0.1);
}

// A free axis gets no torque and both its levels stay 0, whatever the offset; the other axes keep theirs.
TEST(AttitudeControllerLevels, FreeAxisIgnoresTheTorqueOffset) {
    const double f = AttitudeController::FreeAxis;
    AttitudeController c = MakeController();
    // x and y are free, z is held. Without the exemption x would get -20 - 5 = -25 N m and y 10 +
    // 7 = 17; z has no rate error and gets just the negated offset, -5 N m, which is level 0.1 on
    // index 4.
    c.SetErrors({f, f, 1});
    Access::Absorb(c, 1.0, 100.0, {0.2, -0.1, 0}, 0.1);
    c.SetTorqueOffset({5, -7, 5});
    Access::SetTargetRate(c, {0, 0, 0});
    Access::Control(c, 1.0);
    EXPECT_EQ(c.torque().x, 0.0);
    EXPECT_EQ(c.torque().y, 0.0);
    EXPECT_DOUBLE_EQ(c.torque().z, -5);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.levels()[i], 0.0) << i;
    EXPECT_DOUBLE_EQ(c.levels()[4], 0.1);
}

TEST(AttitudeControllerLevels, NotANumberLeavesThePairAtZero) {
    AttitudeController c = MakeController();
    c.SetMaxTorque({0, 50, 50});  // 0 / 0 on x
    c.SetErrors({1, 1, 1});
    Access::Absorb(c, 1.0, 100.0, {0, 0, 0}, 0.1);
    // x keeps target and rate 0, so its level is zero torque over zero available torque, not a
    // number. The y axis shows that this does not spread: 100 * 0.1 / 50 = 0.2.
    Access::SetTargetRate(c, {0, 0.1, 0});
    Access::Control(c, 1.0);
    EXPECT_EQ(c.levels()[0], 0.0);
    EXPECT_EQ(c.levels()[1], 0.0);
    EXPECT_DOUBLE_EQ(c.levels()[2], 0.2);
}

TEST(AttitudeControllerMeasure, RateLimitStopsWithinSixtyDegreesAtTheCap) {
    AttitudeController c = MakeController();
    // Chosen so that both bounds are seen: the root below is about 0.56, above the 0.1 of x but
    // under the 1 of y.
    c.SetMaxRate({0.1, 1, 1});
    Access::SetLevelCap(c, 0.3);
    Access::Absorb(c, 1.0, 100.0, {0, 0, 0}, 0.1);
    // The rate from which a constant braking of 50 / 100 * 0.3 = 0.15 rad/s^2 comes to rest within
    // the stop angle: the square root of 2 * angle * braking.
    const double root = std::sqrt(2 * 1.0471975511965965 * 50 / 100 * 0.3);
    EXPECT_EQ(c.rateLimit().x, 0.1);  // maxRate is the smaller
    EXPECT_DOUBLE_EQ(c.rateLimit().y, root);
    EXPECT_DOUBLE_EQ(c.inertia().z, 100);
}

TEST(AttitudeControllerMeasure, AcceleratedRateLimitUsesHalfTheError) {
    AttitudeController c = MakeController();
    c.SetMaxRate({1, 1, 1});
    c.SetErrors({0.4, -0.2, 0});
    Access::SetLevelCap(c, 0.3);
    // Just above a time acceleration of 20, half the size of each error replaces the fixed stop
    // angle: 0.4 gives 0.2 and a limit of about 0.245, -0.2 gives 0.1 and about 0.173, and a zero
    // error allows no rate at all. Errors and cap must be set before this call, which computes the
    // limit.
    Access::Absorb(c, 20.0001, 100.0, {0, 0, 0}, 0.1);
    EXPECT_DOUBLE_EQ(c.rateLimit().x, std::sqrt(2 * 0.2 * 50 / 100 * 0.3));
    EXPECT_DOUBLE_EQ(c.rateLimit().y, std::sqrt(2 * 0.1 * 50 / 100 * 0.3));
    EXPECT_EQ(c.rateLimit().z, 0.0);
    Access::Absorb(c, 20.0, 100.0, {0, 0, 0}, 0.1);  // exactly 20: normal law
    EXPECT_DOUBLE_EQ(c.rateLimit().z, std::sqrt(2 * 1.0471975511965965 * 50 / 100 * 0.3));
}

TEST(AttitudeControllerMeasure, RootThatIsNotANumberFallsBackToMaxRate) {
    AttitudeController c(nullptr);  // pmi 0 and torque 0: 0 / 0
    c.SetAdaptiveInertia(false);
    Access::Absorb(c, 1.0, 100.0, {0, 0, 0}, 0.1);
    // A limit that is not a number would fail this comparison, as it equals nothing, itself
    // included.
    EXPECT_EQ(c.rateLimit().x, W);
}

TEST(AttitudeControllerMeasure, AdaptiveInertiaFromTheObservedResponse) {
    AttitudeController c = MakeController();
    c.SetAdaptiveInertia(true);
    // The first measurement provides the rate of 0 from which the second one takes its change.
    Access::Absorb(c, 1.0, 100.0, {0, 0, 0}, 0.1);
    // Set between the two measurements: the first would have cleared them, and the second shifts
    // them to the previous levels, whose effect it then observes.
    Access::SetLevels(c, {0.2, 0, 0, 0, 0, 0.3});
    // x: 0.2 * 50 N m raised the rate by 0.01 rad/s in 0.1 s -> 100 kg m^2
    // y: no thrust -> mass * pmi; z: thrust but the rate did not change (landed) -> mass * pmi
    Access::Absorb(c, 1.0, 60.0, {0.01, 0.02, 0}, 0.1);
    // The mass falls from 100 to 60 between the measurements so that the observed inertia (100)
    // cannot be mistaken for mass * pmi (60).
    EXPECT_DOUBLE_EQ(c.inertia().x, 100.0);
    EXPECT_DOUBLE_EQ(c.inertia().y, 60.0);
    EXPECT_DOUBLE_EQ(c.inertia().z, 60.0);
}

TEST(AttitudeControllerMeasure, RotationStoppedIsStrictlyBelowTheRateDeadband) {
    AttitudeController c = MakeController();
    Access::Absorb(c, 1.0, 1.0, {0.00009, -0.00009, 0}, 0.1);
    EXPECT_TRUE(c.RotationStopped());
    // Exactly at the deadband counts as turning, and one such axis is enough.
    Access::Absorb(c, 1.0, 1.0, {0.0001, 0, 0}, 0.1);
    EXPECT_FALSE(c.RotationStopped());
}

TEST(AttitudeControllerUpdate, WithoutAVesselOnlyShiftsLevelsAndClearsTheOffset) {
    AttitudeController c = MakeController();
    Access::SetLevels(c, {0.1, 0, 0, 0.2, 0, 0});
    c.SetTorqueOffset({1, 2, 3});
    // The offset holds for one update: after this call it is zero again, even though there was no
    // vessel to control.
    c.Update(0.1, true);
    EXPECT_EQ(c.previousLevels()[3], 0.2);
    for (double l : c.levels()) EXPECT_EQ(l, 0.0);
    EXPECT_EQ(c.torqueOffset().x, 0.0);
    EXPECT_EQ(c.torqueOffset().z, 0.0);
}

}  // namespace

// The saved state reads back as itself: errors far outside any flight come back as they were, and a value
// that is not finite is written as one its load reads (no "nan" in a save).
TEST(AttitudeControllerState, SavedStateReadsBackAsItself) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The last set matters because LineValues skips a value that is not finite and leaves its
    // field alone, so such a text would not restore what was saved.
    for (const VECTOR3& errors :
         {VECTOR3{0.1, -0.2, 0.3}, VECTOR3{1.5e15, -1.5e15, 2.0}, VECTOR3{nan, -inf, 1.0}}) {
        AttitudeController c(nullptr);
        c.SetErrors(errors);
        const std::string text = c.StateText();
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
        EXPECT_EQ(text.find("inf"), std::string::npos) << text;
        AttitudeController back(nullptr);
        // The reader keeps a pointer into text, which therefore has to stay alive and unchanged
        // until ReadState is done.
        LineValues in(text.c_str());
        back.ReadState(in);
        // Texts are compared rather than errors, since an error that is not a number could never
        // equal the finite value loaded in its place.
        EXPECT_EQ(back.StateText(), text);
    }
}

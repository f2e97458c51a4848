// The shared pieces of the carried vessels, without the host: the bounded conversion, the dimmed colour
// and the release state machine.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "toolkit/bounded_int.h"
#include "toolkit/hud_status.h"
#include "toolkit/release_state.h"

namespace {

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(BoundedInt, ToIntNanIsZeroOutOfRangeClampsTheRestTruncatesTowardZero) {
    const struct {
        double value;
        int expected;
    } cases[] = {
        {Nan, 0},
        {-Nan, 0},
        {Inf, INT_MAX},
        {-Inf, INT_MIN},
        {1e300, INT_MAX},
        {-1e300, INT_MIN},
        {2147483647.9, INT_MAX},
        {2147483648.0, INT_MAX},
        {-2147483648.9, INT_MIN},
        {-2147483649.0, INT_MIN},
        {2147483646.5, 2147483646},
        {-2147483647.5, -2147483647},
        {39.99, 39},
        {-39.99, -39},
        {0.5, 0},
        {-0.5, 0},
        {40.0, 40},
        {0.0, 0},
    };
    for (const auto& k : cases) EXPECT_EQ(BoundedInt(k.value), k.expected) << k.value;
}

TEST(BoundedInt, OtherIntegerTypesClampToTheirOwnRange) {
    EXPECT_EQ(BoundedInt<int64_t>(Nan), 0);
    EXPECT_EQ(BoundedInt<int64_t>(1e19), INT64_MAX);
    EXPECT_EQ(BoundedInt<int64_t>(9223372036854775807.0), INT64_MAX);  // 2^63 as a double
    EXPECT_EQ(BoundedInt<int64_t>(-1e19), INT64_MIN);
    // Doubles near 3e15 are spaced 0.5 apart, so the half is really present in the argument and
    // has to be truncated toward zero.
    EXPECT_EQ(BoundedInt<int64_t>(-3e15 - 0.5), -3000000000000000);
    EXPECT_EQ(BoundedInt<short>(40000.0), SHRT_MAX);
    EXPECT_EQ(BoundedInt<short>(-40000.0), SHRT_MIN);
    EXPECT_EQ(BoundedInt<unsigned>(-5.0), 0u);
    EXPECT_EQ(BoundedInt<unsigned>(5e9), UINT_MAX);
    EXPECT_EQ(BoundedInt<unsigned char>(300.0), 255);
    EXPECT_EQ(BoundedInt<unsigned char>(254.9), 254);
    EXPECT_EQ(BoundedInt<uint64_t>(Inf), UINT64_MAX);
    // The conversion must stay constexpr; otherwise this line stops the build instead of failing a
    // test.
    static_assert(BoundedInt(-7.9) == -7, "usable in constant expressions");
}

// Truncation shows in the small components: 100 * 150 / 255 is 58.8 and gives 58, 1 gives 0 and 3
// gives 1. The row 51, 170, 17 divides evenly into 30, 100, 10, so a scale factor rounded slightly
// low would show up there as 29, 99 or 9.
TEST(DimmedColour, EachComponentTimes150Over255Truncated) {
    const struct {
        COLORREF in, out;
    } cases[] = {
        {RGB(255, 255, 255), RGB(150, 150, 150)},
        {RGB(0, 255, 0), RGB(0, 150, 0)},
        {RGB(0, 0, 0), RGB(0, 0, 0)},
        {RGB(100, 1, 3), RGB(58, 0, 1)},
        {RGB(51, 170, 17), RGB(30, 100, 10)},  // exact products stay whole
        {RGB(2, 0, 255), RGB(1, 0, 150)},      // blue kept apart from red
    };
    for (const auto& k : cases) EXPECT_EQ(DimmedColour(k.in), k.out) << std::hex << k.in;
}

// ---------------------------------------------------------------------------------------------------
// The release state machine, one step at a time.

constexpr int OnVehicle = static_cast<int>(ReleaseState::OnVehicle);
constexpr int Countdown = static_cast<int>(ReleaseState::Countdown);
constexpr int Deployed = static_cast<int>(ReleaseState::Deployed);

// Each row sets a state and a counter, takes one step and compares the state, the counter and the
// reported transition. A release is counted in the step that notices it, so 40 with a step of 1
// ends at 39. When release and deployment fall into one step, as with 0.05 - 0.1 = -0.05, only
// Deployed is reported. The counter keeps its negative remainder and is not cut to zero.
TEST(ReleaseStateMachine, StepTable) {
    using T = ReleaseTransition;
    const struct {
        const char* name;
        int state;
        double counter;
        bool attached;
        double dt;
        int stateAfter;
        double counterAfter;
        T transition;
    } cases[] = {
        {"held on the carrier", OnVehicle, 40, true, 1, OnVehicle, 40, T::None},
        {"held counter back to full", OnVehicle, 12, true, 1, OnVehicle, 40, T::None},
        {"released counts in the same step", OnVehicle, 40, false, 1, Countdown, 39, T::Released},
        {"counting", Countdown, 10, false, 1, Countdown, 9, T::None},
        {"reaching zero deploys", Countdown, 1, false, 1, Deployed, 0, T::Deployed},
        {"zero counter deploys at once", Countdown, 0, false, 0.01, Deployed, -0.01, T::Deployed},
        {"released and deployed in one step", OnVehicle, 0.05, false, 0.1, Deployed, -0.05, T::Deployed},
        {"huge negative counter", Countdown, -1e300, false, 0.1, Deployed, -1e300, T::Deployed},
        {"re-attached in the countdown", Countdown, 10, true, 1, OnVehicle, 40, T::Attached},
        {"re-attached after deployment", Deployed, -3, true, 1, OnVehicle, 40, T::Attached},
        {"deployed stays, counter stops", Deployed, -3, false, 1, Deployed, -3, T::None},
        {"unknown code kept while free", 7, 5, false, 1, 7, 5, T::None},
        {"unknown code ends on the carrier", 7, 5, true, 1, OnVehicle, 40, T::Attached},
    };
    for (const auto& k : cases) {
        ReleaseStateMachine m(40);
        // State and counter are written directly, past the constructor's starting values. The
        // state is a plain int, which lets the table try code 7, a value the three named states do
        // not cover.
        m.releaseState = k.state;
        m.deployCounter = k.counter;
        EXPECT_EQ(m.Step(k.attached, k.dt), k.transition) << k.name;
        EXPECT_EQ(m.releaseState, k.stateAfter) << k.name;
        // Differences such as 0.05 - 0.1 carry rounding, so the counter is compared within a few
        // units in the last place.
        EXPECT_DOUBLE_EQ(m.deployCounter, k.counterAfter) << k.name;
    }
}

TEST(ReleaseStateMachine, CountdownLengthIsTheModulesOwn) {
    ReleaseStateMachine m(60);
    EXPECT_EQ(m.deployCounter, 60);
    EXPECT_TRUE(m.Is(ReleaseState::OnVehicle));
    // 599 steps of 0.1 use up 59.9 of the 60, leaving about 0.1, so the machine must still be
    // counting. The test stops short of step 600 because the summed rounding of 0.1 could move the
    // zero crossing by one step.
    for (int i = 0; i < 599; ++i) ASSERT_NE(m.Step(false, 0.1), ReleaseTransition::Deployed) << i;
    EXPECT_TRUE(m.Is(ReleaseState::Countdown));
    m.Step(true, 0.1);
    EXPECT_EQ(m.deployCounter, 60);  // held at the full length, not at 40
    int steps = 0;
    // A step of 0.5 is exact in binary, so 60 / 0.5 gives exactly 120 steps. The limit of 1000
    // ends the loop if the machine never deploys.
    while (!m.Is(ReleaseState::Deployed) && steps < 1000) {
        m.Step(false, 0.5);
        ++steps;
    }
    EXPECT_EQ(steps, 120);
}

// Covers the two halves of a step when called one by one. CheckAttachment changes the state but
// does not count: after two calls the counter is still 0, and the first RunCountdown takes it to
// -0.1 and deploys. The second RunCountdown must leave it at -0.1, not -0.2.
TEST(ReleaseStateMachine, SeparateCallsReportTheirOwnTransition) {
    ReleaseStateMachine m(40);
    m.deployCounter = 0.0;
    EXPECT_EQ(m.CheckAttachment(false), ReleaseTransition::Released);
    EXPECT_EQ(m.CheckAttachment(false), ReleaseTransition::None);
    EXPECT_EQ(m.RunCountdown(0.1), ReleaseTransition::Deployed);
    EXPECT_EQ(m.RunCountdown(0.1), ReleaseTransition::None);  // once deployed the counter rests
    EXPECT_DOUBLE_EQ(m.deployCounter, -0.1);
    EXPECT_EQ(m.CheckAttachment(true), ReleaseTransition::Attached);
    EXPECT_EQ(m.RunCountdown(0.1), ReleaseTransition::None);  // held on the carrier
    EXPECT_EQ(m.deployCounter, 40.0);
}

// Both keys are pinned letter for letter, so a changed constant fails here. A null vessel must
// give false without being dereferenced.
TEST(ReleaseStateMachine, KeysAndNoVesselIsNotAttached) {
    EXPECT_STREQ(ReleaseStateKey, "TUGSTATE");
    EXPECT_STREQ(DeployCounterKey, "DEPCOUNTER");
    EXPECT_FALSE(IsAttachedToCarrier(nullptr));
}

}  // namespace

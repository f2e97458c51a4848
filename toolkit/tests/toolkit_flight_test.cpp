// The toolkit in the host stand-in: closed-loop turns, the controller's host interplay,
// a module's version resource, and the module vessel set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tk_test_vessel.h"
#include "toolkit/attitude_controller.h"
#include "toolkit/module_version.h"
#include "toolkit/page_protocol.h"
#include "toolkit_world.h"

// Exercises the attitude controller in two ways, then two module helpers. The closed-loop test
// switches on the vessel's own controller and steps the host, so torque, rate and error feed back
// through simulated motion. The controller tests put a second controller on the same vessel and
// call Update by hand without stepping the host, so the outcome of a single call can be compared
// with exact numbers. The last tests load two modules side by side and check that version data and
// vessel lookups stay apart. A scenario has to be loaded before a vessel, handle or interface is
// asked for.
extern "C" const WORD* TkOtherModuleVersion();
extern "C" HINSTANCE TkOtherModuleInstance();

namespace {

using namespace tkworld;

constexpr double Deg = AttitudeController::Degree;

// ---------------------------------------------------------------------------------------------------
// Closed loop: a 90-degree error on each axis in turn.

struct TurnCase {
    // Indexes the body-axis vectors and the name table in TurnName, so it must stay within 0 to 2.
    int axis;
    double warp;
};

class ClosedLoopTurn : public ToolkitWorld, public ::testing::WithParamInterface<TurnCase> {};

// The target lies 90 degrees ahead, so the error starts at -90 and the turn must run at a positive
// rate. At 5 degrees per second it takes at least 18 s, which leaves most of the 120 simulated
// seconds for settling. 400 N m on 4000 kg m^2 gives 0.1 rad/s^2, so the limit can be reached in
// about 0.9 s.
TEST_P(ClosedLoopTurn, TurnsAtNoMoreThanTheRateLimitAndRestsInsideTheDeadband) {
    const TurnCase k = GetParam();
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    TkTestVessel* v = Test();
    ASSERT_NE(v, nullptr);
    const double maxRate = 5 * Deg;
    v->Controller().SetMaxRate({maxRate, maxRate, maxRate});
    v->SetTarget(k.axis, 90 * Deg);
    const VECTOR3 start = v->AttitudeErrors();
    EXPECT_NEAR(start[k.axis], -90 * Deg, 1e-9);
    v->SetActive(true);
    world.setTimeAcceleration(k.warp);

    const double duration = 120.0;
    double peak = 0;
    bool movedToward = false;
    while (world.simTime() < duration) {
        world.step();
        VECTOR3 w;
        v->GetAngularVel(w);
        peak = std::fmax(peak, std::fabs(w[k.axis]));
        // Signed, unlike the peak: a fast turn the wrong way round must not count as progress.
        if (w[k.axis] > 0.5 * maxRate) movedToward = true;
        // Allows 2 percent overshoot, 5.1 degrees per second, and ends the test at the first step
        // beyond it.
        ASSERT_LE(std::fabs(w[k.axis]), maxRate * 1.02) << "t = " << world.simTime();
    }
    EXPECT_TRUE(movedToward) << "peak rate " << peak;
    const VECTOR3 errors = v->AttitudeErrors();
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(std::fabs(errors[i]), v->Controller().angleDeadband()) << "axis " << i;
    VECTOR3 w;
    v->GetAngularVel(w);
    // Takes the length over three axes, so leftover spin on an axis that was not commanded fails
    // too.
    EXPECT_LT(length(w), 0.01 * Deg);
}

std::string TurnName(const ::testing::TestParamInfo<TurnCase>& info) {
    const char* const axes[] = {"Pitch", "Yaw", "Bank"};
    // Test names may hold letters, digits and underscores; without the cast, to_string would give
    // "100.000000". Warps with the same whole part would collide on one axis.
    return std::string(axes[info.param.axis]) + "AtWarp" + std::to_string(static_cast<int>(info.param.warp));
}

INSTANTIATE_TEST_SUITE_P(AxesAndWarps, ClosedLoopTurn,
                         ::testing::Values(TurnCase{0, 1}, TurnCase{1, 1}, TurnCase{2, 1}, TurnCase{0, 100},
                                           TurnCase{1, 100}, TurnCase{2, 100}),
                         TurnName);

// ---------------------------------------------------------------------------------------------------
// The controller's host queries and navigation modes, with a controller of the test's own.

class ControllerOnVessel : public ToolkitWorld {
protected:
    // T1 must be loaded first, since its handle is looked up here. The figures match the vessel's
    // constants: inertia per unit of mass, and 400 N m per axis.
    AttitudeController Make() {
        AttitudeController c(world.vessel("T1"));
        c.SetPMI({TkTestVessel::Pmi, TkTestVessel::Pmi, TkTestVessel::Pmi});
        c.SetMaxTorque({TkTestVessel::MaxTorque, TkTestVessel::MaxTorque, TkTestVessel::MaxTorque});
        return c;
    }
    bool Mode(int m) { return world.iface("T1")->GetNavmodeState(m); }
};

// Mode 3 has to go off before mode 1, although both go in the same Update.
TEST_F(ControllerOnVessel, ActiveSwitchesEveryModeOffAutomaticModesFirst) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    world.setNavmode("T1", 3, true);
    world.setNavmode("T1", 1, true);
    AttitudeController c = Make();
    c.Update(0.02, true);
    EXPECT_FALSE(Mode(3));
    EXPECT_FALSE(Mode(1));
    std::vector<std::string> offs;
    // The length test comes before compare, because size() - 4 would wrap around on a shorter
    // text. Filtering on " off" leaves out the two events from switching the modes on.
    for (const auto& e : world.events())
        if (e.kind.find("navmode") != std::string::npos && e.text.size() > 4 &&
            e.text.compare(e.text.size() - 4, 4, " off") == 0)
            offs.push_back(e.text);
    EXPECT_EQ(offs, (std::vector<std::string>{"T1 3 off", "T1 1 off"}));
}

// The vessel spins and has errors on three axes, so an active controller would have work to do;
// zero levels therefore come from the inactive flag. Suppression then clears modes 2 to 7 and
// leaves mode 1.
TEST_F(ControllerOnVessel, InactiveTouchesNoModeUnlessAsked) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel", "1 2 3")));
    for (int m = 1; m <= 7; ++m) world.setNavmode("T1", m, true);
    AttitudeController c = Make();
    c.SetErrors({1, 1, 1});
    c.Update(0.02, false);
    for (int m = 1; m <= 7; ++m) EXPECT_TRUE(Mode(m)) << m;
    for (double l : c.levels()) EXPECT_EQ(l, 0.0);

    c.SetSuppressNavmodes(true);
    c.Update(0.02, false);
    EXPECT_TRUE(Mode(1));
    for (int m = 2; m <= 7; ++m) EXPECT_FALSE(Mode(m)) << m;
}

// With the assist on, mode 1 makes even an inactive Update work: the target rate is zero and the
// level cap is 1. Once the rate is zero, the next Update switches the mode off and zeroes the
// levels.
TEST_F(ControllerOnVessel, KillRotationAssistDampsAtFullLevelThenSwitchesTheModeOff) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel", "2 0 0")));
    world.setNavmode("T1", 1, true);
    AttitudeController c = Make();
    c.SetKillrotAssist(true);
    c.Update(0.02, false);
    EXPECT_TRUE(Mode(1));
    EXPECT_EQ(c.levelCap(), 1.0);
    EXPECT_EQ(c.targetRate().x, 0.0);
    EXPECT_GT(c.levels()[1], 0.0);  // pitch down against the rate
    EXPECT_EQ(c.levels()[0], 0.0);

    world.iface("T1")->SetAngularVel({0, 0, 0});
    c.Update(0.02, false);
    EXPECT_FALSE(Mode(1));
    for (double l : c.levels()) EXPECT_EQ(l, 0.0);
    EXPECT_EQ(c.levelCap(), 1.0);  // stays until the next active step
    c.Update(0.02, true);
    EXPECT_EQ(c.levelCap(), c.maxLevel());
}

// The second torque is 30 higher than the first, so the offset is subtracted in one Update and
// gone in the next. The host is not stepped between them, so the vessel's motion does not account
// for the difference.
TEST_F(ControllerOnVessel, TorqueOffsetActsOnOneUpdateOnly) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    AttitudeController c = Make();
    c.SetErrors({1, 0, 0});
    c.SetTorqueOffset({30, 0, 0});
    c.Update(0.02, true);
    const double first = c.torque().x;
    c.Update(0.02, true);
    EXPECT_NEAR(c.torque().x - first, 30.0, 1e-9);
}

TEST_F(ControllerOnVessel, AcceleratedLawStartsJustAboveTwenty) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel", "0.5 0 0")));
    struct Case {
        double warp;
        bool accelerated;
    } cases[] = {{20.0, false}, {20.0001, true}};
    // A fresh controller per case keeps the first law's state out of the second.
    for (const auto& k : cases) {
        world.setTimeAcceleration(k.warp);
        AttitudeController c = Make();
        c.SetAdaptiveInertia(false);
        c.SetErrors({0.5, 0, 0});
        c.Update(0.02, true);
        EXPECT_EQ(c.timeAcceleration(), k.warp);
        const double w = c.angularVelocity().x;
        const double e = 0.5;
        const double target = k.accelerated ? c.AcceleratedTargetRate(e, 0, w, 0.04, c.rateLimit().x)
                                            : c.TargetRate(e, 0, c.rateLimit().x);
        // The accelerated law closes the rate gap over 0.04 s, twice the step given to Update; the
        // ordinary one uses the response time.
        const double T = k.accelerated ? 0.04 : c.responseTime();
        EXPECT_DOUBLE_EQ(c.targetRate().x, target) << k.warp;
        EXPECT_DOUBLE_EQ(c.torque().x, c.inertia().x * (target - w) / T) << k.warp;
    }
}

TEST_F(ControllerOnVessel, AdaptiveInertiaOnALandedVesselKeepsMassTimesPmi) {
    Load(Scenario("earth", "T1:TkTestVessel\n  STATUS Landed Earth\n  POS 10 20\n  HEADING 0\nEND\n"));
    AttitudeController c = Make();
    c.SetErrors({1, 0, 0});
    c.Update(0.02, true);
    // Guards the point of the test: torque must have been commanded before the second Update, or
    // an unchanged inertia would prove nothing.
    ASSERT_GT(c.levels()[1], 0.0);
    c.Update(0.02, true);
    const double mass = world.iface("T1")->GetMass();
    EXPECT_DOUBLE_EQ(c.inertia().x, mass * TkTestVessel::Pmi);
}

// ---------------------------------------------------------------------------------------------------
// Version resource of a module.

TEST_F(ToolkitWorld, ModuleVersionComesFromTheModulesOwnResource) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel") + FreeVessel("O1", "TkOtherVessel")));
    const WORD* own = TkTestModuleVersion();
    EXPECT_EQ(own[0], 3);
    EXPECT_EQ(own[1], 2);
    EXPECT_EQ(own[2], 1);
    EXPECT_EQ(own[3], 1);
    const WORD* other = TkOtherModuleVersion();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(other[i], 0) << i;

    ModuleVersionInfo info;
    EXPECT_TRUE(info.Load(TkTestModuleInstance()));
    EXPECT_EQ(info.language(), 0x0419);
    EXPECT_EQ(info.codePage(), 0x04B0);
    char description[64];
    EXPECT_TRUE(info.QueryString("FileDescription", description, sizeof description));
    EXPECT_STREQ(description, "Toolkit test vessel");

    ModuleVersionInfo none;
    // A module without version data fails to load, and later queries on that object report failure
    // as well.
    EXPECT_FALSE(none.Load(TkOtherModuleInstance()));
    WORD v[4] = {7, 7, 7, 7};
    EXPECT_FALSE(none.GetProductVersion(&v[0], &v[1], &v[2], &v[3]));
}

// ---------------------------------------------------------------------------------------------------
// Module vessel set: another module's vessel never passes as ours.

TEST_F(ToolkitWorld, ModuleVesselSetKnowsOnlyItsOwnObjects) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel") + FreeVessel("O1", "TkOtherVessel")));
    EXPECT_EQ(TkTestVesselCount(), 1u);
    // A separate set from the module's own; T1 is entered here by hand.
    ModuleVesselSet<TkTestVessel> set;
    TkTestVessel* t1 = Test();
    set.Add(t1);
    EXPECT_EQ(set.Find(world.iface("T1")), t1);
    EXPECT_EQ(set.Find(world.iface("O1")), nullptr);
    EXPECT_EQ(set.FindHandle(world.vessel("O1")), nullptr);
    EXPECT_EQ(set.FindHandle(nullptr), nullptr);
    // The foreign vessel is tried first, so the next line also shows that the failed removal left
    // T1 in place.
    EXPECT_EQ(set.Remove(world.iface("O1")), nullptr);
    EXPECT_EQ(set.Remove(world.iface("T1")), t1);
    EXPECT_TRUE(set.empty());
}

}  // namespace

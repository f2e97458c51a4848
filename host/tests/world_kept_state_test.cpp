// What the world keeps between calls (where a group's thrusters are, a thruster's unit direction) follows
// every change made through the vessel calls, in the step it is made.
#include <gtest/gtest.h>

#include <cmath>

#include "hl/hostworld.h"

namespace {

class KeptState : public ::testing::Test {
protected:
    hl::HostWorld w;
    VESSEL* b = nullptr;
    PROPELLANT_HANDLE tank = nullptr;

    void SetUp() override {
        w.writeFile("Config/Vessels/Test/Box.cfg", "EmptyMass = 1000\n");
        ASSERT_TRUE(w.loadScenario("BEGIN_SHIPS\nB:Test\\Box\nEND\nEND_SHIPS\n")) << w.lastError();
        b = w.iface("B");
        ASSERT_NE(b, nullptr);
        tank = b->CreatePropellantResource(1000);
    }
    THRUSTER_HANDLE thruster(const VECTOR3& dir) const {
        return b->CreateThruster(_V(0, 0, 0), dir, 1000, tank, 3000);
    }
    std::vector<double> levels() const { return w.phys("B").thrusterLevels; }
};

TEST_F(KeptState, GroupLevelsReachTheirMembersAfterAThrusterLeavesTheList) {
    THRUSTER_HANDLE th[3] = {thruster(_V(0, 0, 1)), thruster(_V(0, 0, 1)), thruster(_V(0, 0, 1))};
    THRUSTER_HANDLE outer[2] = {th[0], th[2]};
    THGROUP_HANDLE user = b->CreateThrusterGroup(outer, 2, THGROUP_USER);
    b->CreateThrusterGroup(outer, 2, THGROUP_ATT_PITCHUP);
    // Set twice each, so that the second call runs on what the first one found.
    for (int i = 0; i < 2; ++i) {
        b->SetThrusterGroupLevel(user, 1);
        b->SetThrusterGroupLevel(THGROUP_ATT_PITCHUP, 1);
    }
    EXPECT_EQ(levels(), (std::vector<double>{1, 0, 1}));
    // The first thruster goes: the other two move up the list; the groups keep the third one alone.
    ASSERT_TRUE(b->DelThruster(th[0]));
    b->SetThrusterGroupLevel(user, 0.5);
    EXPECT_EQ(levels(), (std::vector<double>{0, 0.5}));
    b->SetThrusterGroupLevel(THGROUP_ATT_PITCHUP, 0.25);
    EXPECT_EQ(levels(), (std::vector<double>{0, 0.25}));
    // A thruster added after them leaves the members where they are.
    thruster(_V(0, 0, 1));
    b->SetThrusterGroupLevel(user, 0.75);
    EXPECT_EQ(levels(), (std::vector<double>{0, 0.75, 0}));
}

TEST_F(KeptState, ThrustFollowsADirectionSetBetweenSteps) {
    THRUSTER_HANDLE th = thruster(_V(0, 0, 1));
    b->SetThrusterLevel(th, 1);
    w.step();
    VECTOR3 f = w.phys("B").thrust.at(0);
    EXPECT_NEAR(f.z, 1000, 1e-9);
    EXPECT_EQ(f.x, 0);
    // A new direction, not of unit length: the thrust is along it at the next step.
    b->SetThrusterDir(th, _V(3, 0, 4));
    w.step();
    f = w.phys("B").thrust.at(0);
    EXPECT_NEAR(f.x, 600, 1e-9);
    EXPECT_NEAR(f.z, 800, 1e-9);
    // And back.
    b->SetThrusterDir(th, _V(0, 0, 2));
    w.step();
    f = w.phys("B").thrust.at(0);
    EXPECT_EQ(f.x, 0);
    EXPECT_NEAR(f.z, 1000, 1e-9);
}

}  // namespace

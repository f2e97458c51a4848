// Long steps (high time acceleration) and the ground: orbits, landings, slides, docked stacks resting on
// the surface, docking capture between the ends of a step, and the refused state's fault.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "hl/hostworld.h"
#include "world/bodies.h"
#include "world/internal.h"
#include "world/models.h"
#include "world/phys.h"
#include "world_support.h"

using namespace hl;
using namespace hl::world;

namespace {

using worldtest::kMjd;

struct LongSteps : worldtest::PhysWorld {
    void step(double dt, int n = 1) { stepFor(dt, n); }
    // Free at an altitude over (lng, lat) with the velocity `air` relative to the surface on the horizon
    // axes (east, up, north), level.
    void fly(PhysState& p, double alt, double lng, double lat, Vec3 air) {
        Vec3 pos = surfacePoint(lng, lat, kEarthRadius + alt, mjd);
        Mat3 H = horizonFrame(pos, mjd);
        physPlaceFree(p, pos, surfaceVelocity(pos, mjd) + H * air, H, {});
    }
};

// 0.02 s base steps at time accelerations 10000 and 100000, and the longest step (0.1 s at 100000).
TEST_F(LongSteps, CircularOrbitKeepsItsRadiusForAHundredPeriodsAtEveryTimeAcceleration) {
    for (double dt : {200.0, 2000.0, 10000.0}) {
        SCOPED_TRACE(dt);
        vs.clear();
        PhysState& p = add();
        p.crossSections = {0, 0, 0};  // the integration alone
        const double r0 = kEarthRadius + 400e3;
        const Mat3 E = equatorialFrame(mjd);
        physPlaceFree(p, E * Vec3{r0, 0, 0}, E * Vec3{0, 0, std::sqrt(gm() / r0)}, Mat3{}, {});
        const int n = int(std::ceil(100 * 2 * M_PI * std::sqrt(r0 * r0 * r0 / gm()) / dt));
        double dev = 0;
        for (int i = 0; i < n; ++i) {
            step(dt);
            dev = std::max(dev, std::abs(len(p.pos) - r0));
        }
        EXPECT_LT(dev, 1000);
        EXPECT_FALSE(p.landed);
    }
}

TEST_F(LongSteps, APathThroughTheEarthLandsAtEveryStepLength) {
    struct Case {
        double dt, alt;
        Vec3 air;  // east, up, north
    };
    // A suborbital path from 200 km at 1000 s steps; a fall through the air at 7 km/s at 10000 x 0.02 s.
    for (const Case& c : {Case{1000, 200e3, {7000, 0, 0}}, Case{200, 100e3, {6900, -1200, 0}}}) {
        SCOPED_TRACE(c.dt);
        vs.clear();
        PhysState& p = add();
        fly(p, c.alt, 0.3, 0.2, c.air);
        for (int i = 0; i < 5 && !p.landed; ++i) {
            step(c.dt);
            ASSERT_GT(len(p.pos), kEarthRadius) << i;  // never found inside the Earth
        }
        EXPECT_TRUE(p.landed);
        EXPECT_TRUE(p.groundContact);
        EXPECT_NEAR(len(p.pos) - kEarthRadius, 1, 1e-6);  // on its touchdown points, 1 m under the origin
        step(c.dt, 3);
        EXPECT_TRUE(p.landed);
        EXPECT_NEAR(len(p.pos) - kEarthRadius, 1, 1e-6);
    }
}

// A booster under its fourth chute stage (62.7 t, drag factor 5372.1208) given one 2000 s step comes down
// and stays down.
TEST_F(LongSteps, BoosterUnderItsChutesGivenOneLongStepLands) {
    static const double level = 1;
    PhysState& p = add(62700, {20, 20, 2});
    p.dragElements.push_back({newId(), &level, 5372.1208, {0, 0, 0}});
    fly(p, 3000, 1.2, 0.8, {0, -14, 0});
    step(2000);
    EXPECT_TRUE(p.landed);
    EXPECT_LT(len(p.pos) - kEarthRadius, 2);
    EXPECT_LT(len(p.vel - surfaceVelocity(p.pos, mjd)), 0.5);
}

// The slide covers v0^2 / (2 mu g) and then rests, at the base step and at long steps.
TEST_F(LongSteps, SlideEndsWhereItsDecelerationPutsIt) {
    for (double dt : {0.02, 20.0}) {
        SCOPED_TRACE(dt);
        vs.clear();
        PhysState& p = add();
        const double lng0 = 0.3, lat0 = 0.5, hdg = 0.2, v0 = 10;
        physPlaceLanded(p, lng0, lat0, hdg);
        p.slide = {v0 * std::sin(hdg), v0 * std::cos(hdg), 0};  // along the heading
        const double r = len(p.pos), g = gm() / (r * r);
        const Vec3 start = surfacePointFixed(lng0, lat0, r);
        int steps = 0;
        for (; steps < 100000 && (p.slide.x != 0 || p.slide.y != 0); ++steps) step(dt);
        const double expected = v0 * v0 / (2 * 0.5 * g);
        EXPECT_NEAR(len(surfacePointFixed(p.lng, p.lat, r) - start), expected, 0.01 * expected);
        EXPECT_TRUE(p.landed);
        step(dt, 3);  // at rest it stays
        EXPECT_NEAR(len(surfacePointFixed(p.lng, p.lat, r) - start), expected, 0.01 * expected);
    }
}

// Two ports closing at 3 m/s meet between the ends of a 1 s sub-step (2 s steps: 100 x 0.02 s), 1 m before
// and 2 m past each other at its ends.
TEST_F(LongSteps, PortsThatMeetWithinTheStepDock) {
    PhysState& a = add(20000);
    PhysState& b = add(5000);
    physSetWorld("empty", mjd);
    physPlaceFree(a, {}, {}, Mat3{}, {});
    a.docks.push_back({newId(), {0, 0, 5}, {0, 0, 1}, {0, 1, 0}});
    b.docks.push_back({newId(), {0, 0, -5}, {0, 0, -1}, {0, 1, 0}});
    physPlaceFree(b, {0, 0, 14}, {0, 0, -3}, Mat3{}, {});
    step(2, 3);
    ASSERT_TRUE(a.super);
    EXPECT_EQ(a.docks[0].mate, &b);
    EXPECT_NEAR(len(a.vel * 25000), 3 * 5000, 1e-6);  // momentum kept
}

class LongStepWorld : public ::testing::Test {
protected:
    std::unique_ptr<HostWorld> hw;

    void SetUp() override { fresh(); }
    // A new world with the test classes.
    void fresh() {
        hw.reset();
        hw = std::make_unique<HostWorld>();
        HostWorld& w = *hw;
        w.writeFile("Config/Vessels/Test/Module.cfg",
                    "Module = HostTestPorts\nEmptyMass = 20000\nPMI = 4 4 4\n"
                    "Propellant = 1000000\nMainThruster = 0 0 0  0 0 1  1e9 1e7\n");
        w.writeFile("Config/Vessels/Test/Module2.cfg",
                    "Module = HostTestPorts\nEmptyMass = 10000\nPMI = 4 4 4\n");
    }
    void load(const std::string& ships, const std::string& env = "") {
        ASSERT_TRUE(hw->loadScenario("BEGIN_ENVIRONMENT\n  Date MJD 51544.5\n" + env +
                                     "END_ENVIRONMENT\nBEGIN_SHIPS\n" + ships + "END_SHIPS\n"))
            << hw->lastError();
    }
    double mjd() const { return kMjd + hw->simTime() / 86400; }
    size_t physicsFaults() const {
        size_t n = 0;
        for (const LogEntry& f : hw->faults()) n += f.kind == "physics";
        return n;
    }
};

// A docked pair resting on the ground turns with the Earth: its attitude to the surface stays for an hour,
// at the base step and at 100 x 0.1 s.
TEST_F(LongStepWorld, DockedPairOnTheGroundKeepsItsAttitudeToTheSurface) {
    for (double warp : {1.0, 100.0}) {
        SCOPED_TRACE(warp);
        fresh();
        HostWorld& w = *hw;
        w.setBaseStep(0.1);
        load("A:Test\\Module\nEND\nB:Test\\Module2\nEND\n");
        // Lying along north, touchdown points 1 m under the origin, B on A's fore port.
        Vec3 pos = surfacePoint(0.4, 0.7, kEarthRadius + 1, mjd());
        Mat3 H = horizonFrame(pos, mjd());
        ASSERT_TRUE(w.placeFree("A", toV(pos), toV(surfaceVelocity(pos, mjd())), toM(H)));
        ASSERT_TRUE(w.placeFree("B", toV(pos + H * Vec3{0, 0, 4}), toV(surfaceVelocity(pos, mjd())), toM(H)));
        ASSERT_EQ(w.dock("B", 1, "A", 0), 0);
        w.setTimeAcceleration(warp);
        w.step(2);
        auto attitude = [&] {
            auto s = w.phys("A");
            return Mat3(transpose(horizonFrame(V(s.pos), mjd())) * fromM(s.R));
        };
        const Mat3 a0 = attitude();
        const Vec3 fixed0 = tmul(earthFixedFrame(mjd()), V(w.phys("A").pos));
        w.runFor(3600);
        EXPECT_TRUE(w.phys("A").docked);
        EXPECT_TRUE(w.iface("A")->GroundContact());
        const Mat3 turn = transpose(a0) * attitude();
        const double angle =
            std::acos(std::clamp((turn.m[0][0] + turn.m[1][1] + turn.m[2][2] - 1) / 2, -1.0, 1.0));
        EXPECT_LT(angle / kDeg, 0.01);
        EXPECT_LT(len(tmul(earthFixedFrame(mjd()), V(w.phys("A").pos)) - fixed0), 0.1);
    }
}

// Docking.scn with its push (2 s on the extension module's forward thrusters) docks at time acceleration
// 100, where a step carries the ports past each other.
TEST_F(LongStepWorld, DockingScenarioDocksAtTimeAccelerationHundred) {
    HostWorld& w = *hw;
    ASSERT_TRUE(w.loadScenarioFile("Docking")) << w.lastError();
    w.setTimeAcceleration(100);
    VESSEL* v1 = w.iface("V1");
    ASSERT_NE(v1, nullptr);
    v1->SetThrusterGroupLevel(THGROUP_ATT_FORWARD, 1);
    while (w.simTime() < 2) w.step();
    v1->SetThrusterGroupLevel(THGROUP_ATT_FORWARD, 0);
    w.runUntil(300);
    EXPECT_EQ(w.eventsOf("dock").size(), 1u);
    EXPECT_TRUE(w.phys("V1").docked);
    EXPECT_TRUE(w.phys("S1").docked);
}

// A state past the bounds is refused with one fault per vessel, and one per stack, until a state of it is
// taken again.
TEST_F(LongStepWorld, RefusedStateIsLoggedOnceUntilAStateIsTaken) {
    HostWorld& w = *hw;
    load("A:Test\\Module\nEND\nB:Test\\Module2\nEND\nC:Test\\Module\nEND\n", "  WORLD empty\n");
    const double c = 299792458;
    ASSERT_TRUE(w.placeFree("A", _V(0, 0, 0), _V(0, 0, c - 1), identity3()));
    ASSERT_TRUE(w.placeFree("B", _V(0, 0, -4), _V(0, 0, c - 1), identity3()));
    ASSERT_EQ(w.dock("B", 0, "A", 1), 0);
    ASSERT_TRUE(w.placeFree("C", _V(1000, 0, 0), _V(0, 0, c - 1), identity3()));
    VESSEL* a = w.iface("A");
    VESSEL* cv = w.iface("C");
    auto burn = [&](VESSEL* v, double level) { v->SetThrusterLevel(v->GetThrusterHandleByIndex(0), level); };
    burn(a, 1);
    burn(cv, 1);
    w.step(5);
    EXPECT_EQ(physicsFaults(), 2u);  // the stack and C, once each
    EXPECT_EQ(w.phys("C").vel.z, c - 1);
    EXPECT_EQ(w.phys("A").vel.z, c - 1);
    // C's state is taken again, then refused again: one more; the stack is refused all along.
    burn(cv, 0);
    w.step();
    burn(cv, 1);
    w.step(5);
    EXPECT_EQ(physicsFaults(), 3u);
    burn(a, 0);
    w.step();
    burn(a, 1);
    w.step(2);
    EXPECT_EQ(physicsFaults(), 4u);
}

}  // namespace

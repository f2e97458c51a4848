// The world's physics on vessel states directly: conventions, the longest step, heavy drag, passive
// children and docking capture. Whole flights through scenarios are in world_flight_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "world/atmosphere.h"
#include "world/bodies.h"
#include "world/internal.h"
#include "world/phys.h"

using namespace hl;
using namespace hl::world;

namespace {

constexpr double kMjd = 51544.5;

struct Fleet : ::testing::Test {
    std::vector<std::unique_ptr<PhysState>> vs;
    double dt = 0.02, mjd = kMjd;

    void SetUp() override {
        physSetWorld("earth", kMjd);
    }
    PhysState& add(double emptyMass = 1000, Vec3 pmi = {1, 1, 1}) {
        vs.push_back(physCreate(nullptr, nullptr));
        PhysState& p = *vs.back();
        p.emptyMass = emptyMass;
        p.pmi = pmi;
        return p;
    }
    void step(int n = 1) {
        std::vector<PhysState*> ps;
        for (auto& v : vs) ps.push_back(v.get());
        for (int i = 0; i < n; ++i) {
            mjd += dt / 86400;
            physStep(ps, dt, mjd);
        }
    }
    // Free at rest far out in vacuum (gravity is tiny there).
    // Free at rest in a world without bodies: no gravity, no air.
    void deepSpace(PhysState& p, Vec3 at = {0, 0, 0}) {
        physSetWorld("empty", mjd);
        physPlaceFree(p, at, {}, Mat3{}, {});
    }
    double gm() const { return world::world().gm(); }
};

Thruster& thruster(PhysState& p, Vec3 pos, Vec3 dir, double F, double isp0, double ispRef = 0) {
    if (p.tanks.empty()) p.tanks.push_back({newId(), 1e6, 1e6, 1, 0});
    Thruster t;
    t.id = newId();
    t.pos = pos;
    t.dir = dir;
    t.maxThrust = F;
    t.tank = p.tanks[0].id;
    t.isp0 = isp0;
    t.ispRef = ispRef;
    p.thrusters.push_back(t);
    return p.thrusters.back();
}

}  // namespace

// ---- conventions ------------------------------------------------------------------------------

TEST(WorldConventions, CrossTorqueAndPointVelocity) {
    Vec3 tau = cross({0, 1, 0}, {2, 0, 20});
    EXPECT_DOUBLE_EQ(tau.x, 20);
    EXPECT_DOUBLE_EQ(tau.y, 0);
    EXPECT_DOUBLE_EQ(tau.z, -2);
    Vec3 v = cross({0, 0, 10}, {0.1, 0, 0});
    EXPECT_NEAR(v.y, 1, 1e-15);
}

TEST(WorldConventions, AtmosphereTable) {
    struct Row {
        double alt, value, tol;
        int what;  // 0 p, 1 rho, 2 T, 3 a
    } rows[] = {{0, 101325, 1e-6, 0}, {0, 1.225, 1e-3, 1}, {0, 288.15, 1e-9, 2}, {0, 340.29, 0.01, 3},
                {11000, 0.3648, 5e-4, 1}, {58000, 3.963e-4, 2e-6, 1}, {120000, 1.70e-8, 0.03e-8, 1},
                {150000, 8.8e-11, 0.2e-11, 1}, {86000, 0.37338, 0.002, 0}, {200000, 274.10, 0.01, 3}};
    for (const Row& r : rows) {
        AtmState s = atmosphere(r.alt);
        double v = r.what == 0 ? s.p : r.what == 1 ? s.rho : r.what == 2 ? s.T : s.a;
        EXPECT_NEAR(v, r.value, r.tol) << "altitude " << r.alt << " quantity " << r.what;
    }
    EXPECT_EQ(atmosphere(1e7).rho, 0);
    EXPECT_GT(atmosphere(1e6).rho, 0);
}

TEST(WorldConventions, SunAndEarthOrientation) {
    double L, R;
    solarCoords(51544.5, L, R);
    EXPECT_NEAR(L / kDeg, 280.3757, 1e-3);
    EXPECT_NEAR(R, 0.983306, 1e-6);
    Vec3 e = earthGlobalPos(51544.5);
    EXPECT_NEAR(len(e), R * kAU, 1);
    // Velocity is the derivative of the position.
    Vec3 d = (earthGlobalPos(51544.5 + 1e-3) - earthGlobalPos(51544.5 - 1e-3)) / (2e-3 * 86400);
    EXPECT_NEAR(len(d - earthGlobalVel(51544.5)), 0, 1e-3);
    // Surface speed at the equator and eastward direction.
    physSetWorld("earth", 51544.5);
    Vec3 p = surfacePoint(0.3, 0, kEarthRadius, 51544.5);
    Vec3 v = surfaceVelocity(p, 51544.5);
    EXPECT_NEAR(len(v), 464.58, 0.01);
    Mat3 H = horizonFrame(p, 51544.5);
    EXPECT_NEAR(dot(unit(v), H.col(0)), 1, 1e-12);
    double lng, lat, r;
    equPos(surfacePoint(-2.5, 0.7, 7e6, 51600), 51600, lng, lat, r);
    EXPECT_NEAR(lng, -2.5, 1e-12);
    EXPECT_NEAR(lat, 0.7, 1e-12);
    EXPECT_NEAR(r, 7e6, 1e-6);
}

// ---- gravity ----------------------------------------------------------------------------------

TEST_F(Fleet, CircularOrbitKeepsItsRadiusAtTheLongestStep) {
    PhysState& p = add();
    double r0 = kEarthRadius + 200e3;
    Mat3 E = equatorialFrame(mjd);
    physPlaceFree(p, E * Vec3{r0, 0, 0}, E * Vec3{0, 0, std::sqrt(gm() / r0)}, Mat3{}, {});
    EXPECT_NEAR(std::sqrt(gm() / r0), 7788.48, 0.01);
    dt = 0.1;
    int n = int(10 * 2 * M_PI * std::sqrt(r0 * r0 * r0 / gm()) / dt);
    double dev = 0;
    for (int i = 0; i < n; ++i) {
        step();
        dev = std::max(dev, std::abs(len(p.pos) - r0));
    }
    EXPECT_LT(dev, 10);
}

// ---- drag -------------------------------------------------------------------------------------

TEST_F(Fleet, HeavyDragNeverReversesTheAirflow) {
    PhysState& p = add(62700, {100, 100, 10});
    double level = 1;
    p.dragElements.push_back({newId(), &level, 5372.1208, {0, 0, 0}});
    p.airfoils.push_back({newId(), 0, {}, nullptr, nullptr, 1, 1, 1});
    Vec3 pos = surfacePoint(0, 0, kEarthRadius + 3000, mjd);
    Mat3 H = horizonFrame(pos, mjd);
    physPlaceFree(p, pos, surfaceVelocity(pos, mjd) + H * Vec3{0, -79, 0}, H, {});
    dt = 0.1;
    for (int i = 0; i < 300; ++i) {
        step();
        Vec3 uh = tmul(horizonFrame(p.pos, mjd), flightOf(p).u);
        ASSERT_LE(uh.y, 0) << "step " << i;
    }
    // The terminal speed at the present density (13.7 m/s at sea level).
    Flight f = flightOf(p);
    double g = gm() / dot(p.pos, p.pos);
    EXPECT_NEAR(-tmul(f.H, f.u).y, std::sqrt(2 * 62700 * g / (f.atm.rho * 5372.1208)), 0.05);
    EXPECT_NEAR(std::sqrt(2 * 62700 * 9.80 / (1.225 * 5372.1208)), 13.7, 0.1);
}

// ---- attachments ------------------------------------------------------------------------------

namespace {
Attachment att(bool toParent, Vec3 pos, Vec3 dir, Vec3 rot) {
    Attachment a;
    a.id = newId();
    a.toParent = toParent;
    a.pos = pos;
    a.dir = dir;
    a.rot = rot;
    return a;
}
void link(PhysState& p, Attachment& pa, PhysState& c, Attachment& ca) {
    pa.mate = &c;
    pa.mateAtt = ca.id;
    ca.mate = &p;
    ca.mateAtt = pa.id;
    placeChildren(p);
}
}  // namespace

TEST_F(Fleet, ChildrenArePassiveButBurnTheirPropellant) {
    PhysState& parent = add(1000);
    PhysState& child = add(500);
    deepSpace(parent);
    parent.attachments.push_back(att(false, {0, 0, 5}, {0, 0, 1}, {0, 1, 0}));
    child.attachments.push_back(att(true, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}));
    link(parent, parent.attachments[0], child, child.attachments[0]);
    Thruster& t = thruster(child, {0, 0, 0}, {0, 0, 1}, 1e5, 3000);
    t.level = 1;
    child.forces.push_back({{1e5, 0, 0}, {0, 0, 0}});
    Vec3 v0 = parent.vel;
    step(10);
    EXPECT_LT(len(parent.vel - v0), 1e-6);
    EXPECT_NEAR(child.tanks[0].flow, 1e5 / 3000, 1e-9);
    EXPECT_NEAR(child.tanks[0].mass, 1e6 - 10 * dt * 1e5 / 3000, 1e-6);
}

// ---- docking capture --------------------------------------------------------------------------

TEST_F(Fleet, CaptureWhenPortsMeet) {
    PhysState& a = add(20000);
    PhysState& b = add(5000);
    deepSpace(a);
    a.docks.push_back({newId(), {0, 0, 5}, {0, 0, 1}, {0, 1, 0}});
    b.docks.push_back({newId(), {0, 0, -5}, {0, 0, -1}, {0, 1, 0}});
    physPlaceFree(b, a.pos + Vec3{0, 0, 11}, a.vel + Vec3{0, 0, -0.5}, Mat3{}, {});
    step(100);
    ASSERT_TRUE(a.super);
    EXPECT_EQ(a.docks[0].mate, &b);
    EXPECT_NEAR(len(a.vel - b.vel), 0, 1e-9);
    EXPECT_NEAR(len(a.vel) * 25000, 0.5 * 5000, 1e-6);  // momentum kept
}

// The world's physics flown on vessel states directly: frames and signs, gravity and orbits, drag,
// ground contact, attachments, docking and thrust.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "world/atmosphere.h"
#include "world/bodies.h"
#include "world/internal.h"
#include "world/orbit.h"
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

// ---- sign chain -------------------------------------------------------------------------------

TEST_F(Fleet, TorqueRaisesRateWithoutCrossTalk) {
    PhysState& p = add(1000, {1, 1, 1});
    deepSpace(p);
    p.forces.push_back({{0, 50, 0}, {0, 0, 20}});   // (1000, 0, 0) N m
    p.forces.push_back({{0, -50, 0}, {0, 0, 0}});   // no net force
    dt = 1;
    step();
    EXPECT_NEAR(p.omega.x, 1, 1e-9);
    EXPECT_NEAR(p.omega.y, 0, 1e-12);
    EXPECT_NEAR(p.omega.z, 0, 1e-12);
}

TEST_F(Fleet, SignChainOfTheThreeAxes) {
    struct Case {
        Vec3 force, point;  // a couple: force at point and its opposite at the origin
        int axis;
    } cases[] = {{{0, 1000, 0}, {0, 0, 10}, 0}, {{-1000, 0, 0}, {0, 0, 10}, 1}, {{0, -1000, 0}, {10, 0, 0}, 2}};
    for (const Case& c : cases) {
        vs.clear();
        PhysState& p = add(1000, {10, 10, 10});
        // Level flight attitude at the equator, nose north, 400 km up.
        Vec3 pos = surfacePoint(0, 0, kEarthRadius + 400e3, mjd);
        Mat3 H = horizonFrame(pos, mjd);
        physPlaceFree(p, pos, H * Vec3{0, 0, std::sqrt(gm() / len(pos))}, H, {});
        double pitch0 = pitchOf(p), bank0 = bankOf(p);
        Vec3 nose0 = tmul(H, p.R * Vec3{0, 0, 1});
        for (int i = 0; i < 50; ++i) {
            p.forces.push_back({c.force, c.point});
            p.forces.push_back({-c.force, {0, 0, 0}});
            step();
        }
        Vec3 nose = tmul(horizonFrame(p.pos, mjd), p.R * Vec3{0, 0, 1});
        if (c.axis == 0) {
            EXPECT_GT(p.omega.x, 0);
            EXPECT_GT(pitchOf(p), pitch0 + 0.01);
        } else if (c.axis == 1) {
            EXPECT_GT(p.omega.y, 0);
            EXPECT_LT(nose.x, nose0.x - 0.01);  // swings to the west = vessel -x
        } else {
            EXPECT_GT(p.omega.z, 0);
            EXPECT_LT(bankOf(p), bank0 - 0.01);
        }
    }
}

TEST_F(Fleet, AttitudeQueriesAndAirflowAngles) {
    PhysState& p = add();
    Vec3 pos = surfacePoint(0, 0, kEarthRadius + 10e3, mjd);
    Mat3 H = horizonFrame(pos, mjd);
    // Nose north, pitched up 10 degrees; flying level north.
    Mat3 R = H * axisRotation({1, 0, 0}, -10 * kDeg);
    Vec3 air = H * Vec3{0, 0, 200};
    physPlaceFree(p, pos, air + surfaceVelocity(pos, mjd), R, {});
    EXPECT_NEAR(pitchOf(p), 10 * kDeg, 1e-9);
    EXPECT_NEAR(aoaOf(p), 10 * kDeg, 1e-9);  // nose above the flight path
    EXPECT_NEAR(slipOf(p), 0, 1e-9);
    // Flight path to the right of the nose: negative slip.
    physPlaceFree(p, pos, H * Vec3{20, 0, 200} + surfaceVelocity(pos, mjd), H, {});
    EXPECT_LT(slipOf(p), 0);
    // +x side raised: positive bank.
    physPlaceFree(p, pos, surfaceVelocity(pos, mjd), H * axisRotation({0, 0, 1}, 0.2), {});
    EXPECT_NEAR(bankOf(p), 0.2, 1e-9);
}

// ---- gravity and orbits -----------------------------------------------------------------------

TEST_F(Fleet, CircularOrbitOfThreeHundredKilometres) {
    PhysState& p = add();
    double r0 = kEarthRadius + 300e3, incl = 51.6 * kDeg;
    Mat3 E = equatorialFrame(mjd);
    Vec3 pos = E * Vec3{r0, 0, 0};
    double vc = std::sqrt(gm() / r0);
    // Eastward, inclined: h = v x r points north of the equator.
    Vec3 vel = E * Vec3{0, vc * std::sin(incl), vc * std::cos(incl)};
    physPlaceFree(p, pos, vel, Mat3{}, {});
    Orbit o = orbitOf(p.pos, p.vel, gm(), mjd);
    EXPECT_NEAR(o.i, incl, 1e-9);
    EXPECT_NEAR(o.pe, r0, 1e-3);
    double E0 = dot(vel, vel) / 2 - gm() / r0;
    double T = 2 * M_PI * std::sqrt(r0 * r0 * r0 / gm());
    int n = int(std::round(T / dt));
    double maxDev = 0;
    for (int i = 0; i < n; ++i) {
        step();
        maxDev = std::max(maxDev, std::abs(len(p.pos) - r0));
    }
    EXPECT_LT(maxDev, 1000);
    EXPECT_LT(len(p.pos - pos), 1000);
    double E1 = dot(p.vel, p.vel) / 2 - gm() / len(p.pos);
    EXPECT_LT(std::abs((E1 - E0) / E0), 1e-8);
    o = orbitOf(p.pos, p.vel, gm(), mjd);
    EXPECT_NEAR(o.i, incl, 1e-6);
    EXPECT_NEAR(o.pe - kEarthRadius, 300e3, 1000);
}

// ---- drag -------------------------------------------------------------------------------------

TEST_F(Fleet, DropReachesTerminalSpeedOfItsDragArea) {
    PhysState& p = add(1000, {1, 1, 1});
    double level = 1, factor = 10;  // q * 10 m^2
    p.dragElements.push_back({newId(), &level, factor, {0, 0, 0}});
    p.airfoils.push_back({newId(), 0, {}, nullptr, nullptr, 1, 1, 1});  // no cross-section drag
    Vec3 pos = surfacePoint(0.5, 0.3, kEarthRadius + 5000, mjd);
    physPlaceFree(p, pos, surfaceVelocity(pos, mjd), horizonFrame(pos, mjd), {});
    while (!p.groundContact) step();
    // Terminal speed at sea level: m g = 1/2 rho v^2 * factor.
    double g = gm() / (kEarthRadius * kEarthRadius);
    double vt = std::sqrt(2 * 1000 * g / (1.225 * factor));
    // The last free speed, a few metres above the ground.
    vs.clear();
    PhysState& q = add(1000, {1, 1, 1});
    q.dragElements.push_back({newId(), &level, factor, {0, 0, 0}});
    q.airfoils.push_back({newId(), 0, {}, nullptr, nullptr, 1, 1, 1});
    physPlaceFree(q, pos, surfaceVelocity(pos, mjd), horizonFrame(pos, mjd), {});
    double speed = 0;
    while (flightOf(q).alt > 50) {
        step();
        speed = len(flightOf(q).u);
    }
    EXPECT_NEAR(speed, vt, 0.02 * vt);
}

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

// ---- ground contact ---------------------------------------------------------------------------

TEST_F(Fleet, DropAtHighSpeedStopsAtTheSurface) {
    PhysState& p = add(60000, {100, 100, 10});
    Vec3 pos = surfacePoint(0.2, 0.4, kEarthRadius + 200, mjd);
    Mat3 H = horizonFrame(pos, mjd);
    physPlaceFree(p, pos, surfaceVelocity(pos, mjd) + H * Vec3{0, -150, 0}, H, {});
    dt = 0.1;
    for (int i = 0; i < 40 && !p.groundContact; ++i) {
        step();
        for (const Vec3& t : p.touchdown) ASSERT_GT(len(p.pos + p.R * t) - kEarthRadius, -1e-6);
    }
    ASSERT_TRUE(p.groundContact);
    step(20);
    EXPECT_TRUE(p.groundContact);
    EXPECT_NEAR(flightOf(p).alt, 1, 1e-6);  // default points one metre below the origin
    EXPECT_EQ(len(flightOf(p).u), 0);
}

TEST_F(Fleet, LandedVesselHoldsThenLiftsOffVertically) {
    PhysState& p = add(10000, {1, 1, 1});
    p.touchdown[0] = {0, 1, -2};
    p.touchdown[1] = {-1, -1, -2};
    p.touchdown[2] = {1, -1, -2};  // standing on its tail
    physPlaceLanded(p, 0.4, 45.6 * kDeg, 0.3);
    Thruster& t = thruster(p, {0, 0, -2}, {0, 0, 1}, 0, 3000);
    double g = gm() / std::pow(kEarthRadius + 2, 2);
    for (double ratio : {0.0, 0.9}) {
        t.maxThrust = ratio * p.mass() * g * 1.01;
        t.level = 1;
        step(100);
        EXPECT_TRUE(p.groundContact) << ratio;
        EXPECT_TRUE(p.landed) << ratio;
        double lng, lat, r;
        equPos(p.pos, mjd, lng, lat, r);
        EXPECT_NEAR(lat, 45.6 * kDeg, 1e-9);
        EXPECT_NEAR(lng, 0.4, 1e-9);
        Vec3 v = tmul(horizonFrame(p.pos, mjd), p.vel);
        EXPECT_NEAR(v.x, 2 * M_PI / kEarthPeriod * kEarthRadius * std::cos(45.6 * kDeg), 0.01);
        EXPECT_NEAR(pitchOf(p), M_PI / 2, 1e-9);
        EXPECT_EQ(len(p.omega), 0);
    }
    t.maxThrust = 2 * p.mass() * g;
    step(100);
    EXPECT_FALSE(p.landed);
    Vec3 u = tmul(horizonFrame(p.pos, mjd), flightOf(p).u);
    EXPECT_GT(u.y, 5);
    EXPECT_LT(std::hypot(u.x, u.z), 0.05 * u.y);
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

TEST_F(Fleet, ChildSitsByThePoseRuleFollowsAndSeparates) {
    PhysState& core = add(100000, {50, 50, 10});
    PhysState& pad = add(1e7, {1, 1, 1});
    deepSpace(core);
    // The pad block point of the core: origin lands on (0, 0, -28), its +y along the core's +z.
    core.attachments.push_back(att(false, {0, 0, -28}, {0, 0, 1}, {0, 1, 0}));
    pad.attachments.push_back(att(true, {0, 0, 0}, {0, -1, 0}, {0, 0, 1}));
    link(core, core.attachments[0], pad, pad.attachments[0]);
    Vec3 o = tmul(core.R, pad.pos - core.pos);
    EXPECT_NEAR(len(o - Vec3{0, 0, -28}), 0, 1e-9);
    EXPECT_NEAR(dot(core.R * Vec3{0, 0, 1}, pad.R * Vec3{0, 1, 0}), 1, 1e-12);
    // A booster point: its frame in the core's frame is a rotation about z.
    PhysState& b = add(60000, {100, 100, 10});
    core.attachments.push_back(att(false, {5.786, 1.389, -26.82}, {0, 0, -1}, {0.97236992, 0.23344536, 0}));
    b.attachments.push_back(att(true, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}));
    link(core, core.attachments[1], b, b.attachments[0]);
    Mat3 M = transpose(core.R) * b.R;
    EXPECT_NEAR(M.col(1).x, 0.97236992, 1e-6);
    EXPECT_NEAR(M.col(2).z, 1, 1e-12);
    // Follows a turn.
    core.omega = {0, 0.1, 0};
    step(100);
    EXPECT_NEAR(len(tmul(core.R, pad.pos - core.pos) - Vec3{0, 0, -28}), 0, 1e-6);
    EXPECT_NEAR(len(b.omega), 0.1, 1e-9);
    EXPECT_FALSE(pad.groundContact);
    // Release at 2 m/s along the point's direction.
    core.omega = {};
    pad.omega = {};
    Vec3 v0 = core.vel;
    detachAt(core, core.attachments[0], 2);
    EXPECT_NEAR(len(pad.vel - v0), 2, 1e-9);
    EXPECT_NEAR(dot(pad.vel - v0, core.R * Vec3{0, 0, 1}), 2, 1e-9);
    Vec3 d0 = pad.pos - core.pos;
    step(50);
    EXPECT_NEAR(dot(pad.pos - core.pos - d0, core.R * Vec3{0, 0, 1}), 2 * 50 * dt, 1e-9);
}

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

// ---- docking ----------------------------------------------------------------------------------

TEST_F(Fleet, DockedPairTurnsAboutTheCommonCentre) {
    PhysState& a = add(20000, {4, 4, 4});
    PhysState& b = add(10000, {4, 4, 4});
    deepSpace(a);
    deepSpace(b, {0, 0, 30});
    a.docks.push_back({newId(), {0, 0, 5}, {0, 0, 1}, {0, 1, 0}});
    b.docks.push_back({newId(), {0, 0, -5}, {0, 0, -1}, {0, 1, 0}});
    ASSERT_EQ(dock(a, 0, b, 0, true), 0);
    EXPECT_NEAR(len(b.pos - (a.pos + a.R * Vec3{0, 0, 10})), 0, 1e-9);
    Vec3 cg = (a.pos * 20000 + b.pos * 10000) / 30000;
    EXPECT_NEAR(len(a.super->pos - cg), 0, 1e-9);
    // A pure couple on one member turns the pair about the common centre.
    for (int i = 0; i < 100; ++i) {
        a.forces.push_back({{1000, 0, 0}, {0, 0, 1}});
        a.forces.push_back({{-1000, 0, 0}, {0, 0, -1}});
        step();
    }
    EXPECT_GT(std::abs(a.omega.y), 1e-4);
    Vec3 cg2 = (a.pos * 20000 + b.pos * 10000) / 30000;
    EXPECT_NEAR(len(cg2 - cg), 0, 1e-6);
    EXPECT_NEAR(len(b.pos - a.pos), 10, 1e-9);
    EXPECT_TRUE(undock(a, 0));
    EXPECT_FALSE(a.super);
    EXPECT_NEAR(len(a.vel - b.vel), len(cross(b.pos - a.pos, a.R * a.omega)), 1e-6);
}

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

// ---- thrust -----------------------------------------------------------------------------------

TEST_F(Fleet, ThrustFollowsTheIspRuleAndStopsWhenTheTankIsEmpty) {
    PhysState& p = add(72767.8);
    p.touchdown[0] = {0, 0, 1};
    p.touchdown[1] = {-1, 0, -1};
    p.touchdown[2] = {1, 0, -1};  // origin on the ground: sea-level pressure
    physPlaceLanded(p, 0, 0, 0);
    Thruster& t = thruster(p, {0, 0, 0}, {0, 0, 2}, 1962031, 4443.93, 3472.72);
    t.pRef = 101400;
    t.level = 1;
    p.emptyMass = 1e9;  // stays down
    step();
    EXPECT_NEAR(p.lastThrust[0].z, 1533551, 2);
    EXPECT_NEAR(p.tanks[0].flow, 441.508, 1e-3);
    deepSpace(p);
    step();
    EXPECT_NEAR(p.lastThrust[0].z, 1962031, 1e-6);
    // Empty tank: no thrust, no flow, level as set.
    p.tanks[0].mass = 441.508 * dt / 2;
    step();
    EXPECT_NEAR(p.lastThrust[0].z, 1962031 / 2.0, 1);
    EXPECT_EQ(p.tanks[0].mass, 0);
    step();
    EXPECT_EQ(p.lastThrust[0].z, 0);
    EXPECT_EQ(p.tanks[0].flow, 0);
    EXPECT_EQ(t.level, 1);
}

TEST_F(Fleet, NonFiniteLoadsDoNotPoisonTheState) {
    PhysState& p = add();
    deepSpace(p);
    p.forces.push_back({{NAN, 0, 0}, {0, 0, 0}});
    step();
    EXPECT_TRUE(finite(p.pos) && finite(p.vel) && finite(p.omega));
    p.forces.push_back({{0, 0, 100}, {0, 0, 0}});
    step();
    EXPECT_GT(p.vel.z, 0);
}

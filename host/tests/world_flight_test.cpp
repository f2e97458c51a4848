// Flights through the whole host: scenarios of configuration-only vessels (and a small module with
// docking ports), stepped by HostWorld and read through the vessel calls the modules use.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "hl/hostworld.h"
#include "world/bodies.h"
#include "world/internal.h"

using hl::world::Mat3;
using hl::world::Vec3;
using namespace hl::world;

namespace {

constexpr double kMjd = 51544.5;
constexpr double kGM = kGrav * kEarthMass;

Vec3 Of(const VECTOR3& v) { return V(v); }
Mat3 Of(const MATRIX3& m) { return fromM(m); }

class WorldFlight : public ::testing::Test {
protected:
    hl::HostWorld w;

    void SetUp() override {
        // Isotropic drag: 10 m^2 with a coefficient of 1 on every axis.
        w.writeFile("Config/Vessels/Test/Ball.cfg",
                    "Size = 2\nEmptyMass = 1000\nPMI = 10 10 10\nCrossSections = 10 10 10\nCW = 1 1 1 1\n");
        // Standing on its tail, engine under the origin.
        w.writeFile("Config/Vessels/Test/Rocket.cfg",
                    "Size = 4\nEmptyMass = 10000\nPMI = 4 4 2\nTouchdownPoints = 0 1 -2  -1 -1 -2  1 -1 -2\n"
                    "Propellant = 100000\nMainThruster = 0 0 -2  0 0 1  100000 3000\n");
        // A heavy engine stand whose origin is 1 mm above the ground.
        w.writeFile("Config/Vessels/Test/Stand.cfg",
                    "EmptyMass = 1e9\nTouchdownPoints = 0 -0.001 1  -1 -0.001 -1  1 -0.001 -1\n"
                    "Propellant = 710000\nMainThruster = 0 0 0  0 0 2  1962031 4443.93\n");
        w.writeFile("Config/Vessels/Test/Slug.cfg",
                    "EmptyMass = 60000\nPMI = 100 100 10\nCrossSections = 1 1 1\n");
        w.writeFile("Config/Vessels/Test/Module.cfg",
                    "Module = HostTestPorts\nEmptyMass = 20000\nPMI = 4 4 4\n");
        w.writeFile("Config/Vessels/Test/Module2.cfg",
                    "Module = HostTestPorts\nEmptyMass = 10000\nPMI = 4 4 4\n");
    }
    static std::string Text(const std::string& ships, const std::string& env) {
        return "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\n" + env + "END_ENVIRONMENT\nBEGIN_SHIPS\n" + ships +
               "END_SHIPS\n";
    }
    void load(const std::string& ships, const std::string& env = "") {
        ASSERT_TRUE(w.loadScenario(Text(ships, env))) << w.lastError();
    }
    VESSEL* v(const std::string& name) const {
        VESSEL* p = w.iface(name);
        EXPECT_NE(p, nullptr) << name;
        return p;
    }
    double mjd() const { return kMjd + w.simTime() / 86400; }
    // Free at an altitude over (lng, lat) with the attitude att and the airspeed air, both on the
    // horizon axes (east, up, north).
    void fly(const std::string& name, double alt, double lng, double lat, const Mat3& att, Vec3 air) {
        Vec3 pos = surfacePoint(lng, lat, kEarthRadius + alt, mjd());
        Mat3 H = horizonFrame(pos, mjd());
        ASSERT_TRUE(w.placeFree(name, toV(pos), toV(surfaceVelocity(pos, mjd()) + H * air), toM(H * att)));
    }
    Vec3 horizonVel(const std::string& name) const {
        VECTOR3 h;
        v(name)->GetHorizonAirspeedVector(h);
        return Of(h);
    }
    // Heights of the touchdown points above the surface; the lowest.
    double lowestPoint(const std::string& name, const std::vector<Vec3>& points) const {
        double low = 1e300;
        auto s = w.phys(name);
        for (Vec3 p : points) low = std::min(low, len(Of(s.pos) + Of(s.R) * p) - kEarthRadius);
        return low;
    }
};

// ---- signs ------------------------------------------------------------------------------------

TEST_F(WorldFlight, CouplesAndForcesTurnTheVesselTheWayTheirNamesSay) {
    struct Case {
        const char* what;
        std::vector<std::pair<Vec3, Vec3>> forces;  // (force, point), vessel frame
        Vec3 rate;                                  // expected after one second: torque / (m PMI)
    } cases[] = {
        {"pitch up", {{{0, 100, 0}, {0, 0, 10}}, {{0, -100, 0}, {0, 0, -10}}}, {0.2, 0, 0}},
        {"yaw left", {{{-100, 0, 0}, {0, 0, 10}}, {{100, 0, 0}, {0, 0, -10}}}, {0, 0.2, 0}},
        {"bank right", {{{0, -100, 0}, {10, 0, 0}}, {{0, 100, 0}, {-10, 0, 0}}}, {0, 0, 0.2}},
        {"force at the nose", {{{0, 100, 0}, {0, 0, 10}}}, {0.1, 0, 0}},
    };
    load("B:Test\\Ball\nEND\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Level, nose north, in a circular orbit at 400 km.
        fly("B", 400e3, 0.3, 0.2, Mat3{}, {0, 0, std::sqrt(kGM / (kEarthRadius + 400e3)) - 470});
        VESSEL* b = v("B");
        double pitch0 = b->GetPitch(), bank0 = b->GetBank();
        for (int i = 0; i < 50; ++i) {
            for (auto& [f, p] : c.forces) b->AddForce(toV(f), toV(p));
            w.step();
        }
        VECTOR3 om;
        b->GetAngularVel(om);
        EXPECT_NEAR(len(Of(om) - c.rate), 0, 1e-9);
        VECTOR3 nose;
        b->HorizonRot(_V(0, 0, 1), nose);
        if (c.rate.x > 0) {
            EXPECT_GT(b->GetPitch(), pitch0 + 0.02);
        }
        if (c.rate.y > 0) {
            EXPECT_LT(nose.x, -0.02);  // toward the vessel's -x: west
        }
        if (c.rate.z > 0) {
            EXPECT_LT(b->GetBank(), bank0 - 0.02);
        }
    }
}

TEST_F(WorldFlight, AttitudeAndAirflowAngles) {
    load("B:Test\\Ball\nEND\n");
    VESSEL* b = v("B");
    // Nose 10 degrees above the horizon, flying level north at 200 m/s through the air.
    fly("B", 10e3, 0.1, 0.5, axisRotation({1, 0, 0}, -10 * kDeg), {0, 0, 200});
    EXPECT_NEAR(b->GetPitch(), 10 * kDeg, 1e-9);
    EXPECT_NEAR(b->GetAOA(), 10 * kDeg, 1e-9);
    EXPECT_NEAR(b->GetSlipAngle(), 0, 1e-9);
    EXPECT_NEAR(b->GetAirspeed(), 200, 1e-6);
    EXPECT_NEAR(b->GetMachNumber(), 200 / std::sqrt(1.4 * 287.053 * (288.15 - 65)), 1e-3);
    VECTOR3 ship;
    ASSERT_TRUE(b->GetShipAirspeedVector(ship));
    EXPECT_NEAR(ship.z, 200 * std::cos(10 * kDeg), 1e-6);
    EXPECT_NEAR(ship.y, -200 * std::sin(10 * kDeg), 1e-6);
    w.setAirspeedNone("B", true);
    EXPECT_FALSE(b->GetShipAirspeedVector(ship));
    w.setAirspeedNone("B", false);
    EXPECT_TRUE(b->GetShipAirspeedVector(ship));
    // The flight path to the right of the nose (east while heading north): negative slip.
    fly("B", 10e3, 0.1, 0.5, Mat3{}, {20, 0, 200});
    EXPECT_NEAR(b->GetSlipAngle(), std::atan2(-20, 200), 1e-9);
    // The +x side raised: positive bank.
    fly("B", 10e3, 0.1, 0.5, axisRotation({0, 0, 1}, 0.2), {0, 0, 200});
    EXPECT_NEAR(b->GetBank(), 0.2, 1e-9);
    VECTOR3 h, back;
    b->HorizonRot(_V(1, 2, 3), h);
    b->HorizonInvRot(h, back);
    EXPECT_NEAR(len(Of(back) - Vec3{1, 2, 3}), 0, 1e-12);
    EXPECT_NEAR(h.y, std::sin(0.2) + 2 * std::cos(0.2), 1e-9);  // the +x side raised
}

TEST_F(WorldFlight, AirfoilsAreAskedAtTheirAnglesAndLiftAcrossTheFlow) {
    load("B:Test\\Ball\nEND\n");
    VESSEL* b = v("B");
    static int context;
    auto lift = [](VESSEL*, double, double, double, void* ctx, double* cl, double* cm, double* cd) {
        *cl = ctx == &context ? 0.5 : 0;
        *cm = 0;
        *cd = 0.1;
    };
    auto none = [](VESSEL*, double, double, double, void*, double* cl, double* cm, double* cd) {
        *cl = *cm = *cd = 0;
    };
    b->CreateAirfoil3(LIFT_VERTICAL, _V(0, 0, 0), lift, &context, 2, 10, 1);
    b->CreateAirfoil3(LIFT_HORIZONTAL, _V(0, 0, 0), none, nullptr, 3, 5, 1);
    // Nose 10 degrees above a level flight path at 200 m/s.
    fly("B", 10e3, 0.1, 0.5, axisRotation({1, 0, 0}, -10 * kDeg), {0, 0, 200});
    double aoa = b->GetAOA(), slip = b->GetSlipAngle(), rho = b->GetAtmDensity(), mach = b->GetMachNumber();
    w.recordAirfoilCalls(true);
    w.step();
    const auto& calls = w.airfoilCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].orientation, 0);
    EXPECT_NEAR(calls[0].angle, aoa, 1e-12);
    EXPECT_NEAR(calls[0].angle, 10 * kDeg, 1e-9);
    EXPECT_NEAR(calls[0].mach, mach, 1e-12);
    double T = 288.15 - 0.0065 * (6356766.0 * 10e3 / (6356766.0 + 10e3));
    double mu = 1.458e-6 * std::pow(T, 1.5) / (T + 110.4);
    EXPECT_NEAR(calls[0].reynolds, rho * 200 * 2 / mu, 1e-6 * calls[0].reynolds);
    EXPECT_EQ(calls[0].cl, 0.5);
    EXPECT_EQ(calls[1].orientation, 1);
    EXPECT_NEAR(calls[1].angle, slip, 1e-12);
    EXPECT_NEAR(calls[1].reynolds, rho * 200 * 3 / mu, 1e-6 * calls[1].reynolds);
    // Lift q S cl straight up across the level flow (no cross-section drag with airfoils).
    double g = kGM / std::pow(kEarthRadius + 10e3, 2);
    EXPECT_NEAR(horizonVel("B").y, (0.5 * rho * 200 * 200 * 10 * 0.5 / 1000 - g) * 0.02, 1e-3);
}

TEST_F(WorldFlight, NavigationModesSteerNothing) {
    load("B:Test\\Ball\nEND\n", "  WORLD empty\n");
    ASSERT_TRUE(w.placeFree("B", _V(0, 0, 0), _V(0, 0, 0), identity3(), _V(0.1, 0.2, 0.3)));
    for (int m = 1; m <= 7; ++m) w.setNavmode("B", m, true);
    w.step(50);
    VECTOR3 om;
    v("B")->GetAngularVel(om);
    EXPECT_NEAR(len(Of(om) - Vec3{0.1, 0.2, 0.3}), 0, 1e-12);
    EXPECT_TRUE(v("B")->GetNavmodeState(1));
}

// ---- ground -----------------------------------------------------------------------------------

TEST_F(WorldFlight, LandedVesselStaysUntilItsThrustExceedsItsWeight) {
    load("R:Test\\Rocket\n  STATUS Landed Earth\n  POS 20 45.6\n  HEADING 30\nEND\n");
    VESSEL* r = v("R");
    THRUSTER_HANDLE th = r->GetThrusterHandleByIndex(0);
    ASSERT_NE(th, nullptr);
    auto weight = [&] { return r->GetMass() * kGM / std::pow(kEarthRadius + 2, 2); };
    double surface = 2 * M_PI / kEarthPeriod * (kEarthRadius + 2) * std::cos(45.6 * kDeg);
    for (double ratio : {0.0, 0.5, 0.9}) {
        SCOPED_TRACE(ratio);
        r->SetThrusterMax0(th, ratio * weight());
        r->SetThrusterLevel(th, 1);
        for (int i = 0; i < 100; ++i) {
            w.step();
            ASSERT_TRUE(r->GroundContact()) << i;
        }
        double lng, lat, rad;
        ASSERT_NE(r->GetEquPos(lng, lat, rad), nullptr);
        EXPECT_NEAR(lng, 20 * kDeg, 1e-9);
        EXPECT_NEAR(lat, 45.6 * kDeg, 1e-9);
        EXPECT_NEAR(r->GetAltitude(), 2, 1e-6);
        EXPECT_NEAR(r->GetPitch(), M_PI / 2, 1e-9);
        EXPECT_EQ(r->GetAirspeed(), 0);
        // Moving east with the surface.
        auto s = w.phys("R");
        VECTOR3 h;
        r->HorizonRot(tmul(s.R, s.vel), h);
        EXPECT_NEAR(h.x, surface, 1e-6);
        EXPECT_NEAR(h.y, 0, 1e-6);
        EXPECT_NEAR(h.z, 0, 1e-6);
        VECTOR3 om;
        r->GetAngularVel(om);
        EXPECT_EQ(len(Of(om)), 0);
    }
    r->SetThrusterMax0(th, 2 * weight());
    w.step(100);
    EXPECT_FALSE(r->GroundContact());
    Vec3 u = horizonVel("R");
    EXPECT_GT(u.y, 5);
    EXPECT_LT(std::hypot(u.x, u.z), 0.01 * u.y);  // straight up
    EXPECT_NEAR(r->GetPitch(), M_PI / 2, 1e-3);   // the local vertical turns with the planet
}

TEST_F(WorldFlight, DropFromFiveKilometresReachesTheTerminalSpeedOfItsDragArea) {
    load("B:Test\\Ball\nEND\n");
    fly("B", 5000, 0.5, 0.3, Mat3{}, {});
    VESSEL* b = v("B");
    double speed = 0;
    while (b->GetAltitude() > 20) {
        w.step();
        speed = b->GetAirspeed();
        ASSERT_LT(w.simTime(), 400);
    }
    // m g = 1/2 rho v^2 cw S at sea level.
    double vt = std::sqrt(2 * 1000 * kGM / (kEarthRadius * kEarthRadius) / (1.225 * 10));
    EXPECT_NEAR(speed, vt, 0.02 * vt);
    while (!b->GroundContact()) w.step();
    w.step(10);
    EXPECT_TRUE(b->GroundContact());
    EXPECT_EQ(b->GetAirspeed(), 0);
}

TEST_F(WorldFlight, DropAtHundredFiftyMetresPerSecondStopsAtTheSurface) {
    w.setBaseStep(0.1);
    load("B:Test\\Slug\nEND\n");
    fly("B", 200, 1.0, -0.4, axisRotation({0, 0, 1}, 0.3), {0, -150, 0});
    VESSEL* b = v("B");
    std::vector<Vec3> points = {{0, -1, 1}, {-1, -1, -1}, {1, -1, -1}};
    int steps = 0;
    while (!b->GroundContact()) {
        w.step();
        ASSERT_GT(lowestPoint("B", points), -1e-6) << steps;
        ASSERT_LT(++steps, 40);
    }
    EXPECT_GT(steps, 1);  // it took the ground at speed, not at once
    w.step(20);
    EXPECT_TRUE(b->GroundContact());
    EXPECT_NEAR(b->GetAltitude(), 1, 1e-6);  // settled on its points, one metre under the origin
    EXPECT_NEAR(lowestPoint("B", points), 0, 1e-6);
    EXPECT_EQ(b->GetAirspeed(), 0);
}

// ---- orbit ------------------------------------------------------------------------------------

TEST_F(WorldFlight, CircularOrbitOfThreeHundredKilometresForOnePeriod) {
    load("S:Test\\Ball\nEND\n");
    double r0 = kEarthRadius + 300e3, incl = 51.6 * kDeg, vc = std::sqrt(kGM / r0);
    Mat3 E = equatorialFrame(kMjd);
    Vec3 pos = E * Vec3{r0, 0, 0};
    // Eastward and inclined: h = v x r points north of the equator.
    Vec3 vel = E * Vec3{0, vc * std::sin(incl), vc * std::cos(incl)};
    ASSERT_TRUE(w.placeFree("S", toV(pos), toV(vel), identity3()));
    VESSEL* s = v("S");
    s->SetCrossSections(_V(0, 0, 0));  // the integration alone: no drag of the thin air up there
    ELEMENTS el;
    double pe = 0;
    ASSERT_NE(s->GetElements(el), nullptr);
    ASSERT_NE(s->GetPeDist(pe), nullptr);
    EXPECT_NEAR(el.i, incl, 1e-9);
    EXPECT_NEAR(pe, r0, 1e-3);
    double E0 = dot(vel, vel) / 2 - kGM / r0;
    int n = int(std::round(2 * M_PI * std::sqrt(r0 * r0 * r0 / kGM) / 0.02));
    double dev = 0;
    for (int i = 0; i < n; ++i) {
        w.step();
        dev = std::max(dev, std::abs(s->GetAltitude() - 300e3));
    }
    EXPECT_LT(dev, 1000);
    EXPECT_EQ(w.steps(), uint64_t(n));
    auto st = w.phys("S");
    EXPECT_LT(len(Of(st.pos) - pos), 1000);
    double E1 = dot(Of(st.vel), Of(st.vel)) / 2 - kGM / len(Of(st.pos));
    EXPECT_LT(std::abs((E1 - E0) / E0), 1e-8);
    s->GetElements(el);
    s->GetPeDist(pe);
    EXPECT_NEAR(el.i, incl, 1e-6);
    EXPECT_NEAR(pe - kEarthRadius, 300e3, 1000);
}

// ---- attachments and docking ------------------------------------------------------------------

TEST_F(WorldFlight, AttachedChildSitsByThePoseRuleFollowsAndSeparates) {
    load("P:Test\\Ball\nEND\nC:Payload\nEND\n", "  WORLD empty\n");
    VESSEL* p = v("P");
    VESSEL* c = v("C");
    ASSERT_TRUE(w.placeFree("P", _V(0, 0, 0), _V(0, 0, 0), toM(axisRotation(unit(Vec3{1, 2, 3}), 0.7))));
    // The parent's point on its +x side, pointing out, rotation reference +z. The payload's own point
    // (0, 0, -2) looks down its -z with reference +y: so its +z lies along the parent's +x, its +y
    // along the parent's +z, and its origin at (5, 0, 0).
    ATTACHMENTHANDLE pa = p->CreateAttachment(false, _V(3, 0, 0), _V(1, 0, 0), _V(0, 0, 1), "SIDE");
    ATTACHMENTHANDLE ca = c->GetAttachmentHandle(true, 0);
    ASSERT_TRUE(p->AttachChild(w.vessel("C"), pa, ca));
    auto pose = [&] {
        auto ps = w.phys("P"), cs = w.phys("C");
        Mat3 M = transpose(Of(ps.R)) * Of(cs.R);
        Vec3 o = tmul(Of(ps.R), Of(cs.pos) - Of(ps.pos));
        EXPECT_NEAR(len(o - Vec3{5, 0, 0}), 0, 1e-9);
        EXPECT_NEAR(len(M.col(0) - Vec3{0, 1, 0}), 0, 1e-9);
        EXPECT_NEAR(len(M.col(1) - Vec3{0, 0, 1}), 0, 1e-9);
        EXPECT_NEAR(len(M.col(2) - Vec3{1, 0, 0}), 0, 1e-9);
    };
    pose();
    // The points coincide in the global frame too.
    VECTOR3 gc, gp, back;
    c->Local2Global(_V(0, 0, -2), gc);
    p->Local2Global(_V(3, 0, 0), gp);
    EXPECT_NEAR(len(Of(gc) - Of(gp)), 0, 1e-9);
    p->Global2Local(gc, back);
    EXPECT_NEAR(len(Of(back) - Vec3{3, 0, 0}), 0, 1e-9);
    double mp = p->GetMass();
    EXPECT_EQ(mp, 1000);  // no child mass added
    // Follows a turn; the child's rate in its own frame.
    p->SetAngularVel(_V(0, 0.3, 0));
    w.recordForces(true);
    c->AddForce(_V(1e6, 0, 0), _V(0, 0, 0));  // acts on nothing
    w.step(100);
    pose();
    VECTOR3 om;
    c->GetAngularVel(om);
    EXPECT_NEAR(len(Of(om) - Vec3{0.3, 0, 0}), 0, 1e-9);
    EXPECT_FALSE(c->GroundContact());
    EXPECT_TRUE(w.phys("C").attached);
    EXPECT_LT(len(Of(w.phys("P").vel)), 1e-12);
    ASSERT_EQ(w.forceRecords().size(), 1u);
    EXPECT_EQ(w.forceRecords()[0].vessel, "C");
    EXPECT_EQ(w.forceRecords()[0].step, 1u);
    EXPECT_FALSE(w.forceRecords()[0].applied);
    // Released at 2 m/s along the parent point's direction, while still.
    p->SetAngularVel(_V(0, 0, 0));
    w.step();
    auto ps = w.phys("P");
    Vec3 dir = Of(ps.R) * Vec3{1, 0, 0};
    ASSERT_TRUE(p->DetachChild(pa, 2));
    auto cs = w.phys("C");
    EXPECT_NEAR(len(Of(cs.vel) - Of(ps.vel) - dir * 2), 0, 1e-12);
    Vec3 d0 = Of(cs.pos) - Of(ps.pos);
    w.step(50);
    Vec3 d1 = Of(w.phys("C").pos) - Of(w.phys("P").pos);
    EXPECT_NEAR(len(d1 - d0 - dir * 2), 0, 1e-9);  // one second at 2 m/s
    EXPECT_FALSE(w.phys("C").attached);
    // Released while turning: the velocity of the parent's point, and the parent's rate.
    ASSERT_TRUE(p->AttachChild(w.vessel("C"), pa, ca));
    p->SetAngularVel(_V(0, 0.3, 0));
    w.step();
    ASSERT_TRUE(p->DetachChild(pa, 0));
    ps = w.phys("P");
    cs = w.phys("C");
    EXPECT_NEAR(len(Of(cs.vel) - Of(ps.vel) - Of(ps.R) * Vec3{0, 0, 0.9}), 0, 1e-12);
    c->GetAngularVel(om);
    EXPECT_NEAR(len(Of(om) - Vec3{0.3, 0, 0}), 0, 1e-12);
}

TEST_F(WorldFlight, AttachChildRefusesWhatTheRulesForbid) {
    load("P:Test\\Ball\nEND\nC:Payload\nEND\nD:Payload\nEND\nM:Test\\Module\nEND\nN:Test\\Module2\nEND\n",
         "  WORLD empty\n");
    VESSEL* p = v("P");
    VESSEL* c = v("C");
    VESSEL* d = v("D");
    ATTACHMENTHANDLE p0 = p->CreateAttachment(false, _V(0, 0, 5), _V(0, 0, 1), _V(0, 1, 0), "ONE");
    ATTACHMENTHANDLE p1 = p->CreateAttachment(false, _V(0, 0, -5), _V(0, 0, -1), _V(0, 1, 0), "TWO");
    ATTACHMENTHANDLE c0 = c->CreateAttachment(false, _V(0, 0, 2), _V(0, 0, 1), _V(0, 1, 0), "TIP");
    ATTACHMENTHANDLE cUp = c->GetAttachmentHandle(true, 0), dUp = d->GetAttachmentHandle(true, 0);
    ATTACHMENTHANDLE pUp = p->CreateAttachment(true, _V(0, 0, 0), _V(0, 0, -1), _V(0, 1, 0), "UP");
    ATTACHMENTHANDLE mUp = v("M")->CreateAttachment(true, _V(0, 0, 0), _V(0, 0, -1), _V(0, 1, 0), "UP");
    ASSERT_TRUE(p->AttachChild(w.vessel("C"), p0, cUp));
    ASSERT_EQ(w.dock("N", 1, "M", 0), 0);
    struct Case {
        const char* what;
        VESSEL* parent;
        const char* child;
        ATTACHMENTHANDLE own, childs;
        bool result;
    } cases[] = {
        {"a to-parent point of the parent", p, "D", pUp, dUp, false},
        {"a child point of the child", p, "D", p1, c0, false},
        {"a point holding another vessel", p, "D", p0, dUp, false},
        {"a child that has a parent", p, "C", p1, cUp, false},
        {"its own ancestor", c, "P", c0, pUp, false},
        {"itself", p, "P", p1, pUp, false},
        {"a docked vessel", p, "M", p1, mUp, false},
        {"the same pair again", p, "C", p0, cUp, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.parent->AttachChild(w.vessel(k.child), k.own, k.childs), k.result);
        EXPECT_EQ(p->GetAttachmentStatus(p0), w.vessel("C"));
        EXPECT_EQ(p->GetAttachmentStatus(p1), nullptr);
    }
    // Moving the point moves the child at once; the parameters read back as set.
    p->SetAttachmentParams(p0, _V(1, 2, 7), _V(0, 0, 2), _V(0, 3, 0));
    VECTOR3 pos, dir, rot;
    p->GetAttachmentParams(p0, pos, dir, rot);
    EXPECT_EQ(pos.z, 7);
    EXPECT_EQ(dir.z, 2);
    EXPECT_EQ(rot.y, 3);
    auto ps = w.phys("P"), cs = w.phys("C");
    EXPECT_NEAR(len(tmul(Of(ps.R), Of(cs.pos) - Of(ps.pos)) - Vec3{1, 2, 9}), 0, 1e-9);
}

TEST_F(WorldFlight, DockedPairTurnsAsOneBodyAboutItsCommonCentre) {
    load("A:Test\\Module\nEND\nB:Test\\Module2\nEND\n", "  WORLD empty\n");
    ASSERT_TRUE(w.placeFree("A", _V(0, 0, 0), _V(0, 0, 0), identity3()));
    ASSERT_TRUE(w.placeFree("B", _V(3, 1, 30), _V(0, 0, 0), toM(axisRotation({0, 1, 0}, 2))));
    // B's aft port onto A's fore port: B moves to 4 m ahead of A.
    ASSERT_EQ(w.dock("B", 1, "A", 0), 0);
    VESSEL* a = v("A");
    VESSEL* b = v("B");
    EXPECT_EQ(b->GetDockStatus(b->GetDockHandle(1)), w.vessel("A"));
    EXPECT_NEAR(len(Of(w.phys("B").pos) - Vec3{0, 0, 4}), 0, 1e-9);
    VECTOR3 cg;
    ASSERT_TRUE(a->GetSuperstructureCG(cg));
    EXPECT_NEAR(len(Of(cg) - Vec3{0, 0, 4.0 / 3}), 0, 1e-9);
    ASSERT_TRUE(b->GetSuperstructureCG(cg));
    EXPECT_NEAR(len(Of(cg) - Vec3{0, 0, -8.0 / 3}), 0, 1e-9);
    EXPECT_EQ(a->GetMass(), 20000);
    EXPECT_EQ(b->GetMass(), 10000);
    // A couple of -2000 N m about y on A for one second. Inertia about the common centre:
    // the members' own plus the parallel-axis terms.
    double Iyy = 20000 * 4 + 10000 * 4 + 20000 * std::pow(4.0 / 3, 2) + 10000 * std::pow(8.0 / 3, 2);
    for (int i = 0; i < 50; ++i) {
        a->AddForce(_V(1000, 0, 0), _V(0, 0, 1));
        a->AddForce(_V(-1000, 0, 0), _V(0, 0, -1));
        w.step();
    }
    VECTOR3 oa, ob;
    a->GetAngularVel(oa);
    b->GetAngularVel(ob);
    EXPECT_NEAR(oa.y, -2000 / Iyy, 1e-9);
    EXPECT_NEAR(len(Of(oa) - Of(ob)), 0, 1e-12);
    auto sa = w.phys("A"), sb = w.phys("B");
    Vec3 centre = (Of(sa.pos) * 20000 + Of(sb.pos) * 10000) / 30000;
    EXPECT_NEAR(len(centre - Vec3{0, 0, 4.0 / 3}), 0, 1e-9);  // the centre stays put
    EXPECT_NEAR(len(Of(sb.pos) - Of(sa.pos)), 4, 1e-9);
    EXPECT_GT(std::abs(Of(sa.R).col(2).x), 0.001);  // it did turn
    // Undocked, each keeps the motion of its point.
    ASSERT_TRUE(w.undock("B"));
    sa = w.phys("A");
    sb = w.phys("B");
    EXPECT_FALSE(sa.docked || sb.docked);
    EXPECT_NEAR(len(Of(sb.vel) - Of(sa.vel)), 4 * 2000 / Iyy, 1e-9);
    // Docking keeps the momenta: A spinning about its axis, B closing along it.
    ASSERT_TRUE(w.placeFree("A", _V(0, 0, 0), _V(0, 0, 0), identity3(), _V(0, 0, 0.03)));
    ASSERT_TRUE(w.placeFree("B", _V(0, 0, 10), _V(0, 0, -0.3), identity3()));
    ASSERT_EQ(w.dock("B", 1, "A", 0), 0);
    a->GetAngularVel(oa);
    b->GetAngularVel(ob);
    EXPECT_NEAR(len(Of(oa) - Vec3{0, 0, 0.03 * 80000 / 120000}), 0, 1e-12);
    EXPECT_NEAR(len(Of(oa) - Of(ob)), 0, 1e-12);
    EXPECT_NEAR(len(Of(w.phys("A").vel) - Vec3{0, 0, -0.1}), 0, 1e-12);
    EXPECT_NEAR(len(Of(w.phys("B").vel) - Vec3{0, 0, -0.1}), 0, 1e-12);
}

TEST_F(WorldFlight, DockedPairFallingOntoTheGroundStopsAtTheSurface) {
    load("A:Test\\Module\nEND\nB:Test\\Module2\nEND\n");
    fly("A", 200, 0.2, 0.6, Mat3{}, {0, -150, 0});
    fly("B", 220, 0.2, 0.6, Mat3{}, {0, -150, 0});
    ASSERT_EQ(w.dock("B", 1, "A", 0), 0);
    std::vector<Vec3> points = {{0, -1, 1}, {-1, -1, -1}, {1, -1, -1}};
    while (!v("A")->GroundContact()) {
        w.step();
        ASSERT_GT(lowestPoint("A", points), -1e-6);
        ASSERT_GT(lowestPoint("B", points), -1e-6);
        ASSERT_LT(w.simTime(), 3);
    }
    w.step(100);
    EXPECT_TRUE(v("A")->GroundContact() && v("B")->GroundContact());
    EXPECT_NEAR(std::min(lowestPoint("A", points), lowestPoint("B", points)), 0, 0.01);
    EXPECT_NEAR(horizonVel("A").y, 0, 1e-3);
    EXPECT_LT(v("A")->GetAirspeed(), 0.01);
    EXPECT_TRUE(w.phys("A").docked);
}

// ---- thrust -----------------------------------------------------------------------------------

TEST_F(WorldFlight, ThrustFollowsTheIspRuleAndAnEmptyTankGivesNone) {
    load("E:Test\\Stand\n  STATUS Landed Earth\n  POS 0 0\n  HEADING 0\nEND\n");
    VESSEL* e = v("E");
    THRUSTER_HANDLE th = e->GetThrusterHandleByIndex(0);
    PROPELLANT_HANDLE tank = e->GetPropellantHandleByIndex(0);
    e->SetThrusterIsp(th, 4443.93, 3472.72, 101400);
    e->SetThrusterLevel(th, 1);
    w.step();
    EXPECT_TRUE(e->GroundContact());
    EXPECT_NEAR(e->GetAtmPressure(), 101325, 0.1);
    EXPECT_NEAR(w.phys("E").thrust[0].z, 1533551, 2);
    EXPECT_NEAR(e->GetPropellantFlowrate(tank), 441.508, 1e-3);
    EXPECT_EQ(e->GetThrusterMax(th), 1962031);
    VECTOR3 dir;
    e->GetThrusterDir(th, dir);
    EXPECT_EQ(dir.z, 2);  // as given
    // In vacuum: the vacuum thrust, the same flow.
    ASSERT_TRUE(w.removeBody("Earth"));
    w.step();
    EXPECT_NEAR(w.phys("E").thrust[0].z, 1962031, 1e-6);
    EXPECT_NEAR(e->GetPropellantFlowrate(tank), 441.508, 1e-3);
    EXPECT_EQ(e->GetThrusterMax(th), 1962031);
    // A tank that empties within a step gives that part of the step's thrust, then nothing.
    e->SetPropellantMass(tank, 441.508 * 0.02 / 2);
    w.step();
    EXPECT_NEAR(w.phys("E").thrust[0].z, 1962031 / 2.0, 1);
    EXPECT_EQ(e->GetPropellantMass(tank), 0);
    w.step();
    EXPECT_EQ(w.phys("E").thrust[0].z, 0);
    EXPECT_EQ(e->GetPropellantFlowrate(tank), 0);
    EXPECT_EQ(e->GetThrusterLevel(th), 1);
    EXPECT_EQ(w.phys("E").thrusterLevels[0], 1);
}

TEST_F(WorldFlight, ThrustersAndGroupsKeepTheirBookkeeping) {
    load("R:Test\\Rocket\nEND\n", "  WORLD empty\n");
    ASSERT_TRUE(w.placeFree("R", _V(0, 0, 0), _V(0, 0, 0), identity3()));
    VESSEL* r = v("R");
    PROPELLANT_HANDLE tank = r->GetPropellantHandleByIndex(0);
    THRUSTER_HANDLE t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = r->CreateThruster(_V(i, 0, 0), _V(0, 0, 1), 1000 * (i + 1), tank, 3000);
    THRUSTER_HANDLE pitch[2] = {t[0], t[1]}, user[2] = {t[1], t[2]};
    THGROUP_HANDLE gp = r->CreateThrusterGroup(pitch, 2, THGROUP_ATT_PITCHUP);
    THGROUP_HANDLE gu = r->CreateThrusterGroup(user, 2, THGROUP_USER);
    r->SetThrusterGroupLevel(gu, 2);  // clamped
    EXPECT_EQ(r->GetThrusterLevel(t[2]), 1);
    r->SetThrusterLevel(t[0], -1);
    EXPECT_EQ(r->GetThrusterLevel(t[0]), 0);
    EXPECT_EQ(r->GetThrusterGroupLevel(gp), 0.5);
    w.step();
    // Deleting a thruster takes it out of every group; the others keep their thrust records.
    THRUSTER_HANDLE gone = t[1];
    ASSERT_TRUE(r->DelThruster(gone));
    EXPECT_EQ(gone, nullptr);
    EXPECT_FALSE(r->DelThruster(t[1]));
    EXPECT_EQ(r->GetGroupThrusterCount(gp), 1u);
    EXPECT_EQ(r->GetGroupThrusterCount(gu), 1u);
    EXPECT_EQ(r->GetThrusterCount(), 3u);
    VECTOR3 F, T;
    r->GetThrusterMoment(t[2], F, T);
    EXPECT_EQ(F.z, 3000);
    EXPECT_EQ(w.phys("R").thrust[2].z, 3000);
    // A group deleted with its thrusters deletes those still there.
    ASSERT_TRUE(r->DelThrusterGroup(gu, true));
    EXPECT_EQ(r->GetThrusterCount(), 2u);
    EXPECT_EQ(r->GetThrusterLevel(t[2]), 0);
    // Missing groups: nothing happens, level 0.
    EXPECT_FALSE(r->DelThrusterGroup(gu));
    r->SetThrusterGroupLevel(THGROUP_ATT_YAWLEFT, 1);
    EXPECT_EQ(r->GetThrusterGroupLevel(THGROUP_ATT_YAWLEFT), 0);
    EXPECT_EQ(r->GetThrusterGroupLevel(gu), 0);
    // A new group of a fixed type replaces the old one; the thrusters stay.
    THGROUP_HANDLE gp2 = r->CreateThrusterGroup(&t[0], 1, THGROUP_ATT_PITCHUP);
    EXPECT_EQ(r->GetGroupThrusterCount(gp), 0u);
    EXPECT_EQ(r->GetGroupThrusterCount(gp2), 1u);
    EXPECT_EQ(r->GetThrusterCount(), 2u);
}

// ---- bad input --------------------------------------------------------------------------------

TEST_F(WorldFlight, NonFiniteInputIsRefusedAndTheVesselFliesOn) {
    load("R:Test\\Rocket\nEND\n", "  WORLD empty\n");
    ASSERT_TRUE(w.placeFree("R", _V(0, 0, 0), _V(0, 0, 0), identity3()));
    VESSEL* r = v("R");
    THRUSTER_HANDLE th = r->GetThrusterHandleByIndex(0);
    PROPELLANT_HANDLE tank = r->GetPropellantHandleByIndex(0);
    const double nan = std::nan(""), inf = INFINITY;
    VESSELSTATUS2 bad{};
    bad.version = 2;
    bad.rpos = _V(nan, 0, 0);
    // At the bound an attachment point is taken.
    ATTACHMENTHANDLE held = r->CreateAttachment(false, _V(0, 0, 1e4), _V(0, 0, 1), _V(0, 1, 0), "H");
    ASSERT_NE(held, nullptr);
    struct Case {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"SetEmptyMass", [&] { r->SetEmptyMass(nan); }},
        {"SetPMI", [&] { r->SetPMI(_V(inf, 1, 1)); }},
        {"SetSize", [&] { r->SetSize(inf); }},
        {"SetCrossSections", [&] { r->SetCrossSections(_V(1, nan, 1)); }},
        {"SetCW", [&] { r->SetCW(nan, 1, 1, 1); }},
        {"SetRotDrag", [&] { r->SetRotDrag(_V(0, 0, -inf)); }},
        {"SetTouchdownPoints", [&] { r->SetTouchdownPoints(_V(nan, 0, 0), _V(1, 0, 0), _V(0, 0, 1)); }},
        {"SetThrusterDir", [&] { r->SetThrusterDir(th, _V(0, nan, 1)); }},
        {"SetThrusterRef", [&] { r->SetThrusterRef(th, _V(inf, 0, 0)); }},
        {"SetThrusterMax0", [&] { r->SetThrusterMax0(th, inf); }},
        {"SetThrusterIsp", [&] { r->SetThrusterIsp(th, nan); }},
        {"SetThrusterLevel", [&] { r->SetThrusterLevel(th, nan); }},
        {"SetPropellantMass", [&] { r->SetPropellantMass(tank, nan); }},
        {"SetAngularVel", [&] { r->SetAngularVel(_V(nan, 0, 0)); }},
        {"DefSetStateEx", [&] { r->DefSetStateEx(&bad); }},
        {"CreateThruster",
         [&] { EXPECT_EQ(r->CreateThruster(_V(0, 0, 0), _V(0, 0, 1), nan, tank, 3000), nullptr); }},
        {"AddForce force", [&] { r->AddForce(_V(nan, 0, 0), _V(0, 0, 0)); }},
        {"AddForce point", [&] { r->AddForce(_V(0, 0, 1000), _V(0, inf, 0)); }},
        {"CreateAttachment not finite",
         [&] {
             EXPECT_EQ(r->CreateAttachment(false, _V(0, nan, 0), _V(0, 0, 1), _V(0, 1, 0), "X"), nullptr);
         }},
        // An attachment point lies on its vessel: a child placed 1e14 m away saved a position no load takes.
        {"CreateAttachment far off",
         [&] {
             EXPECT_EQ(r->CreateAttachment(false, _V(0, 0, 1.35e14), _V(0, 0, 1), _V(0, 1, 0), "X"), nullptr);
         }},
        {"SetAttachmentParams far off",
         [&] { r->SetAttachmentParams(held, _V(6e3, 0, 9e3), _V(0, 0, 1), _V(0, 1, 0)); }},
    };
    double m0 = r->GetMass();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t faults = w.faults().size();
        c.call();
        EXPECT_EQ(w.faults().size(), faults + 1);
        EXPECT_EQ(w.faults().back().kind, "bad-input");
        w.step();
        auto s = w.phys("R");
        EXPECT_TRUE(finite(Of(s.pos)) && finite(Of(s.vel)) && finite(Of(s.omega)));
        EXPECT_EQ(len(Of(s.vel)), 0);
        EXPECT_EQ(s.mass, m0);
        EXPECT_EQ(s.thrusterLevels[0], 0);
    }
    VECTOR3 pos, dir, rot;
    r->GetAttachmentParams(held, pos, dir, rot);
    EXPECT_EQ(pos.z, 1e4);
    // It still answers to good input: a force and its own engine.
    r->AddForce(_V(0, 0, 1000), _V(0, 0, 0));
    w.step();
    EXPECT_NEAR(w.phys("R").vel.z, 1000 * 0.02 / m0, 1e-12);
    r->SetThrusterLevel(th, 1);
    w.step();
    EXPECT_NEAR(w.phys("R").thrust[0].z, 100000, 1e-6);
    EXPECT_GT(w.phys("R").vel.z, 1000 * 0.02 / m0 + 0.01);
}

// ---- worlds -----------------------------------------------------------------------------------

TEST_F(WorldFlight, WorldVariantsAndBodyRemoval) {
    {
        SCOPED_TRACE("earth-nosun from the scenario");
        load("B:Test\\Ball\nEND\n", "  WORLD earth-nosun\n");
        EXPECT_EQ(oapiGetGbodyByName("Sun"), nullptr);
        EXPECT_EQ(oapiGetGbodyCount(), 1u);
        EXPECT_EQ(oapiGetGbodyByIndex(0), oapiGetGbodyByName("Earth"));
        EXPECT_NE(v("B")->GetSurfaceRef(), nullptr);
    }
    {
        SCOPED_TRACE("empty by the hook, over the scenario");
        hl::HostWorld e;
        e.writeFile("Config/Vessels/Test/Ball.cfg", "EmptyMass = 1000\n");
        ASSERT_TRUE(e.setWorld("empty"));
        EXPECT_FALSE(e.setWorld("mars"));
        ASSERT_TRUE(e.loadScenario(Text("B:Test\\Ball\nEND\n", "  WORLD earth\n"))) << e.lastError();
        VESSEL* b = e.iface("B");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(oapiGetGbodyCount(), 0u);
        EXPECT_EQ(oapiGetGbodyByIndex(0), nullptr);
        EXPECT_EQ(b->GetSurfaceRef(), nullptr);
        double pe, lng, lat, rad;
        EXPECT_EQ(b->GetPeDist(pe), nullptr);
        EXPECT_EQ(b->GetEquPos(lng, lat, rad), nullptr);
        EXPECT_FALSE(oapiGetEquPos(e.vessel("B"), &lng, &lat, &rad));
        EXPECT_EQ(b->GetAltitude(), 0);
        VECTOR3 ship;
        EXPECT_FALSE(b->GetShipAirspeedVector(ship));
        EXPECT_NE(e.saveScenario().find("WORLD empty"), std::string::npos);
    }
}

TEST_F(WorldFlight, RemovedBodyIsGoneForTheRestOfTheRun) {
    load("B:Test\\Ball\nEND\n");
    fly("B", 400e3, 0, 0, Mat3{}, {0, 0, 100});
    w.step();
    EXPECT_FALSE(w.removeBody("Moon"));
    ASSERT_TRUE(w.removeBody("Sun"));
    EXPECT_EQ(oapiGetGbodyByName("Sun"), nullptr);
    EXPECT_EQ(oapiGetObjectByName("Sun"), nullptr);
    EXPECT_EQ(oapiGetGbodyByIndex(0), oapiGetGbodyByName("Earth"));
    ASSERT_TRUE(w.removeBody("Earth"));
    EXPECT_EQ(oapiGetGbodyByName("Earth"), nullptr);
    EXPECT_EQ(v("B")->GetSurfaceRef(), nullptr);
    EXPECT_FALSE(w.removeBody("Earth"));
    // No gravity and no air from now on: it coasts.
    Vec3 v0 = Of(w.phys("B").vel);
    w.step(50);
    EXPECT_NEAR(len(Of(w.phys("B").vel) - v0), 0, 1e-12);
    EXPECT_EQ(w.eventsOf("body-removed").size(), 2u);
}

// ---- touchdown speeds ---------------------------------------------------------------------------

// A slug falling with the air, straight down at 150 m/s from 1100 m: its speed at the touchdown is what
// the fall gives, kept after the settling has stopped it.
std::string FallingSlug() {
    const double r = kEarthRadius + 1100, eps = 23.439 * M_PI / 180, east = 2 * M_PI / 86164.09 * r;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "S:Test\\Slug\n  STATUS Orbiting Earth\n  RPOS %.3f 0 0\n  RVEL -150 %.6f %.6f\nEND\n", r,
                  -east * std::sin(eps), east * std::cos(eps));
    return buf;
}

TEST_F(WorldFlight, TouchdownSpeedIsKeptFromBeforeTheContact) {
    w.setBaseStep(0.1);
    load(FallingSlug());
    EXPECT_FALSE(w.phys("S").touchedDown);
    for (int i = 0; i < 200 && !v("S")->GroundContact(); ++i) w.step();
    ASSERT_TRUE(v("S")->GroundContact());
    const hl::HostWorld::PhysView p = w.phys("S");
    ASSERT_TRUE(p.touchedDown);
    // v^2 = v0^2 + 2 g h to the touchdown points 1 m below the origin, with up to one step's overshoot.
    const double expected = -std::sqrt(150.0 * 150.0 + 2 * 9.81 * 1099);
    EXPECT_NEAR(p.touchdownVel.y, expected, 2.5);
    EXPECT_LT(std::hypot(p.touchdownVel.x, p.touchdownVel.z), 0.5);
    EXPECT_LT(v("S")->GetGroundspeed(), 0.5);
}

// The flight state is worked out once per pose: a query after the vessel moved within the same step, or
// after its body went, sees the new pose and not the one asked about before.
TEST_F(WorldFlight, FlightQueriesFollowAChangeWithinTheStep) {
    load("B:Test\\Ball\nEND\n");
    fly("B", 10e3, 0, 0, Mat3{}, {0, 0, 300});
    w.step();
    VESSEL* b = v("B");
    const double alt0 = b->GetAltitude(), q0 = b->GetDynPressure();
    EXPECT_NEAR(alt0, 10e3, 400);
    EXPECT_GT(q0, 0);
    // Moved without a step in between: every query reads the new pose at once.
    fly("B", 50e3, 0, 0, Mat3{}, {0, 100, 1000});
    EXPECT_NEAR(b->GetAltitude(), 50e3, 1e-6);
    EXPECT_NEAR(b->GetAirspeed(), std::sqrt(100.0 * 100 + 1000.0 * 1000), 1e-6);
    EXPECT_NEAR(horizonVel("B").y, 100, 1e-6);
    EXPECT_NEAR(b->GetDynPressure(), 0.5 * b->GetAtmDensity() * (100.0 * 100 + 1000.0 * 1000), 1e-9);
    EXPECT_LT(b->GetAtmDensity(), 1.225 / 100);
    // Set down on the surface: at rest with the ground.
    ASSERT_TRUE(w.placeLanded("B", 0.3, 0.2, 0));
    EXPECT_EQ(b->GetAirspeed(), 0);
    EXPECT_NEAR(b->GetAltitude(), 1, 1e-6);  // the default touchdown points stand 1 m below the origin
    // Its body gone: no air, no altitude, at once.
    ASSERT_TRUE(w.removeBody("Earth"));
    EXPECT_EQ(b->GetAltitude(), 0);
    EXPECT_EQ(b->GetAtmDensity(), 0);
}

// ---- the runner's physics actions -------------------------------------------------------------

TEST_F(WorldFlight, RunnerPlacesDocksAndChoosesTheWorld) {
    w.writeFile("Scenarios/Pair.scn",
                Text("A:Test\\Module\n  STATUS Orbiting Earth\n  RPOS 6771010 0 0\n  RVEL 0 0 7672.6\nEND\n"
                     "B:Test\\Module2\n  STATUS Orbiting Earth\n  RPOS 6771010 0 40\n  RVEL 0 0 7672.6\nEND\n"
                     "C:Test\\Ball\nEND\n",
                     "  WORLD earth\n"));
    w.writeFile(
        "script.txt",
        "0 place C landed 10 20 30\n0 airspeed-none C on\n0 dock B 1 A 0\n1 undock B 1\n2 dock B 1 A 0\n");
    std::string bin = std::string(HL_BUILD_ROOT) + "/../bin/hostrun";
    std::string out = w.root() + "/out";
    auto run = [&](const std::string& args) {
        std::string cmd =
            bin + " Pair --time 3 --root " + w.root() + " --out " + out + " " + args + " >/dev/null 2>&1";
        int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    ASSERT_EQ(run("--script " + w.root() + "/script.txt --world earth-nosun"), 0);
    std::string scn = w.readFile("out/final.scn");
    EXPECT_NE(scn.find("WORLD earth-nosun"), std::string::npos);
    size_t at = scn.find("C:Test\\Ball\n  STATUS Landed Earth\n");
    ASSERT_NE(at, std::string::npos) << scn;
    double lng = 0, lat = 0, hdg = 0;
    ASSERT_EQ(
        std::sscanf(scn.c_str() + at, "C:Test\\Ball\n  STATUS Landed Earth\n  POS %lf %lf\n  HEADING %lf",
                    &lng, &lat, &hdg),
        3)
        << scn;
    EXPECT_NEAR(lng, 10, 1e-12);
    EXPECT_NEAR(lat, 20, 1e-12);
    EXPECT_NEAR(hdg, 30, 1e-12);
    EXPECT_NE(scn.find("DOCKINFO 1:0,A"), std::string::npos) << scn;
    std::string events = w.readFile("out/events.log");
    EXPECT_NE(events.find("0.00 dock B 1 A 0"), std::string::npos) << events;
    EXPECT_NE(events.find("undock B 1 A 0"), std::string::npos) << events;
    // A landing is reported with the speeds of its touchdown; the visual states go to visuals*.txt.
    w.writeFile("Scenarios/Fall.scn", Text(FallingSlug(), ""));
    w.writeFile("vis.txt", "1 visuals early\n");
    std::string cmd = bin + " Fall --time 10 --step 0.1 --root " + w.root() + " --out " + out + " --script " +
                      w.root() + "/vis.txt >" + w.root() + "/fall.txt 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string summary = w.readFile("fall.txt");
    EXPECT_NE(summary.find("S landed at "), std::string::npos) << summary;
    double vertical = 0, horizontal = 0;
    const size_t tl = summary.find("touchdown vertical ");
    ASSERT_NE(tl, std::string::npos) << summary;
    ASSERT_EQ(std::sscanf(summary.c_str() + tl, "touchdown vertical %lf m/s, horizontal %lf m/s", &vertical,
                          &horizontal),
              2);
    EXPECT_LT(vertical, -200);
    EXPECT_LT(horizontal, 0.5);
    EXPECT_NE(summary.find("flight events"), std::string::npos);
    // The vessel's summary line and the flight line both give them.
    EXPECT_NE(summary.rfind("touchdown vertical "), tl) << summary;
    EXPECT_EQ(w.readFile("out/visuals_early.txt"), "vessel S\n");
    EXPECT_EQ(w.readFile("out/visuals.txt"), "vessel S\n");
    w.writeFile("badvis.txt", "1 visuals ../x\n");
    EXPECT_EQ(run("--script " + w.root() + "/badvis.txt"), 3);
    // Unknown world, bad placement: errors.
    EXPECT_EQ(run("--world mars"), 1);
    w.writeFile("bad.txt", "0 place C flying 1 2 3\n");
    EXPECT_EQ(run("--script " + w.root() + "/bad.txt"), 3);
}

}  // namespace

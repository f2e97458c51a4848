// The world's physics on vessel states directly: conventions, the longest step, heavy drag, passive
// children and docking capture. Whole flights through scenarios are in world_flight_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <memory>
#include <vector>

#include "world/atmosphere.h"
#include "world/bodies.h"
#include "world/internal.h"
#include "world/models.h"
#include "world/phys.h"
#include "runtime/registry.h"
#include "world_support.h"

using namespace hl;
using namespace hl::world;

namespace {

using worldtest::kMjd;

struct Fleet : worldtest::PhysWorld {
    double dt = 0.02;

    void step(int n = 1) { stepFor(dt, n); }
    // Free at rest in a world without bodies: no gravity, no air.
    void deepSpace(PhysState& p, Vec3 at = {0, 0, 0}) {
        physSetWorld("empty", mjd);
        physPlaceFree(p, at, {}, Mat3{}, {});
    }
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

// The rotation about a coordinate axis that the free rotation uses must be the general one to the bit:
// a sign slip or a lost +0 would change every flight's attitude.
TEST(WorldConventions, CoordinateAxisRotationIsTheGeneralOneToTheBit) {
    const double angles[] = {0.0,  -0.0,     1e-300, -1e-300, 1e-9, -1e-9, 3e-5, -3e-5, 0.01, -0.013, 0.5,
                             -1.2, M_PI / 2, M_PI,   -M_PI,   2.0,  -3.0,  7.5,  -40.0, 1e6,  -1e300, 5e-324};
    auto same = [](const Mat3& a, const Mat3& b) { return sameBits(a.m, b.m, 9); };
    for (double a : angles) {
        SCOPED_TRACE(a);
        EXPECT_TRUE(same(axisRotationAbout<0>(a), axisRotation({1, 0, 0}, a)));
        EXPECT_TRUE(same(axisRotationAbout<1>(a), axisRotation({0, 1, 0}, a)));
        EXPECT_TRUE(same(axisRotationAbout<2>(a), axisRotation({0, 0, 1}, a)));
    }
}

TEST(WorldConventions, AtmosphereTable) {
    struct Row {
        double alt, value, tol;
        int what;  // 0 p, 1 rho, 2 T, 3 a
    } rows[] = {{0, 101325, 1e-6, 0},
                {0, 1.225, 1e-3, 1},
                {0, 288.15, 1e-9, 2},
                {0, 340.29, 0.01, 3},
                {11000, 0.3648, 5e-4, 1},
                {58000, 3.963e-4, 2e-6, 1},
                {120000, 2.222e-8, 0.01 * 2.222e-8, 1},
                {150000, 2.076e-9, 0.01 * 2.076e-9, 1},
                {86000, 0.37338, 0.002, 0},
                {200000, 274.10, 0.01, 3}};
    for (const Row& r : rows) {
        AtmState s = atmosphere(r.alt);
        double v = r.what == 0 ? s.p : r.what == 1 ? s.rho : r.what == 2 ? s.T : s.a;
        EXPECT_NEAR(v, r.value, r.tol) << "altitude " << r.alt << " quantity " << r.what;
    }
    EXPECT_EQ(atmosphere(1e7).rho, 0);
    EXPECT_GT(atmosphere(1e6).rho, 0);
}

// The standard's upper atmosphere: temperature (K), pressure (Pa) and density (kg/m^3) of its table,
// at altitudes on and between the nodes the model interpolates.
TEST(WorldConventions, UpperAtmosphereFollowsTheStandardsTable) {
    struct Row {
        double km, T, p, rho;
    } rows[] = {
        {86, 186.87, 3.7338e-1, 6.958e-6},    {87, 186.87, 3.1259e-1, 5.824e-6},
        {89, 186.87, 2.1919e-1, 4.081e-6},    {90, 186.87, 1.8359e-1, 3.416e-6},
        {91, 186.87, 1.5381e-1, 2.860e-6},    {93, 187.25, 1.0800e-1, 2.000e-6},
        {95, 188.42, 7.5966e-2, 1.393e-6},    {97, 190.40, 5.3571e-2, 9.685e-7},
        {99, 193.28, 3.7929e-2, 6.725e-7},    {100, 195.08, 3.2011e-2, 5.604e-7},
        {101, 197.16, 2.7090e-2, 4.670e-7},   {103, 202.23, 1.9533e-2, 3.246e-7},
        {110, 240.00, 7.1042e-3, 9.708e-8},   {115, 300.00, 4.0096e-3, 4.289e-8},
        {120, 360.00, 2.5381e-3, 2.222e-8},   {130, 469.27, 1.2505e-3, 8.152e-9},
        {150, 634.39, 4.5422e-4, 2.076e-9},   {180, 790.07, 1.5271e-4, 5.194e-10},
        {200, 854.56, 8.4736e-5, 2.541e-10},  {250, 941.33, 2.4767e-5, 6.073e-11},
        {300, 976.01, 8.7704e-6, 1.916e-11},  {400, 995.83, 1.4518e-6, 2.803e-12},
        {500, 999.24, 3.0236e-7, 5.215e-13},  {700, 999.97, 3.1908e-8, 3.070e-14},
        {1000, 1000.0, 7.5138e-9, 3.561e-15},
    };
    for (const Row& r : rows) {
        AtmState s = atmosphere(r.km * 1000);
        if (r.km > 86) {  // at 86 km itself the lower model's 186.946 K
            EXPECT_NEAR(s.T, r.T, 0.01) << r.km << " km";
        }
        EXPECT_NEAR(s.p / r.p, 1, 0.01) << r.km << " km";
        EXPECT_NEAR(s.rho / r.rho, 1, 0.01) << r.km << " km";
    }
    // Joined at 86 km; falling without a step or a rise beyond 1000 km.
    AtmState below = atmosphere(86000 - 1e-3), above = atmosphere(86000 + 1e-3);
    EXPECT_NEAR(above.p / below.p, 1, 1e-6);
    EXPECT_NEAR(above.rho / below.rho, 1, 1e-6);
    EXPECT_NEAR(above.T, below.T, 0.1);
    double prev = atmosphere(999e3).rho;
    for (double km = 1000; km <= 3000; km += 50) {
        double rho = atmosphere(km * 1000).rho;
        EXPECT_LT(rho, prev) << km;
        EXPECT_GT(rho, 0) << km;
        prev = rho;
    }
}

TEST(WorldConventions, SunAndEarthOrientation) {
    physSetWorld("earth", 51544.5);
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
    p.crossSections = {0, 0, 0};  // the integration alone: no drag of the thin air up there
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

// ---- gravity gradient -------------------------------------------------------------------------

namespace {

// A circular orbit at 400 km with the vessel's y axis on the local vertical, its z axis along the track
// and its x axis on the orbit normal, turned by pitch0 about x and turning with the local vertical.
struct Libration : Fleet {
    double r0 = kEarthRadius + 400e3;
    double n() const { return std::sqrt(gm() / (r0 * r0 * r0)); }
    void start(Vec3& pos, Vec3& vel, Mat3& R, Vec3& omega, double pitch0) {
        Mat3 E = equatorialFrame(mjd);
        pos = E * Vec3{r0, 0, 0};
        vel = E * Vec3{0, 0, std::sqrt(gm() / r0)};
        R = E * Mat3::cols({0, -1, 0}, {1, 0, 0}, {0, 0, 1}) * axisRotation({1, 0, 0}, pitch0);
        omega = tmul(R, cross(vel, pos) / dot(pos, pos));
    }
    // Angle of the vessel's y axis from the local vertical in the orbit plane, and of its x axis from
    // the orbit normal.
    static double pitch(Vec3 pos, Vec3 vel, const Mat3& R) {
        Vec3 up = unit(pos), along = unit(vel - up * dot(vel, up));
        return std::atan2(dot(R.col(1), along), dot(R.col(1), up));
    }
    static double outOfPlane(Vec3 pos, Vec3 vel, const Mat3& R) {
        return std::acos(std::clamp(std::abs(dot(R.col(0), unit(cross(vel, pos)))), 0.0, 1.0));
    }
    // Flies for `span` seconds, recording the pitch at every step; `state` reads the current pose.
    template <class State>
    std::vector<std::pair<double, double>> fly(double span, State state) {
        std::vector<std::pair<double, double>> th;
        for (double t = 0; t < span; t += dt) {
            step();
            Vec3 pos, vel;
            Mat3 R;
            state(pos, vel, R);
            th.push_back({t + dt, pitch(pos, vel, R)});
        }
        return th;
    }
    // Mean period from the sign changes.
    static double period(const std::vector<std::pair<double, double>>& th) {
        std::vector<double> zeros;
        for (size_t i = 1; i < th.size(); ++i)
            if ((th[i - 1].second < 0) != (th[i].second < 0)) {
                double a = th[i - 1].second, b = th[i].second;
                zeros.push_back(th[i - 1].first + (th[i].first - th[i - 1].first) * a / (a - b));
            }
        if (zeros.size() < 3) return 0;
        return 2 * (zeros.back() - zeros.front()) / double(zeros.size() - 1);
    }
};

}  // namespace

// Pitch about the orbit normal: d2(theta)/dt2 = -3 n^2 (I_along - I_vertical) / I_normal * theta.
TEST_F(Libration, PlainVesselLibratesAboutTheStableAttitudeWithTheSmallAnglePeriod) {
    PhysState& p = add(1000, {4, 1, 3});  // normal 4, vertical 1, along 3
    Vec3 pos, vel, om;
    Mat3 R;
    double th0 = 2 * M_PI / 180;
    start(pos, vel, R, om, th0);
    physPlaceFree(p, pos, vel, R, om);
    dt = 0.1;
    double wLib = n() * std::sqrt(3 * (3.0 - 1.0) / 4.0);
    double expected = 2 * M_PI / wLib;
    double maxOut = 0;
    auto th = fly(3.2 * expected, [&](Vec3& x, Vec3& v, Mat3& A) {
        x = p.pos, v = p.vel, A = p.R;
        maxOut = std::max(maxOut, outOfPlane(p.pos, p.vel, p.R));
    });
    EXPECT_NEAR(period(th), expected, 0.005 * expected);
    double amp = 0;
    for (auto& [t, a] : th) amp = std::max(amp, std::abs(a));
    EXPECT_NEAR(amp, th0, 0.02 * th0);  // neither grows nor decays
    EXPECT_LT(maxOut, 1e-6);            // stays in the orbit plane
}

TEST_F(Libration, PlainVesselDepartsTheUnstableAttitudeAtTheTheoreticalRate) {
    PhysState& p = add(1000, {4, 3, 1});  // vertical 3 > along 1: pitch diverges
    Vec3 pos, vel, om;
    Mat3 R;
    double th0 = 0.1 * M_PI / 180;
    start(pos, vel, R, om, th0);
    physPlaceFree(p, pos, vel, R, om);
    dt = 0.1;
    double lambda = n() * std::sqrt(3 * (3.0 - 1.0) / 4.0);
    double span = 3 / lambda;  // theta0 cosh(3) = 1.0 deg: still small
    auto th = fly(span, [&](Vec3& x, Vec3& v, Mat3& A) { x = p.pos, v = p.vel, A = p.R; });
    for (double f : {0.5, 1.0}) {
        auto& [t, a] = th[size_t(f * (th.size() - 1))];
        EXPECT_NEAR(a / th0, std::cosh(lambda * t), 0.01 * std::cosh(lambda * t)) << "t " << t;
    }
}

TEST_F(Libration, DampingDecaysTheLibrationAtItsRate) {
    PhysState& p = add(1000, {4, 1, 3});
    Vec3 pos, vel, om;
    Mat3 R;
    double th0 = 2 * M_PI / 180;
    start(pos, vel, R, om, th0);
    physPlaceFree(p, pos, vel, R, om);
    dt = 0.1;
    double wLib = n() * std::sqrt(1.5), T = 2 * M_PI / wLib;
    // I_normal theta'' + d theta' + 3 n^2 dI theta = 0: successive maxima fall by exp(-g Td), g = d / (2
    // I_normal).
    p.gravityGradientDamping = 2 * 4000 / T;
    double g = 1 / T, Td = 2 * M_PI / std::sqrt(wLib * wLib - g * g);
    auto th = fly(3 * T, [&](Vec3& x, Vec3& v, Mat3& A) { x = p.pos, v = p.vel, A = p.R; });
    std::vector<double> peaks;
    for (size_t i = 1; i + 1 < th.size(); ++i)
        if (th[i].second > th[i - 1].second && th[i].second >= th[i + 1].second)
            peaks.push_back(th[i].second);
    ASSERT_GE(peaks.size(), 2u);
    for (size_t i = 1; i < peaks.size(); ++i)
        EXPECT_NEAR(peaks[i] / peaks[i - 1], std::exp(-g * Td), 0.01) << i;
}

TEST_F(Libration, DockedStackLibratesWithTheStacksInertia) {
    // Two 1000 kg vessels of PMI (1, 1, 1) docked 10 m apart along their y axes: about the centre
    // I_vertical = 2000, I_along = I_normal = 2000 + 2 * 1000 * 25.
    PhysState& a = add(1000);
    PhysState& b = add(1000);
    a.docks.push_back({newId(), {0, 5, 0}, {0, 1, 0}, {0, 0, 1}});
    b.docks.push_back({newId(), {0, -5, 0}, {0, -1, 0}, {0, 0, 1}});
    Vec3 pos, vel, om;
    Mat3 R;
    double th0 = 2 * M_PI / 180;
    start(pos, vel, R, om, th0);
    physPlaceFree(a, pos, vel, R, {});
    physPlaceFree(b, pos + R * Vec3{0, 10, 0}, vel, R, {});
    ASSERT_EQ(dock(a, 0, b, 0, true), 0);
    Superstructure& s = *a.super;
    s.pos = pos;
    s.vel = vel;
    s.R = R * transpose(s.members[0].rot);
    s.omega = tmul(s.R, cross(vel, pos) / dot(pos, pos));
    s.placeMembers();
    ASSERT_NEAR(len(s.R * Vec3{0, 1, 0} - R.col(1)), 0, 1e-12);
    dt = 0.1;
    double Ia = 2000 + 2 * 1000 * 25.0;
    double wLib = n() * std::sqrt(3 * (Ia - 2000) / Ia), expected = 2 * M_PI / wLib;
    auto th =
        fly(2.2 * expected, [&](Vec3& x, Vec3& v, Mat3& A) { x = a.super->pos, v = a.super->vel, A = a.R; });
    EXPECT_NEAR(period(th), expected, 0.005 * expected);
}

TEST_F(Fleet, DockedStackSpinsDownUnderTheRotationalDragOfItsMembers) {
    struct Case {
        Vec3 rotDrag;
        double decay;  // expected fraction of the spin left after 1 s
    };
    double alt = 10e3, speed = 200, size = 5, Ix = 2000 + 2 * 1000 * 25.0;
    AtmState atm = atmosphere(alt);
    double k = 0.5 * atm.rho * speed * size * size * size;
    for (const Case& c : {Case{{0, 0, 0}, 1.0}, Case{{0.2, 0.2, 0.2}, std::exp(-2 * 0.2 * k / Ix)}}) {
        vs.clear();
        physSetWorld("earth", mjd);
        PhysState& a = add(1000);
        PhysState& b = add(1000);
        for (PhysState* p : {&a, &b}) p->size = size, p->rotDrag = c.rotDrag;
        a.docks.push_back({newId(), {0, 5, 0}, {0, 1, 0}, {0, 0, 1}});
        b.docks.push_back({newId(), {0, -5, 0}, {0, -1, 0}, {0, 0, 1}});
        Vec3 pos = surfacePoint(0, 0, kEarthRadius + alt, mjd);
        Mat3 H = horizonFrame(pos, mjd);
        Vec3 vel = surfaceVelocity(pos, mjd) + H * Vec3{speed, 0, 0};
        physPlaceFree(a, pos, vel, H, {});
        physPlaceFree(b, pos + H * Vec3{0, 10, 0}, vel, H, {});
        ASSERT_EQ(dock(a, 0, b, 0, true), 0);
        a.super->omega = {0.1, 0, 0};  // about an axis of the stack's largest inertia
        step(int(std::lround(1 / dt)));
        // The members' own drag through the air they sweep takes a little too (2e-6).
        EXPECT_NEAR(a.super->omega.x / 0.1, c.decay, 0.01 * (1 - c.decay) + 1e-5) << c.rotDrag.x;
    }
}

// ---- rotation ---------------------------------------------------------------------------------

namespace {

struct Spin : Fleet {
    static Vec3 momentum(const PhysState& p) { return p.R * (Mat3::diag(p.pmi * p.mass()) * p.omega); }
    static double energy(const PhysState& p) {
        return 0.5 * dot(p.omega, Mat3::diag(p.pmi * p.mass()) * p.omega);
    }
    PhysState& spinning(Vec3 omega, Vec3 pmi = {1, 2, 3}) {
        PhysState& p = add(1, pmi);
        deepSpace(p);
        p.omega = omega;
        return p;
    }
    // Attitude after `span` seconds at step h, from a fresh start.
    Mat3 attitudeAfter(double span, double h, Vec3 omega) {
        vs.clear();
        PhysState& p = spinning(omega);
        dt = h;
        step(int(std::lround(span / h)));
        return p.R;
    }
};

double distance(const Mat3& a, const Mat3& b) {
    double s = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s += (a.m[i][j] - b.m[i][j]) * (a.m[i][j] - b.m[i][j]);
    return std::sqrt(s);
}

}  // namespace

TEST_F(Spin, TorqueFreeBodyKeepsItsAngularMomentumAndEnergyAtEveryStep) {
    struct Case {
        double h, energyTol;
    };
    for (const Case& c : {Case{0.02, 1e-6}, Case{0.1, 1e-4}}) {
        vs.clear();
        PhysState& p = spinning({0.4, 0.3, 0.2});
        Vec3 L0 = momentum(p);
        double E0 = energy(p);
        dt = c.h;
        double dL = 0, dDir = 0, dE = 0;
        for (int i = 0; i < int(std::lround(600 / c.h)); ++i) {
            step();
            Vec3 L = momentum(p);
            dL = std::max(dL, std::abs(len(L) - len(L0)) / len(L0));
            dDir = std::max(dDir, len(cross(unit(L), unit(L0))));
            dE = std::max(dE, std::abs(energy(p) - E0) / E0);
        }
        EXPECT_LT(dL, 1e-9) << c.h;
        EXPECT_LT(dDir, 1e-9) << c.h;
        EXPECT_LT(dE, c.energyTol) << c.h;
        EXPECT_NEAR(det(p.R), 1, 1e-12) << c.h;
    }
}

TEST_F(Spin, HalvingTheStepCutsTheErrorAtLeastFourfold) {
    Vec3 w{0.4, 0.3, 0.2};
    Mat3 ref = attitudeAfter(60, 0.0025, w);
    double e1 = distance(attitudeAfter(60, 0.04, w), ref), e2 = distance(attitudeAfter(60, 0.02, w), ref);
    EXPECT_GT(e1, 0);
    EXPECT_GT(e1 / e2, 3.5) << e1 << " " << e2;
}

TEST_F(Spin, SlowTumbleAboutTheMiddleAxisOverAnHour) {
    // Spin mostly about the axis of the middle moment: the body tumbles, flipping that spin over,
    // while its angular momentum and energy stay.
    PhysState& p = spinning({0.001, 0.02, 0.001});
    Vec3 L0 = momentum(p);
    double E0 = energy(p);
    dt = 0.1;
    bool flipped = false;
    for (int i = 0; i < 36000; ++i) {
        step();
        flipped = flipped || p.omega.y < 0;
    }
    EXPECT_TRUE(flipped);
    EXPECT_LT(len(momentum(p) - L0) / len(L0), 1e-9);
    EXPECT_LT(std::abs(energy(p) - E0) / E0, 1e-6);
}

TEST_F(Spin, SymmetricBodySpinsWithConstantRates) {
    // The free rotation of an axially symmetric body is flown exactly: its rates only precess about
    // the axis of symmetry, at (I3 - I1) / I1 * w3.
    PhysState& p = spinning({0.1, 0, 0.5}, {1, 1, 2});
    dt = 0.1;
    step(100);
    double rate = (2.0 - 1.0) / 1.0 * 0.5, t = 10;
    EXPECT_NEAR(p.omega.z, 0.5, 1e-14);
    EXPECT_NEAR(std::hypot(p.omega.x, p.omega.y), 0.1, 1e-14);
    EXPECT_NEAR(std::atan2(p.omega.y, p.omega.x), std::remainder(-rate * t, 2 * M_PI), 1e-10);
    // In space the symmetry axis precesses about the angular momentum at |L| / I1, turning as a point
    // of a body spinning about L would (C8).
    Vec3 L = momentum(p), axis0 = Vec3{0, 0, 1};
    Vec3 expected = axisRotation(unit(L), -len(L) / (1.0 * p.mass()) * t) * axis0;
    EXPECT_LT(len(p.R.col(2) - expected), 1e-10);
}

// ---- ground -----------------------------------------------------------------------------------

TEST_F(Fleet, SlideAcrossTheHeadingBrakesAlongItselfInAStraightLine) {
    struct Case {
        double muLng, muLat, mu;  // mu of a slide at 45 deg to the heading axis
    };
    for (const Case& c : {Case{0.5, 0.5, 0.5}, Case{0.2, 0.8, std::sqrt((0.04 + 0.64) / 2)}}) {
        vs.clear();
        physSetWorld("earth", mjd);
        PhysState& p = add();
        p.muLng = c.muLng;
        p.muLat = c.muLat;
        double lat0 = 0.5, lng0 = 0.3, hdg = 0.2, v0 = 10, dir = hdg + M_PI / 4;  // bearing of the slide
        physPlaceLanded(p, lng0, lat0, hdg);
        p.slide = {v0 * std::sin(dir), v0 * std::cos(dir), 0};  // east, north
        double r = len(p.pos), g = gm() / (r * r);
        double worst = 0;
        int steps = 0;
        for (; steps < 1000 && (p.slide.x != 0 || p.slide.y != 0); ++steps) {
            double before = std::hypot(p.slide.x, p.slide.y);
            step();
            double after = std::hypot(p.slide.x, p.slide.y);
            if (after > 0) {
                EXPECT_NEAR(before - after, c.mu * g * dt, 1e-9) << c.muLat << " step " << steps;
            }
            double east = (p.lng - lng0) * r * std::cos(lat0), north = (p.lat - lat0) * r;
            worst = std::max(worst, std::abs(std::remainder(std::atan2(east, north) - dir, 2 * M_PI)));
        }
        EXPECT_NEAR(steps * dt, v0 / (c.mu * g), dt + 1e-9) << c.muLat;
        EXPECT_LT(worst, 1e-3) << c.muLat;  // straight along its first bearing
        EXPECT_TRUE(p.landed);
    }
}

// A vessel sliding on the ground saves its slide, so that its children, whose saved velocity carries it, save
// the same velocity once loaded, and the slide goes on as it would have.
TEST_F(Fleet, ASlidingVesselAndItsChildResumeFromTheirSave) {
    PhysState& p = add();
    PhysState& c = add(500);
    physPlaceLanded(p, 1.4, 0.0001, -0.8);
    p.slide = {-80, 140, 0};  // east, north
    p.attachments.push_back(att(false, {0, 0, 5}, {0, 0, 1}, {0, 1, 0}));
    c.attachments.push_back(att(true, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}));
    link(p, p.attachments[0], c, c.attachments[0]);
    step(3);
    ASSERT_TRUE(p.landed);
    ASSERT_GT(std::hypot(p.slide.x, p.slide.y), 100);

    auto save = [](const PhysState& s) {
        std::vector<std::string> lines;
        physWriteDefault(s, "", false, [&](std::string_view k, std::string_view v) {
            lines.push_back(std::string(k) + " " + std::string(v));
        });
        return lines;
    };
    auto load = [&](PhysState& into, const std::vector<std::string>& lines) {
        world::DefaultState ds;
        for (const std::string& l : lines) EXPECT_TRUE(physParseLine(ds, l)) << l;
        EXPECT_EQ(ds.error, "");
        physApplyDefault(into, ds);
    };
    PhysState& q = add();
    PhysState& qc = add(500);
    load(q, save(p));
    load(qc, save(c));
    q.attachments.push_back(att(false, {0, 0, 5}, {0, 0, 1}, {0, 1, 0}));
    qc.attachments.push_back(att(true, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}));
    link(q, q.attachments[0], qc, qc.attachments[0]);  // as the modules re-attach
    EXPECT_EQ(save(q), save(p));
    EXPECT_EQ(save(qc), save(c));
    step(20);
    EXPECT_LT(len(q.pos - p.pos), 1e-6);
    EXPECT_LT(len(qc.vel - c.vel), 1e-9);
    EXPECT_EQ(save(qc), save(c));
}

// ---- scenario keys ----------------------------------------------------------------------------

static std::vector<std::string> saveLines(const PhysState& s) {
    std::vector<std::string> lines;
    physWriteDefault(s, "", false, [&](std::string_view k, std::string_view v) {
        lines.push_back(std::string(k) + " " + std::string(v));
    });
    return lines;
}

// A free vessel a little below the ground (a rounding, a child or stack member under its parent's
// touchdown points) loads and the ground lifts it out; deep inside the body the gravity of the step before
// the contact grows without bound, so such a position is refused as it is read.
TEST_F(Fleet, AFreePositionBelowTheGroundLoadsUnlessDeepInsideTheBody) {
    const double R = world::world().earthBody()->radius;
    struct Case {
        double r;  // from the centre, m
        bool loads;
    };
    for (const Case& c : {Case{R - 2, true}, Case{R - 9000, true}, Case{R - 10500, false}, Case{R / 2, false},
                          Case{12, false}, Case{0.5, false}}) {
        vs.clear();
        physSetWorld("earth", mjd);
        const Vec3 at = unit(Vec3{0.3, 0.5, -0.8}) * c.r;
        const Vec3 v = surfaceVelocity(at, mjd);
        world::DefaultState ds;
        for (const std::string& l :
             {std::string("STATUS Orbiting Earth"),
              "RPOS " + FormatDouble(at.x) + " " + FormatDouble(at.y) + " " + FormatDouble(at.z),
              "RVEL " + FormatDouble(v.x) + " " + FormatDouble(v.y) + " " + FormatDouble(v.z)})
            EXPECT_TRUE(physParseLine(ds, l)) << l;
        if (!c.loads) {
            EXPECT_EQ(ds.error.rfind("RPOS inside the body", 0), 0u) << c.r << ": " << ds.error;
            continue;
        }
        ASSERT_EQ(ds.error, "") << c.r;
        PhysState& p = add();
        physApplyDefault(p, ds);
        step(5);
        EXPECT_TRUE(p.landed) << c.r;
        EXPECT_GT(len(p.pos), R) << c.r;
        EXPECT_LT(len(p.vel - surfaceVelocity(p.pos, mjd)), 1) << c.r;
        world::DefaultState again;
        for (const std::string& l : saveLines(p)) EXPECT_TRUE(physParseLine(again, l)) << l;
        EXPECT_EQ(again.error, "") << c.r;
    }
}

// A step that would carry a vessel past what a scenario can hold (a speed above light's; a spin above 1e6
// degrees per second, as a vessel loaded near the ground at a third of light's speed got in its air) is
// refused as a non-finite one, so its save always loads again.
TEST_F(Fleet, AStepBeyondTheScenarioBoundsIsRefusedAndTheSaveLoads) {
    const double c = 299792458;
    PhysState& p = add();
    deepSpace(p);
    thruster(p, {0, 0, 0}, {0, 0, 1}, 1e9, 1e7).level = 1;  // 1000 m/s2 with its tank: past light's speed
    p.vel = {0, 0, c - 1};
    step(3);
    EXPECT_EQ(p.pos.z, 0);
    EXPECT_EQ(p.vel.z, c - 1);
    world::DefaultState again;
    for (const std::string& l : saveLines(p)) EXPECT_TRUE(physParseLine(again, l)) << l;
    EXPECT_EQ(again.error, "");
}

// The bounds a step's new state is held to, at their edges: every value finite, the spin a hair inside
// 1e6 degrees per second as a save writes it, the distance and the speed at most theirs.
TEST(StepBounds, AStateIsKeptUpToTheBoundsAndNoFurther) {
    const double rate = kMaxStepRate * kDeg, inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto body = [] { return Body6{{7e6, 0, 0}, {0, 7.5e3, 0}, Mat3::diag({1, 1, 1}), {0, 0, 0}}; };
    // Each of the 18 values in turn, as infinity and NaN: refused.
    for (int k = 0; k < 18; ++k)
        for (double bad : {inf, -inf, nan}) {
            Body6 b = body();
            reinterpret_cast<double*>(&b)[k] = bad;
            EXPECT_FALSE(finiteBody(b)) << k << " " << bad;
        }
    // The spin rates as a save writes them (in degrees, at most the bound): at the edges of the bound and
    // of half of it, to the last bit, and well inside and outside it.
    std::vector<double> rates = {0, -0.0, 0.75 * rate, 1.5 * rate, 4 * rate};
    for (double edge : {0.5 * rate, rate}) {
        double lo = edge, hi = edge;
        for (int k = 0; k < 8; ++k) {
            rates.push_back(lo = std::nextafter(lo, 0));
            rates.push_back(hi = std::nextafter(hi, inf));
        }
        rates.push_back(edge);
    }
    int kept = 0;
    for (double w : rates) {
        const bool inside = std::abs(w / kDeg) <= kMaxStepRate;
        kept += inside;
        for (int axis = 0; axis < 3; ++axis)
            for (double sign : {1.0, -1.0}) {
                Body6 b = body();
                (&b.omega.x)[axis] = sign * w;
                EXPECT_EQ(finiteBody(b), inside) << w << " axis " << axis << " sign " << sign;
            }
    }
    // The bound is on the spin's length, which a child's frame turns but keeps: each axis inside it, the
    // whole not.
    EXPECT_FALSE(
        finiteBody(Body6{{7e6, 0, 0}, {}, Mat3::diag({1, 1, 1}), {0.7 * rate, 0.7 * rate, 0.7 * rate}}));
    EXPECT_TRUE(
        finiteBody(Body6{{7e6, 0, 0}, {}, Mat3::diag({1, 1, 1}), {0.57 * rate, 0.57 * rate, 0.57 * rate}}));
    EXPECT_TRUE(finiteBody(Body6{{7e6, 0, 0}, {}, Mat3::diag({1, 1, 1}), {0.75 * rate, 0, 0}}));
    EXPECT_FALSE(finiteBody(Body6{{7e6, 0, 0}, {}, Mat3::diag({1, 1, 1}), {0, 1.5 * rate, 0}}));
    EXPECT_GT(kept, 20);
    EXPECT_LT(kept, int(rates.size()) - 8);
    Body6 far = body();
    far.pos = {kMaxDistance, 0, 0};
    EXPECT_TRUE(finiteBody(far));
    far.pos.y = std::nextafter(kMaxDistance, inf);
    EXPECT_FALSE(finiteBody(far));
    Body6 fast = body();
    fast.vel = {0, 0, kMaxSpeed};
    EXPECT_TRUE(finiteBody(fast));
    fast.vel.z = std::nextafter(kMaxSpeed, inf);
    EXPECT_FALSE(finiteBody(fast));
}

// A landed vessel's longitude, latitude and heading are written in degrees and read back times kDeg, which
// not every double in radians survives (about one in ten of some ranges). The place is held where its save
// puts it back, so a save loads to the very place it was made at: the vessel's lines and its child's, placed
// from it, come back the same text, as a flight settled on the ground from free flight (radians of any
// value) leaves them.
TEST_F(Fleet, ALandedPlaceAndItsChildComeBackFromTheirSaveExactly) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> lng(-M_PI, M_PI), lat(-M_PI / 2, M_PI / 2);
    for (int i = 0; i < 500; ++i) {
        vs.clear();
        PhysState& p = add();
        PhysState& c = add(500);
        const double at[3] = {lng(rng), lat(rng), lng(rng)};
        physPlaceLanded(p, at[0], at[1], at[2]);
        EXPECT_NEAR(p.lng, at[0], 1e-15);
        EXPECT_NEAR(p.lat, at[1], 1e-15);
        EXPECT_NEAR(p.hdg, at[2], 1e-15);
        p.attachments.push_back(att(false, {0, 0, 5}, {0, 0, 1}, {0, 1, 0}));
        c.attachments.push_back(att(true, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}));
        link(p, p.attachments[0], c, c.attachments[0]);
        const std::vector<std::string> saved = saveLines(p), savedChild = saveLines(c);
        PhysState& q = add();
        PhysState& qc = add(500);
        for (auto [into, lines] : {std::pair{&q, &saved}, std::pair{&qc, &savedChild}}) {
            world::DefaultState ds;
            for (const std::string& l : *lines) EXPECT_TRUE(physParseLine(ds, l)) << l;
            ASSERT_EQ(ds.error, "");
            physApplyDefault(*into, ds);
        }
        q.attachments.push_back(att(false, {0, 0, 5}, {0, 0, 1}, {0, 1, 0}));
        qc.attachments.push_back(att(true, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}));
        link(q, q.attachments[0], qc, qc.attachments[0]);  // as the modules re-attach
        EXPECT_EQ(q.lng, p.lng) << i;
        EXPECT_EQ(q.lat, p.lat) << i;
        EXPECT_EQ(q.hdg, p.hdg) << i;
        ASSERT_EQ(saveLines(q), saved) << i;
        ASSERT_EQ(saveLines(qc), savedChild) << i;
    }
}

// A free vessel's attitude comes back from its save at and next to 90 degrees of AROT's second angle, where
// asin alone lost up to 1e-8 of it; at the lock itself, where R fixes only the sum (or difference) of the
// other two, it is written with the third at 0, so a flown attitude saves the same however it was reached.
TEST_F(Fleet, AnAttitudeAtTheLockOfItsAnglesComesBackFromItsSave) {
    struct Case {
        const char* arot;
        double spin;       // deg/s about the body's z, flown for a few steps
        double sumOrDiff;  // the first angle written at the lock, deg; NaN off it
    };
    const double off = std::nan("");
    for (const Case& c :
         {Case{"30 90 40", 0, 70}, Case{"30 -90 40", 0, -10}, Case{"30 90 40", 1e-9, 70},
          Case{"-120 90 170", 0, 50}, Case{"30 89.99999 40", 0, off}, Case{"30 -89.9999999 40", 0, off},
          Case{"30 89.9 40", 0, off}, Case{"30 89.99999999 40", 0, off}, Case{"30 -89.999999999 -40", 0, off},
          Case{"-120 89.9999999999 170", 0.5, off}, Case{"160 -89.99999999999 -90", 0, off}}) {
        vs.clear();
        physSetWorld("empty", mjd);
        world::DefaultState ds;
        for (const std::string& l :
             {std::string("STATUS Orbiting"), std::string("RPOS 0 0 0"), std::string("RVEL 0 0 0"),
              "AROT " + std::string(c.arot), "VROT 0 0 " + FormatDouble(c.spin)})
            EXPECT_TRUE(physParseLine(ds, l)) << l;
        ASSERT_EQ(ds.error, "") << c.arot;
        PhysState& p = add();
        physApplyDefault(p, ds);
        step(3);
        world::DefaultState again;
        std::string arot;
        for (const std::string& l : saveLines(p)) {
            EXPECT_TRUE(physParseLine(again, l)) << l;
            if (l.rfind("AROT ", 0) == 0) arot = l;
        }
        PhysState& q = add();
        physApplyDefault(q, again);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(q.R.m[i][j], p.R.m[i][j], 1e-13) << c.arot << " " << arot;
        if (std::isnan(c.sumOrDiff)) continue;
        std::istringstream words(arot.substr(5));
        double a = 0, b = 0, third = 1;
        words >> a >> b >> third;
        EXPECT_NEAR(a, c.sumOrDiff, 1e-9) << arot;
        EXPECT_EQ(third, 0) << arot;
    }
}

// A parent spinning at the largest spin a step keeps: its children, its spin turned into their frames with
// the rounding of the turn, save a spin their load takes, whatever their attitude.
TEST_F(Fleet, ChildrenOfAVesselSpinningAtTheBoundSaveASpinTheirLoadTakes) {
    std::mt19937_64 rng(11);
    std::normal_distribution<double> n;
    auto unit = [&] {
        Vec3 u{n(rng), n(rng), n(rng)};
        return u / len(u);
    };
    int refused = 0;
    for (int i = 0; i < 2000; ++i) {
        vs.clear();
        PhysState& p = add();
        PhysState& c = add(500);
        deepSpace(p);
        Vec3 w = unit() * (kMaxStepRate * kDeg);
        while (len(w / kDeg) > kMaxStepRate) w = w * (1 - 1e-16);
        p.omega = w;
        const Vec3 d = unit(), r = unit();
        p.attachments.push_back(att(false, {0, 0, 5}, {0, 0, 1}, {0, 1, 0}));
        c.attachments.push_back(att(true, {0, 0, 0}, d, r - d * dot(r, d)));
        link(p, p.attachments[0], c, c.attachments[0]);
        world::DefaultState ds;
        for (const std::string& l : saveLines(c)) physParseLine(ds, l);
        refused += !ds.error.empty();
    }
    EXPECT_EQ(refused, 0);
}

// The modules match their keys as line prefixes and the host offers a line to the module first when it
// is not its own: so no key the host writes may begin with a key of a module. The module keys are read
// from the modules' sources (what they write and what they match), plus the keys of the modules
// built elsewhere.
TEST_F(Fleet, NoHostKeyBeginsWithAModuleKey) {
    std::set<std::string> moduleKeys = {"HATCH",    "PL_ARMS",       "PL_DESCRIPTION", "IN_JETTISON",
                                        "J_MARKER", "LAUNCHAP_DATA", "MESSAGER_",      "TUGSTATE",
                                        "DEPLOY",   "STARTS",        "SHUTTER",        "TUGTYPE",
                                        "SPROTATE", "APSTATE",       "DEPCOUNTER",     "PLFERM"};
    const std::regex use(
        R"re((oapiWriteScenario_\w+\(\s*\w+|KeyMatches\(\s*\w+|kLineKey\[\]\s*=)\s*,?\s*"([A-Za-z_0-9]+)")re");
    size_t scanned = 0;
    for (const char* dir :
         {"toolkit", "stowmaster", "launcher", "tug", "container", "station", "probe", "resources"}) {
        std::filesystem::path root = std::filesystem::path(HL_SOURCE_DIR) / dir;
        if (!std::filesystem::exists(root)) continue;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(e.path());
            std::stringstream ss;
            ss << in.rdbuf();
            std::string text = ss.str();
            for (std::sregex_iterator it(text.begin(), text.end(), use), end; it != end; ++it) {
                moduleKeys.insert((*it)[2].str());
                ++scanned;
            }
        }
    }
    ASSERT_GT(scanned, 30u);  // the sources were found
    ASSERT_TRUE(moduleKeys.count("T_MARKER") && moduleKeys.count("BOOSTERSSTATUS"));

    // Every key the host writes: landed, and free, turning, with tanks, levels, modes, a dock and an empty
    // mass.
    std::set<std::string> hostKeys;
    auto collect = [&](const PhysState& p, bool emptyMass) {
        physWriteDefault(p, "1 2", emptyMass,
                         [&](std::string_view k, std::string_view) { hostKeys.insert(std::string(k)); });
    };
    PhysState& landed = add();
    collect(landed, true);
    physPlaceLanded(landed, 0.1, 0.2, 0.3);
    landed.slide = {1, 2, 0};
    collect(landed, true);
    PhysState& a = add();
    PhysState& b = add();
    for (PhysState* p : {&a, &b}) p->docks.push_back({newId(), {0, 0, 1}, {0, 0, 1}, {0, 1, 0}});
    thruster(a, {0, 0, 0}, {0, 0, 1}, 1, 1000).level = 0.5;
    physPlaceFree(a, {7e6, 0, 0}, {0, 0, 7500}, Mat3{}, {0.1, 0, 0});
    physPlaceFree(b, {7e6, 0, 3}, {0, 0, 7500}, Mat3{}, {});
    ASSERT_EQ(dock(a, 0, b, 0, true), 0);
    a.super->omega = {0.1, 0, 0};
    a.super->placeMembers();
    collect(a, true);
    for (const char* k : {"STATUS", "POS", "HEADING", "SLIDE", "RPOS", "RVEL", "AROT", "VROT", "PRPLEVEL",
                          "THLEVEL", "NAVMODE", "DOCKINFO", "DOCKSTACK", "EMPTYMASS"})
        EXPECT_TRUE(hostKeys.count(k)) << k;

    auto upper = [](std::string s) {
        for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    for (const std::string& h : hostKeys)
        for (const std::string& m : moduleKeys)
            EXPECT_NE(upper(h).rfind(upper(m), 0), 0u) << "host key " << h << " begins with module key " << m;
}

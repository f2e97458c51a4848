#include "world/bodies.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace hl::world {
namespace {
uint64_t nextBodyUid = 1;

Body makeBody(const char* name, double m, double r, double p, bool grav) {
    Body b;
    b.name = name;
    b.mass = m;
    b.radius = r;
    b.period = p;
    b.gravity = grav;
    b.uid = nextBodyUid++;
    return b;
}
}  // namespace

World* theWorld = nullptr;

World& makeWorld() {
    static World w = [] {
        World x;
        x.bodies = {makeBody("Sun", 1.9889e30, 6.96e8, 2192832, false),
                    makeBody("Earth", kEarthMass, kEarthRadius, kEarthPeriod, true)};
        x.sun = 0;
        x.earth = 1;
        return x;
    }();
    theWorld = &w;
    return w;
}

bool setWorld(std::string_view variant, double mjd) {
    World x;
    x.mjd = mjd;
    if (variant == "earth") {
        x.bodies = {makeBody("Sun", 1.9889e30, 6.96e8, 2192832, false),
                    makeBody("Earth", kEarthMass, kEarthRadius, kEarthPeriod, true)};
        x.sun = 0;
        x.earth = 1;
    } else if (variant == "earth-nosun") {
        x.bodies = {makeBody("Earth", kEarthMass, kEarthRadius, kEarthPeriod, true)};
        x.earth = 0;
        x.sunAtOrigin = false;
    } else if (variant != "empty") {
        return false;
    }
    world() = std::move(x);
    return true;
}

std::vector<const Body*> World::live() const {
    std::vector<const Body*> r;
    for (const Body& b : bodies)
        if (!b.removed) r.push_back(&b);
    return r;
}

const Body* World::byName(std::string_view name) const {
    for (const Body& b : bodies)
        if (!b.removed && b.name == name) return &b;
    return nullptr;
}

const Body* World::byUid(uint64_t uid) const {
    for (const Body& b : bodies)
        if (!b.removed && b.uid == uid) return &b;
    return nullptr;
}

double obliquity(double mjd) { return (23.439 - 0.0000004 * (mjd - 51544.5)) * kDeg; }

double primeMeridian(double mjd) {
    double n = mjd - 51544.5;
    double turns = n * 86400.0 / kEarthPeriod;
    // Reduce the whole turns before converting so that the angle keeps its precision.
    double frac = turns - std::floor(turns);
    return 280.46061837 * kDeg + 2 * M_PI * frac;
}

// Values of the last two dates asked for (a step asks for its start and its end in turn), by the bits of
// the date; the host runs on one thread.
template <class T>
struct DateMemo {
    double mjd[2] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    T value[2] = {};
    int next = 0;
    template <class F>
    const T& get(double d, F compute) {
        for (int i = 0; i < 2; ++i)
            if (sameBits(&mjd[i], &d, 1)) return value[i];
        const int i = next;
        next ^= 1;
        value[i] = compute(d);
        mjd[i] = d;
        return value[i];
    }
};

Mat3 equatorialFrame(double mjd) {
    static DateMemo<Mat3> memo;
    return memo.get(mjd, [](double d) {
        double e = obliquity(d);
        return Mat3::cols({1, 0, 0}, {0, std::cos(e), std::sin(e)}, {0, -std::sin(e), std::cos(e)});
    });
}

// The pole and the Earth-fixed frame: every query of a step shares them.
// The pole is the equatorial frame's second column, {0, cos e, sin e}: the same values, taken from its memo.
Vec3 northPole(double mjd) {
    static DateMemo<Vec3> memo;  // without copying the whole frame out at every query
    return memo.get(mjd, [](double d) { return equatorialFrame(d).col(1); });
}

double rotationRate() { return 2 * M_PI / kEarthPeriod; }

Mat3 earthFixedFrame(double mjd) {
    static DateMemo<Mat3> memo;
    return memo.get(mjd, [](double d) {
        double th = primeMeridian(d), c = std::cos(th), s = std::sin(th);
        // Rotation about the pole (equatorial y) by theta: x -> (c, 0, s), z -> (-s, 0, c).
        Mat3 rot = Mat3::cols({c, 0, s}, {0, 1, 0}, {-s, 0, c});
        return equatorialFrame(d) * rot;
    });
}

namespace {
// The solar quantities of a date and their sines and cosines, which Earth's place and motion share.
struct Solar {
    double sinG, cosG, sin2G, cos2G, L, R, sinL, cosL;
};
Solar solarAt(double mjd) {
    Solar s;
    double n = mjd - 51544.5;
    double g = (357.528 + 0.9856003 * n) * kDeg;
    s.sinG = std::sin(g);
    s.cosG = std::cos(g);
    s.sin2G = std::sin(2 * g);
    s.cos2G = std::cos(2 * g);
    s.L = (280.460 + 0.9856474 * n) * kDeg + 1.915 * kDeg * s.sinG + 0.020 * kDeg * s.sin2G;
    s.R = 1.00014 - 0.01671 * s.cosG - 0.00014 * s.cos2G;
    s.sinL = std::sin(s.L);
    s.cosL = std::cos(s.L);
    return s;
}
const Solar& solar(double mjd) {
    static DateMemo<Solar> memo;
    return memo.get(mjd, solarAt);
}

Vec3 earthPosAt(double mjd) {
    const Solar& s = solar(mjd);
    return Vec3{s.cosL, 0, s.sinL} * (-s.R * kAU);
}
Vec3 earthVelAt(double mjd);
}  // namespace

void solarCoords(double mjd, double& L, double& R) {
    const Solar& s = solar(mjd);
    L = s.L;
    R = s.R;
}

// Earth's place and motion of the last date asked for: every query of a step shares them.
Vec3 earthGlobalPos(double mjd) {
    const World& w = world();
    if (!w.sunAtOrigin || !w.earthBody()) return {};
    static DateMemo<Vec3> memo;
    return memo.get(mjd, earthPosAt);
}

Vec3 earthGlobalVel(double mjd) {
    const World& w = world();
    if (!w.sunAtOrigin || !w.earthBody()) return {};
    static DateMemo<Vec3> memo;
    return memo.get(mjd, earthVelAt);
}

namespace {
Vec3 earthVelAt(double mjd) {
    const Solar& s = solar(mjd);
    const double R = s.R;
    const double perSec = kDeg / 86400.0;  // d/dt of a degree-per-day rate
    double dg = 0.9856003 * perSec;
    double dL = 0.9856474 * perSec + 1.915 * kDeg * s.cosG * dg + 0.040 * kDeg * s.cos2G * dg;
    double dR = (0.01671 * s.sinG + 0.00028 * s.sin2G) * dg;
    Vec3 dir{s.cosL, 0, s.sinL}, ddir{-s.sinL, 0, s.cosL};
    return (dir * dR + ddir * (R * dL)) * (-kAU);
}
}  // namespace

void equPos(Vec3 rel, double mjd, double& lng, double& lat, double& rad) {
    Vec3 e = tmul(earthFixedFrame(mjd), rel);
    rad = len(e);
    if (rad == 0) {
        lng = lat = 0;
        return;
    }
    lat = std::asin(std::clamp(e.y / rad, -1.0, 1.0));
    lng = std::atan2(e.z, e.x);
    if (lng <= -M_PI) lng += 2 * M_PI;
}

Vec3 surfacePointFixed(double lng, double lat, double rad) {
    return {rad * std::cos(lat) * std::cos(lng), rad * std::sin(lat), rad * std::cos(lat) * std::sin(lng)};
}

Vec3 surfacePoint(double lng, double lat, double rad, double mjd) {
    return earthFixedFrame(mjd) * surfacePointFixed(lng, lat, rad);
}

Vec3 surfaceVelocity(Vec3 rel, double mjd) { return cross(rel, northPole(mjd)) * rotationRate(); }

Mat3 horizonFrame(Vec3 rel, double mjd) {
    Vec3 up = unit(rel);
    Vec3 pole = northPole(mjd);
    Vec3 north = pole - up * dot(pole, up);
    if (len(north) < 1e-9) {
        // At a pole: north is global +x projected onto the horizontal.
        Vec3 gx{1, 0, 0};
        north = gx - up * dot(gx, up);
        if (len(north) < 1e-12) north = Vec3{0, 0, 1} - up * up.z;
    }
    north = unit(north);
    Vec3 east = cross(up, north);
    return Mat3::cols(east, up, north);
}

}  // namespace hl::world

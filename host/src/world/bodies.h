#pragma once
// Celestial bodies, Earth orientation and the low-precision solar position.
#include <string>
#include <string_view>
#include <vector>

#include "world/vecmath.h"

namespace hl::world {

struct Body {
    std::string name;
    double mass = 0, radius = 0, period = 0;
    bool gravity = false;  // Earth only; the Sun gives position only
    bool removed = false;
    uint64_t uid = 0;  // handle id, never reused
};

constexpr double kGrav = 6.67259e-11;
constexpr double kEarthMass = 5.973698968e24;
constexpr double kEarthRadius = 6371010.0;
constexpr double kEarthPeriod = 86164.09;
constexpr double kAU = 149597870690.95932;
constexpr double kDeg = 0.017453292519943295;

struct World {
    std::vector<Body> bodies;  // in index order; removed bodies stay with removed = true
    int earth = -1, sun = -1;  // indices, -1 when absent
    bool sunAtOrigin = true;   // false: "earth-nosun" keeps Earth at the global origin
    double mjd = 51544.5;

    const Body* earthBody() const { return earth >= 0 && !bodies[earth].removed ? &bodies[earth] : nullptr; }
    const Body* sunBody() const { return sun >= 0 && !bodies[sun].removed ? &bodies[sun] : nullptr; }
    double gm() const { return earthBody() ? kGrav * bodies[earth].mass : 0; }
    // Live bodies in index order (lookup by index skips removed ones).
    std::vector<const Body*> live() const;
    const Body* byName(std::string_view name) const;
    const Body* byUid(uint64_t uid) const;
};

// The world's bodies and date; world() is asked for all through a step, so it is a pointer test inline.
extern World* theWorld;  // null until world() is first asked for
World& makeWorld();
inline World& world() { return theWorld ? *theWorld : makeWorld(); }
bool setWorld(std::string_view variant, double mjd);

// Earth orientation at a date.
double obliquity(double mjd);
double primeMeridian(double mjd);  // rad, not reduced
Mat3 equatorialFrame(double mjd);  // columns: equatorial x, y (pole), z in global axes
Vec3 northPole(double mjd);        // global axes
double rotationRate();             // rad/s of Earth (2 pi / period)
// Earth-fixed rotating frame: columns are the directions of (lng 0, lat 0), pole, (lng 90 E, lat 0).
Mat3 earthFixedFrame(double mjd);

// Earth's centre in the global frame and its velocity (the Sun at the origin).
Vec3 earthGlobalPos(double mjd);
Vec3 earthGlobalVel(double mjd);
// Solar quantities, for tests: ecliptic longitude (rad) and distance (AU).
void solarCoords(double mjd, double& L, double& R);

// Position relative to Earth's centre (global axes) -> longitude (-pi, pi], latitude, radius.
void equPos(Vec3 rel, double mjd, double& lng, double& lat, double& rad);
Vec3 surfacePoint(double lng, double lat, double rad, double mjd);  // inverse of equPos
Vec3 surfacePointFixed(double lng, double lat, double rad);         // the same in Earth-fixed axes
// Velocity of the co-rotating air / surface at a point (relative to Earth's centre, global axes).
Vec3 surfaceVelocity(Vec3 rel, double mjd);
// Horizon frame at a position: columns east, up, north in global axes.
Mat3 horizonFrame(Vec3 rel, double mjd);

}  // namespace hl::world

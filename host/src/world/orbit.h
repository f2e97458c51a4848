#pragma once
// Orbit elements relative to Earth, and global positions of objects.
#include "hl/types.h"
#include "world/vecmath.h"

namespace hl::world {

struct Orbit {
    double pe = 0, ap = 0;  // periapsis and apoapsis distances (ap < 0 for open orbits)
    double a = 0, e = 0, i = 0;
    double lan = 0, lpe = 0, ml = 0;  // longitudes of the ascending node and periapsis, mean longitude
};

// rel, vel: relative to Earth's centre, global axes; inclination and node in the equatorial frame.
Orbit orbitOf(Vec3 rel, Vec3 vel, double gm, double mjd);

bool globalPos(OBJHANDLE h, Vec3& out);
bool globalVel(OBJHANDLE h, Vec3& out);

}  // namespace hl::world

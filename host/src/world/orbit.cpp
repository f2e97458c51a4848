#include "world/orbit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/registry.h"
#include "world/internal.h"

namespace hl::world {

namespace {

Orbit computeOrbit(Vec3 rel, Vec3 vel, double gm, double mjd);

// The modules ask for the periapsis, the apoapsis and the elements of the same state one after the other
// in a step: the last few answers are kept, keyed by the bits of what they were computed from.
struct OrbitMemo {
    static constexpr int kSlots = 4;
    struct Slot {
        double key[8];
        Orbit o;
        bool valid = false;
    } slot[kSlots];
    int next = 0;
};

}  // namespace

Orbit orbitOf(Vec3 rel, Vec3 vel, double gm, double mjd) {
    static OrbitMemo memo;  // the host runs on one thread
    const double key[8] = {rel.x, rel.y, rel.z, vel.x, vel.y, vel.z, gm, mjd};
    for (const OrbitMemo::Slot& s : memo.slot)
        if (s.valid && sameBits(s.key + 0, &rel.x, 1) && sameBits(s.key + 1, &rel.y, 1) &&
            sameBits(s.key + 2, &rel.z, 1) && sameBits(s.key + 3, &vel.x, 1) &&
            sameBits(s.key + 4, &vel.y, 1) && sameBits(s.key + 5, &vel.z, 1) && sameBits(s.key + 6, &gm, 1) &&
            sameBits(s.key + 7, &mjd, 1))
            return s.o;
    OrbitMemo::Slot& s = memo.slot[memo.next];
    memo.next = (memo.next + 1) % OrbitMemo::kSlots;
    s.o = computeOrbit(rel, vel, gm, mjd);
    std::memcpy(s.key, key, sizeof key);
    s.valid = true;
    return s.o;
}

namespace {

Orbit computeOrbit(Vec3 rel, Vec3 vel, double gm, double mjd) {
    Orbit o;
    if (gm <= 0) return o;
    Mat3 E = equatorialFrame(mjd);
    Vec3 r = tmul(E, rel), v = tmul(E, vel);
    double rl = len(r);
    if (rl <= 0) return o;
    Vec3 h = cross(v, r);  // points north for an eastward orbit
    Vec3 ev = (r * (dot(v, v) - gm / rl) - v * dot(r, v)) / gm;
    o.e = len(ev);
    double hh = dot(h, h);
    o.pe = hh / (gm * (1 + o.e));
    o.ap = o.e < 1 ? hh / (gm * (1 - o.e)) : -1;
    double En = dot(v, v) / 2 - gm / rl;
    o.a = En != 0 ? -gm / (2 * En) : 0;
    double hl = std::sqrt(hh);
    o.i = hl > 0 ? std::acos(std::clamp(h.y / hl, -1.0, 1.0)) : 0;
    Vec3 node = cross(h, Vec3{0, 1, 0});
    o.lan = len(node) > 1e-12 * hl ? std::atan2(node.z, node.x) : 0;
    // Longitudes measured in the plane, from the node (or x) toward the motion.
    const Vec3 n = len(node) > 1e-12 * hl ? unit(node) : Vec3{1, 0, 0};
    const Vec3 m = unit(cross(n, h));  // 90 degrees ahead of the node along the motion
    auto lonInPlane = [&](Vec3 d) {
        if (len(m) == 0) return 0.0;
        return std::atan2(dot(d, m), dot(d, n));
    };
    double argPe = o.e > 1e-12 ? lonInPlane(ev) : 0;
    o.lpe = o.lan + argPe;
    double trueLon = lonInPlane(r);
    double nu = trueLon - argPe;
    double M = nu;
    if (o.e < 1 && o.e > 1e-12) {
        double Ea = 2 * std::atan(std::sqrt((1 - o.e) / (1 + o.e)) * std::tan(nu / 2));
        M = Ea - o.e * std::sin(Ea);
    }
    o.ml = o.lpe + M;
    return o;
}

}  // namespace

bool globalPos(OBJHANDLE h, Vec3& out) {
    const World& w = world();
    if (const Body* b = bodyOf(h)) {
        out = b == w.earthBody() ? earthGlobalPos(w.mjd) : Vec3{};
        return true;
    }
    VesselRec* r = FindVessel(h);
    if (!r || !r->phys) return false;
    out = earthGlobalPos(w.mjd) + r->phys->pos;
    return true;
}

bool globalVel(OBJHANDLE h, Vec3& out) {
    const World& w = world();
    if (const Body* b = bodyOf(h)) {
        out = b == w.earthBody() ? earthGlobalVel(w.mjd) : Vec3{};
        return true;
    }
    VesselRec* r = FindVessel(h);
    if (!r || !r->phys) return false;
    out = earthGlobalVel(w.mjd) + r->phys->vel;
    return true;
}

}  // namespace hl::world

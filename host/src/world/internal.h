#pragma once
// Shared internals of the world: ids, conversions, lookups, stacks and flight-state helpers.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "world/atmosphere.h"
#include "world/bodies.h"
#include "world/phys.h"

namespace hl::world {

// Bounds of a vessel's state that a scenario may give and a save must hold: beyond them the state could not
// be flown (an altitude or an orbit overflows) and its save would not load.
constexpr double kMaxDistance = 1e13;    // m from the body's centre, 67 AU
constexpr double kMaxSpeed = 299792458;  // m/s
constexpr double kMaxRate = 1e6;         // deg/s, the length of the spin (so each axis of any frame)
// A step holds a spin a little inside the reader's bound: a child's spin, the parent's turned into its own
// frame, carries the rounding of the turn.
constexpr double kMaxStepRate = kMaxRate * (1 - 1e-9);

uint64_t newId();

inline Vec3 V(const VECTOR3& v) { return {v.x, v.y, v.z}; }
inline VECTOR3 toV(Vec3 v) { return VECTOR3{v.x, v.y, v.z}; }
inline MATRIX3 toM(const Mat3& m) {
    return MATRIX3{m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1],
                   m.m[1][2], m.m[2][0], m.m[2][1], m.m[2][2]};
}
inline Mat3 fromM(const MATRIX3& m) {
    Mat3 r;
    r.m[0][0] = m.m11;
    r.m[0][1] = m.m12;
    r.m[0][2] = m.m13;
    r.m[1][0] = m.m21;
    r.m[1][1] = m.m22;
    r.m[1][2] = m.m23;
    r.m[2][0] = m.m31;
    r.m[2][1] = m.m32;
    r.m[2][2] = m.m33;
    return r;
}
inline bool finite(const VECTOR3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Ids come from one rising counter and the lists keep creation order, so a search by halves finds an id
// at once; the scan after it covers a list in any other order.
template <class T>
const T* findId(const std::vector<T>& list, uint64_t id) {
    if (id == 0) return nullptr;
    auto it = std::lower_bound(list.begin(), list.end(), id, [](const T& x, uint64_t v) { return x.id < v; });
    if (it != list.end() && it->id == id) return &*it;
    for (const T& x : list)
        if (x.id == id) return &x;
    return nullptr;
}
template <class T>
T* findId(std::vector<T>& list, uint64_t id) {
    return const_cast<T*>(findId(static_cast<const std::vector<T>&>(list), id));
}
template <class H>
uint64_t idOf(H h) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h));
}
template <class H>
H handleOf(uint64_t id) {
    return reinterpret_cast<H>(static_cast<uintptr_t>(id));
}

struct Superstructure {
    struct Member {
        PhysState* ps;
        Mat3 rot;  // member frame -> stack frame
        Vec3 ofs;  // member origin in the stack frame, relative to the common centre of gravity
    };
    std::vector<Member> members;
    Vec3 pos, vel;  // centre of gravity
    Mat3 R;
    Vec3 omega;  // stack frame
    double mass() const;
    Mat3 inertia() const;  // stack frame, about the centre of gravity
    void recentre();       // keep the frame at the centre of gravity as member masses change
    void placeMembers();
};

void fault(const char* kind, const std::string& text);
void event(const char* kind, const std::string& text);
const char* nameOf(const PhysState& ps);
OBJHANDLE earthHandle();
OBJHANDLE bodyHandle(const Body& b);
const Body* bodyOf(OBJHANDLE h);

// Flight state derived from a vessel's current pose (Flight: world/phys.h).
// The reference stays valid until the next call for the same vessel.
const Flight& flightOf(const PhysState& ps);
const Flight* knownFlight(
    const PhysState& ps);                // the kept flight state when it is the current pose's, else null
double pressureOf(const PhysState& ps);  // flightOf(ps).atm.p (0 without a body), computed alone
double altitudeOf(const PhysState& ps);  // flightOf(ps).alt without the rest of the flight state
Mat3 horizonAxes(const PhysState& ps);   // vessel axes in the horizon frame (R without a body)
double pitchOf(const PhysState& ps);
double bankOf(const PhysState& ps);
double aoaOf(const PhysState& ps);
double slipOf(const PhysState& ps);

// Attachment pose rule: child frame -> parent frame rotation M and the child origin in the parent frame.
void attachPose(const Attachment& pa, const Attachment& ca, Mat3& M, Vec3& ofs);
PhysState* childAt(const PhysState& parent, const Attachment& a);
void placeChildren(PhysState& ps);
void detachAt(PhysState& parent, Attachment& a, double speed);
bool isAncestor(const PhysState* a, const PhysState* of);  // a is `of` or one of its ancestors

// Landed placement on the current touchdown points.
void placeLanded(PhysState& ps, double lng, double lat, double hdg, double mjd);
void touchdownPlane(const PhysState& ps, Vec3& n, double& d, Vec3& a);
double headingOf(const PhysState& ps);

// Docking.
// keepMotion: the stack moves as the fixed side did (a restore), else the momenta are kept (a capture).
int dock(PhysState& a, int portA, PhysState& b, int portB, bool moveB, bool keepMotion = false);
bool undock(PhysState& ps, int port);
void undockAll(PhysState& ps);
// After a port of a docked stack moved: what is docked there moves with it (no undocking, no event).
void moveDockedSide(PhysState& ps, int port);
void captureDocks(std::span<PhysState* const> vessels);
void resetDockCapture(PhysState& ps);

}  // namespace hl::world

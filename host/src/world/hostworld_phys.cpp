// HostWorld's physics hooks: world variants, body removal, placement, docking, airspeed "none",
// force and airfoil records and the readers of a vessel's physical state.
#include <cmath>

#include "hl/hostworld.h"
#include "runtime/registry.h"
#include "world/internal.h"

namespace hl {

namespace {

// Resolves a vessel name to its physical state. The result is null without a current world, for an
// unknown name and for a record that has no state, so each hook below tests it before use.
PhysState* Phys(const std::string& name) {
    if (!CurrentWorld()) return nullptr;
    VesselRec* r = FindVesselByName(name);
    return r ? r->phys.get() : nullptr;
}

bool Finite(const MATRIX3& m) {
    for (double v : {m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33})
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

// An unknown variant returns before either field is written, so a refused call leaves the world's
// settings as they were.
bool HostWorld::setWorld(const std::string& variant) {
    if (variant != "earth" && variant != "earth-nosun" && variant != "empty") return false;
    W().variant = variant;
    W().variantFixed = true;
    return true;
}

// The event is raised only when a body was really taken out: a second call with the same name
// finds no live body and returns false.
bool HostWorld::removeBody(const std::string& name) {
    if (!physRemoveBody(name)) return false;
    Event("body-removed", name);
    return true;
}

// An attached child is refused, since its pose follows from its parent's. A surface placement also
// needs a body to stand on, and NaN or infinite angles are stopped here before they reach the
// state.
bool HostWorld::placeLanded(const std::string& vessel, double lng, double lat, double hdg) {
    PhysState* ps = Phys(vessel);
    if (!ps || ps->parent() || !world::world().earthBody() || !std::isfinite(lng) || !std::isfinite(lat) ||
        !std::isfinite(hdg))
        return false;
    physPlaceLanded(*ps, lng, lat, hdg);
    return true;
}

// Needs no body, unlike placeLanded, but refuses a child and any component that is not finite, the
// rotation matrix included.
bool HostWorld::placeFree(const std::string& vessel, const VECTOR3& pos, const VECTOR3& vel, const MATRIX3& R,
                          const VECTOR3& omega) {
    PhysState* ps = Phys(vessel);
    if (!ps || ps->parent() || !world::finite(pos) || !world::finite(vel) || !world::finite(omega) ||
        !Finite(R))
        return false;
    physPlaceFree(*ps, world::V(pos), world::V(vel), world::fromM(R), world::V(omega));
    return true;
}

// Returns 1 when either name has no state; otherwise the code of world::dock is passed through
// unchanged.
int HostWorld::dock(const std::string& vessel, int port, const std::string& target, int targetPort) {
    PhysState* a = Phys(vessel);
    PhysState* b = Phys(target);
    if (!a || !b) return 1;
    return world::dock(*a, port, *b, targetPort, false);
}

// A negative port means every docked port; the result is then true when at least one of them came
// free.
bool HostWorld::undock(const std::string& vessel, int port) {
    PhysState* ps = Phys(vessel);
    if (!ps) return false;
    if (port >= 0) return world::undock(*ps, port);
    bool any = false;
    // The mate is tested afresh at each port. The undock call stands before `|| any`, because the
    // other order would skip it once one port had succeeded.
    for (size_t i = 0; i < ps->docks.size(); ++i)
        if (ps->docks[i].mate) any = world::undock(*ps, int(i)) || any;
    return any;
}

void HostWorld::setAirspeedNone(const std::string& vessel, bool on) {
    if (PhysState* ps = Phys(vessel)) ps->airspeedNone = on;
}

// Sets just the flag: records already kept stay in the log when recording is switched off.
void HostWorld::recordForces(bool on) { physForceLog().on = on; }

bool HostWorld::dropPendingForces(const std::string& vessel) {
    PhysState* p = Phys(vessel);
    if (!p) return false;
    p->forces.clear();
    return true;
}

const std::vector<HostWorld::ForceRecord>& HostWorld::forceRecords() const { return physForceLog().records; }

void HostWorld::recordAirfoilCalls(bool on) { physForceLog().airfoilsOn = on; }

const std::vector<HostWorld::AirfoilCall>& HostWorld::airfoilCalls() const {
    return physForceLog().airfoilCalls;
}

// An unknown vessel gives a default view whose `found` was not set here. `attached` is true for
// the child side alone; a parent carrying children does not report it.
HostWorld::PhysView HostWorld::phys(const std::string& vessel) const {
    PhysView v;
    const PhysState* ps = Phys(vessel);
    if (!ps) return v;
    v.found = true;
    v.pos = world::toV(ps->pos);
    v.vel = world::toV(ps->vel);
    v.R = world::toM(ps->R);
    v.omega = world::toV(ps->omega);
    v.mass = ps->mass();
    v.emptyMass = ps->emptyMass;
    v.landed = ps->landed;
    v.groundContact = ps->groundContact;
    v.attached = ps->parent() != nullptr;
    v.docked = ps->super != nullptr;
    for (size_t i = 0; i < ps->thrusters.size(); ++i) {
        v.thrusterLevels.push_back(ps->thrusters[i].level);
        // lastThrust dates from the last integration and can be shorter than the thruster list.
        // With 3 thrusters and 2 entries the third gets a zero vector, so thrust and
        // thrusterLevels keep equal lengths.
        v.thrust.push_back(i < ps->lastThrust.size() ? world::toV(ps->lastThrust[i]) : VECTOR3{0, 0, 0});
    }
    // The level is read through a pointer at the time of the call; an element without one reports
    // 0.
    for (const world::DragElement& d : ps->dragElements) v.dragLevels.push_back(d.level ? *d.level : 0);
    v.touchedDown = ps->touchedDown;
    v.touchdownVel = world::toV(ps->touchdownVel);
    for (const world::Tank& t : ps->tanks) {
        v.propellant.push_back(t.mass);
        v.flow.push_back(t.flow);
    }
    return v;
}

}  // namespace hl

// The physical global functions: masses and sizes, bodies, equatorial and global positions.
#include <cmath>

#include "hl/oapi.h"
#include "runtime/registry.h"
#include "world/internal.h"
#include "world/orbit.h"

// Tries the handle as a celestial body first, because bodies and vessels share the OBJHANDLE type,
// and only then looks for a vessel. A vessel without physical state gives 0, the same answer as an
// unknown handle.
double oapiGetMass(OBJHANDLE h) {
    if (const hl::world::Body* b = hl::world::bodyOf(h)) return b->mass;
    hl::VesselRec* r = hl::UseVessel(h, "oapiGetMass");
    return r && r->phys ? r->phys->mass() : 0;
}

// The same body-then-vessel lookup as oapiGetMass: a body answers with its radius, a vessel with
// the value VESSEL::SetSize stored.
double oapiGetSize(OBJHANDLE h) {
    if (const hl::world::Body* b = hl::world::bodyOf(h)) return b->radius;
    hl::VesselRec* r = hl::UseVessel(h, "oapiGetSize");
    return r && r->phys ? r->phys->size : 0;
}

double oapiGetPlanetPeriod(OBJHANDLE h) {
    const hl::world::Body* b = hl::world::bodyOf(h);
    return b ? b->period : 0;
}

// Each output pointer may be null, and none is written unless the vessel has physical state and an
// earth body exists.
bool oapiGetEquPos(OBJHANDLE h, double* longitude, double* latitude, double* radius) {
    hl::VesselRec* r = hl::UseVessel(h, "oapiGetEquPos");
    if (!r || !r->phys || !hl::world::world().earthBody()) return false;
    double lng, lat, rad;
    hl::world::equPos(r->phys->pos, hl::world::world().mjd, lng, lat, rad);
    if (longitude) *longitude = lng;
    if (latitude) *latitude = lat;
    if (radius) *radius = rad;
    return true;
}

// Gives hObj minus hRef in global axes. The output is zeroed first, so a handle without a position
// yields a zero vector, which looks the same as two objects at one point.
void oapiGetRelativePos(OBJHANDLE hObj, OBJHANDLE hRef, VECTOR3* pos) {
    if (!pos) return;
    *pos = VECTOR3{0, 0, 0};
    hl::world::Vec3 a, b;
    if (hl::world::globalPos(hObj, a) && hl::world::globalPos(hRef, b)) *pos = hl::world::toV(a - b);
}

void oapiGetRelativeVel(OBJHANDLE hObj, OBJHANDLE hRef, VECTOR3* vel) {
    if (!vel) return;
    *vel = VECTOR3{0, 0, 0};
    hl::world::Vec3 a, b;
    if (hl::world::globalVel(hObj, a) && hl::world::globalVel(hRef, b)) *vel = hl::world::toV(a - b);
}

void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3* pos) {
    if (!pos) return;
    hl::world::Vec3 a;
    *pos = hl::world::globalPos(hObj, a) ? hl::world::toV(a) : VECTOR3{0, 0, 0};
}

void oapiGetGlobalVel(OBJHANDLE hObj, VECTOR3* vel) {
    if (!vel) return;
    hl::world::Vec3 a;
    *vel = hl::world::globalVel(hObj, a) ? hl::world::toV(a) : VECTOR3{0, 0, 0};
}

OBJHANDLE oapiGetGbodyByName(const char* name) { return name ? hl::physBodyByName(name) : nullptr; }

// Valid indices run from 0 to oapiGetGbodyCount() - 1, since both read the live list; the sign is
// tested before the list is indexed.
OBJHANDLE oapiGetGbodyByIndex(int index) {
    auto live = hl::world::world().live();
    return index >= 0 && index < int(live.size()) ? hl::world::bodyHandle(*live[index]) : nullptr;
}

DWORD oapiGetGbodyCount() { return DWORD(hl::world::world().live().size()); }

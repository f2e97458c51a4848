// The physical calls of VESSEL: set-up, propellant, thrusters and groups, forces, attachments,
// docking, flight and orbit queries.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>

#include "runtime/registry.h"
#include "world/internal.h"
#include "world/orbit.h"

using hl::PhysState;
using hl::world::findId;
using hl::world::handleOf;
using hl::world::idOf;
using hl::world::Mat3;
using hl::world::toV;
using hl::world::V;
using hl::world::Vec3;

namespace {

// Resolves the interface object to its physical state, which stays owned by the vessel record.
// Null means there is no record or no physics; callers then do nothing or return a zero-like
// value. The call name is handed on so that the lookup knows which API function asked.
PhysState* P(const VESSEL* v, const char* call) {
    hl::VesselRec* r = hl::UseRec(v, call);
    return r ? r->phys.get() : nullptr;
}

bool ok(double d) { return std::isfinite(d); }
bool ok(const VECTOR3& v) { return hl::world::finite(v); }
// Attachment points must be finite and lie no farther from the vessel origin than the limit, which
// itself still passes. Finiteness is tested first, so the length is not taken of a NaN vector.
// Docks are checked for finiteness only.
bool attachPointOk(const VECTOR3& v) {
    return ok(v) && hl::world::len(V(v)) <= hl::world::kMaxAttachmentDistance;
}

// Records a rejected argument as the call name, a space and the vessel name. Callers leave the
// stored state as it was, apart from DetachChild, which goes on with a speed of zero.
void badInput(const PhysState& ps, const char* call) {
    hl::world::fault("bad-input", std::string(call) + " " + hl::world::nameOf(ps));
}

// Used for a non-null handle that matches nothing on this vessel; the lookups below stay silent
// for a null handle.
void staleThing(const PhysState& ps, const char* call) {
    hl::world::fault("stale-handle", std::string(call) + " " + hl::world::nameOf(ps));
}

// Finds a thruster by id through a small table of remembered indices, with the slot chosen by id
// modulo the table size. The remembered index is only a hint: it counts only if it is in range and
// the thruster there has the same id. A collision or a deletion therefore costs a search but
// cannot return the wrong thruster.
hl::world::Thruster* findThruster(PhysState& ps, uint64_t id) {
    uint32_t& at = ps.thrusterAt[id % std::size(ps.thrusterAt)];
    if (id != 0 && at < ps.thrusters.size() && ps.thrusters[at].id == id) return &ps.thrusters[at];
    hl::world::Thruster* t = findId(ps.thrusters, id);
    // A successful search refreshes the slot, so the next lookup of this id is direct until
    // another id takes the slot or the thruster moves.
    if (t) at = static_cast<uint32_t>(t - ps.thrusters.data());
    return t;
}
// Turns a handle into a thruster of this vessel, recording a fault for a stale one. The pointer
// leads into the vector, so it must not be kept across a call that creates or deletes thrusters.
// TK, AT and DK return pointers into their own vectors in the same way.
hl::world::Thruster* TH(PhysState& ps, THRUSTER_HANDLE th, const char* call) {
    auto* t = findThruster(ps, idOf(th));
    if (!t && th) staleThing(ps, call);
    return t;
}
hl::world::Tank* TK(PhysState& ps, PROPELLANT_HANDLE h, const char* call) {
    auto* t = findId(ps.tanks, idOf(h));
    if (!t && h) staleThing(ps, call);
    return t;
}
// Uses the same checked index hints as findThruster, with a table of its own for groups. Unlike
// TH, it records no fault when the handle matches no group.
hl::world::ThrusterGroup* GR(PhysState& ps, THGROUP_HANDLE h) {
    const uint64_t id = idOf(h);
    uint32_t& at = ps.groupIdAt[id % std::size(ps.groupIdAt)];
    if (id != 0 && at < ps.groups.size() && ps.groups[at].id == id) return &ps.groups[at];
    hl::world::ThrusterGroup* g = findId(ps.groups, id);
    if (g) at = static_cast<uint32_t>(g - ps.groups.data());
    return g;
}
// Finds the group of a fixed type. Types that fit in groupAt have a remembered index, which is
// checked against the group's actual type before use; other types are found by scanning each time.
// Null means that no such group exists.
hl::world::ThrusterGroup* GRT(PhysState& ps, THGROUP_TYPE t) {
    if (t == THGROUP_USER) return nullptr;  // user groups are addressed by handle
    // A new group of a fixed type replaces the old one: the group found by its type is the only one.
    const bool kept = t >= 0 && t < int(std::size(ps.groupAt));
    // kept must be tested first, because it guards the index into groupAt against negative and
    // large type values.
    if (kept && ps.groupAt[t] < ps.groups.size() && ps.groups[ps.groupAt[t]].type == t)
        return &ps.groups[ps.groupAt[t]];
    for (auto& g : ps.groups)
        if (g.type == t) {
            // The index is worked out from the element's address, so the loop has to run over
            // references and not copies.
            if (kept) ps.groupAt[t] = static_cast<uint32_t>(&g - ps.groups.data());
            return &g;
        }
    return nullptr;
}
hl::world::Attachment* AT(PhysState& ps, ATTACHMENTHANDLE h, const char* call) {
    auto* a = findId(ps.attachments, idOf(h));
    if (!a && h) staleThing(ps, call);
    return a;
}
hl::world::Dock* DK(PhysState& ps, DOCKHANDLE h, const char* call) {
    auto* d = findId(ps.docks, idOf(h));
    if (!d && h) staleThing(ps, call);
    return d;
}

// The stack a vessel moves with.
void replaceStack(PhysState& ps) {
    // Climbs to the topmost parent, since children are placed from their parent downwards. If that
    // root belongs to a docked stack, the children of every member are placed; otherwise only
    // those of the root. Call this after a change that moves an attachment or the vessel carrying
    // it.
    PhysState* root = &ps;
    while (root->parent()) root = root->parent();
    if (root->super)
        for (auto& mb : root->super->members) hl::world::placeChildren(*mb.ps);
    else
        hl::world::placeChildren(*root);
}

// Removes one thruster and everything that refers to it: its entry in lastThrust, its membership
// in groups and the validity of the groups' remembered indices. An unknown id changes nothing.
void delThruster(PhysState& ps, uint64_t id) {
    auto it = std::find_if(ps.thrusters.begin(), ps.thrusters.end(), [&](auto& t) { return t.id == id; });
    if (it == ps.thrusters.end()) return;
    // The last integration's thrust stays with the thrusters that remain.
    if (size_t i = size_t(it - ps.thrusters.begin()); i < ps.lastThrust.size())
        ps.lastThrust.erase(ps.lastThrust.begin() + long(i));
    // lastThrust runs parallel to thrusters by index, so its entry had to go while the iterator
    // still gave the old position. With thrusters A, B, C and B deleted, entry 1 is removed from
    // both and C's thrust is again found at C's index.
    ps.thrusters.erase(it);
    for (auto& g : ps.groups) std::erase(g.members, id);
    // Deletion shifts the later indices, so the new layout number forces setGroupLevel to find its
    // members afresh. Any other code that reorders or removes thrusters must raise it too;
    // appending leaves existing indices valid.
    ++ps.thrusterLayout;
    // The record is told last, when the thruster is already out of the list and out of each group.
    if (ps.rec) hl::OnThrusterDeleted(*ps.rec, handleOf<THRUSTER_HANDLE>(id));
}

// The group level is the mean over the members that still exist: levels 1.0 and 0.5 give 0.75. A
// missing member counts in neither the sum nor the divisor, and a null or empty group gives 0.
double groupLevel(const PhysState& ps, const hl::world::ThrusterGroup* g) {
    if (!g || g->members.empty()) return 0;
    double s = 0;
    int n = 0;
    for (uint64_t id : g->members)
        if (auto* t = findId(ps.thrusters, id)) {
            s += t->level;
            ++n;
        }
    return n ? s / n : 0;
}

// Sets every member found to the same level, limited to 0..1. A null group or a non-finite level
// is ignored without a fault. The first full pass remembers where the members are, and later calls
// write straight to those indices while the thruster layout is unchanged.
void setGroupLevel(PhysState& ps, hl::world::ThrusterGroup* g, double level) {
    if (!g || !ok(level)) return;
    level = std::clamp(level, 0.0, 1.0);
    const size_t members = g->members.size();
    // Equal layout numbers mean that all members were found at the stored indices and nothing has
    // been deleted since, so the ids need no check here. Code that changes members after this
    // point must also invalidate layoutAt.
    if (g->layoutAt == ps.thrusterLayout) {
        for (size_t m = 0; m < members; ++m) ps.thrusters[g->at[m]].level = level;
        return;
    }
    // Each member is tried where it was found last (the first members), or after the member before it,
    // before searching; ids are unique, so either way finds the same thruster.
    size_t next = 0, kept = 0;
    const size_t n = ps.thrusters.size();
    for (size_t m = 0; m < members; ++m) {
        const uint64_t id = g->members[m];
        const bool inAt = m < std::size(g->at);
        size_t at;
        // The bounds test comes before the id test, since a remembered index may lie beyond the
        // end after deletions.
        if (inAt && g->at[m] < n && ps.thrusters[g->at[m]].id == id)
            at = g->at[m];
        else if (next < n && ps.thrusters[next].id == id)
            at = next;
        else if (const hl::world::Thruster* t = findId(ps.thrusters, id))
            at = static_cast<size_t>(t - ps.thrusters.data());
        else
            continue;
        // As an example, take members 7 and 8 stored at indices 3 and 4 with no usable hints. The
        // search finds 7 at 3 and next becomes 4, so 8 is matched there without a second search.
        // Both are kept, and the next call can take the short path.
        ps.thrusters[at].level = level;
        if (inAt) {
            // The index is stored in 32 bits. One that does not fit is capped and not counted as
            // kept, which keeps the short path closed for this group.
            g->at[m] = static_cast<uint32_t>(std::min<size_t>(at, UINT32_MAX));
            kept += at <= UINT32_MAX;
        }
        next = at + 1;
    }
    // Every member found and kept where it is: the layout's next calls set them there.
    if (kept == members && members <= std::size(g->at)) g->layoutAt = ps.thrusterLayout;
}

// Removes a group and, if delth is set, its thrusters as well. Those thrusters also leave any
// other group they belong to, through delThruster.
bool delGroup(PhysState& ps, hl::world::ThrusterGroup* g, bool delth) {
    if (!g) return false;
    // Members and id are copied because g points into the vector that is about to be changed;
    // after the erase it may refer to another group or to nothing.
    std::vector<uint64_t> members = g->members;
    uint64_t gid = g->id;
    std::erase_if(ps.groups, [&](auto& x) { return x.id == gid; });
    if (delth)
        for (uint64_t id : members) delThruster(ps, id);
    return true;
}

// Returns a C string that outlives the attachment it came from. Elements of a std::set do not move
// when others are inserted, and nothing is removed from the pool, so the pointer stays valid until
// the static is destroyed. Equal strings share one entry.
const char* intern(const std::string& s) {
    static std::set<std::string> pool;
    return pool.insert(s).first->c_str();
}

}  // namespace

// ---- set-up ---------------------------------------------------------------------------------------

void VESSEL::SetSize(double size) const {
    // Size must be finite and above zero. aeroLoads cubes it for rotational damping, so doubling
    // the size makes that damping eight times as strong.
    if (auto* p = P(this, "SetSize")) {
        if (ok(size) && size > 0)
            p->size = size;
        else
            badInput(*p, "SetSize");
    }
}
double VESSEL::GetSize() const {
    auto* p = P(this, "GetSize");
    return p ? p->size : 0;
}
void VESSEL::SetEmptyMass(double m) const {
    if (auto* p = P(this, "SetEmptyMass")) {
        // Zero is accepted as an empty mass; negative and non-finite values leave the old mass in
        // place.
        if (ok(m) && m >= 0)
            p->emptyMass = m;
        else
            badInput(*p, "SetEmptyMass");
    }
}
double VESSEL::GetEmptyMass() const {
    auto* p = P(this, "GetEmptyMass");
    return p ? p->emptyMass : 0;
}
void VESSEL::SetPMI(const VECTOR3& pmi) const {
    if (auto* p = P(this, "SetPMI")) {
        // Each of the three components must be above zero. One bad axis rejects the whole vector,
        // so the stored value is never a mix of old and new.
        if (ok(pmi) && pmi.x > 0 && pmi.y > 0 && pmi.z > 0)
            p->pmi = V(pmi);
        else
            badInput(*p, "SetPMI");
    }
}
void VESSEL::GetPMI(VECTOR3& pmi) const {
    auto* p = P(this, "GetPMI");
    pmi = p ? toV(p->pmi) : VECTOR3{0, 0, 0};
}
void VESSEL::SetCrossSections(const VECTOR3& cs) const {
    if (auto* p = P(this, "SetCrossSections")) {
        if (ok(cs))
            p->crossSections = V(cs);
        else
            badInput(*p, "SetCrossSections");
    }
}
void VESSEL::GetCrossSections(VECTOR3& cs) const {
    auto* p = P(this, "GetCrossSections");
    cs = p ? toV(p->crossSections) : VECTOR3{0, 0, 0};
}
void VESSEL::SetCW(double zp, double zn, double x, double y) const {
    if (auto* p = P(this, "SetCW")) {
        if (ok(zp) && ok(zn) && ok(x) && ok(y)) {
            p->cwZp = zp;
            p->cwZn = zn;
            p->cwX = x;
            p->cwY = y;
        } else {
            badInput(*p, "SetCW");
        }
    }
}
// Negative components are stored as given, but aeroLoads limits the resulting damping on each axis
// to zero or more.
void VESSEL::SetRotDrag(const VECTOR3& rd) const {
    if (auto* p = P(this, "SetRotDrag")) {
        if (ok(rd))
            p->rotDrag = V(rd);
        else
            badInput(*p, "SetRotDrag");
    }
}
void VESSEL::SetCameraOffset(const VECTOR3& co) const {
    if (auto* p = P(this, "SetCameraOffset")) {
        // A non-finite offset is dropped without a fault; the albedo, clip radius and gravity
        // gradient damping setters treat bad values alike.
        if (ok(co)) p->cameraOffset = V(co);
    }
}
void VESSEL::SetSurfaceFrictionCoeff(double lng, double lat) const {
    if (auto* p = P(this, "SetSurfaceFrictionCoeff")) {
        // Both coefficients must pass before either is written, so a bad pair leaves the old pair
        // intact.
        if (ok(lng) && ok(lat) && lng >= 0 && lat >= 0) {
            p->muLng = lng;
            p->muLat = lat;
        } else {
            badInput(*p, "SetSurfaceFrictionCoeff");
        }
    }
}
void VESSEL::EnableTransponder(bool enable) const {
    if (auto* p = P(this, "EnableTransponder")) p->transponder = enable;
}
void VESSEL::InitNavRadios(DWORD nnav) const {
    if (auto* p = P(this, "InitNavRadios")) p->navRadios = int(nnav);
}
void VESSEL::SetAlbedoRGB(const VECTOR3& albedo) const {
    if (auto* p = P(this, "SetAlbedoRGB")) {
        if (ok(albedo)) p->albedo = V(albedo);
    }
}
void VESSEL::SetClipRadius(double rad) const {
    if (auto* p = P(this, "SetClipRadius")) {
        if (ok(rad)) p->clipRadius = rad;
    }
}
void VESSEL::SetEnableFocus(bool enable) const {
    if (auto* p = P(this, "SetEnableFocus")) p->enableFocus = enable;
}
bool VESSEL::GetEnableFocus() const {
    auto* p = P(this, "GetEnableFocus");
    return p && p->enableFocus;
}
void VESSEL::SetGravityGradientDamping(double damp) const {
    if (auto* p = P(this, "SetGravityGradientDamping")) {
        if (ok(damp)) p->gravityGradientDamping = damp;
    }
}
// Replaces the three touchdown points together, or none of them. The points must span a plane,
// since their cross product gives the plane's normal.
void VESSEL::SetTouchdownPoints(const VECTOR3& a, const VECTOR3& b, const VECTOR3& c) const {
    auto* p = P(this, "SetTouchdownPoints");
    if (!p) return;
    // The cross product of two edges has zero length when the points coincide or lie on one line.
    // For (0,0,0), (1,0,0) and (2,0,0) the edges are parallel, the product is zero and the call is
    // rejected.
    Vec3 n = hl::world::cross(V(b) - V(a), V(c) - V(a));
    if (!ok(a) || !ok(b) || !ok(c) || hl::world::len(n) == 0) {
        badInput(*p, "SetTouchdownPoints");
        return;
    }
    p->touchdown[0] = V(a);
    p->touchdown[1] = V(b);
    p->touchdown[2] = V(c);
    // A landed vessel is re-placed at once on its new points.
    if (p->landed && !p->parent() && !p->super) {
        // Position and heading on the ground are kept, and only the stance is worked out anew. The
        // children follow afterwards, because they are placed relative to the vessel. Vessels that
        // hang on a parent or belong to a docked stack are left out, as their place depends on
        // others.
        hl::world::placeLanded(*p, p->lng, p->lat, p->hdg, hl::world::world().mjd);
        hl::world::placeChildren(*p);
    }
}
// Adds an airfoil whose coefficients come from the callback cf. The first airfoil also changes the
// drag model: aeroLoads stops using the cross sections and SetCW coefficients as soon as the list
// is not empty. A null cf is accepted, but aeroLoads then skips that airfoil.
AIRFOILHANDLE VESSEL::CreateAirfoil3(AIRFOIL_ORIENTATION align, const VECTOR3& ref, AirfoilCoeffFuncEx cf,
                                     void* context, double c, double S, double A) const {
    auto* p = P(this, "CreateAirfoil3");
    if (!p) return nullptr;
    if (!ok(ref) || !ok(c) || !ok(S) || !ok(A)) {
        badInput(*p, "CreateAirfoil3");
        return nullptr;
    }
    hl::world::Airfoil af;
    af.id = hl::world::newId();
    // Orientation 1 makes aeroLoads use the slip angle, lift in the x-z plane and a moment about
    // y. Orientation 0 uses the angle of attack, lift in the y-z plane and a moment about x.
    af.orientation = align == LIFT_HORIZONTAL ? 1 : 0;
    af.ref = V(ref);
    af.func = cf;
    // The context pointer is kept as it is and passed back on each call of cf, so the caller must
    // keep its target alive as long as the airfoil is in use.
    af.context = context;
    af.chord = c;
    af.area = S;
    af.aspect = A;
    p->airfoils.push_back(af);
    return handleOf<AIRFOILHANDLE>(af.id);
}
DRAGELEMENTHANDLE VESSEL::CreateVariableDragElement(const double* drag, double factor,
                                                    const VECTOR3& ref) const {
    auto* p = P(this, "CreateVariableDragElement");
    if (!p) return nullptr;
    if (!ok(factor) || !ok(ref)) {
        badInput(*p, "CreateVariableDragElement");
        return nullptr;
    }
    hl::world::DragElement d;
    d.id = hl::world::newId();
    // The address is stored and not the value, so the caller can vary the drag by writing to its
    // own variable. That variable must outlive the element. aeroLoads treats a null pointer as
    // level zero and skips non-finite levels.
    d.level = drag;
    d.factor = factor;
    d.ref = V(ref);
    p->dragElements.push_back(d);
    return handleOf<DRAGELEMENTHANDLE>(d.id);
}
void VESSEL::GetStatusEx(void* status) const {
    auto* p = P(this, "GetStatusEx");
    if (!p || !status) return;
    // The untyped pointer is read as a VESSELSTATUS2, so the caller must pass a structure of that
    // type; no check of its layout is made here. DefSetStateEx makes the same demand.
    hl::physGetStatus(*p, *static_cast<VESSELSTATUS2*>(status));
}
void VESSEL::DefSetStateEx(const void* status) const {
    auto* p = P(this, "DefSetStateEx");
    if (!p || !status) return;
    hl::physSetStatus(*p, *static_cast<const VESSELSTATUS2*>(status));
}

// ---- propellant -----------------------------------------------------------------------------------

PROPELLANT_HANDLE VESSEL::CreatePropellantResource(double maxmass, double mass, double efficiency) const {
    auto* p = P(this, "CreatePropellantResource");
    if (!p) return nullptr;
    // A capacity of zero is allowed, but the efficiency must be above zero. A negative mass is not
    // an error here, because it has a meaning of its own below.
    if (!ok(maxmass) || maxmass < 0 || !ok(mass) || !ok(efficiency) || efficiency <= 0) {
        badInput(*p, "CreatePropellantResource");
        return nullptr;
    }
    hl::world::Tank t;
    t.id = hl::world::newId();
    t.capacity = maxmass;
    // A negative mass means a full tank, and a mass above the capacity is cut down to it. With a
    // capacity of 100, both -1 and 150 give 100, while 40 stays 40.
    t.mass = mass < 0 ? maxmass : std::min(mass, maxmass);
    t.efficiency = efficiency;
    p->tanks.push_back(t);
    return handleOf<PROPELLANT_HANDLE>(t.id);
}
PROPELLANT_HANDLE VESSEL::GetPropellantHandleByIndex(DWORD idx) const {
    auto* p = P(this, "GetPropellantHandleByIndex");
    return p && idx < p->tanks.size() ? handleOf<PROPELLANT_HANDLE>(p->tanks[idx].id) : nullptr;
}
DWORD VESSEL::GetPropellantCount() const {
    auto* p = P(this, "GetPropellantCount");
    return p ? DWORD(p->tanks.size()) : 0;
}
double VESSEL::GetPropellantMass(PROPELLANT_HANDLE ph) const {
    auto* p = P(this, "GetPropellantMass");
    auto* t = p ? TK(*p, ph, "GetPropellantMass") : nullptr;
    return t ? t->mass : 0;
}
void VESSEL::SetPropellantMass(PROPELLANT_HANDLE ph, double mass) const {
    auto* p = P(this, "SetPropellantMass");
    auto* t = p ? TK(*p, ph, "SetPropellantMass") : nullptr;
    if (!t) return;
    if (!ok(mass)) {
        badInput(*p, "SetPropellantMass");
        return;
    }
    // Unlike at creation, a negative mass here means empty and not full: -1 is clamped to 0.
    t->mass = std::clamp(mass, 0.0, t->capacity);
}
double VESSEL::GetPropellantMaxMass(PROPELLANT_HANDLE ph) const {
    auto* p = P(this, "GetPropellantMaxMass");
    auto* t = p ? TK(*p, ph, "GetPropellantMaxMass") : nullptr;
    return t ? t->capacity : 0;
}
double VESSEL::GetPropellantFlowrate(PROPELLANT_HANDLE ph) const {
    auto* p = P(this, "GetPropellantFlowrate");
    auto* t = p ? TK(*p, ph, "GetPropellantFlowrate") : nullptr;
    return t ? t->flow : 0;
}
double VESSEL::GetTotalPropellantMass() const {
    auto* p = P(this, "GetTotalPropellantMass");
    double m = 0;
    if (p)
        for (auto& t : p->tanks) m += t.mass;
    return m;
}

// ---- thrusters ------------------------------------------------------------------------------------

THRUSTER_HANDLE VESSEL::CreateThruster(const VECTOR3& pos, const VECTOR3& dir, double maxth0,
                                       PROPELLANT_HANDLE hp, double isp0, double isp_ref,
                                       double p_ref) const {
    auto* p = P(this, "CreateThruster");
    if (!p) return nullptr;
    if (!ok(pos) || !ok(dir) || !ok(maxth0) || !ok(isp0) || !ok(isp_ref) || !ok(p_ref)) {
        badInput(*p, "CreateThruster");
        return nullptr;
    }
    hl::world::Thruster t;
    t.id = hl::world::newId();
    t.pos = V(pos);
    t.dir = V(dir);
    t.maxThrust = maxth0;
    // A handle that is not a tank of this vessel is stored as 0, meaning no tank, and no fault is
    // recorded. The thruster is created all the same.
    t.tank = findId(p->tanks, idOf(hp)) ? idOf(hp) : 0;
    t.isp0 = isp0;
    t.ispRef = isp_ref;
    t.pRef = p_ref;
    p->thrusters.push_back(t);
    return handleOf<THRUSTER_HANDLE>(t.id);
}
bool VESSEL::DelThruster(THRUSTER_HANDLE& th) const {
    auto* p = P(this, "DelThruster");
    if (!p || !TH(*p, th, "DelThruster")) return false;
    // The id is taken from th before the caller's handle is cleared. The caller's own copies of
    // the handle are not cleared and count as stale from now on.
    delThruster(*p, idOf(th));
    th = nullptr;
    return true;
}
DWORD VESSEL::GetThrusterCount() const {
    auto* p = P(this, "GetThrusterCount");
    return p ? DWORD(p->thrusters.size()) : 0;
}
THRUSTER_HANDLE VESSEL::GetThrusterHandleByIndex(DWORD idx) const {
    auto* p = P(this, "GetThrusterHandleByIndex");
    return p && idx < p->thrusters.size() ? handleOf<THRUSTER_HANDLE>(p->thrusters[idx].id) : nullptr;
}
void VESSEL::SetThrusterLevel(THRUSTER_HANDLE th, double level) const {
    auto* p = P(this, "SetThrusterLevel");
    auto* t = p ? TH(*p, th, "SetThrusterLevel") : nullptr;
    if (!t) return;
    if (!ok(level)) {
        badInput(*p, "SetThrusterLevel");
        return;
    }
    // Levels outside the range are limited and not rejected, so 1.3 becomes 1 and -0.2 becomes 0;
    // only NaN and infinities count as bad input.
    t->level = std::clamp(level, 0.0, 1.0);
}
double VESSEL::GetThrusterLevel(THRUSTER_HANDLE th) const {
    auto* p = P(this, "GetThrusterLevel");
    auto* t = p ? TH(*p, th, "GetThrusterLevel") : nullptr;
    return t ? t->level : 0;
}
double VESSEL::GetThrusterMax(THRUSTER_HANDLE th) const {
    auto* p = P(this, "GetThrusterMax");
    auto* t = p ? TH(*p, th, "GetThrusterMax") : nullptr;
    return t ? t->maxThrust : 0;
}
double VESSEL::GetThrusterMax0(THRUSTER_HANDLE th) const {
    auto* p = P(this, "GetThrusterMax0");
    auto* t = p ? TH(*p, th, "GetThrusterMax0") : nullptr;
    return t ? t->maxThrust : 0;
}
double VESSEL::GetThrusterIsp(THRUSTER_HANDLE th) const {
    auto* p = P(this, "GetThrusterIsp");
    auto* t = p ? TH(*p, th, "GetThrusterIsp") : nullptr;
    return t ? t->isp0 : 0;
}
double VESSEL::GetThrusterIsp0(THRUSTER_HANDLE th) const {
    auto* p = P(this, "GetThrusterIsp0");
    auto* t = p ? TH(*p, th, "GetThrusterIsp0") : nullptr;
    return t ? t->isp0 : 0;
}
void VESSEL::SetThrusterMax0(THRUSTER_HANDLE th, double maxth0) const {
    auto* p = P(this, "SetThrusterMax0");
    auto* t = p ? TH(*p, th, "SetThrusterMax0") : nullptr;
    if (!t) return;
    // Zero is a valid maximum thrust, while a negative or non-finite value keeps the old one.
    if (ok(maxth0) && maxth0 >= 0)
        t->maxThrust = maxth0;
    else
        badInput(*p, "SetThrusterMax0");
}
void VESSEL::SetThrusterIsp(THRUSTER_HANDLE th, double isp0, double isp_ref, double p_ref) const {
    auto* p = P(this, "SetThrusterIsp");
    auto* t = p ? TH(*p, th, "SetThrusterIsp") : nullptr;
    if (!t) return;
    // The two specific impulses and the reference pressure are checked together, so a rejected
    // call cannot leave a mismatched set behind.
    if (!ok(isp0) || !ok(isp_ref) || !ok(p_ref)) {
        badInput(*p, "SetThrusterIsp");
        return;
    }
    t->isp0 = isp0;
    t->ispRef = isp_ref;
    t->pRef = p_ref;
}
void VESSEL::SetThrusterDir(THRUSTER_HANDLE th, const VECTOR3& dir) const {
    auto* p = P(this, "SetThrusterDir");
    auto* t = p ? TH(*p, th, "SetThrusterDir") : nullptr;
    if (!t) return;
    if (ok(dir)) {
        t->dir = V(dir);
        // Clearing the flag keeps anything derived from the old direction from being taken as
        // current. Other code that writes dir on an existing thruster must do the same.
        t->unitValid = false;
    } else {
        badInput(*p, "SetThrusterDir");
    }
}
void VESSEL::GetThrusterDir(THRUSTER_HANDLE th, VECTOR3& dir) const {
    auto* p = P(this, "GetThrusterDir");
    auto* t = p ? TH(*p, th, "GetThrusterDir") : nullptr;
    dir = t ? toV(t->dir) : VECTOR3{0, 0, 0};
}
void VESSEL::SetThrusterRef(THRUSTER_HANDLE th, const VECTOR3& pos) const {
    auto* p = P(this, "SetThrusterRef");
    auto* t = p ? TH(*p, th, "SetThrusterRef") : nullptr;
    if (!t) return;
    if (ok(pos))
        t->pos = V(pos);
    else
        badInput(*p, "SetThrusterRef");
}
void VESSEL::GetThrusterRef(THRUSTER_HANDLE th, VECTOR3& pos) const {
    auto* p = P(this, "GetThrusterRef");
    auto* t = p ? TH(*p, th, "GetThrusterRef") : nullptr;
    pos = t ? toV(t->pos) : VECTOR3{0, 0, 0};
}
PROPELLANT_HANDLE VESSEL::GetThrusterResource(THRUSTER_HANDLE th) const {
    auto* p = P(this, "GetThrusterResource");
    auto* t = p ? TH(*p, th, "GetThrusterResource") : nullptr;
    // The stored tank id is looked up again, so a handle is returned only for a tank the vessel
    // really has.
    return t && findId(p->tanks, t->tank) ? handleOf<PROPELLANT_HANDLE>(t->tank) : nullptr;
}
void VESSEL::SetThrusterResource(THRUSTER_HANDLE th, PROPELLANT_HANDLE ph) const {
    auto* p = P(this, "SetThrusterResource");
    auto* t = p ? TH(*p, th, "SetThrusterResource") : nullptr;
    if (!t) return;
    // Passing null or a foreign tank disconnects the thruster, since the tank id then becomes 0.
    t->tank = findId(p->tanks, idOf(ph)) ? idOf(ph) : 0;
}
// Reports the force and torque of the last integration, not those of the present level. Both
// outputs are zeroed first and stay zero for an unknown handle, which records no fault.
void VESSEL::GetThrusterMoment(THRUSTER_HANDLE th, VECTOR3& F, VECTOR3& T) const {
    F = T = VECTOR3{0, 0, 0};
    auto* p = P(this, "GetThrusterMoment");
    if (!p) return;
    // The second bound matters for thrusters created since the last integration: they have no
    // entry in lastThrust yet and so report zero.
    for (size_t i = 0; i < p->thrusters.size() && i < p->lastThrust.size(); ++i)
        if (p->thrusters[i].id == idOf(th)) {
            F = toV(p->lastThrust[i]);
            // The torque is force cross position, in the same order as in aeroLoads. Swapping the
            // operands would reverse its sign.
            T = toV(hl::world::cross(p->lastThrust[i], p->thrusters[i].pos));
        }
}

// ---- groups ---------------------------------------------------------------------------------------

THGROUP_HANDLE VESSEL::CreateThrusterGroup(THRUSTER_HANDLE* th, int nth, THGROUP_TYPE thgt) const {
    auto* p = P(this, "CreateThrusterGroup");
    if (!p) return nullptr;
    hl::world::ThrusterGroup g;
    g.id = hl::world::newId();
    g.type = thgt;
    for (int i = 0; th && i < nth; ++i)
        if (findId(p->thrusters, idOf(th[i])) &&
            std::find(g.members.begin(), g.members.end(), idOf(th[i])) == g.members.end())
            g.members.push_back(idOf(th[i]));
    // A new group of a fixed type replaces the old one; its thrusters stay.
    if (thgt != THGROUP_USER) std::erase_if(p->groups, [&](auto& x) { return x.type == thgt; });
    // Appending comes after the old group of the type is erased, which keeps each fixed type
    // unique, as GRT relies on. User groups may exist in any number.
    p->groups.push_back(g);
    return handleOf<THGROUP_HANDLE>(g.id);
}
bool VESSEL::DelThrusterGroup(THGROUP_HANDLE& thg, bool delth) const {
    auto* p = P(this, "DelThrusterGroup");
    // The group is looked up before the handle is cleared. On failure the caller's handle keeps
    // its value.
    if (!p || !delGroup(*p, GR(*p, thg), delth)) return false;
    thg = nullptr;
    return true;
}
bool VESSEL::DelThrusterGroup(THGROUP_TYPE thgt, bool delth) const {
    auto* p = P(this, "DelThrusterGroup");
    return p && delGroup(*p, GRT(*p, thgt), delth);
}
THGROUP_HANDLE VESSEL::GetThrusterGroupHandle(THGROUP_TYPE thgt) const {
    auto* p = P(this, "GetThrusterGroupHandle");
    auto* g = p ? GRT(*p, thgt) : nullptr;
    return g ? handleOf<THGROUP_HANDLE>(g->id) : nullptr;
}
DWORD VESSEL::GetGroupThrusterCount(THGROUP_HANDLE thg) const {
    auto* p = P(this, "GetGroupThrusterCount");
    auto* g = p ? GR(*p, thg) : nullptr;
    return g ? DWORD(g->members.size()) : 0;
}
DWORD VESSEL::GetGroupThrusterCount(THGROUP_TYPE thgt) const {
    auto* p = P(this, "GetGroupThrusterCount");
    auto* g = p ? GRT(*p, thgt) : nullptr;
    return g ? DWORD(g->members.size()) : 0;
}
THRUSTER_HANDLE VESSEL::GetGroupThruster(THGROUP_HANDLE thg, DWORD idx) const {
    auto* p = P(this, "GetGroupThruster");
    auto* g = p ? GR(*p, thg) : nullptr;
    // The index counts within the group's member list, not within the vessel's thrusters.
    return g && idx < g->members.size() ? handleOf<THRUSTER_HANDLE>(g->members[idx]) : nullptr;
}
THRUSTER_HANDLE VESSEL::GetGroupThruster(THGROUP_TYPE thgt, DWORD idx) const {
    auto* p = P(this, "GetGroupThruster");
    auto* g = p ? GRT(*p, thgt) : nullptr;
    return g && idx < g->members.size() ? handleOf<THRUSTER_HANDLE>(g->members[idx]) : nullptr;
}
void VESSEL::SetThrusterGroupLevel(THGROUP_HANDLE thg, double level) const {
    auto* p = P(this, "SetThrusterGroupLevel");
    if (p) setGroupLevel(*p, GR(*p, thg), level);
}
void VESSEL::SetThrusterGroupLevel(THGROUP_TYPE thgt, double level) const {
    auto* p = P(this, "SetThrusterGroupLevel");
    // A type without a group gives a null pointer here, which setGroupLevel ignores, so callers
    // need not check that the group exists.
    if (p) setGroupLevel(*p, GRT(*p, thgt), level);
}
double VESSEL::GetThrusterGroupLevel(THGROUP_HANDLE thg) const {
    auto* p = P(this, "GetThrusterGroupLevel");
    return p ? groupLevel(*p, GR(*p, thg)) : 0;
}
double VESSEL::GetThrusterGroupLevel(THGROUP_TYPE thgt) const {
    auto* p = P(this, "GetThrusterGroupLevel");
    return p ? groupLevel(*p, GRT(*p, thgt)) : 0;
}

// ---- forces ---------------------------------------------------------------------------------------

void VESSEL::AddForce(const VECTOR3& F, const VECTOR3& r) const {
    auto* p = P(this, "AddForce");
    if (!p) return;
    if (!ok(F) || !ok(r)) {
        badInput(*p, "AddForce");
        return;
    }
    // Forces are appended and not summed at once, so several calls add up. Each entry keeps its
    // own point of application.
    p->forces.push_back({V(F), V(r)});
}

// ---- attachments ----------------------------------------------------------------------------------

ATTACHMENTHANDLE VESSEL::CreateAttachment(bool toparent, const VECTOR3& pos, const VECTOR3& dir,
                                          const VECTOR3& rot, const char* id, bool loose) const {
    auto* p = P(this, "CreateAttachment");
    if (!p) return nullptr;
    if (!attachPointOk(pos) || !ok(dir) || !ok(rot)) {
        badInput(*p, "CreateAttachment");
        return nullptr;
    }
    hl::world::Attachment a;
    a.id = hl::world::newId();
    a.toParent = toparent;
    a.pos = V(pos);
    a.dir = V(dir);
    a.rot = V(rot);
    // At most eight characters are kept, and strnlen reads no farther, so the text needs no
    // terminator within those eight. A null id is stored as an empty string.
    a.ident = id ? std::string(id, strnlen(id, 8)) : std::string();
    a.loose = loose;
    p->attachments.push_back(a);
    return handleOf<ATTACHMENTHANDLE>(a.id);
}
bool VESSEL::DelAttachment(ATTACHMENTHANDLE attachment) const {
    auto* p = P(this, "DelAttachment");
    auto* a = p ? AT(*p, attachment, "DelAttachment") : nullptr;
    if (!a) return false;
    // A point in use is released before it is erased, with no separation speed. detachAt is called
    // with the parent and the parent's attachment, so for a toparent point the other vessel's
    // record has to be looked up through mateAtt first.
    if (a->mate) {
        if (a->toParent) {
            PhysState* par = a->mate;
            if (auto* pa = findId(par->attachments, a->mateAtt)) hl::world::detachAt(*par, *pa, 0);
        } else {
            hl::world::detachAt(*p, *a, 0);
        }
    }
    // Erasing goes by the id in the handle and not by the pointer a, and it moves later
    // attachments in memory, so a must not be used afterwards.
    std::erase_if(p->attachments, [&](auto& x) { return x.id == idOf(attachment); });
    return true;
}
DWORD VESSEL::AttachmentCount(bool toparent) const {
    auto* p = P(this, "AttachmentCount");
    if (!p) return 0;
    return DWORD(std::count_if(p->attachments.begin(), p->attachments.end(),
                               [&](auto& a) { return a.toParent == toparent; }));
}
ATTACHMENTHANDLE VESSEL::GetAttachmentHandle(bool toparent, DWORD i) const {
    auto* p = P(this, "GetAttachmentHandle");
    if (!p) return nullptr;
    DWORD k = 0;
    // The counter advances only for attachments on the requested side, because the && stops before
    // k++ for the others. Index i thus counts within one side, in creation order.
    for (auto& a : p->attachments)
        if (a.toParent == toparent && k++ == i) return handleOf<ATTACHMENTHANDLE>(a.id);
    return nullptr;
}
DWORD VESSEL::GetAttachmentIndex(ATTACHMENTHANDLE attachment) const {
    auto* p = P(this, "GetAttachmentIndex");
    auto* a = p ? AT(*p, attachment, "GetAttachmentIndex") : nullptr;
    if (!a) return DWORD(-1);
    DWORD k = 0;
    for (auto& x : p->attachments) {
        // The test for the wanted entry comes before the count, so k is the number of earlier
        // points on the same side. With sides parent, child, parent, child, the last one gets
        // index 1.
        if (x.id == a->id) return k;
        if (x.toParent == a->toParent) ++k;
    }
    return DWORD(-1);
}
OBJHANDLE VESSEL::GetAttachmentStatus(ATTACHMENTHANDLE attachment) const {
    auto* p = P(this, "GetAttachmentStatus");
    auto* a = p ? AT(*p, attachment, "GetAttachmentStatus") : nullptr;
    return a && a->mate ? a->mate->handle : nullptr;
}
const char* VESSEL::GetAttachmentId(ATTACHMENTHANDLE attachment) const {
    auto* p = P(this, "GetAttachmentId");
    auto* a = p ? AT(*p, attachment, "GetAttachmentId") : nullptr;
    // The text is interned so that the caller's pointer remains usable after the attachment is
    // deleted. A stale handle gives an empty string and not null.
    return intern(a ? a->ident : std::string());
}
void VESSEL::SetAttachmentParams(ATTACHMENTHANDLE attachment, const VECTOR3& pos, const VECTOR3& dir,
                                 const VECTOR3& rot) const {
    auto* p = P(this, "SetAttachmentParams");
    auto* a = p ? AT(*p, attachment, "SetAttachmentParams") : nullptr;
    if (!a) return;
    if (!attachPointOk(pos) || !ok(dir) || !ok(rot)) {
        badInput(*p, "SetAttachmentParams");
        return;
    }
    a->pos = V(pos);
    a->dir = V(dir);
    a->rot = V(rot);
    // If something is attached, the relative placement has just changed, so the whole stack is
    // placed again at once. A free point moves nothing.
    if (a->mate) replaceStack(*p);
}
void VESSEL::GetAttachmentParams(ATTACHMENTHANDLE attachment, VECTOR3& pos, VECTOR3& dir,
                                 VECTOR3& rot) const {
    auto* p = P(this, "GetAttachmentParams");
    auto* a = p ? AT(*p, attachment, "GetAttachmentParams") : nullptr;
    pos = a ? toV(a->pos) : VECTOR3{0, 0, 0};
    dir = a ? toV(a->dir) : VECTOR3{0, 0, 0};
    rot = a ? toV(a->rot) : VECTOR3{0, 0, 0};
}
// Hangs a child on one of this vessel's points. The method checks both sides before it writes to
// either, so a refusal leaves both vessels unchanged. Refusals return false without a fault about
// the attachment handles, as findId is used here directly.
bool VESSEL::AttachChild(OBJHANDLE child, ATTACHMENTHANDLE attachment,
                         ATTACHMENTHANDLE child_attachment) const {
    auto* p = P(this, "AttachChild");
    if (!p) return false;
    hl::VesselRec* cr = hl::UseVessel(child, "AttachChild");
    PhysState* c = cr ? cr->phys.get() : nullptr;
    auto* a = findId(p->attachments, idOf(attachment));
    // The two points must be of opposite kinds: a carrying point on this vessel and a toparent
    // point on the child.
    if (!c || !a || a->toParent) return false;
    auto* ca = findId(c->attachments, idOf(child_attachment));
    if (!ca || !ca->toParent) return false;
    // Repeating an existing connection succeeds without placing the stack or logging the event
    // again. This has to come before the next test, which would refuse it as already occupied.
    if (a->mate == c && a->mateAtt == ca->id && ca->mate == p) return true;  // already so
    if (a->mate || ca->mate || c->parent()) return false;
    // A vessel above this one in the parent chain cannot become its child, because replaceStack
    // would then climb the parents in an endless loop. A child that is part of a docked stack is
    // refused too, since the stack already determines its motion.
    if (hl::world::isAncestor(c, p) || c->super) return false;
    // The link is stored on both sides, each with the other's vessel and attachment id. Both
    // halves have to be set before replaceStack, and ids are used because pointers into the
    // vectors do not last.
    a->mate = c;
    a->mateAtt = ca->id;
    ca->mate = p;
    ca->mateAtt = a->id;
    if (a->loose) {
        // A loose attachment keeps the child where it is at this moment. Its rotation and offset
        // are stored in the parent's frame, so they still hold when the parent turns or moves. If
        // the parent is unrotated at (10,0,0) and the child at (12,0,0), the offset is (2,0,0).
        a->looseRot = transpose(p->R) * c->R;
        a->looseOfs = tmul(p->R, c->pos - p->pos);
    }
    c->slide = {};
    replaceStack(*p);
    hl::world::event("attach",
                     std::string(hl::world::nameOf(*p)) + " " + hl::world::nameOf(*c) + " " + a->ident);
    return true;
}
bool VESSEL::DetachChild(ATTACHMENTHANDLE attachment, double vel) const {
    auto* p = P(this, "DetachChild");
    auto* a = p ? AT(*p, attachment, "DetachChild") : nullptr;
    // Release works only from the carrying side and only while something is attached.
    if (!a || a->toParent || !a->mate) return false;
    if (!ok(vel)) {
        badInput(*p, "DetachChild");
        // A non-finite speed is reported, but the child is still released, with no added
        // separation speed.
        vel = 0;
    }
    hl::world::detachAt(*p, *a, vel);
    return true;
}

// ---- docking --------------------------------------------------------------------------------------

DOCKHANDLE VESSEL::CreateDock(const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) const {
    auto* p = P(this, "CreateDock");
    if (!p) return nullptr;
    if (!ok(pos) || !ok(dir) || !ok(rot)) {
        badInput(*p, "CreateDock");
        return nullptr;
    }
    hl::world::Dock d;
    d.id = hl::world::newId();
    d.pos = V(pos);
    d.dir = V(dir);
    d.rot = V(rot);
    p->docks.push_back(d);
    return handleOf<DOCKHANDLE>(d.id);
}
bool VESSEL::DelDock(DOCKHANDLE hDock) const {
    auto* p = P(this, "DelDock");
    auto* d = p ? DK(*p, hDock, "DelDock") : nullptr;
    if (!d) return false;
    // The index is worked out before undocking, because undock and the erase below both need it.
    // Erasing shifts later ports down by one, so stored port numbers may change while handles stay
    // the same.
    int idx = int(d - p->docks.data());
    if (d->mate) hl::world::undock(*p, idx);
    p->docks.erase(p->docks.begin() + idx);
    return true;
}
void VESSEL::SetDockParams(DOCKHANDLE dock, const VECTOR3& pos, const VECTOR3& dir,
                           const VECTOR3& rot) const {
    auto* p = P(this, "SetDockParams");
    auto* d = p ? DK(*p, dock, "SetDockParams") : nullptr;
    if (!d) return;
    if (!ok(pos) || !ok(dir) || !ok(rot)) {
        badInput(*p, "SetDockParams");
        return;
    }
    d->pos = V(pos);
    d->dir = V(dir);
    // The new port data must be in place before the docked side is moved, since that move depends
    // on it.
    d->rot = V(rot);
    // What is docked there moves with the port, in a stack of any size; the docking itself is unchanged.
    if (d->mate && p->super) hl::world::moveDockedSide(*p, int(d - p->docks.data()));
}
void VESSEL::GetDockParams(DOCKHANDLE dock, VECTOR3& pos, VECTOR3& dir, VECTOR3& rot) const {
    auto* p = P(this, "GetDockParams");
    auto* d = p ? DK(*p, dock, "GetDockParams") : nullptr;
    pos = d ? toV(d->pos) : VECTOR3{0, 0, 0};
    dir = d ? toV(d->dir) : VECTOR3{0, 0, 0};
    rot = d ? toV(d->rot) : VECTOR3{0, 0, 0};
}
UINT VESSEL::DockCount() const {
    auto* p = P(this, "DockCount");
    return p ? UINT(p->docks.size()) : 0;
}
DOCKHANDLE VESSEL::GetDockHandle(UINT n) const {
    auto* p = P(this, "GetDockHandle");
    return p && n < p->docks.size() ? handleOf<DOCKHANDLE>(p->docks[n].id) : nullptr;
}
OBJHANDLE VESSEL::GetDockStatus(DOCKHANDLE dock) const {
    auto* p = P(this, "GetDockStatus");
    auto* d = p ? DK(*p, dock, "GetDockStatus") : nullptr;
    return d && d->mate ? d->mate->handle : nullptr;
}
int VESSEL::Dock(OBJHANDLE target, UINT n, UINT tgtn, UINT mode) const {
    auto* p = P(this, "Dock");
    hl::VesselRec* tr = hl::UseVessel(target, "Dock");
    if (!p || !tr) return 1;
    // Result 1 is also what the caller gets when either vessel cannot be resolved. Only mode 2
    // sets the last flag of the docking call; other modes are treated alike.
    return hl::world::dock(*p, int(n), *tr->phys, int(tgtn), mode == 2);
}
bool VESSEL::Undock(UINT n, OBJHANDLE exclude) const {
    auto* p = P(this, "Undock");
    if (!p) return false;
    // ALLDOCKS releases every occupied port except one held by the excluded vessel; a null exclude
    // spares none. For a single port number, exclude is not considered.
    if (n == ALLDOCKS) {
        bool any = false;
        for (size_t i = 0; i < p->docks.size(); ++i)
            if (p->docks[i].mate && (!exclude || p->docks[i].mate->handle != exclude))
                any = hl::world::undock(*p, int(i)) || any;
        return any;
    }
    return hl::world::undock(*p, int(n));
}
bool VESSEL::GetSuperstructureCG(VECTOR3& cg) const {
    cg = VECTOR3{0, 0, 0};
    auto* p = P(this, "GetSuperstructureCG");
    if (!p || !p->super) return false;
    // The stack's position relative to this vessel is turned into the vessel's own axes. Outside a
    // docked stack the method returns false and leaves cg at zero.
    cg = toV(tmul(p->R, p->super->pos - p->pos));
    return true;
}

// ---- flight and orbit queries ---------------------------------------------------------------------

double VESSEL::GetMass() const {
    auto* p = P(this, "GetMass");
    return p ? p->mass() : 0;
}
double VESSEL::GetAltitude() const {
    auto* p = P(this, "GetAltitude");
    return p ? hl::world::altitudeOf(*p) : 0;
}
double VESSEL::GetAirspeed() const {
    auto* p = P(this, "GetAirspeed");
    return p ? hl::world::len(hl::world::flightOf(*p).u) : 0;
}
double VESSEL::GetGroundspeed() const {
    auto* p = P(this, "GetGroundspeed");
    return p ? hl::world::len(hl::world::flightOf(*p).u) : 0;
}
void VESSEL::GetHorizonAirspeedVector(VECTOR3& v) const {
    v = VECTOR3{0, 0, 0};
    auto* p = P(this, "GetHorizonAirspeedVector");
    if (!p) return;
    const auto& f = hl::world::flightOf(*p);
    // With a body present, the airspeed is expressed in the horizon axes H; without one there is
    // no horizon, and the global vector is returned as it is.
    v = f.hasBody ? toV(tmul(f.H, f.u)) : toV(f.u);
}
bool VESSEL::GetShipAirspeedVector(VECTOR3& v) const {
    v = VECTOR3{0, 0, 0};
    auto* p = P(this, "GetShipAirspeedVector");
    if (!p || p->airspeedNone) return false;
    const auto& f = hl::world::flightOf(*p);
    if (!f.hasBody) return false;
    // The transpose of R takes the global airspeed into vessel axes, as aeroLoads does for its own
    // airflow vector.
    v = toV(tmul(p->R, f.u));
    return true;
}
double VESSEL::GetMachNumber() const {
    auto* p = P(this, "GetMachNumber");
    if (!p) return 0;
    const auto& f = hl::world::flightOf(*p);
    // The test on the speed of sound avoids a division by zero where there is no air. An airspeed
    // of 170 at a sound speed of 340 gives 0.5.
    return f.hasBody && f.atm.a > 0 ? hl::world::len(f.u) / f.atm.a : 0;
}
double VESSEL::GetDynPressure() const {
    auto* p = P(this, "GetDynPressure");
    if (!p) return 0;
    const auto& f = hl::world::flightOf(*p);
    // This is half the density times the squared speed: density 1.2 and speed 100 give 6000. The
    // dot product yields the square without taking a root.
    return f.hasBody ? 0.5 * f.atm.rho * hl::world::dot(f.u, f.u) : 0;
}
double VESSEL::GetAtmPressure() const {
    auto* p = P(this, "GetAtmPressure");
    return p ? hl::world::flightOf(*p).atm.p : 0;
}
double VESSEL::GetAtmDensity() const {
    auto* p = P(this, "GetAtmDensity");
    return p ? hl::world::flightOf(*p).atm.rho : 0;
}
double VESSEL::GetAtmTemperature() const {
    auto* p = P(this, "GetAtmTemperature");
    return p ? hl::world::flightOf(*p).atm.T : 0;
}

double VESSEL::GetPitch() const {
    auto* p = P(this, "GetPitch");
    return p ? hl::world::pitchOf(*p) : 0;
}
double VESSEL::GetBank() const {
    auto* p = P(this, "GetBank");
    return p ? hl::world::bankOf(*p) : 0;
}
double VESSEL::GetYaw() const {
    auto* p = P(this, "GetYaw");
    return p ? hl::world::headingOf(*p) : 0;
}
double VESSEL::GetAOA() const {
    auto* p = P(this, "GetAOA");
    return p ? hl::world::aoaOf(*p) : 0;
}
double VESSEL::GetSlipAngle() const {
    auto* p = P(this, "GetSlipAngle");
    return p ? hl::world::slipOf(*p) : 0;
}
void VESSEL::HorizonRot(const VECTOR3& rloc, VECTOR3& rhorizon) const {
    auto* p = P(this, "HorizonRot");
    // HorizonInvRot undoes this with the transpose of the same axes, so the two form a pair.
    // Without physical state, both copy the input unchanged.
    rhorizon = p ? toV(hl::world::horizonAxes(*p) * V(rloc)) : rloc;
}
void VESSEL::HorizonInvRot(const VECTOR3& rhorizon, VECTOR3& rloc) const {
    auto* p = P(this, "HorizonInvRot");
    rloc = p ? toV(tmul(hl::world::horizonAxes(*p), V(rhorizon))) : rhorizon;
}
OBJHANDLE VESSEL::GetEquPos(double& longitude, double& latitude, double& radius) const {
    auto* p = P(this, "GetEquPos");
    // On a null return the three references are left as the caller had them, so the result must be
    // checked before they are used.
    if (!p || !hl::world::world().earthBody()) return nullptr;
    hl::world::equPos(p->pos, hl::world::world().mjd, longitude, latitude, radius);
    return hl::world::earthHandle();
}
OBJHANDLE VESSEL::GetSurfaceRef() const {
    auto* p = P(this, "GetSurfaceRef");
    return p ? hl::world::earthHandle() : nullptr;
}
OBJHANDLE VESSEL::GetGravityRef() const {
    auto* p = P(this, "GetGravityRef");
    return p ? hl::world::earthHandle() : nullptr;
}
OBJHANDLE VESSEL::GetPeDist(double& pedist) const {
    auto* p = P(this, "GetPeDist");
    if (!p || !hl::world::world().earthBody()) return nullptr;
    // The orbit is computed from the current position and velocity at each call. pedist is written
    // only when the method returns a handle; GetApDist handles apdist alike.
    pedist = hl::world::orbitOf(p->pos, p->vel, hl::world::world().gm(), hl::world::world().mjd).pe;
    return hl::world::earthHandle();
}
OBJHANDLE VESSEL::GetApDist(double& apdist) const {
    auto* p = P(this, "GetApDist");
    if (!p || !hl::world::world().earthBody()) return nullptr;
    apdist = hl::world::orbitOf(p->pos, p->vel, hl::world::world().gm(), hl::world::world().mjd).ap;
    return hl::world::earthHandle();
}
OBJHANDLE VESSEL::GetElements(ELEMENTS& el) const {
    auto* p = P(this, "GetElements");
    if (!p || !hl::world::world().earthBody()) return nullptr;
    auto o = hl::world::orbitOf(p->pos, p->vel, hl::world::world().gm(), hl::world::world().mjd);
    // The values are matched to the fields by position, so their order here has to follow the
    // declaration of ELEMENTS.
    el = ELEMENTS{o.a, o.e, o.i, o.lan, o.lpe, o.ml};
    return hl::world::earthHandle();
}
void VESSEL::GetRelativePos(OBJHANDLE hRef, VECTOR3& pos) const {
    pos = VECTOR3{0, 0, 0};
    Vec3 a, b;
    // Both positions must be available before the difference is taken; otherwise the zero vector
    // set above remains.
    if (hl::world::globalPos(GetHandle(), a) && hl::world::globalPos(hRef, b)) pos = toV(a - b);
}
void VESSEL::GetRelativeVel(OBJHANDLE hRef, VECTOR3& vel) const {
    vel = VECTOR3{0, 0, 0};
    Vec3 a, b;
    if (hl::world::globalVel(GetHandle(), a) && hl::world::globalVel(hRef, b)) vel = toV(a - b);
}
void VESSEL::GetGlobalPos(VECTOR3& pos) const {
    Vec3 a;
    pos = hl::world::globalPos(GetHandle(), a) ? toV(a) : VECTOR3{0, 0, 0};
}
void VESSEL::GetGlobalVel(VECTOR3& vel) const {
    Vec3 a;
    vel = hl::world::globalVel(GetHandle(), a) ? toV(a) : VECTOR3{0, 0, 0};
}
void VESSEL::GetRotationMatrix(MATRIX3& R) const {
    auto* p = P(this, "GetRotationMatrix");
    R = p ? hl::world::toM(p->R) : identity3();
}
void VESSEL::Local2Global(const VECTOR3& local, VECTOR3& global) const {
    auto* p = P(this, "Local2Global");
    Vec3 g;
    if (!p || !hl::world::globalPos(GetHandle(), g)) {
        global = local;
        return;
    }
    // Rotation comes first and the shift to the vessel's global position second; Global2Local
    // undoes them in the opposite order. If the vessel cannot be resolved, both copy their input.
    // GlobalRot applies the rotation alone, as is right for directions.
    global = toV(p->R * V(local) + g);
}
void VESSEL::Global2Local(const VECTOR3& global, VECTOR3& local) const {
    auto* p = P(this, "Global2Local");
    Vec3 g;
    if (!p || !hl::world::globalPos(GetHandle(), g)) {
        local = global;
        return;
    }
    local = toV(tmul(p->R, V(global) - g));
}
void VESSEL::GlobalRot(const VECTOR3& rloc, VECTOR3& rglob) const {
    auto* p = P(this, "GlobalRot");
    rglob = p ? toV(p->R * V(rloc)) : rloc;
}
void VESSEL::GetAngularVel(VECTOR3& avel) const {
    auto* p = P(this, "GetAngularVel");
    avel = p ? toV(p->omega) : VECTOR3{0, 0, 0};
}
// Takes the rate in this vessel's own axes, but sets it on whatever body really turns: the docked
// stack if there is one, otherwise the vessel itself.
void VESSEL::SetAngularVel(const VECTOR3& avel) const {
    auto* p = P(this, "SetAngularVel");
    if (!p) return;
    if (!ok(avel)) {
        badInput(*p, "SetAngularVel");
        return;
    }
    // An attached child follows its parent and a landed vessel is held by the ground, so in both
    // cases the call is ignored without a fault.
    if (p->parent() || p->landed) return;
    if (p->super) {
        for (auto& mb : p->super->members)
            if (mb.ps == p) p->super->omega = mb.rot * V(avel);
        p->super->placeMembers();
    } else {
        p->omega = V(avel);
    }
    // Attached children are placed last, since they depend on the motion just set on the vessels
    // that carry them.
    replaceStack(*p);
}
bool VESSEL::GroundContact() const {
    auto* p = P(this, "GroundContact");
    return p && p->groundContact;
}

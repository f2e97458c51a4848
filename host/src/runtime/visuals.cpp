// Recording of meshes, animations, exhausts, particle streams, beacons and views.
#include "runtime/visuals.h"

#include <cmath>
#include <map>

#include "runtime/paths.h"
#include "runtime/registry.h"

namespace hl {

namespace {
// Keeps the visual records behind the mesh, animation, exhaust, stream and beacon calls, without
// drawing anything. Each VESSEL method finds its vessel's VisualState through Vis, changes or
// reads it there, and gives a failure value when there is none. Mesh and texture handles come from
// two process-wide tables instead, so a repeated name gives the same handle while its entry lasts.
// Changing an animation or adding a component also rewrites the vertex lists that modules own, by
// way of UpdateLocalVertices. OpenView must run before a module can get a visual handle or edit
// materials, and CloseView makes those handles stop matching.
std::vector<GlobalMesh>& Meshes() {
    static std::vector<GlobalMesh> meshes;
    return meshes;
}
// Keyed by kind and normalised name, see Texture(). ResetVisualGlobals empties this table but
// leaves Meshes() alone.
std::map<std::string, SURFHANDLE>& Textures() {
    static std::map<std::string, SURFHANDLE> tex;
    return tex;
}

// Null when the vessel has no record or the record has no visuals, so every caller tests the
// result before using it. The call name is passed on to UseRec.
VisualState* Vis(const VESSEL* v, const char* call) {
    VesselRec* r = UseRec(v, call);
    return r && r->visuals ? r->visuals.get() : nullptr;
}

// Compares the handle with the vessel's present thrusters and never dereferences it, so a handle
// whose thruster is gone just gives false.
bool HasThruster(const VESSEL* v, THRUSTER_HANDLE th) {
    if (!th) return false;
    DWORD n = v->GetThrusterCount();
    for (DWORD i = 0; i < n; ++i)
        if (v->GetThrusterHandleByIndex(i) == th) return true;
    return false;
}

// Maps an animation state to the part of this component's motion that is done, clamped to 0..1.
// With state0 0.2 and state1 0.6, state 0.5 gives 0.3 / 0.4 = 0.75, and 0.9 gives 1. A reversed
// range works too: from 1 to 0, state 0.25 gives -0.75 / -1 = 0.75.
double Progress(const AnimComponent& c, double state) {
    double span = c.state1 - c.state0;
    // A zero span would divide by zero, so the component becomes a switch: 0 below state1, 1 from
    // there on.
    double p = span != 0 ? (state - c.state0) / span : (state >= c.state1 ? 1.0 : 0.0);
    return std::fmin(1.0, std::fmax(0.0, p));
}

// Moves one point by the fraction p of the component's full motion, using the values copied at
// creation and not the module's object.
VECTOR3 ApplyOne(const AnimComponent& c, double p, VECTOR3 v) {
    switch (c.kind) {
    case MGROUP_TRANSFORM::ROTATE: {
        // Rodrigues' rotation about the axis through ref; the formula needs a unit axis. With ref
        // at the origin, axis (0,0,1), angle pi/2 and p = 1, the point (1,0,0) goes to (0,1,0).
        VECTOR3 a = unit(c.axis);
        double th = p * c.angle;
        VECTOR3 d = v - c.ref;
        double cs = std::cos(th), sn = std::sin(th);
        VECTOR3 r = d * cs + crossp(a, d) * sn + a * (dotp(a, d) * (1 - cs));
        return c.ref + r;
    }
    case MGROUP_TRANSFORM::TRANSLATE:
        return v + c.shift * p;
    case MGROUP_TRANSFORM::SCALE: {
        // Each factor runs linearly from 1 to its full scale, with ref staying fixed: scale 3 at p
        // = 0.5 doubles the distance from ref.
        VECTOR3 d = v - c.ref;
        return c.ref + _V(d.x * (1 + p * (c.scale.x - 1)), d.y * (1 + p * (c.scale.y - 1)),
                          d.z * (1 + p * (c.scale.z - 1)));
    }
    default:
        return v;
    }
}

// Local vertex lists follow their component and its parents from their values at creation.
void UpdateLocalVertices(VisualState& vs) {
    // Most of the cost is walking the component map, and this count lets vessels without local
    // vertex lists skip it on each animation change.
    if (vs.localLists == 0) return;
    for (auto& [id, c] : vs.components) {
        if (c.mesh != LOCALVERTEXLIST || !c.trans || c.vertices0.empty()) continue;
        // The whole parent chain is checked before a vertex is written. One non-finite state
        // anywhere in it leaves the module's list at its last values, and the index test here is
        // what lets the second walk use animations[n->anim] unchecked.
        bool finite = true;
        for (const AnimComponent* n = &c; n;) {
            if (n->anim >= vs.animations.size() || !std::isfinite(vs.animations[n->anim].state))
                finite = false;
            auto it = n->parent ? vs.components.find(n->parent) : vs.components.end();
            // The walk ends because a parent must already exist when its child is created, so a
            // chain cannot loop.
            n = it == vs.components.end() ? nullptr : &it->second;
        }
        if (!finite) continue;
        // The list is written through the module's own transform object, which therefore has to
        // stay alive, with room for as many vertices as it had at creation.
        auto* out = reinterpret_cast<VECTOR3*>(c.trans->grp);
        for (size_t i = 0; i < c.vertices0.size(); ++i) {
            // Starting from the creation values each time keeps rounding errors from adding up and
            // makes the result depend on the present states alone.
            VECTOR3 v = c.vertices0[i];
            for (const AnimComponent* n = &c; n;) {
                // The component's own motion comes first, then its parent's, outwards. If the
                // child shifts (1,0,0) by (1,0,0) and the parent turns it 90 degrees about z, the
                // result is (0,2,0); the other order would give (1,1,0).
                v = ApplyOne(*n, Progress(*n, vs.animations[n->anim].state), v);
                auto it = n->parent ? vs.components.find(n->parent) : vs.components.end();
                n = it == vs.components.end() ? nullptr : &it->second;
            }
            out[i] = v;
        }
    }
}

// Finds the vessel whose open view has this mesh handle. Handles from oapiLoadMeshGlobal are not
// view meshes, so they find no owner here.
VesselRec* ViewOwner(MESHHANDLE m) {
    if (!m || !CurrentWorld()) return nullptr;
    for (auto& r : W().vessels)
        if (r->visuals && r->visuals->viewOpen && r->visuals->viewMesh == m) return r.get();
    return nullptr;
}
}  // namespace

const std::vector<GlobalMesh>& GlobalMeshes() { return Meshes(); }

// Mesh placeholders outlive the world: a module linked into the program, or kept loaded, holds the handle of
// its first load in a static, and it must name the same mesh in every later world.
void ResetVisualGlobals() { Textures().clear(); }

// An exhaust stream reads its thruster's level now, after checking that the thruster still exists.
// A particle stream reads through the module's pointer, and a null pointer counts as 0.
double StreamLevel(const VESSEL* v, const StreamRec& s) {
    if (s.deleted) return 0;
    if (s.exhaust) return v && HasThruster(v, s.thruster) ? v->GetThrusterLevel(s.thruster) : 0.0;
    return s.level ? *s.level : 0.0;
}

// Marks the records instead of erasing them, so they stay readable. Particle streams have no
// thruster and are left alone.
void OnThrusterDeleted(VesselRec& v, THRUSTER_HANDLE th) {
    if (!v.visuals) return;
    for (auto& e : v.visuals->exhausts)
        if (e.thruster == th) e.deleted = true;
    for (auto& s : v.visuals->streams)
        if (s.exhaust && s.thruster == th) s.deleted = true;
}

// Opening a view again hands out new handles and resets the materials, so handles from the earlier
// opening no longer match. A negative material count is taken as 0.
void OpenView(OBJHANDLE vessel, int materials) {
    VesselRec* r = FindVessel(vessel);
    if (!r || !r->visuals) return;
    VisualState& vs = *r->visuals;
    vs.viewOpen = true;
    vs.visual = ToHandle<VISHANDLE>(NewHandleId());
    vs.viewMesh = ToHandle<MESHHANDLE>(NewHandleId());
    MATERIAL m{};
    m.diffuse = {1, 1, 1, 1};
    m.ambient = {1, 1, 1, 1};
    m.specular = {0, 0, 0, 1};
    m.emissive = {0, 0, 0, 1};
    vs.viewMaterials.assign(static_cast<size_t>(materials < 0 ? 0 : materials), m);
}

// Clearing the materials ends the life of pointers that oapiMeshMaterial gave out.
void CloseView(OBJHANDLE vessel) {
    VesselRec* r = FindVessel(vessel);
    if (!r || !r->visuals) return;
    r->visuals->viewOpen = false;
    r->visuals->visual = nullptr;
    r->visuals->viewMesh = nullptr;
    r->visuals->viewMaterials.clear();
}

}  // namespace hl

using namespace hl;

// The first load of a name fixes both its handle and the file spelling kept for later; other
// spellings that normalise to the same name get that handle. The file is not looked for here, that
// happens in MakeSlot.
MESHHANDLE oapiLoadMeshGlobal(const char* fname) {
    std::string name = NormaliseClassName(fname ? fname : "");
    for (const auto& m : Meshes())
        if (m.name == name) return m.handle;
    GlobalMesh m;
    m.handle = ToHandle<MESHHANDLE>(NewHandleId());
    m.name = name;
    m.file = fname ? fname : "";
    Meshes().push_back(m);
    return m.handle;
}

namespace {
SURFHANDLE Texture(const char* kind, const char* name) {
    // The kind is part of the key, so one name registered as an exhaust and as a particle texture
    // gives two handles.
    std::string key = std::string(kind) + ":" + NormaliseClassName(name ? name : "");
    auto it = Textures().find(key);
    if (it != Textures().end()) return it->second;
    SURFHANDLE h = ToHandle<SURFHANDLE>(NewHandleId());
    Textures()[key] = h;
    return h;
}
}  // namespace

SURFHANDLE oapiRegisterExhaustTexture(const char* name) { return Texture("exhaust", name); }
SURFHANDLE oapiRegisterParticleTexture(const char* name) { return Texture("particle", name); }

VISHANDLE oapiObjectVisualPtr(OBJHANDLE hObject) {
    VesselRec* r = FindVessel(hObject);
    return r && r->visuals && r->visuals->viewOpen ? r->visuals->visual : nullptr;
}

DWORD oapiMeshMaterialCount(MESHHANDLE hMesh) {
    VesselRec* r = ViewOwner(hMesh);
    return r ? static_cast<DWORD>(r->visuals->viewMaterials.size()) : 0;
}

// The pointer goes straight into the view's material list, so writes through it are what a test
// reads back. It holds until the view is closed or opened again.
MATERIAL* oapiMeshMaterial(MESHHANDLE hMesh, DWORD idx) {
    VesselRec* r = ViewOwner(hMesh);
    if (!r || idx >= r->visuals->viewMaterials.size()) return nullptr;
    return &r->visuals->viewMaterials[idx];
}

// ---- VESSEL: meshes ------------------------------------------------------------------------------

namespace {
// Looks for the mesh file at the time the mesh is added, with the paths of the current world. A
// handle not in the table still gets a slot, with an empty name and filePresent false.
MeshSlot MakeSlot(MESHHANDLE h, const VECTOR3* ofs) {
    MeshSlot s;
    // Room for the full history up front, so recording a change does not have to grow it.
    s.visHistory.reserve(MeshSlot::kHistory);
    s.mesh = h;
    for (const auto& m : Meshes())
        if (m.handle == h) {
            s.name = m.name;
            s.filePresent = CurrentWorld() && IsRegularFile(ResolvePath(MESHES, m.file + ".msh"));
        }
    if (ofs) s.ofs = *ofs;
    return s;
}
}  // namespace

// The index returned is the slot's position. Slots are marked deleted rather than removed, so it
// stays good for the vessel's other meshes.
UINT VESSEL::AddMesh(MESHHANDLE hMesh, const VECTOR3* ofs) const {
    VisualState* vs = Vis(this, "AddMesh");
    if (!vs) return static_cast<UINT>(-1);
    vs->meshes.push_back(MakeSlot(hMesh, ofs));
    return static_cast<UINT>(vs->meshes.size() - 1);
}

// An index in use has its slot replaced, history included; nothing is shifted up.
UINT VESSEL::InsertMesh(MESHHANDLE hMesh, UINT idx, const VECTOR3* ofs) const {
    VisualState* vs = Vis(this, "InsertMesh");
    if (!vs) return static_cast<UINT>(-1);
    if (idx < vs->meshes.size()) {
        vs->meshes[idx] = MakeSlot(hMesh, ofs);
        return idx;
    }
    // Fills the gap with deleted slots so that the new mesh lands exactly on idx: with 2 slots and
    // idx 4, slots 2 and 3 are empty and the count becomes 5.
    while (vs->meshes.size() < idx) {
        MeshSlot empty;
        empty.deleted = true;
        vs->meshes.push_back(empty);
    }
    vs->meshes.push_back(MakeSlot(hMesh, ofs));
    return idx;
}

bool VESSEL::DelMesh(UINT idx, bool) const {
    VisualState* vs = Vis(this, "DelMesh");
    if (!vs || idx >= vs->meshes.size() || vs->meshes[idx].deleted) return false;
    vs->meshes[idx].deleted = true;
    return true;
}

void VESSEL::SetMeshVisibilityMode(UINT idx, WORD mode) const {
    VisualState* vs = Vis(this, "SetMeshVisibilityMode");
    if (!vs) return;
    if (idx >= vs->meshes.size() || vs->meshes[idx].deleted) {
        Fault("unknown-id", std::string(GetName()) + " SetMeshVisibilityMode mesh " + std::to_string(idx));
        return;
    }
    // The first call is recorded even if it sets the default mode, since the history is still
    // empty then.
    MeshSlot& m = vs->meshes[idx];
    // The mode it has already: nothing recorded. The history keeps the last changes only.
    if (mode == m.visibility && !m.visHistory.empty()) return;
    m.visibility = mode;
    // Dropping the oldest entry before adding keeps the list at kHistory entries.
    if (m.visHistory.size() == MeshSlot::kHistory) m.visHistory.erase(m.visHistory.begin());
    m.visHistory.emplace_back(W().t, mode);
}

// Works just for the visual of the view now open. Index 0 gives the view's own mesh, whose
// materials can be edited; higher indices give the shared handle the slot was added with.
MESHHANDLE VESSEL::GetMesh(VISHANDLE vis, UINT idx) const {
    VisualState* vs = Vis(this, "GetMesh");
    if (!vs || !vis || !vs->viewOpen || vis != vs->visual) return nullptr;
    if (idx == 0) return vs->viewMesh;
    return idx < vs->meshes.size() && !vs->meshes[idx].deleted ? vs->meshes[idx].mesh : nullptr;
}

// Counts deleted slots too, so it is the upper bound for indices and not the number of live
// meshes.
UINT VESSEL::GetMeshCount() const {
    VisualState* vs = Vis(this, "GetMeshCount");
    return vs ? static_cast<UINT>(vs->meshes.size()) : 0;
}

// ---- VESSEL: animations --------------------------------------------------------------------------

UINT VESSEL::CreateAnimation(double initial_state) const {
    VisualState* vs = Vis(this, "CreateAnimation");
    if (!vs) return static_cast<UINT>(-1);
    Animation a;
    // The initial state is not put in the history, which holds changes made by SetAnimation.
    a.initial = a.state = initial_state;
    vs->animations.push_back(std::move(a));
    return static_cast<UINT>(vs->animations.size() - 1);
}

ANIMATIONCOMPONENT_HANDLE VESSEL::AddAnimationComponent(UINT anim, double state0, double state1,
                                                        MGROUP_TRANSFORM* trans,
                                                        ANIMATIONCOMPONENT_HANDLE parent) const {
    VisualState* vs = Vis(this, "AddAnimationComponent");
    if (!vs) return nullptr;
    if (anim >= vs->animations.size()) {
        Fault("unknown-id",
              std::string(GetName()) + " AddAnimationComponent animation " + std::to_string(anim));
        return nullptr;
    }
    AnimComponent c;
    c.id = NewHandleId();
    c.anim = anim;
    c.state0 = state0;
    c.state1 = state1;
    c.trans = trans;
    uint64_t pid = HandleId(parent);
    // A parent this vessel does not know is dropped and the component moves on its own.
    if (pid && vs->components.count(pid)) c.parent = pid;
    if (trans) {
        c.kind = trans->Type();
        c.mesh = trans->mesh;
        if (trans->mesh == LOCALVERTEXLIST) {
            // For a local vertex list, grp points to vertices instead of group numbers and ngrp
            // counts them. They are copied now as the rest position for every later update.
            const auto* v = reinterpret_cast<const VECTOR3*>(trans->grp);
            if (v) c.vertices0.assign(v, v + trans->ngrp);
            if (v && trans->ngrp > 0) ++vs->localLists;
        } else if (trans->grp) {
            c.groups.assign(trans->grp, trans->grp + trans->ngrp);
        }
        // The parameters are copied, so later edits to the module's transform do not change the
        // motion. The casts rely on Type() naming the real class.
        switch (c.kind) {
        case MGROUP_TRANSFORM::ROTATE: {
            auto* t = static_cast<MGROUP_ROTATE*>(trans);
            c.ref = t->ref;
            c.axis = t->axis;
            c.angle = t->angle;
            break;
        }
        case MGROUP_TRANSFORM::TRANSLATE:
            c.shift = static_cast<MGROUP_TRANSLATE*>(trans)->shift;
            break;
        case MGROUP_TRANSFORM::SCALE: {
            auto* t = static_cast<MGROUP_SCALE*>(trans);
            c.ref = t->ref;
            c.scale = t->scale;
            break;
        }
        default:
            break;
        }
    }
    vs->animations[anim].components.push_back(c.id);
    vs->components[c.id] = c;
    // The component has to be stored first, because the update walks the map. An animation already
    // past state0 then moves the new list at once.
    UpdateLocalVertices(*vs);
    return ToHandle<ANIMATIONCOMPONENT_HANDLE>(c.id);
}

bool VESSEL::SetAnimation(UINT anim, double state) const {
    VisualState* vs = Vis(this, "SetAnimation");
    if (!vs) return false;
    if (anim >= vs->animations.size()) {
        Fault("unknown-id", std::string(GetName()) + " SetAnimation " + std::to_string(anim));
        return false;
    }
    Animation& a = vs->animations[anim];
    // The state it already has: nothing to move and nothing to record (a NaN is never the same).
    if (state == a.state) return true;
    // Stored unclamped, since Progress does the clamping for each component. A non-finite state is
    // stored and recorded as well, but leaves the vertex lists still.
    a.state = state;
    a.history.push({W().t, state});
    UpdateLocalVertices(*vs);
    return true;
}

double VESSEL::GetAnimation(UINT anim) const {
    VisualState* vs = Vis(this, "GetAnimation");
    if (!vs) return 0;
    if (anim >= vs->animations.size()) {
        Fault("unknown-id", std::string(GetName()) + " GetAnimation " + std::to_string(anim));
        return 0;
    }
    return vs->animations[anim].state;
}

// ---- VESSEL: exhausts, streams, beacons ----------------------------------------------------------

namespace {
// Shared end of the AddExhaust overloads. Ids start at 1, which leaves 0 free to mean failure.
UINT AddExhaustRec(const VESSEL* v, ExhaustRec e) {
    VisualState* vs = Vis(v, "AddExhaust");
    if (!vs) return 0;
    if (!HasThruster(v, e.thruster)) {
        Fault("unknown-id", std::string(v->GetName()) + " AddExhaust with no live thruster");
        return 0;
    }
    e.id = vs->nextExhaust++;
    vs->exhausts.push_back(e);
    return e.id;
}
}  // namespace

UINT VESSEL::AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, SURFHANDLE tex) const {
    ExhaustRec e;
    e.thruster = th;
    e.length = lscale;
    e.width = wscale;
    e.tex = tex;
    return AddExhaustRec(this, e);
}

UINT VESSEL::AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, double lofs, SURFHANDLE tex) const {
    ExhaustRec e;
    e.thruster = th;
    e.length = lscale;
    e.width = wscale;
    e.lofs = lofs;
    e.tex = tex;
    return AddExhaustRec(this, e);
}

UINT VESSEL::AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, const VECTOR3& pos,
                        const VECTOR3& dir, SURFHANDLE tex) const {
    ExhaustRec e;
    e.thruster = th;
    e.length = lscale;
    e.width = wscale;
    // Tells this record's position and direction apart from the zeros that the other overloads
    // leave there.
    e.explicitPos = true;
    e.pos = pos;
    e.dir = dir;
    e.tex = tex;
    return AddExhaustRec(this, e);
}

// Takes the id that AddExhaust returned, not a position in the list. A second delete of the same
// id gives false.
bool VESSEL::DelExhaust(UINT idx) const {
    VisualState* vs = Vis(this, "DelExhaust");
    if (!vs) return false;
    for (auto& e : vs->exhausts)
        if (e.id == idx && !e.deleted) {
            e.deleted = true;
            return true;
        }
    return false;
}

PSTREAM_HANDLE VESSEL::AddExhaustStream(THRUSTER_HANDLE th, const VECTOR3& pos,
                                        PARTICLESTREAMSPEC* pss) const {
    VisualState* vs = Vis(this, "AddExhaustStream");
    if (!vs) return nullptr;
    if (!HasThruster(this, th)) {
        Fault("unknown-id", std::string(GetName()) + " AddExhaustStream with no live thruster");
        return nullptr;
    }
    StreamRec s;
    s.id = NewHandleId();
    s.exhaust = true;
    s.thruster = th;
    s.pos = pos;
    if (pss) {
        // The spec is copied, so the module may reuse or free its own after the call.
        s.spec = *pss;
        s.hasSpec = true;
    }
    vs->streams.push_back(s);
    return ToHandle<PSTREAM_HANDLE>(s.id);
}

PSTREAM_HANDLE VESSEL::AddParticleStream(PARTICLESTREAMSPEC* pss, const VECTOR3& pos, const VECTOR3& dir,
                                         double* lvl) const {
    VisualState* vs = Vis(this, "AddParticleStream");
    if (!vs) return nullptr;
    StreamRec s;
    s.id = NewHandleId();
    s.pos = pos;
    s.dir = dir;
    // The pointer is kept, not the value, so the module's variable must live until the stream is
    // deleted.
    s.level = lvl;
    if (pss) {
        s.spec = *pss;
        s.hasSpec = true;
    }
    vs->streams.push_back(s);
    return ToHandle<PSTREAM_HANDLE>(s.id);
}

// Searches both kinds of stream, so it also ends those made by AddParticleStream.
bool VESSEL::DelExhaustStream(PSTREAM_HANDLE ch) const {
    VisualState* vs = Vis(this, "DelExhaustStream");
    if (!vs || !ch) return false;
    for (auto& s : vs->streams)
        if (s.id == HandleId(ch) && !s.deleted) {
            s.deleted = true;
            return true;
        }
    return false;
}

// Keeps the module's pointer without a copy; a beacon added twice is listed twice.
void VESSEL::AddBeacon(BEACONLIGHTSPEC* bs) const {
    VisualState* vs = Vis(this, "AddBeacon");
    if (vs && bs) vs->beacons.push_back(bs);
}

// Beacons are really erased, unlike the other records, and one call removes one entry.
bool VESSEL::DelBeacon(BEACONLIGHTSPEC* bs) const {
    VisualState* vs = Vis(this, "DelBeacon");
    if (!vs) return false;
    for (auto it = vs->beacons.begin(); it != vs->beacons.end(); ++it)
        if (*it == bs) {
            vs->beacons.erase(it);
            return true;
        }
    return false;
}

// Attachments, landed placement and docked stacks.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "runtime/registry.h"
#include "world/internal.h"

namespace hl::world {

namespace {

// Direction and the rotation reference made perpendicular to it, both unit.
void axes(Vec3 dir, Vec3 rot, Vec3& d, Vec3& r) {
    d = unit(dir);
    // A zero direction falls back to the z axis, so the result is still a usable unit frame.
    if (len(d) == 0) d = {0, 0, 1};
    r = unit(rot - d * dot(d, rot));
    // A reference that is zero or parallel to the direction leaves nothing once its part along d
    // is removed. Any perpendicular will do then: d cross x, or d cross y when d itself lies along
    // x. With d = (0, 0, 1) and rot = (0, 0, 1), r becomes (0, 1, 0).
    if (len(r) == 0) {
        r = unit(cross(d, Vec3{1, 0, 0}));
        if (len(r) == 0) r = unit(cross(d, Vec3{0, 1, 0}));
    }
}

// Reaches the vessel's own code, so dock and undock call it last, once links and poses are
// settled. A null mate reports an undocking.
void dockCallback(PhysState& ps, int port, OBJHANDLE mate) {
    VesselRec* r = ps.rec;
    if (!r || !r->v2 || !r->alive) return;
    Guard(r, "clbkDockEvent", [&] { r->v2->clbkDockEvent(port, mate); });
}

std::string vecText(Vec3 v) {
    char b[96];
    std::snprintf(b, sizeof b, "(%.6g %.6g %.6g)", v.x, v.y, v.z);
    return b;
}

}  // namespace

// Gives the child's pose in the parent's frame: attachment points coincide, directions oppose,
// references align. With the parent point at (0, 0, 5), the child point at (0, 0, 2) and both
// directions +z and references +y, M turns z into -z, so ofs = (0, 0, 5) - (0, 0, -2) = (0, 0, 7).
void attachPose(const Attachment& pa, const Attachment& ca, Mat3& M, Vec3& ofs) {
    Vec3 dp, rp, dc, rc;
    axes(pa.dir, pa.rot, dp, rp);
    axes(ca.dir, ca.rot, dc, rc);
    M = frameMap(dc, rc, -dp, rp);
    ofs = pa.pos - M * ca.pos;
}

PhysState* childAt(const PhysState& parent, const Attachment& a) { return a.toParent ? nullptr : a.mate; }

// Overwrites the pose and motion of everything attached below ps from the current state of ps, so
// it has to run after ps itself has moved.
void placeChildren(PhysState& ps) {
    for (Attachment& a : ps.attachments) {
        // The mate of a to-parent attachment is the parent; following it would send the recursion
        // back up the tree.
        if (a.toParent || !a.mate) continue;
        PhysState& c = *a.mate;
        Attachment* ca = findId(c.attachments, a.mateAtt);
        if (!ca) continue;
        Mat3 M;
        Vec3 ofs;
        if (a.loose) {
            M = a.looseRot;
            ofs = a.looseOfs;
        } else {
            const Attachment& b = *ca;
            // Compared in place: each side's position, direction and rotation lie one after the other.
            static_assert(offsetof(Attachment, rot) == offsetof(Attachment, pos) + 2 * sizeof(Vec3));
            Attachment::PoseMemo& m = a.poseMemo;
            // The key holds the parent's nine numbers, then the child's nine. An edit to either
            // point changes the key, so nothing has to clear the memo when points move or another
            // child is attached.
            if (!m.valid || !sameBits(m.key, &a.pos, 9) || !sameBits(m.key + 9, &b.pos, 9)) {
                attachPose(a, b, m.M, m.ofs);
                std::memcpy(m.key, &a.pos, 9 * sizeof(double));
                std::memcpy(m.key + 9, &b.pos, 9 * sizeof(double));
                m.valid = true;
            }
            M = m.M;
            ofs = m.ofs;
        }
        c.R = ps.R * M;
        c.pos = ps.pos + ps.R * ofs;
        // In this sign convention a point at ofs moves with ofs cross omega, not omega cross ofs.
        // A spin of 0.1 rad/s about y gives a child at (0, 0, 10) a velocity of (-1, 0, 0) in the
        // parent's axes; swapping the operands would reverse it.
        c.vel = ps.vel + ps.R * cross(ofs, ps.omega);
        // M takes child axes to parent axes, so its transpose expresses the shared spin in the
        // child's own axes.
        c.omega = tmul(M, ps.omega);
        c.landed = false;
        c.slide = {};
        c.groundContact = false;
        // Grandchildren are placed from the pose just written to c, so this comes last.
        placeChildren(c);
    }
}

// The walk starts at the vessel itself, so a vessel counts as its own ancestor.
bool isAncestor(const PhysState* a, const PhysState* of) {
    for (const PhysState* p = of; p; p = p->parent())
        if (p == a) return true;
    return false;
}

// Clears both ends of the link and gives the child its own motion; its position and orientation
// stay as last placed. Nothing happens for a to-parent attachment or an empty one.
void detachAt(PhysState& parent, Attachment& a, double speed) {
    if (a.toParent || !a.mate) return;
    PhysState& c = *a.mate;
    if (Attachment* ca = findId(c.attachments, a.mateAtt)) {
        ca->mate = nullptr;
        ca->mateAtt = 0;
    }
    a.mate = nullptr;
    a.mateAtt = 0;
    // In place, with the parent's velocity at the point plus the release speed along its direction.
    c.vel = parent.vel + parent.R * cross(a.pos, parent.omega) + parent.R * unit(a.dir) * speed;
    // The relative orientation comes from the two actual poses, so it holds for loose attachments
    // as well.
    Mat3 M = transpose(parent.R) * c.R;
    c.omega = tmul(M, parent.omega);
    c.landed = false;
    c.groundContact = false;
    event("detach", std::string(nameOf(parent)) + " " + nameOf(c) + " speed " + std::to_string(speed) +
                        " pos " + vecText(c.pos));
}

// Plane through the three touchdown points, as dot(n, x) + d = 0 in the vessel frame, plus a unit
// axis a lying in it that serves as the heading reference.
void touchdownPlane(const PhysState& ps, Vec3& n, double& d, Vec3& a) {
    const Vec3* p = ps.touchdown;
    n = unit(cross(p[1] - p[0], p[2] - p[0]));
    // Touchdown points on one line span no plane; y is taken as up.
    if (len(n) == 0) n = {0, 1, 0};
    d = -dot(n, p[0]);
    // Keeps d at or above 0, so n points from the ground towards the vessel's origin and d is the
    // origin's height over the plane. The default points give n = (0, -1, 0) and d = -1 at first,
    // flipped here to (0, 1, 0) and 1.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    Vec3 z{0, 0, 1};
    // Within about 2.6 degrees of the normal, z has hardly any part in the plane, so y supplies
    // the heading axis.
    if (std::abs(dot(z, n)) > 0.999) z = {0, 1, 0};
    a = unit(z - n * dot(n, z));
}

// Heading in radians from north towards east, within -pi to pi, or 0 without an Earth. The horizon
// axes are east, up, north, so a reference axis pointing at (1, 0, 0) there gives atan2(1, 0), or
// 90 degrees.
double headingOf(const PhysState& ps) {
    if (!world().earthBody()) return 0;
    Mat3 H = horizonFrame(ps.pos, world().mjd);
    Vec3 ax;
    if (ps.landed) {
        Vec3 n;
        double d;
        // The same axis that placeLanded turns to the heading, so the value read back agrees with
        // the one placed.
        touchdownPlane(ps, n, d, ax);
    } else {
        Vec3 zh = tmul(H, ps.R * Vec3{0, 0, 1});
        // A nose that is almost vertical has no steady horizontal direction; the vessel's y axis
        // is used instead.
        ax = std::abs(zh.y) > 0.999 ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
    }
    Vec3 ah = tmul(H, ps.R * ax);
    return std::atan2(ah.x, ah.z);
}

namespace {
// The radians that an angle's degrees, as a save writes them (the shortest text of rad / kDeg, no "-0"), read
// back as. Not every double in radians is a whole number of degree steps times kDeg.
double asSavedInDegrees(double rad) {
    double d = rad / kDeg;
    // -0 compares equal to 0, so this drops its sign; the bitwise memo comparison would otherwise
    // tell the two apart.
    if (d == 0) d = 0;
    return d * kDeg;
}
}  // namespace

// Sets the whole kinematic state from a surface place and a date. ps.slide is read, not set, so it
// must already hold the wanted ground speed. Without an Earth nothing changes.
void placeLanded(PhysState& ps, double lng, double lat, double hdg, double mjd) {
    const Body* e = world().earthBody();
    if (!e) return;
    // A landed place is held where its save puts it back, so that a save loads to the very place it was
    // made at, and the children placed from it too.
    lng = asSavedInDegrees(lng);
    lat = asSavedInDegrees(lat);
    hdg = asSavedInDegrees(hdg);
    LandedMemo& m = ps.landedMemo;
    const double place[4] = {lng, lat, hdg, e->radius};
    const bool samePlace = sameBits(m.key + 9, &lng, 1) && sameBits(m.key + 10, &lat, 1) &&
                           sameBits(m.key + 11, &hdg, 1) && sameBits(m.key + 12, &e->radius, 1);
    // The 13 key values are nine touchdown coordinates, then longitude, latitude, heading and
    // radius. The date is left out on purpose: the steps after this block apply it.
    if (!m.valid || !samePlace || !sameBits(m.key, ps.touchdown, 9)) {
        touchdownPlane(ps, m.n, m.d, m.a);
        // The origin sits d above the sphere, which puts the touchdown plane on the surface.
        m.fixedPos = surfacePointFixed(lng, lat, e->radius + m.d);
        // Turns the plane's axis to the heading and its normal to up, in horizon axes: a heading
        // of 90 degrees sends a to (1, 0, 0), east.
        m.Rvh = frameMap(m.a, m.n, Vec3{std::sin(hdg), 0, std::cos(hdg)}, Vec3{0, 1, 0});
        std::memcpy(m.key, ps.touchdown, 9 * sizeof(double));
        std::memcpy(m.key + 9, place, sizeof place);
        m.valid = true;
    }
    ps.lng = lng;
    ps.lat = lat;
    ps.hdg = hdg;
    ps.pos = earthFixedFrame(mjd) * m.fixedPos;
    Mat3 H = horizonFrame(ps.pos, mjd);
    ps.R = orthonormalise(H * m.Rvh);
    // slide.y is the northward speed, so it goes into the third horizon axis; the second is up.
    ps.vel = surfaceVelocity(ps.pos, mjd) + H * Vec3{ps.slide.x, 0, ps.slide.y};
    ps.omega = {};
    ps.landed = true;
    ps.groundContact = true;
}

// ---- docking --------------------------------------------------------------------------------------

namespace {

struct BodyMotion {
    double m;
    Vec3 cg, v, Lspin;  // Lspin: spin angular momentum about its own centre, global (component algebra)
};

BodyMotion motionOf(PhysState& ps) {
    if (ps.super) {
        Superstructure& s = *ps.super;
        Mat3 I = s.inertia();
        return {s.mass(), s.pos, s.vel, s.R * (I * -s.omega)};
    }
    double m = ps.mass();
    // pmi is inertia per unit of mass: an entry of 4 at 1000 kg gives 4000 kg m2.
    Mat3 I = Mat3::diag(ps.pmi * m);
    return {m, ps.pos, ps.vel, ps.R * (I * -ps.omega)};
}

std::vector<PhysState*> stackOf(PhysState& ps) {
    std::vector<PhysState*> r;
    if (ps.super)
        for (auto& mb : ps.super->members) r.push_back(mb.ps);
    else
        r.push_back(&ps);
    return r;
}

}  // namespace

// Joins two vessels, or the stacks they belong to, into one new stack. Returns 0 when docked, 1
// for the same vessel or a bad port, 2 for a port in use, 3 when both are already in one stack, 4
// when either is attached to a parent. Refusals come before any change.
int dock(PhysState& a, int portA, PhysState& b, int portB, bool moveB, bool keepMotion) {
    if (&a == &b || portA < 0 || portB < 0 || portA >= int(a.docks.size()) || portB >= int(b.docks.size()))
        return 1;
    Dock& da = a.docks[portA];
    Dock& db = b.docks[portB];
    if (da.mate || db.mate) return 2;
    if (a.super && a.super == b.super) return 3;
    if (a.parent() || b.parent()) return 4;
    PhysState& fixed = moveB ? a : b;
    PhysState& mover = moveB ? b : a;
    Dock& df = moveB ? da : db;
    Dock& dm = moveB ? db : da;
    // Taken before anything moves, since both read the present poses and stacks.
    BodyMotion mf = motionOf(fixed), mm = motionOf(mover);
    // Mover onto the fixed port: points coincide, directions opposite, references parallel.
    Vec3 d1, r1, d2, r2;
    axes(df.dir, df.rot, d1, r1);
    axes(dm.dir, dm.rot, d2, r2);
    Mat3 M = frameMap(d2, r2, -d1, r1);
    Mat3 Rnew = fixed.R * M;
    Vec3 posNew = fixed.pos + fixed.R * (df.pos - M * dm.pos);
    Mat3 RT = Rnew * transpose(mover.R);
    // A copy, because the loop below overwrites mover.pos while other members still need the old
    // point to turn about.
    Vec3 pivot = mover.pos;
    std::vector<PhysState*> ms = stackOf(mover), fs = stackOf(fixed);
    for (PhysState* p : ms) {
        if (keepMotion && p == &mover) {
            // From the fixed side alone, so that a restore places it the same whatever pose it was read with.
            p->pos = posNew;
            p->R = orthonormalise(Rnew);
        } else {
            p->pos = posNew + RT * (p->pos - pivot);
            p->R = orthonormalise(RT * p->R);
        }
        p->landed = false;
    }
    mm.cg = posNew + RT * (mm.cg - pivot);
    mm.Lspin = RT * mm.Lspin;
    // Common motion conserving momentum.
    double M_ = mf.m + mm.m;
    Vec3 cg = (mf.cg * mf.m + mm.cg * mm.m) / M_;
    // A 3000 kg side at rest and a 1000 kg side at 0.4 m/s leave together at 0.1 m/s.
    Vec3 v = (mf.v * mf.m + mm.v * mm.m) / M_;
    // Total angular momentum about the common centre: each side's own spin plus the part from its
    // centre moving relative to the common one.
    Vec3 L = mf.Lspin + mm.Lspin + cross(mf.cg - cg, mf.v - v) * mf.m + cross(mm.cg - cg, mm.v - v) * mm.m;

    auto s = std::make_shared<Superstructure>();
    // The new stack keeps the fixed side's axes, so that side's spin can be taken over below
    // without conversion.
    Mat3 Rs = fixed.super ? fixed.super->R : fixed.R;
    s->R = Rs;
    s->pos = cg;
    for (PhysState* p : fs) s->members.push_back({p, transpose(Rs) * p->R, tmul(Rs, p->pos - cg)});
    for (PhysState* p : ms) s->members.push_back({p, transpose(Rs) * p->R, tmul(Rs, p->pos - cg)});
    if (keepMotion) {
        // The fixed side's motion, carried rigidly to the common centre.
        s->omega = fixed.super ? fixed.super->omega : fixed.omega;
        s->vel = mf.v + Rs * cross(tmul(Rs, cg - mf.cg), s->omega);
    } else {
        s->vel = v;
        Mat3 Ig = Rs * s->inertia() * transpose(Rs);
        // Solved in global axes, then turned into the stack frame and negated back to the sign
        // convention of omega.
        s->omega = -tmul(Rs, inverse(Ig) * L);
    }
    // Replaces any former stacks of both sides, so whatever is needed from fixed.super has to be
    // read before this.
    for (auto& mb : s->members) mb.ps->super = s;
    s->recentre();
    da.mate = &b;
    da.mateDock = db.id;
    db.mate = &a;
    db.mateDock = da.id;
    s->placeMembers();
    for (auto& mb : s->members) mb.ps->groundContact = false;
    for (PhysState* p : ms) placeChildren(*p);
    for (PhysState* p : fs) placeChildren(*p);
    event("dock", std::string(nameOf(a)) + " " + std::to_string(portA) + " " + nameOf(b) + " " +
                      std::to_string(portB));
    dockCallback(a, portA, b.handle);
    dockCallback(b, portB, a.handle);
    return 0;
}

namespace {

// Rebuilds the stacks of a former superstructure from its remaining dock links.
void splitStack(std::shared_ptr<Superstructure> old) {
    // Groups the members by following dock links; the link being broken must already be cleared at
    // both ends. Undocking A in a chain A-B-C leaves A alone and a new stack of B and C.
    std::vector<Superstructure::Member> rest = old->members;
    // Drops the members' hold on the old stack; the by-value parameter keeps it alive while its
    // motion is read below.
    for (auto& mb : rest) mb.ps->super.reset();
    while (!rest.empty()) {
        std::vector<Superstructure::Member> comp{rest.front()};
        rest.erase(rest.begin());
        // comp grows while it is walked, hence the index. Members already grouped have left rest,
        // so a ring of links ends too.
        for (size_t i = 0; i < comp.size(); ++i)
            for (const Dock& d : comp[i].ps->docks) {
                if (!d.mate) continue;
                auto it = std::find_if(rest.begin(), rest.end(), [&](auto& m) { return m.ps == d.mate; });
                if (it != rest.end()) {
                    comp.push_back(*it);
                    rest.erase(it);
                }
            }
        // A member left alone has no stack to carry its motion, so it takes the stack's velocity
        // at its own place and the spin in its own axes.
        if (comp.size() == 1) {
            PhysState& p = *comp[0].ps;
            p.R = old->R * comp[0].rot;
            p.pos = old->pos + old->R * comp[0].ofs;
            p.vel = old->vel + old->R * cross(comp[0].ofs, old->omega);
            p.omega = tmul(comp[0].rot, old->omega);
            continue;
        }
        auto s = std::make_shared<Superstructure>();
        s->members = comp;
        s->R = old->R;
        s->pos = old->pos;
        s->vel = old->vel;
        s->omega = old->omega;
        for (auto& mb : comp) mb.ps->super = s;
        s->recentre();
        s->placeMembers();
    }
}

}  // namespace

bool undock(PhysState& ps, int port) {
    if (port < 0 || port >= int(ps.docks.size()) || !ps.docks[port].mate) return false;
    Dock& d = ps.docks[port];
    PhysState& o = *d.mate;
    int oport = -1;
    for (size_t i = 0; i < o.docks.size(); ++i)
        if (o.docks[i].id == d.mateDock) oport = int(i);
    if (oport >= 0) {
        o.docks[oport].mate = nullptr;
        o.docks[oport].mateDock = 0;
    }
    d.mate = nullptr;
    d.mateDock = 0;
    // No recapture of this pair until the ports have moved apart.
    d.noCapture = true;
    if (oport >= 0) o.docks[oport].noCapture = true;
    // Only after both ends are cleared, as splitStack regroups by the links it still finds.
    if (ps.super) splitStack(ps.super);
    event("undock", std::string(nameOf(ps)) + " " + std::to_string(port) + " " + nameOf(o) + " " +
                        std::to_string(oport));
    dockCallback(ps, port, nullptr);
    if (oport >= 0) dockCallback(o, oport, nullptr);
    return true;
}

void undockAll(PhysState& ps) {
    for (size_t i = 0; i < ps.docks.size(); ++i)
        if (ps.docks[i].mate) undock(ps, int(i));
}

// Brings the mate and all that hangs on it back into line with this port's present position and
// direction, while ps keeps its place in the stack until the recentring.
void moveDockedSide(PhysState& ps, int port) {
    if (port < 0 || port >= int(ps.docks.size())) return;
    Dock& d = ps.docks[port];
    if (!d.mate || !ps.super || d.mate->super != ps.super) return;
    Superstructure& s = *ps.super;
    PhysState* o = d.mate;
    const Dock* od = findId(o->docks, d.mateDock);
    if (!od) return;
    auto memberOf = [&](const PhysState* p) -> Superstructure::Member* {
        for (auto& mb : s.members)
            if (mb.ps == p) return &mb;
        return nullptr;
    };
    // What is docked there: every member reached from the mate without crossing this link.
    std::vector<PhysState*> side{o};
    for (size_t i = 0; i < side.size(); ++i)
        for (const Dock& k : side[i]->docks) {
            if (!k.mate) continue;
            // Skips the link back to ps; otherwise the walk would reach ps at once and look like a
            // ring.
            if (side[i] == o && k.id == d.mateDock) continue;
            if (std::find(side.begin(), side.end(), k.mate) == side.end()) side.push_back(k.mate);
        }
    // A ring of dock links leads back here: that side cannot move rigidly; the port keeps its new place only.
    if (std::find(side.begin(), side.end(), &ps) != side.end()) return;
    Superstructure::Member* mp = memberOf(&ps);
    Superstructure::Member* mo = memberOf(o);
    if (!mp || !mo) return;
    // The mate's new pose in this vessel's frame by the docking rule, then in the stack frame.
    Vec3 d1, r1, d2, r2;
    axes(d.dir, d.rot, d1, r1);
    axes(od->dir, od->rot, d2, r2);
    Mat3 M = frameMap(d2, r2, -d1, r1);
    Mat3 rotNew = mp->rot * M;
    Vec3 ofsNew = mp->ofs + mp->rot * (d.pos - M * od->pos);
    Mat3 Q = rotNew * transpose(mo->rot);
    // Copied, because the mate is itself on the moved side and its ofs changes in the loop.
    Vec3 pivot = mo->ofs;
    for (PhysState* p : side) {
        Superstructure::Member* mb = memberOf(p);
        if (!mb) continue;
        mb->rot = orthonormalise(Q * mb->rot);
        mb->ofs = ofsNew + Q * (mb->ofs - pivot);
    }
    // Moving part of the stack shifts its centre of gravity, so this precedes writing the members'
    // poses.
    s.recentre();
    s.placeMembers();
    for (auto& mb : s.members) placeChildren(*mb.ps);
}

namespace {
// The least distance of two points whose separation goes straight from rel0 to rel1 over the integration.
double closestApproach(Vec3 rel0, Vec3 rel1) {
    const Vec3 d = rel1 - rel0;
    const double dd = dot(d, d);
    if (!(dd > 0)) return len(rel1);
    // The clamp keeps the nearest point within the step. From (-3, 0.2, 0) to (3, 0.2, 0) the
    // fraction is 18 / 36 = 0.5 and the distance 0.2, although both ends are about 3 away; a fast
    // pass is still noticed.
    return std::min(len(rel1), len(rel0 + d * std::clamp(-dot(rel0, d) / dd, 0.0, 1.0)));
}
}  // namespace

// Gathers the free ports of vessels neither landed nor attached, re-arms those that are clear,
// then docks each pair that meets the distance and angle limits.
void captureDocks(std::span<PhysState* const> vessels) {
    const double cos10 = std::cos(10 * kDeg);
    struct Port {
        PhysState* ps;
        int idx;
        Vec3 p, d, r;
        Vec3 p0;  // as the integration started
    };
    static std::vector<Port> ports;  // kept between steps: a step allocates nothing
    ports.clear();
    for (PhysState* ps : vessels) {
        if (ps->deleted || ps->landed || ps->parent()) continue;
        for (size_t i = 0; i < ps->docks.size(); ++i) {
            Dock& dk = ps->docks[i];
            if (dk.mate) continue;
            Vec3 d, r;
            axes(dk.dir, dk.rot, d, r);
            ports.push_back({ps, int(i), ps->pos + ps->R * dk.pos, ps->R * d, ps->R * r, dk.startAt});
        }
    }
    // Ports re-arm once they are apart.
    for (Port& a : ports) {
        Dock& dk = a.ps->docks[a.idx];
        if (!dk.noCapture) continue;
        bool near = false;
        // Any port of another vessel within 0.5 m keeps this one disarmed, not just its former
        // mate.
        for (Port& b : ports)
            if (b.ps != a.ps && len(a.p - b.p) <= 0.5) near = true;
        if (!near) dk.noCapture = false;
    }
    for (size_t i = 0; i < ports.size(); ++i)
        for (size_t j = i + 1; j < ports.size(); ++j) {
            Port &a = ports[i], &b = ports[j];
            if (a.ps == b.ps || (a.ps->super && a.ps->super == b.ps->super)) continue;
            // Read live from the docks, since an earlier pair in this loop may have just taken the
            // port.
            if (a.ps->docks[a.idx].mate || b.ps->docks[b.idx].mate) continue;
            if (a.ps->docks[a.idx].noCapture || b.ps->docks[b.idx].noCapture) continue;
            // Distance is judged over the whole step, angles at its end. cos10 is about 0.985, so
            // directions must be opposite within 10 degrees: a dot product of -0.99 passes, -0.97
            // does not.
            if (closestApproach(a.p0 - b.p0, a.p - b.p) > 0.5 || dot(a.d, b.d) > -cos10 ||
                dot(a.r, b.r) < cos10)
                continue;
            double ma = motionOf(*a.ps).m, mb = motionOf(*b.ps).m;
            // The lighter side is moved, counting whole stacks; on equal mass the first stays.
            dock(*a.ps, a.idx, *b.ps, b.idx, ma >= mb);
        }
}

}  // namespace hl::world

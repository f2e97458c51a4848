// Vessel dynamics: thrust and drain, aerodynamics, integration, ground contact, the step.
#include <algorithm>
#include <cmath>

#include "runtime/registry.h"
#include "world/internal.h"

namespace hl {

using world::Vec3;
using world::Mat3;
using world::Flight;
using world::Superstructure;
using world::Attachment;
using world::Tank;
using world::Body;

PhysCallbacks& physCallbacks() {
    static PhysCallbacks cb;
    return cb;
}

PhysForceLog& physForceLog() {
    static PhysForceLog log;
    return log;
}

PhysState* PhysState::parent() const {
    for (const Attachment& a : attachments)
        if (a.toParent && a.mate) return a.mate;
    return nullptr;
}

double PhysState::mass() const {
    double m = emptyMass;
    for (const Tank& t : tanks) m += t.mass;
    return m;
}

std::unique_ptr<PhysState> physCreate(VesselRec* rec, OBJHANDLE handle) {
    auto ps = std::make_unique<PhysState>();
    ps->rec = rec;
    ps->handle = handle;
    // Until a state is given: landed at longitude 0, latitude 0, heading 0.
    ps->landed = world::world().earthBody() != nullptr;
    if (ps->landed) {
        world::placeLanded(*ps, 0, 0, 0, world::world().mjd);
        ps->groundContact = true;
    }
    return ps;
}

void physRemove(PhysState& ps) {
    for (Attachment& a : ps.attachments) {
        if (!a.mate) continue;
        if (a.toParent) {
            PhysState* p = a.mate;
            for (Attachment& pa : p->attachments)
                if (!pa.toParent && pa.mate == &ps) world::detachAt(*p, pa, 0);
        } else {
            world::detachAt(ps, a, 0);
        }
    }
    world::undockAll(ps);
    ps.deleted = true;
}

bool physSetWorld(std::string_view variant, double mjd0) { return world::setWorld(variant, mjd0); }
void physSetTime(double mjd) { world::world().mjd = mjd; }

bool physRemoveBody(std::string_view name) {
    world::World& w = world::world();
    for (Body& b : w.bodies)
        if (!b.removed && b.name == name) {
            b.removed = true;
            return true;
        }
    return false;
}

namespace world {

namespace {
constexpr uint64_t kBodyTag = 0xB0D1ull << 48;
}  // namespace

uint64_t newId() { return NewHandleId(); }

void fault(const char* kind, const std::string& text) { Fault(kind, text); }
void event(const char* kind, const std::string& text) { Event(kind, text); }
const char* nameOf(const PhysState& ps) { return ps.rec ? ps.rec->name.c_str() : ""; }

OBJHANDLE bodyHandle(const Body& b) { return handleOf<OBJHANDLE>(kBodyTag | b.uid); }
const Body* bodyOf(OBJHANDLE h) {
    uint64_t v = idOf(h);
    if ((v & (0xFFFFull << 48)) != kBodyTag) return nullptr;
    return world().byUid(v & ~(0xFFFFull << 48));
}
OBJHANDLE earthHandle() {
    const Body* e = world().earthBody();
    return e ? bodyHandle(*e) : nullptr;
}

Flight flightOf(const PhysState& ps) {
    Flight f;
    const World& w = world();
    if (!w.earthBody()) {
        f.u = ps.vel;
        return f;
    }
    f.hasBody = true;
    f.alt = len(ps.pos) - w.earthBody()->radius;
    if (ps.landed && ps.slide.x == 0 && ps.slide.y == 0)
        f.u = {};
    else
        f.u = ps.vel - surfaceVelocity(ps.pos, w.mjd);
    f.atm = atmosphere(f.alt);
    f.H = horizonFrame(ps.pos, w.mjd);
    return f;
}

Mat3 horizonAxes(const PhysState& ps) {
    Flight f = flightOf(ps);
    return f.hasBody ? transpose(f.H) * ps.R : ps.R;
}
double pitchOf(const PhysState& ps) { return std::asin(std::clamp(horizonAxes(ps).col(2).y, -1.0, 1.0)); }
double bankOf(const PhysState& ps) {
    Mat3 A = horizonAxes(ps);
    double xy = A.col(0).y, yy = A.col(1).y;
    return xy == 0 && yy == 0 ? 0 : std::atan2(xy, yy);
}
double aoaOf(const PhysState& ps) {
    Vec3 v = tmul(ps.R, flightOf(ps).u);
    return len(v) == 0 ? 0 : std::atan2(-v.y, v.z);
}
double slipOf(const PhysState& ps) {
    Vec3 v = tmul(ps.R, flightOf(ps).u);
    return len(v) == 0 ? 0 : std::atan2(-v.x, v.z);
}

double Superstructure::mass() const {
    double m = 0;
    for (const Member& mb : members) m += mb.ps->mass();
    return m;
}

Mat3 Superstructure::inertia() const {
    Mat3 I = Mat3::zero();
    for (const Member& mb : members) {
        double m = mb.ps->mass();
        I = I + mb.rot * Mat3::diag(mb.ps->pmi * m) * transpose(mb.rot);
        Vec3 o = mb.ofs;
        double oo = dot(o, o);
        Mat3 par;
        par.m[0][0] = oo - o.x * o.x; par.m[0][1] = -o.x * o.y; par.m[0][2] = -o.x * o.z;
        par.m[1][0] = -o.y * o.x; par.m[1][1] = oo - o.y * o.y; par.m[1][2] = -o.y * o.z;
        par.m[2][0] = -o.z * o.x; par.m[2][1] = -o.z * o.y; par.m[2][2] = oo - o.z * o.z;
        I = I + par * m;
    }
    return I;
}

void Superstructure::recentre() {
    double M = 0;
    Vec3 c;
    for (const Member& mb : members) {
        double m = mb.ps->mass();
        M += m;
        c += mb.ofs * m;
    }
    if (!(M > 0)) return;
    c = c / M;
    if (c.x == 0 && c.y == 0 && c.z == 0) return;
    for (Member& mb : members) mb.ofs -= c;
    vel += R * cross(c, omega);
    pos += R * c;
}

void Superstructure::placeMembers() {
    for (Member& mb : members) {
        PhysState& p = *mb.ps;
        p.R = R * mb.rot;
        p.pos = pos + R * mb.ofs;
        p.vel = vel + R * cross(mb.ofs, omega);
        p.omega = tmul(mb.rot, omega);
        p.landed = false;
    }
}

namespace {

double ispAt(const Thruster& t, double p) {
    if (t.ispRef > 0 && t.pRef > 0) return std::max(0.0, t.isp0 - (t.isp0 - t.ispRef) * p / t.pRef);
    return t.isp0;
}

// Thrust of the step (levels as they are now) and the propellant drain; forces in the vessel frame.
void thrustAndDrain(PhysState& ps, double dt, double p, Vec3& F, Vec3& tau) {
    std::vector<double> demand(ps.tanks.size(), 0.0), frac(ps.tanks.size(), 1.0);
    auto tankIndex = [&](uint64_t id) -> int {
        for (size_t i = 0; i < ps.tanks.size(); ++i)
            if (ps.tanks[i].id == id) return int(i);
        return -1;
    };
    std::vector<int> ti(ps.thrusters.size());
    for (size_t i = 0; i < ps.thrusters.size(); ++i) {
        const Thruster& t = ps.thrusters[i];
        ti[i] = tankIndex(t.tank);
        if (ti[i] < 0 || t.level <= 0 || t.isp0 <= 0 || t.maxThrust <= 0) continue;
        const Tank& tk = ps.tanks[ti[i]];
        demand[ti[i]] += t.level * t.maxThrust / (tk.efficiency * t.isp0) * dt;
    }
    for (size_t k = 0; k < ps.tanks.size(); ++k) {
        Tank& tk = ps.tanks[k];
        double used = demand[k];
        if (used > tk.mass) {
            frac[k] = used > 0 ? tk.mass / used : 0;
            used = tk.mass;
        }
        tk.mass = std::max(0.0, tk.mass - used);
        tk.flow = dt > 0 ? used / dt : 0;
    }
    ps.lastThrust.assign(ps.thrusters.size(), Vec3{});
    for (size_t i = 0; i < ps.thrusters.size(); ++i) {
        const Thruster& t = ps.thrusters[i];
        if (ti[i] < 0 || t.level <= 0 || t.isp0 <= 0 || t.maxThrust <= 0 || demand[ti[i]] <= 0) continue;
        double th = t.level * t.maxThrust * ispAt(t, p) / t.isp0 * frac[ti[i]];
        Vec3 f = unit(t.dir) * th;
        ps.lastThrust[i] = f;
        F += f;
        tau += cross(f, t.pos);
    }
}

// Loads of one vessel for the step, vessel frame: explicit force and torque, plus the drag that is
// applied implicitly (its global vector) and the rotational damping rates per axis.
struct Loads {
    Vec3 F, tau;      // vessel frame, explicit
    Vec3 drag;        // global, applied implicitly along the airflow
    Vec3 rotDamp;     // per axis c * 1/2 rho |u| L^3
};

void aero(PhysState& ps, const Flight& f, Loads& L) {
    if (!f.hasBody || f.atm.rho <= 0) return;
    double s = len(f.u);
    if (s <= 0) return;
    Vec3 u = tmul(ps.R, f.u);  // vessel frame
    Vec3 uh = u / s;
    double rho = f.atm.rho, q = 0.5 * rho * s * s;
    Vec3 D;  // vessel frame
    if (ps.airfoils.empty()) {
        double cwz = u.z >= 0 ? ps.cwZp : ps.cwZn;
        D += Vec3{-0.5 * rho * s * u.x * ps.cwX * ps.crossSections.x, -0.5 * rho * s * u.y * ps.cwY * ps.crossSections.y,
                  -0.5 * rho * s * u.z * cwz * ps.crossSections.z};
    }
    for (const DragElement& d : ps.dragElements) {
        double lvl = d.level ? *d.level : 0;
        if (!std::isfinite(lvl) || lvl == 0) continue;
        Vec3 fd = uh * (-q * d.factor * lvl);
        D += fd;
        L.tau += cross(fd, d.ref);
    }
    if (!ps.airfoils.empty()) {
        double mach = f.atm.a > 0 ? s / f.atm.a : 0;
        double aoa = std::atan2(-u.y, u.z), slip = std::atan2(-u.x, u.z);
        for (size_t k = 0; k < ps.airfoils.size(); ++k) {
            const Airfoil& a = ps.airfoils[k];
            if (!a.func) continue;
            double re = rho * s * a.chord / viscosity(f.atm.T);
            double cl = 0, cm = 0, cd = 0, angle = a.orientation == 0 ? aoa : slip;
            a.func(ps.iface, angle, mach, re, a.context, &cl, &cm, &cd);
            if (PhysForceLog& log = physForceLog(); log.airfoilsOn) {
                hl::World* rw = CurrentWorld();
                log.airfoilCalls.push_back({rw ? rw->steps + 1 : 0, nameOf(ps), int(k), a.orientation, angle, mach, re,
                                            cl, cm, cd});
            }
            if (!std::isfinite(cl) || !std::isfinite(cm) || !std::isfinite(cd)) continue;
            Vec3 ldir = a.orientation == 0 ? unit(Vec3{0, u.z, -u.y}) : unit(Vec3{u.z, 0, -u.x});
            Vec3 fl = ldir * (q * a.area * cl), fd = uh * (-q * a.area * cd);
            L.F += fl;
            D += fd;
            L.tau += cross(fl + fd, a.ref);
            double mom = q * a.area * a.chord * cm;
            if (a.orientation == 0) L.tau.x += mom; else L.tau.y += mom;
        }
    }
    // Along the airflow: implicit; across it: explicit.
    Vec3 Dg = ps.R * D;
    Vec3 ug = f.u / s;
    double along = dot(Dg, ug);
    if (along < 0) {
        L.drag += ug * along;
        L.F += tmul(ps.R, Dg - ug * along);
    } else {
        L.F += D;
    }
    double k = 0.5 * rho * s * ps.size * ps.size * ps.size;
    L.rotDamp += Vec3{ps.rotDrag.x * k, ps.rotDrag.y * k, ps.rotDrag.z * k};
}

// Implicit drag over h: s + k h s^2 = s0 along the air-relative direction.
void dragKick(Vec3& vel, Vec3 pos, double k, double h, double mjd) {
    if (k <= 0 || h <= 0) return;
    Vec3 u = vel - (world().earthBody() ? surfaceVelocity(pos, mjd) : Vec3{});
    double s0 = len(u);
    if (s0 <= 0) return;
    double kh = k * h;
    // Root of kh s^2 + s - s0 = 0 in the form without cancellation.
    double s = 2 * s0 / (1 + std::sqrt(1 + 4 * kh * s0));
    vel += u * ((s - s0) / s0);
}

Vec3 gravity(Vec3 pos) {
    double gm = world().gm();
    double r2 = dot(pos, pos);
    if (gm <= 0 || r2 <= 0) return {};
    return pos * (-gm / (r2 * std::sqrt(r2)));
}

struct Body6 {
    Vec3 pos, vel;
    Mat3 R;
    Vec3 omega;
};

// One step of a rigid body: leapfrog with the held forces, then the implicit drag; rotation.
void advance(Body6& b, double mass, const Mat3& I, Vec3 Fg, Vec3 tau, Vec3 dragG, Vec3 rotDamp, double dt,
             double mjd0, double mjd1) {
    if (!(mass > 0)) mass = 1e-6;
    double k = 0;
    Vec3 u0 = b.vel - (world().earthBody() ? surfaceVelocity(b.pos, mjd0) : Vec3{});
    double s0 = len(u0);
    if (s0 > 0) k = len(dragG) / (mass * s0 * s0);
    Vec3 a = Fg / mass;
    b.vel += (gravity(b.pos) + a) * (0.5 * dt);
    b.pos += b.vel * dt;
    b.vel += (gravity(b.pos) + a) * (0.5 * dt);
    // Drag last, implicitly over the whole step: at a steady descent the speed after the step is the
    // terminal speed itself.
    dragKick(b.vel, b.pos, k, dt, mjd1);

    Vec3 w = b.omega;
    Vec3 dw = inverse(I) * (tau + cross(w, I * w));
    w += dw * dt;
    for (int i = 0; i < 3; ++i) {
        double Ii = I.m[i][i];
        double c = i == 0 ? rotDamp.x : i == 1 ? rotDamp.y : rotDamp.z;
        if (c > 0 && Ii > 0) {
            double f = 1 + c * dt / Ii;
            if (i == 0) w.x /= f; else if (i == 1) w.y /= f; else w.z /= f;
        }
    }
    b.omega = w;
    double wl = len(w);
    if (wl > 0) b.R = b.R * axisRotation(w / wl, -wl * dt);
    b.R = orthonormalise(b.R);
}

bool finiteBody(const Body6& b) {
    return finite(b.pos) && finite(b.vel) && finite(b.omega) && finite(b.R.col(0)) && finite(b.R.col(1)) &&
           finite(b.R.col(2));
}

Loads loadsOf(PhysState& ps, const Vec3& thrustF, const Vec3& thrustTau, const Flight& f) {
    Loads L;
    L.F = thrustF;
    L.tau = thrustTau;
    for (const ForceAt& fa : ps.forces) {
        L.F += fa.force;
        L.tau += cross(fa.force, fa.point);
    }
    aero(ps, f, L);
    return L;
}

void settle(PhysState& ps, double mjd) {
    Vec3 n, a;
    double d;
    touchdownPlane(ps, n, d, a);
    Vec3 up = unit(ps.pos);
    Vec3 ng = ps.R * n;
    Vec3 ax = cross(ng, up);
    double sn = len(ax), cs = dot(ng, up);
    if (sn > 1e-15) ps.R = orthonormalise(axisRotation(ax / sn, std::atan2(sn, cs)) * ps.R);
    else if (cs < 0) ps.R = axisRotation(unit(cross(ng, Vec3{1, 0, 0}) + cross(ng, Vec3{0, 0, 1})), M_PI) * ps.R;
    double lng, lat, rad;
    equPos(ps.pos, mjd, lng, lat, rad);
    Mat3 H = horizonFrame(ps.pos, mjd);
    Vec3 rel = tmul(H, ps.vel - surfaceVelocity(ps.pos, mjd));
    ps.touchdownVel = rel;
    ps.touchedDown = true;
    ps.slide = {rel.x, rel.z, 0};
    ps.omega = {};
    ps.landed = true;
    ps.groundContact = true;
    placeLanded(ps, lng, lat, headingOf(ps), mjd);
}

// Contact test of a free root after its integration.
void contact(PhysState& ps, double mjd) {
    const Body* e = world().earthBody();
    if (!e) {
        ps.groundContact = false;
        return;
    }
    double hmin = 1e300;
    for (const Vec3& p : ps.touchdown) hmin = std::min(hmin, len(ps.pos + ps.R * p) - e->radius);
    if (hmin > 0.001) {
        ps.groundContact = false;
        return;
    }
    Vec3 up = unit(ps.pos);
    double vup = dot(ps.vel - surfaceVelocity(ps.pos, mjd), up);
    if (vup <= 0) {
        settle(ps, mjd);
        return;
    }
    if (hmin < 0) ps.pos += up * (-hmin);
    ps.groundContact = true;
}

// A docked stack against the ground: the lowest touchdown point of its members is held at the surface,
// the downward speed and the rotation are stopped and friction brakes the sliding. Stacks have no
// resting state of their own.
void stackContact(Superstructure& s, double dt, double mjd) {
    const Body* e = world().earthBody();
    double hmin = 1e300, mu = 0;
    for (const auto& mb : s.members) {
        mu = std::max(mu, std::max(mb.ps->muLng, mb.ps->muLat));
        if (e)
            for (const Vec3& p : mb.ps->touchdown) hmin = std::min(hmin, len(mb.ps->pos + mb.ps->R * p) - e->radius);
    }
    bool touch = e && hmin <= 0.001;
    if (touch) {
        Vec3 up = unit(s.pos);
        if (hmin < 0) s.pos += up * (-hmin);
        Vec3 ground = surfaceVelocity(s.pos, mjd);
        Vec3 rel = s.vel - ground;
        double vup = dot(rel, up);
        if (vup < 0) {
            rel -= up * vup;
            s.omega = {};
        }
        Vec3 hor = rel - up * dot(rel, up);
        double sh = len(hor), dv = mu * world().gm() / dot(s.pos, s.pos) * dt;
        rel -= sh <= dv ? hor : hor * (dv / sh);
        s.vel = ground + rel;
        s.placeMembers();
    }
    for (auto& mb : s.members) mb.ps->groundContact = touch;
}

void landedStep(PhysState& ps, double m0, const Loads& L, double dt, double mjd0, double mjd1) {
    const Body* e = world().earthBody();
    if (!e) {
        ps.landed = false;
        return;
    }
    Vec3 up = unit(ps.pos);
    double r = len(ps.pos);
    Vec3 Fg = ps.R * L.F;
    if (dot(Fg, up) > m0 * world().gm() / (r * r)) {
        // Lift-off: free flight from the surface velocity with this step's acceleration.
        Mat3 H = horizonFrame(ps.pos, mjd0);
        ps.vel = surfaceVelocity(ps.pos, mjd0) + H * Vec3{ps.slide.x, 0, ps.slide.y};
        ps.landed = false;
        ps.slide = {};
        world::Body6 b{ps.pos, ps.vel, ps.R, ps.omega};
        advance(b, m0, Mat3::diag(ps.pmi * m0), Fg, L.tau, L.drag, L.rotDamp, dt, mjd0, mjd1);
        if (world::finiteBody(b)) {
            ps.pos = b.pos; ps.vel = b.vel; ps.R = b.R; ps.omega = b.omega;
        }
        ps.groundContact = true;
        return;
    }
    // Friction: along the heading axis and across it.
    if (ps.slide.x != 0 || ps.slide.y != 0) {
        double g = world().gm() / (r * r);
        Vec3 hd{std::sin(ps.hdg), std::cos(ps.hdg), 0}, lt{std::cos(ps.hdg), -std::sin(ps.hdg), 0};
        double vl = ps.slide.x * hd.x + ps.slide.y * hd.y, vt = ps.slide.x * lt.x + ps.slide.y * lt.y;
        auto reduce = [&](double v, double mu) {
            double dv = mu * g * dt;
            return std::abs(v) <= dv ? 0.0 : v - std::copysign(dv, v);
        };
        // Move with the speed at the start of the step, then brake.
        ps.lat += ps.slide.y * dt / r;
        double cl = std::cos(ps.lat);
        if (std::abs(cl) > 1e-9) ps.lng += ps.slide.x * dt / (r * cl);
        ps.lat = std::clamp(ps.lat, -M_PI / 2, M_PI / 2);
        ps.lng = std::remainder(ps.lng, 2 * M_PI);
        vl = reduce(vl, ps.muLng);
        vt = reduce(vt, ps.muLat);
        ps.slide = {vl * hd.x + vt * lt.x, vl * hd.y + vt * lt.y, 0};
    }
    placeLanded(ps, ps.lng, ps.lat, ps.hdg, mjd1);
    ps.groundContact = true;
}

}  // namespace
}  // namespace world

void physStep(std::span<PhysState* const> vessels, double simdt, double mjdNew) {
    world::World& w = world::world();
    double mjd0 = w.mjd;
    size_t n = vessels.size();
    std::vector<double> m0(n);
    std::vector<world::Loads> loads(n);
    // Thrust and drain of every vessel (children too), with the levels in force now.
    for (size_t i = 0; i < n; ++i) {
        PhysState& ps = *vessels[i];
        if (ps.deleted) continue;
        m0[i] = ps.mass();
        Flight f = world::flightOf(ps);
        Vec3 F, tau;
        world::thrustAndDrain(ps, simdt, f.hasBody ? f.atm.p : 0, F, tau);
        if (ps.parent()) {
            ps.lastForces.clear();
            continue;  // passive: no force on anything
        }
        loads[i] = world::loadsOf(ps, F, tau, f);
        ps.lastForces = ps.forces;
    }
    if (PhysForceLog& log = physForceLog(); log.on) {
        World* rw = CurrentWorld();
        for (PhysState* ps : vessels) {
            if (ps->deleted) continue;
            bool applied = !ps->parent();
            for (const world::ForceAt& fa : ps->forces)
                log.records.push_back({rw ? rw->steps + 1 : 0, rw ? rw->t : 0, world::nameOf(*ps),
                                       world::toV(fa.force), world::toV(fa.point), applied});
        }
    }
    // Roots.
    std::vector<Superstructure*> done;
    for (size_t i = 0; i < n; ++i) {
        PhysState& ps = *vessels[i];
        if (ps.deleted || ps.parent()) continue;
        if (ps.super) {
            Superstructure* s = ps.super.get();
            if (std::find(done.begin(), done.end(), s) != done.end()) continue;
            done.push_back(s);
            s->recentre();
            Vec3 F, tau, drag, damp;
            double M = 0;
            for (auto& mb : s->members) {
                size_t k = std::find(vessels.begin(), vessels.end(), mb.ps) - vessels.begin();
                if (k >= n) continue;
                const world::Loads& L = loads[k];
                M += m0[k];
                Vec3 Fs = mb.rot * L.F;
                F += Fs;
                tau += mb.rot * L.tau + cross(Fs, mb.ofs);
                drag += L.drag;
            }
            world::Body6 b{s->pos, s->vel, s->R, s->omega};
            world::advance(b, M, s->inertia(), s->R * F, tau, drag, damp, simdt, mjd0, mjdNew);
            if (world::finiteBody(b)) {
                s->pos = b.pos; s->vel = b.vel; s->R = b.R; s->omega = b.omega;
            }
            s->placeMembers();
            world::stackContact(*s, simdt, mjdNew);
            continue;
        }
        if (ps.landed) {
            world::landedStep(ps, m0[i], loads[i], simdt, mjd0, mjdNew);
            continue;
        }
        world::Body6 b{ps.pos, ps.vel, ps.R, ps.omega};
        const world::Loads& L = loads[i];
        world::advance(b, m0[i], Mat3::diag(ps.pmi * m0[i]), ps.R * L.F, L.tau, L.drag, L.rotDamp, simdt, mjd0, mjdNew);
        if (world::finiteBody(b)) {
            ps.pos = b.pos; ps.vel = b.vel; ps.R = b.R; ps.omega = b.omega;
        } else {
            world::fault("physics", std::string("non-finite state refused for ") + world::nameOf(ps));
        }
    }
    w.mjd = mjdNew;
    // Ground contact of free single roots.
    for (size_t i = 0; i < n; ++i) {
        PhysState& ps = *vessels[i];
        if (ps.deleted || ps.parent() || ps.super || ps.landed) continue;
        world::contact(ps, mjdNew);
    }
    // Children follow their roots.
    for (size_t i = 0; i < n; ++i) {
        PhysState& ps = *vessels[i];
        if (ps.deleted || ps.parent()) continue;
        world::placeChildren(ps);
    }
    for (PhysState* ps : vessels) ps->forces.clear();
    world::captureDocks(vessels);
}

}  // namespace hl

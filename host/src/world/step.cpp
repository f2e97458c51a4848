// The step: loads of every vessel (propulsion, AddForce, aerodynamics), then each root and stack
// propagated or stepped on the ground, contact, children placed, docking capture.
#include <algorithm>
#include <cmath>

#include "toolkit/bounded_int.h"
#include "runtime/registry.h"
#include "world/models.h"

namespace hl {

using world::Flight;
using world::Mat3;
using world::Superstructure;
using world::Vec3;

namespace world {
namespace {

// A vessel resting on the ground has no airflow (its flight state's air speed is 0): no air loads.
bool loadsNeedFlight(const PhysState& ps) { return !(ps.landed && ps.slide.x == 0 && ps.slide.y == 0); }

Loads loadsOf(PhysState& ps, const Vec3& thrustF, const Vec3& thrustTau) {
    Loads L;
    L.F = thrustF;
    L.tau = thrustTau;
    for (const ForceAt& fa : ps.forces) {
        L.F += fa.force;
        L.tau += cross(fa.force, fa.point);
    }
    if (loadsNeedFlight(ps)) aeroLoads(ps, flightOf(ps), L);
    return L;
}

// Whether the thrust of the step depends on the ambient pressure: only a burning thruster with a
// reference specific impulse reads it.
bool thrustReadsPressure(const PhysState& ps) {
    for (const Thruster& t : ps.thrusters)
        if (t.level > 0 && t.ispRef > 0 && t.pRef > 0) return true;
    return false;
}

// Buffers of the step, kept from one step to the next so that a steady step allocates nothing.
struct StepBuffers {
    std::vector<double> m0;
    std::vector<Loads> loads;
    std::vector<Superstructure*> done;
    std::vector<char> child;  // attached to a parent, from the loads on (nothing attaches in between)
};
StepBuffers& stepBuffers() {
    static StepBuffers b;
    return b;
}

}  // namespace
}  // namespace world

namespace world {
namespace {

// A state the integration refused: logged once for the vessel (for a stack, once for the stack) until a
// state of it is taken again.
void refuse(std::span<PhysState* const> members, const std::string& what) {
    bool logged = false;
    for (PhysState* p : members) logged = logged || p->stateRefused;
    if (!logged) fault("physics", "non-finite or out-of-bounds state refused for " + what);
    for (PhysState* p : members) p->stateRefused = true;
}

void take(PhysState& ps, const Body6& b) {
    ps.pos = b.pos;
    ps.vel = b.vel;
    ps.R = b.R;
    ps.omega = b.omega;
    ps.stateRefused = false;
}

// Where every port stands as the integration starts, for the capture at the closest approach.
void notePortStarts(std::span<PhysState* const> vessels) {
    for (PhysState* ps : vessels)
        for (Dock& dk : ps->docks) dk.startAt = ps->pos + ps->R * dk.pos;
}

// One integration of every root and stack over h, from mjd0 to mjdNew, then the ground contact, the
// children and the docking capture. The AddForce list is held (the caller clears it after the step).
void integrate(std::span<PhysState* const> vessels, double simdt, double mjd0, double mjdNew,
               bool logForces) {
    World& w = world();
    w.mjd = mjd0;
    size_t n = vessels.size();
    StepBuffers& buf = stepBuffers();
    std::vector<double>& m0 = buf.m0;
    std::vector<Loads>& loads = buf.loads;
    m0.assign(n, 0.0);
    loads.assign(n, Loads{});
    std::vector<char>& child = buf.child;
    child.assign(n, 0);
    // Thrust and drain of every vessel (children too), with the levels in force now.
    for (size_t i = 0; i < n; ++i) {
        PhysState& ps = *vessels[i];
        child[i] = ps.parent() != nullptr;
        if (ps.deleted) continue;
        m0[i] = ps.mass();
        // A root's loads need its flight state: found before the thrust (which moves nothing), so that
        // the ambient pressure the thrust reads is taken from it instead of computed apart.
        if (!child[i] && world::loadsNeedFlight(ps)) world::flightOf(ps);
        Vec3 F, tau;
        world::thrustAndDrain(ps, simdt, world::thrustReadsPressure(ps) ? world::pressureOf(ps) : 0, F, tau);
        if (child[i]) {
            ps.lastForces.clear();
            continue;  // passive: no force on anything
        }
        loads[i] = world::loadsOf(ps, F, tau);
        ps.lastForces = ps.forces;
    }
    if (PhysForceLog& log = physForceLog(); logForces && log.on) {
        hl::World* rw = CurrentWorld();
        for (size_t i = 0; i < n; ++i) {
            PhysState* ps = vessels[i];
            if (ps->deleted) continue;
            bool applied = !child[i];
            for (const world::ForceAt& fa : ps->forces)
                log.records.push_back({rw ? rw->steps + 1 : 0, rw ? rw->t : 0, world::nameOf(*ps),
                                       world::toV(fa.force), world::toV(fa.point), applied});
        }
    }
    // Roots.
    std::vector<Superstructure*>& done = buf.done;
    done.clear();
    for (size_t i = 0; i < n; ++i) {
        PhysState& ps = *vessels[i];
        if (ps.deleted || child[i]) continue;
        if (ps.super) {
            Superstructure* s = ps.super.get();
            if (std::find(done.begin(), done.end(), s) != done.end()) continue;
            done.push_back(s);
            s->recentre();
            Vec3 F, tau, drag;
            Mat3 damp = Mat3::zero();
            double M = 0, ggDamping = 0;
            for (auto& mb : s->members) {
                size_t k = std::find(vessels.begin(), vessels.end(), mb.ps) - vessels.begin();
                if (k >= n) continue;
                const world::Loads& L = loads[k];
                M += m0[k];
                Vec3 Fs = mb.rot * L.F;
                F += Fs;
                tau += mb.rot * L.tau + cross(Fs, mb.ofs);
                drag += L.drag;
                damp = damp + world::stackRotDrag(mb.rot, L.rotDamp);
                ggDamping += std::max(0.0, mb.ps->gravityGradientDamping);
            }
            Mat3 I = s->inertia();
            const Vec3 p0 = s->pos;
            Vec3 slide0;
            if (w.earthBody()) {
                slide0 = s->vel - surfaceVelocity(p0, mjd0);
                slide0 -= unit(p0) * dot(slide0, unit(p0));
            }
            tau += world::gravityGradientTorque(s->pos, s->vel, s->R, I, s->omega, ggDamping);
            world::Body6 b{s->pos, s->vel, s->R, s->omega};
            world::advance(b, M, I, s->R * F, tau, drag, damp, simdt, mjd0, mjdNew);
            if (world::finiteBody(b)) {
                s->pos = b.pos;
                s->vel = b.vel;
                s->R = b.R;
                s->omega = b.omega;
                for (auto& mb : s->members) mb.ps->stateRefused = false;
            } else {
                std::vector<PhysState*> ms;
                std::string names;
                for (auto& mb : s->members) {
                    ms.push_back(mb.ps);
                    names += (names.empty() ? "" : ", ") + std::string(world::nameOf(*mb.ps));
                }
                refuse(ms, "the docked stack of " + names);
            }
            s->placeMembers();
            world::stackContact(*s, p0, slide0, simdt, mjd0, mjdNew);
            continue;
        }
        if (ps.landed) {
            if (world::landedStep(ps, m0[i], loads[i], simdt, mjd0, mjdNew)) {
                // Lift-off: free flight from the surface velocity with this step's acceleration.
                const world::Loads& L = loads[i];
                world::Body6 b{ps.pos, ps.vel, ps.R, ps.omega};
                world::advance(b, m0[i], Mat3::diag(ps.pmi * m0[i]), ps.R * L.F, L.tau, L.drag,
                               Mat3::diag(L.rotDamp), simdt, mjd0, mjdNew);
                PhysState* self = &ps;
                if (world::finiteBody(b))
                    take(ps, b);
                else
                    refuse({&self, 1}, world::nameOf(ps));
                ps.groundContact = true;
            }
            continue;
        }
        world::Body6 b{ps.pos, ps.vel, ps.R, ps.omega};
        const world::Loads& L = loads[i];
        Mat3 I = Mat3::diag(ps.pmi * m0[i]);
        Vec3 tau = L.tau + world::gravityGradientTorque(ps.pos, ps.vel, ps.R, I, ps.omega,
                                                        std::max(0.0, ps.gravityGradientDamping));
        world::advance(b, m0[i], I, ps.R * L.F, tau, L.drag, Mat3::diag(L.rotDamp), simdt, mjd0, mjdNew);
        PhysState* self = &ps;
        if (world::finiteBody(b))
            take(ps, b);
        else
            refuse({&self, 1}, world::nameOf(ps));
    }
    w.mjd = mjdNew;
    // Ground contact of free single roots.
    for (size_t i = 0; i < n; ++i) {
        PhysState& ps = *vessels[i];
        if (ps.deleted || child[i] || ps.super || ps.landed) continue;
        world::contact(ps, mjdNew);
    }
    // Children follow their roots.
    for (size_t i = 0; i < n; ++i) {
        PhysState& ps = *vessels[i];
        if (ps.deleted || child[i]) continue;
        world::placeChildren(ps);
    }
    world::captureDocks(vessels);
}

}  // namespace
}  // namespace world

// A step longer than a second is integrated in equal sub-steps of at most a second, each with its own
// loads, contact, children and capture, so that orbits, landings and dockings keep at every time
// acceleration; the thrust levels and the AddForce list of the step hold over all of them.
void physStep(std::span<PhysState* const> vessels, double simdt, double mjdNew) {
    const double mjd0 = world::world().mjd;
    const int n = simdt > 1 ? BoundedInt(std::ceil(std::min(simdt, 1e7))) : 1;
    const double h = simdt / n;
    for (int k = 0; k < n; ++k) {
        const double a = k == 0 ? mjd0 : mjd0 + (mjdNew - mjd0) * k / n;
        const double b = k == n - 1 ? mjdNew : mjd0 + (mjdNew - mjd0) * (k + 1) / n;
        world::notePortStarts(vessels);
        world::integrate(vessels, h, a, b, k == 0);
    }
    for (PhysState* ps : vessels) ps->forces.clear();
}

}  // namespace hl

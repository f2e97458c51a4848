// Propulsion: thrust of the step and the propellant drain.
#include <algorithm>
#include <cmath>

#include "world/models.h"

namespace hl::world {

namespace {

double ispAt(const Thruster& t, double p) {
    if (t.ispRef > 0 && t.pRef > 0) return std::max(0.0, t.isp0 - (t.isp0 - t.ispRef) * p / t.pRef);
    return t.isp0;
}

// Per-tank and per-thruster figures of one vessel, kept between calls so that a step allocates nothing.
struct DrainBuffers {
    std::vector<double> demand, frac;
    std::vector<int> on, ti;
};
DrainBuffers& drainBuffers() {
    static DrainBuffers b;
    return b;
}

}  // namespace

// Thrust of the step (levels as they are now) and the propellant drain; forces in the vessel frame.
void thrustAndDrain(PhysState& ps, double dt, double p, Vec3& F, Vec3& tau) {
    DrainBuffers& buf = drainBuffers();
    const size_t nt = ps.tanks.size(), nth = ps.thrusters.size();
    if (buf.demand.size() < nt) {
        buf.demand.resize(nt);
        buf.frac.resize(nt);
    }
    if (buf.on.size() < nth) {
        buf.on.resize(nth);
        buf.ti.resize(nth);
    }
    if (ps.lastThrust.size() != nth) ps.lastThrust.assign(nth, Vec3{});
    // Through the lists' own pointers: nothing below resizes them.
    Thruster* const ths = ps.thrusters.data();
    Tank* const tanks = ps.tanks.data();
    Vec3* const last = ps.lastThrust.data();
    double* const demand = buf.demand.data();
    double* const frac = buf.frac.data();
    int* const on = buf.on.data();
    int* const ti = buf.ti.data();
    // The burning thrusters first; an idle one records no thrust (its tank is not looked up).
    size_t burning = 0;
    for (size_t i = 0; i < nth; ++i) {
        if (ths[i].level <= 0) {
            last[i] = Vec3{};
            continue;
        }
        on[burning++] = int(i);
    }
    for (size_t k = 0; k < nt; ++k) {
        demand[k] = 0;
        frac[k] = 1;
    }
    // Tank ids are unique: the tank where it was found last, else the search, finds the same one.
    auto tankIndex = [&](Thruster& t) -> int {
        if (t.tankAt < nt && tanks[t.tankAt].id == t.tank) return int(t.tankAt);
        for (size_t i = 0; i < nt; ++i)
            if (tanks[i].id == t.tank) {
                t.tankAt = static_cast<uint32_t>(i);
                return int(i);
            }
        return -1;
    };
    for (size_t j = 0; j < burning; ++j) {
        Thruster& t = ths[on[j]];
        const int k = tankIndex(t);
        ti[j] = k;
        if (k < 0) {
            last[on[j]] = Vec3{};
            continue;
        }
        if (t.isp0 <= 0 || t.maxThrust <= 0) continue;
        const Tank& tk = tanks[k];
        demand[k] += t.level * t.maxThrust / (tk.efficiency * t.isp0) * dt;
    }
    for (size_t k = 0; k < nt; ++k) {
        Tank& tk = tanks[k];
        double used = demand[k];
        if (used > tk.mass) {
            frac[k] = used > 0 ? tk.mass / used : 0;
            used = tk.mass;
        }
        tk.mass = std::max(0.0, tk.mass - used);
        tk.flow = dt > 0 ? used / dt : 0;
    }
    Vec3 sumF = F, sumTau = tau;
    for (size_t j = 0; j < burning; ++j) {
        const int k = ti[j];
        if (k < 0) continue;
        const size_t i = size_t(on[j]);
        Thruster& t = ths[i];
        if (t.isp0 <= 0 || t.maxThrust <= 0 || demand[k] <= 0) {
            last[i] = Vec3{};
            continue;
        }
        double th = t.level * t.maxThrust * ispAt(t, p) / t.isp0 * frac[k];
        if (!t.unitValid) {
            t.unitDir = unit(t.dir);
            t.unitValid = true;
        }
        Vec3 f = t.unitDir * th;
        last[i] = f;
        sumF += f;
        sumTau += cross(f, t.pos);
    }
    F = sumF;
    tau = sumTau;
}

}  // namespace hl::world

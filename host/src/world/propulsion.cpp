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
    std::vector<double>& demand = buf.demand;
    std::vector<double>& frac = buf.frac;
    const size_t nt = ps.tanks.size(), nth = ps.thrusters.size();
    if (demand.size() < nt) {
        demand.resize(nt);
        frac.resize(nt);
    }
    for (size_t k = 0; k < nt; ++k) {
        demand[k] = 0;
        frac[k] = 1;
    }
    // Tank ids are unique: the tank where it was found last, else the search, finds the same one.
    auto tankIndex = [&](Thruster& t) -> int {
        if (t.tankAt < nt && ps.tanks[t.tankAt].id == t.tank) return int(t.tankAt);
        for (size_t i = 0; i < nt; ++i)
            if (ps.tanks[i].id == t.tank) {
                t.tankAt = static_cast<uint32_t>(i);
                return int(i);
            }
        return -1;
    };
    // The burning thrusters and their tanks; an idle one is skipped in both passes (its tank is not looked
    // up) and records no thrust.
    std::vector<int>& on = buf.on;
    std::vector<int>& ti = buf.ti;
    if (on.size() < nth) {
        on.resize(nth);
        ti.resize(nth);
    }
    size_t burning = 0;
    if (ps.lastThrust.size() != nth) ps.lastThrust.assign(nth, Vec3{});
    for (size_t i = 0; i < nth; ++i) {
        Thruster& t = ps.thrusters[i];
        const int k = t.level <= 0 ? -1 : tankIndex(t);
        if (k < 0) {
            ps.lastThrust[i] = Vec3{};
            continue;
        }
        on[burning] = int(i);
        ti[burning] = k;
        ++burning;
        if (t.isp0 <= 0 || t.maxThrust <= 0) continue;
        const Tank& tk = ps.tanks[k];
        demand[k] += t.level * t.maxThrust / (tk.efficiency * t.isp0) * dt;
    }
    for (size_t k = 0; k < nt; ++k) {
        Tank& tk = ps.tanks[k];
        double used = demand[k];
        if (used > tk.mass) {
            frac[k] = used > 0 ? tk.mass / used : 0;
            used = tk.mass;
        }
        tk.mass = std::max(0.0, tk.mass - used);
        tk.flow = dt > 0 ? used / dt : 0;
    }
    for (size_t j = 0; j < burning; ++j) {
        const size_t i = size_t(on[j]);
        const int k = ti[j];
        Thruster& t = ps.thrusters[i];
        if (t.isp0 <= 0 || t.maxThrust <= 0 || demand[k] <= 0) {
            ps.lastThrust[i] = Vec3{};
            continue;
        }
        double th = t.level * t.maxThrust * ispAt(t, p) / t.isp0 * frac[k];
        if (!t.unitValid || !sameBits(&t.unitDirOf, &t.dir, 3)) {
            t.unitDir = unit(t.dir);
            t.unitDirOf = t.dir;
            t.unitValid = true;
        }
        Vec3 f = t.unitDir * th;
        ps.lastThrust[i] = f;
        F += f;
        tau += cross(f, t.pos);
    }
}

}  // namespace hl::world

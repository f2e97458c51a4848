// Aerodynamics: drag elements, cross sections, airfoils, rotational drag and the implicit heavy drag.
#include <algorithm>
#include <cmath>

#include "runtime/registry.h"
#include "world/models.h"

namespace hl::world {

void aeroLoads(PhysState& ps, const Flight& f, Loads& L) {
    if (!f.hasBody || f.atm.rho <= 0) return;
    double s = len(f.u);
    if (s <= 0) return;
    Vec3 u = tmul(ps.R, f.u);  // vessel frame
    Vec3 uh = u / s;
    double rho = f.atm.rho, q = 0.5 * rho * s * s;
    Vec3 D;  // vessel frame
    if (ps.airfoils.empty()) {
        double cwz = u.z >= 0 ? ps.cwZp : ps.cwZn;
        D += Vec3{-0.5 * rho * s * u.x * ps.cwX * ps.crossSections.x,
                  -0.5 * rho * s * u.y * ps.cwY * ps.crossSections.y,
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
        double mu = -1;  // the air's viscosity, found for the first airfoil
        for (size_t k = 0; k < ps.airfoils.size(); ++k) {
            const Airfoil& a = ps.airfoils[k];
            if (!a.func) continue;
            if (mu < 0) mu = viscosity(f.atm.T);
            double re = rho * s * a.chord / mu;
            double cl = 0, cm = 0, cd = 0, angle = a.orientation == 0 ? aoa : slip;
            a.func(ps.iface, angle, mach, re, a.context, &cl, &cm, &cd);
            if (PhysForceLog& log = physForceLog(); log.airfoilsOn) {
                hl::World* rw = CurrentWorld();
                log.airfoilCalls.push_back(
                    {rw ? rw->steps + 1 : 0, nameOf(ps), int(k), a.orientation, angle, mach, re, cl, cm, cd});
            }
            if (!std::isfinite(cl) || !std::isfinite(cm) || !std::isfinite(cd)) continue;
            Vec3 ldir = a.orientation == 0 ? unit(Vec3{0, u.z, -u.y}) : unit(Vec3{u.z, 0, -u.x});
            Vec3 fl = ldir * (q * a.area * cl), fd = uh * (-q * a.area * cd);
            L.F += fl;
            D += fd;
            L.tau += cross(fl + fd, a.ref);
            double mom = q * a.area * a.chord * cm;
            if (a.orientation == 0)
                L.tau.x += mom;
            else
                L.tau.y += mom;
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
    L.rotDamp += Vec3{std::max(0.0, ps.rotDrag.x * k), std::max(0.0, ps.rotDrag.y * k),
                      std::max(0.0, ps.rotDrag.z * k)};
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

// A docked stack turns as one body: each member's per-axis damping acts about its own axes.
Mat3 stackRotDrag(const Mat3& memberRot, Vec3 rotDamp) {
    return memberRot * Mat3::diag(rotDamp) * transpose(memberRot);
}

}  // namespace hl::world

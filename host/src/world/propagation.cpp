// Propagation: translation (leapfrog, then the implicit drag) and rotation of a rigid body.
#include <algorithm>
#include <cmath>

#include "world/models.h"

namespace hl::world {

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

}  // namespace hl::world

// Gravity: point mass from the body's centre, and the gravity-gradient torque on a body of finite size.
#include <algorithm>
#include <cmath>

#include "world/models.h"

namespace hl::world {

Vec3 gravity(Vec3 pos) {
    double gm = world().gm();
    double r2 = dot(pos, pos);
    if (gm <= 0 || r2 <= 0) return {};
    return pos * (-gm / (r2 * std::sqrt(r2)));
}

Vec3 gravityGradientTorque(Vec3 pos, Vec3 vel, const Mat3& R, const Mat3& I, Vec3 omega, double damping) {
    double gm = world().gm();
    double r2 = dot(pos, pos);
    if (gm <= 0 || r2 <= 0) return {};
    double r = std::sqrt(r2);
    Vec3 rb = tmul(R, pos / r);  // unit radial, vessel frame
    // 3 mu / r^3 * rhat x (I rhat) in a right-handed frame; the vessel frame is left-handed, where a
    // torque is F x r (C7), so the operands swap.
    Vec3 tau = cross(I * rb, rb) * (3 * gm / (r2 * r));
    if (damping > 0) {
        // The local vertical frame turns with the orbital rate (v x r) / r^2 (point velocity r x w).
        Vec3 wLocal = tmul(R, cross(vel, pos) / r2);
        tau -= (omega - wLocal) * damping;
    }
    return tau;
}

}  // namespace hl::world

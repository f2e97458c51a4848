// Gravity: point mass from the body's centre.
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

}  // namespace hl::world

// Status records, default-state scenario lines and placement.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "runtime/files.h"
#include "runtime/registry.h"
#include "runtime/scenario.h"
#include "world/internal.h"

namespace hl {

using world::Mat3;
using world::Vec3;

namespace {

// R = Rx(a) Ry(b) Rz(c).
Mat3 fromAngles(Vec3 a) {
    double ca = std::cos(a.x), sa = std::sin(a.x), cb = std::cos(a.y), sb = std::sin(a.y), cc = std::cos(a.z),
           sc = std::sin(a.z);
    // Each matrix is given by its columns. The product's first row is (cos b cos c, -cos b sin c,
    // sin b) and its last column (sin b, -sin a cos b, cos a cos b); toAngles reads the angles
    // back from these entries, so a change of order or sign here must be made there too.
    Mat3 rx = Mat3::cols({1, 0, 0}, {0, ca, sa}, {0, -sa, ca});
    Mat3 ry = Mat3::cols({cb, 0, -sb}, {0, 1, 0}, {sb, 0, cb});
    Mat3 rz = Mat3::cols({cc, sc, 0}, {-sc, cc, 0}, {0, 0, 1});
    return rx * ry * rz;
}

// Near b = +-90 degrees R fixes a and c only through cos b, and asin loses b: there b is taken from its sine
// and cosine, c from the entries that carry cos b (their rounding moves the rotation by no more than its
// own), and a, given c, from the entries that do not (R11 and R21 hold a turned by c, in a sense set by sin
// b), so that the rotation comes back to its last digits even where a and c alone do not. At the lock itself
// only the sum (or difference) of a and c is left, and the vessel is written with c = 0 (the rotation moves
// by at most 2 * kAtLock).
constexpr double kNearLock = 1e-4;  // cos b
constexpr double kAtLock = 1e-15;

Vec3 toAngles(const Mat3& R) {
    // The root gives cos b without its sign, so b always comes back within -90 to 90 degrees. An
    // input of (0, 100, 0) degrees returns as b = 80 with a and c turned by half a circle: other
    // angles, same rotation.
    const double cb = std::sqrt(R.m[0][0] * R.m[0][0] + R.m[0][1] * R.m[0][1]);
    if (cb >= kNearLock)
        return {std::atan2(-R.m[1][2], R.m[2][2]), std::asin(std::clamp(R.m[0][2], -1.0, 1.0)),
                std::atan2(-R.m[0][1], R.m[0][0])};
    // Rounding can leave the entry just outside -1 to 1, so it is clamped.
    const double sb = std::clamp(R.m[0][2], -1.0, 1.0);
    // At the lock a = 30, b = 90, c = 20 degrees gives R11 = cos 50 and R21 = sin 50, so the
    // result is (50, 90, 0). With b = -90 the same a and c leave their difference, and a comes
    // back as 10.
    const double c = cb >= kAtLock ? std::atan2(-R.m[0][1], R.m[0][0]) : 0;
    const double cc = std::cos(c), sc = std::sin(c);
    // [R11 R21] = [[cc, -sb sc], [sb sc, cc]] [cos a, sin a]; the matrix is a rotation scaled by nearly 1.
    const double a = std::atan2(cc * R.m[2][1] - sb * sc * R.m[1][1], cc * R.m[1][1] + sb * sc * R.m[2][1]);
    return {a, std::atan2(R.m[0][2], cb), c};
}

// A rotation made from angles rounds each of its entries, and for about one attitude in six the angles of
// that rotation come out other doubles than the ones it was made from: such a save, loaded and saved
// again, would not give the same text. Then the angles are moved, one at a time, to near values that the
// reader turns into a rotation with the same angles. Off the lock the second angle depends on itself alone
// and each other one on itself and the second; near it the second and the third depend on each other and
// the first on all three: so the second goes first, the first last. A small angle may need a move of far
// more than its last digits (the rounding of the large entries stays the same over many of its values), or
// none may read back until an angle before it moves too: each but the last tries a few values in turn.
// The smallest move is looked for first, up to 1e-7 rad for each angle.
constexpr double kSavedMoves[] = {1e-15, 1e-13, 1e-11, 1e-9, 1e-7};  // rad
constexpr int kOrder[3] = {1, 2, 0};
constexpr int kValuesTried = 8;

Vec3 asRead(Vec3 rad) {
    Vec3 d = rad / world::kDeg;
    for (double* v : {&d.x, &d.y, &d.z})
        if (*v == 0) *v = 0;  // written without its sign
    return d;
}

// Whether the angles (deg) of `which` (bits 0 to 2 for the first to the third) read back as they are.
bool readsBack(Vec3 deg, int which, Vec3* again = nullptr) {
    const Vec3 a = asRead(toAngles(fromAngles(deg * world::kDeg)));
    if (again) *again = a;
    return (!(which & 1) || a.x == deg.x) && (!(which & 2) || a.y == deg.y) && (!(which & 4) || a.z == deg.z);
}

// The i-th value tried for an angle first at `from` (deg): itself, its 16 neighbouring doubles on either
// side, then steps growing by 10 % on either side; NaN past the largest move (deg).
double triedValue(double from, int i, double largest) {
    const double ulp = std::nextafter(std::abs(from), 1e300) - std::abs(from);
    const double sign = i % 2 ? 1 : -1;
    const double step = i <= 32 ? (i + 1) / 2 * ulp : std::max(16 * ulp, 1e-20) * std::pow(1.1, (i - 31) / 2);
    return step <= largest ? from + sign * step : std::nan("");
}

// Angles kOrder[stage..] of d moved from `first` until all read back.
bool readBackFrom(Vec3& d, const Vec3& first, double largest, int stage, int which) {
    const int k = kOrder[stage];
    which |= 1 << k;
    double& angle = (&d.x)[k];
    for (int i = 0, kept = 0;; ++i) {
        const double v = triedValue((&first.x)[k], i, largest);
        if (std::isnan(v)) return false;
        for (int later = stage + 1; later < 3; ++later) (&d.x)[kOrder[later]] = (&first.x)[kOrder[later]];
        // The value, or else what the reader's rotation makes of it (often one that reads back, where
        // the value itself lies between two that do).
        angle = v;
        Vec3 again;
        if (!readsBack(d, which, &again)) {
            angle = (&again.x)[k];
            if (!(std::abs(angle - (&first.x)[k]) <= largest) || !readsBack(d, which)) continue;
        }
        if (stage == 2 || readBackFrom(d, first, largest, stage + 1, which)) return true;
        if (++kept == kValuesTried) return false;
    }
}

Vec3 savedAngles(const Mat3& R) {
    const Vec3 first = asRead(toAngles(R));
    if (readsBack(first, 7)) return first;
    for (double largest : kSavedMoves) {
        Vec3 d = first;
        if (readBackFrom(d, first, largest / world::kDeg, 0, 0)) return d;
    }
    return first;
}

std::string num(double v) { return FormatDouble(v); }
std::string vec(Vec3 v) { return num(v.x) + " " + num(v.y) + " " + num(v.z); }
std::string mat(const Mat3& m) {
    std::string s;
    for (const auto& row : m.m)
        for (double v : row) s += (s.empty() ? "" : " ") + num(v);
    return s;
}

// The RPOS, RVEL, AROT and VROT lines of a free state, as the save writes them.
std::string freeStateText(Vec3 pos, Vec3 vel, const Mat3& R, Vec3 omega) {
    return vec(pos) + " " + vec(vel) + " " + vec(toAngles(R) / world::kDeg) + " " + vec(omega / world::kDeg);
}

// The member of a stack that writes its DOCKSTACK line: the one earliest in the save.
bool writesStack(const PhysState& ps) {
    if (!ps.super) return false;
    const PhysState* first = nullptr;
    for (const auto& mb : ps.super->members)
        if (!first || (mb.ps->rec && first->rec && mb.ps->rec->creationIndex < first->rec->creationIndex))
            first = mb.ps;
    return first == &ps;
}

// DOCKSTACK: position, velocity, attitude (9), spin (3), then per member its name, rotation (9), offset (3).
std::string stackText(const world::Superstructure& s) {
    std::string t = vec(s.pos) + " " + vec(s.vel) + " " + mat(s.R) + " " + vec(s.omega);
    for (const auto& mb : s.members)
        t += std::string(" ") + world::nameOf(*mb.ps) + " " + mat(mb.rot) + " " + vec(mb.ofs);
    return t;
}

bool readStack(const std::vector<std::string_view>& w, world::DefaultState::StackLine& out) {
    constexpr size_t head = 18, each = 13;
    if (w.size() < 1 + head + each || (w.size() - 1 - head) % each != 0) return false;
    size_t k = 1;
    auto number = [&](double& v, double limit) {
        return ParseDouble(w[k++], v) && std::isfinite(v) && std::abs(v) <= limit;
    };
    auto vector = [&](Vec3& v, double limit) {
        return number(v.x, limit) && number(v.y, limit) && number(v.z, limit);
    };
    // A rotation's entries lie within 1; a little more is left to its roundings.
    auto matrix = [&](Mat3& m) {
        for (auto& row : m.m)
            for (double& v : row)
                if (!number(v, 1.5)) return false;
        return true;
    };
    world::DefaultState::StackLine s;
    if (!vector(s.pos, world::kMaxDistance) || !vector(s.vel, world::kMaxSpeed) || !matrix(s.R) ||
        !vector(s.omega, world::kMaxRate * world::kDeg))
        return false;
    while (k < w.size()) {
        world::DefaultState::StackLine::Member m;
        m.name = std::string(w[k++]);
        if (m.name.size() > kMaxVesselName || !matrix(m.rot) || !vector(m.ofs, world::kMaxDistance))
            return false;
        s.members.push_back(std::move(m));
    }
    s.present = true;
    out = std::move(s);
    return true;
}

// Exactly n finite numbers after the key, each of magnitude at most `limit`.
bool readNumbers(const std::vector<std::string_view>& w, double* out, size_t n, double limit) {
    // w[0] is the key, so a missing word and a surplus one both refuse the line.
    if (w.size() != n + 1) return false;
    // The finite test is needed beside the limit, because a NaN compares false with it and would
    // pass. When a later word fails, the earlier entries of out are already written, so callers
    // read into locals and store them only on success.
    for (size_t i = 0; i < n; ++i)
        if (!ParseDouble(w[i + 1], out[i]) || !std::isfinite(out[i]) || std::abs(out[i]) > limit)
            return false;
    return true;
}

bool readVec(const std::vector<std::string_view>& w, Vec3& v, double limit) {
    double a[3];
    if (!readNumbers(w, a, 3, limit)) return false;
    v = {a[0], a[1], a[2]};
    return true;
}

// Bounds of what a scenario may give: beyond them the state could not be flown (an altitude or an
// orbit overflows, a mass makes every force vanish).
using world::kMaxDistance;
using world::kMaxRate;
using world::kMaxSpeed;
constexpr double kMaxAngle = 1e6;  // deg
constexpr double kMaxMass = 1e12;  // kg
// A free vessel stands below the surface by no more than its own size (touchdown points, attachments),
// which the ground contact lifts out of; far deeper the gravity of the step before that contact grows
// without bound towards the centre.
constexpr double kMaxDepth = 10e3;  // m

}  // namespace

// Fills the caller's record from the vessel. The flag, list pointers and list sizes in vs are
// inputs and must be set before the call; angles are in radians.
void physGetStatus(const PhysState& ps, VESSELSTATUS2& vs) {
    const world::World& w = world::world();
    vs.rbody = world::earthHandle();
    // A member of a stack or an attached child reports 0 even with its landed flag set, since its
    // place then follows from the stack or the parent.
    vs.status = ps.landed && !ps.parent() && !ps.super ? 1 : 0;
    vs.rpos = world::toV(ps.pos);
    vs.rvel = world::toV(ps.vel);
    vs.vrot = world::toV(ps.omega);
    vs.arot = world::toV(toAngles(ps.R));
    if (vs.status == 1) {
        vs.surf_lng = ps.lng;
        vs.surf_lat = ps.lat;
        vs.surf_hdg = ps.hdg;
    } else if (w.earthBody()) {
        double r;
        // Off the ground the surface coordinates are worked out from the position at the world's
        // current date, instead of being taken from the stored lng, lat and hdg.
        world::equPos(ps.pos, w.mjd, vs.surf_lng, vs.surf_lat, r);
        vs.surf_hdg = world::headingOf(ps);
    } else {
        vs.surf_lng = vs.surf_lat = vs.surf_hdg = 0;
    }
    // Lists only when asked and when the caller gave room.
    if ((vs.flag & VS_FUELLIST) && vs.fuel) {
        // nfuel comes in as the room in the array and goes out as the number of entries written:
        // room for 4 with 2 tanks returns 2, room for 1 returns 1. A caller that reuses the record
        // has to set the room again.
        DWORD n = std::min<DWORD>(vs.nfuel, DWORD(ps.tanks.size()));
        for (DWORD i = 0; i < n; ++i) {
            const world::Tank& t = ps.tanks[i];
            // The level is a fraction of capacity; a tank without capacity reports 0 instead of
            // dividing by zero.
            vs.fuel[i] = {i, t.capacity > 0 ? t.mass / t.capacity : 0};
        }
        vs.nfuel = n;
    }
    if ((vs.flag & VS_THRUSTLIST) && vs.thruster) {
        DWORD n = std::min<DWORD>(vs.nthruster, DWORD(ps.thrusters.size()));
        for (DWORD i = 0; i < n; ++i) vs.thruster[i] = {i, ps.thrusters[i].level};
        vs.nthruster = n;
    }
}

// Applies a whole record: placement first, then propellant and thruster levels, then the stack and
// the children, which take their places from the vessel's new state.
void physSetStatus(PhysState& ps, const VESSELSTATUS2& vs) {
    const world::World& w = world::world();
    if (vs.status == 1) {
        // Only the fields of the chosen branch are tested, and before anything is written, so a
        // refused record leaves the vessel as it was, tanks and thrusters included.
        if (!std::isfinite(vs.surf_lng) || !std::isfinite(vs.surf_lat) || !std::isfinite(vs.surf_hdg)) {
            world::fault("bad-input", std::string("DefSetStateEx ") + world::nameOf(ps));
            return;
        }
        ps.slide = {};
        if (w.earthBody()) world::placeLanded(ps, vs.surf_lng, vs.surf_lat, vs.surf_hdg, w.mjd);
    } else {
        if (!world::finite(vs.rpos) || !world::finite(vs.rvel) || !world::finite(vs.arot) ||
            !world::finite(vs.vrot)) {
            world::fault("bad-input", std::string("DefSetStateEx ") + world::nameOf(ps));
            return;
        }
        // physStep sends a vessel with this flag to the ground step, so it must be cleared for the
        // new state to fly freely.
        ps.landed = false;
        ps.groundContact = false;
        ps.slide = {};
        ps.pos = world::V(vs.rpos);
        ps.vel = world::V(vs.rvel);
        ps.R = fromAngles(world::V(vs.arot));
        ps.omega = world::V(vs.vrot);
    }
    if (vs.fuel)
        for (DWORD i = 0; i < vs.nfuel; ++i)
            if (vs.fuel[i].idx < ps.tanks.size() && std::isfinite(vs.fuel[i].level)) {
                // Entries with an unknown index or a non-finite level are skipped one by one and
                // the rest still apply. With a capacity of 400, a level of 0.25 sets a mass of 100
                // and a level of 1.5 is cut to the full 400.
                world::Tank& t = ps.tanks[vs.fuel[i].idx];
                t.mass = std::clamp(vs.fuel[i].level, 0.0, 1.0) * t.capacity;
            }
    if (vs.thruster)
        for (DWORD i = 0; i < vs.nthruster; ++i)
            if (vs.thruster[i].idx < ps.thrusters.size() && std::isfinite(vs.thruster[i].level))
                ps.thrusters[vs.thruster[i].idx].level = std::clamp(vs.thruster[i].level, 0.0, 1.0);
    // Runs after the list, so the reset wins over levels given in the same record.
    if (vs.flag & VS_THRUSTRESET)
        for (auto& t : ps.thrusters) t.level = 0;
    if (ps.super) {
        // A docked member moves its stack with it.
        world::Superstructure& s = *ps.super;
        for (auto& mb : s.members)
            if (mb.ps == &ps) {
                // Solves the stack's frame from this member: the member's attitude is s.R * mb.rot
                // and its position s.pos + s.R * mb.ofs, both inverted here. The order counts, as
                // the position needs the new s.R and the velocity needs the new s.omega as well.
                s.R = ps.R * transpose(mb.rot);
                s.pos = ps.pos - s.R * mb.ofs;
                s.omega = mb.rot * ps.omega;
                // Takes off the velocity that the stack's spin gives a point at mb.ofs. The offset
                // comes first in the product, the same sense as cross(force, point) for torques in
                // the step.
                s.vel = ps.vel - s.R * world::cross(mb.ofs, s.omega);
            }
        // Places the members again from the new stack frame, so the docked partners move along
        // with this vessel.
        s.placeMembers();
    }
    world::placeChildren(ps);
}

bool physParseLine(world::DefaultState& ds, std::string_view line) {
    auto w = SplitWords(line);
    if (w.empty()) return false;
    std::string_view key = w[0];
    auto refuse = [&](const std::string& why) {
        if (ds.error.empty()) ds.error = std::string(key) + " " + why;
        return true;
    };
    if (key == "STATUS") {
        if (w.size() < 2 || (w[1] != "Landed" && w[1] != "Orbiting"))
            return refuse("needs Landed or Orbiting and a body");
        ds.hasStatus = true;
        ds.landed = w[1] == "Landed";
        ds.body = w.size() > 2 ? std::string(w[2]) : std::string();
    } else if (key == "RPOS") {
        Vec3 v;
        if (!readVec(w, v, kMaxDistance)) return refuse("needs three numbers of at most 1e13 m");
        const world::Body* e = world::world().earthBody();
        if (e && world::len(v) < e->radius - kMaxDepth)
            return refuse("inside the body, more than 10 km below its surface");
        ds.rpos = v;
        ds.hasRpos = true;
    } else if (key == "RVEL") {
        Vec3 v;
        if (!readVec(w, v, kMaxSpeed) || world::len(v) > kMaxSpeed)
            return refuse("needs three numbers, a speed below light's");
        ds.rvel = v;
    } else if (key == "AROT") {
        Vec3 v;
        if (!readVec(w, v, kMaxAngle)) return refuse("needs three angles of at most 1e6 degrees");
        ds.arotDeg = v;
    } else if (key == "VROT") {
        Vec3 v;
        if (!readVec(w, v, kMaxRate) || world::len(v) > kMaxRate)
            return refuse("needs three rates, a spin of at most 1e6 degrees per second");
        ds.vrotDeg = v;
    } else if (key == "POS") {
        double a[2];
        if (!readNumbers(w, a, 2, 360) || std::abs(a[1]) > 90)
            return refuse("needs a longitude from -360 to 360 and a latitude from -90 to 90 degrees");
        ds.lngDeg = a[0];
        ds.latDeg = a[1];
    } else if (key == "HEADING") {
        double h;
        if (!readNumbers(w, &h, 1, 360)) return refuse("needs one angle from -360 to 360 degrees");
        ds.hdgDeg = h;
    } else if (key == "SLIDE") {
        double a[2];
        if (!readNumbers(w, a, 2, kMaxSpeed)) return refuse("needs two speeds east and north, below light's");
        ds.slideEast = a[0];
        ds.slideNorth = a[1];
    } else if (key == "PRPLEVEL" || key == "THLEVEL") {
        std::vector<std::pair<int, double>> items;
        for (size_t i = 1; i < w.size(); ++i) {
            std::string_view item = w[i];
            size_t colon = item.find(':');
            long long idx = -1;
            double v = 0;
            if (colon == std::string_view::npos || !ParseInt(item.substr(0, colon), idx) || idx < 0 ||
                idx > 65535 || !ParseDouble(item.substr(colon + 1), v) || !std::isfinite(v))
                return refuse("needs items index:level");
            items.push_back({int(idx), v});
        }
        auto& list = key == "PRPLEVEL" ? ds.prp : ds.th;
        list.insert(list.end(), items.begin(), items.end());
    } else if (key == "DOCKINFO") {
        std::vector<world::DefaultState::DockLine> docks;
        for (size_t i = 1; i < w.size(); ++i) {
            std::string_view item = w[i];
            size_t colon = item.find(':'), comma = item.find(',');
            long long p = -1, q = -1;
            if (colon == std::string_view::npos || comma == std::string_view::npos || comma < colon ||
                !ParseInt(item.substr(0, colon), p) ||
                !ParseInt(item.substr(colon + 1, comma - colon - 1), q) || p < 0 || q < 0 || p > 65535 ||
                q > 65535 || comma + 1 >= item.size() || item.size() - comma - 1 > kMaxVesselName)
                return refuse("needs items port:port,vessel");
            docks.push_back({int(p), int(q), std::string(item.substr(comma + 1))});
        }
        ds.docks.insert(ds.docks.end(), docks.begin(), docks.end());
    } else if (key == "DOCKSTACK") {
        if (!readStack(w, ds.stack))
            return refuse(
                "needs a stack's position, velocity, attitude and spin, then for each member its "
                "name, rotation and offset");
    } else if (key == "EMPTYMASS") {
        double m;
        if (!readNumbers(w, &m, 1, kMaxMass) || !(m > 0))
            return refuse("needs one mass above 0 and at most 1e12 kg");
        ds.hasEmptyMass = true;
        ds.emptyMass = m;
    } else {
        return false;
    }
    return true;
}

void physApplyDefault(PhysState& ps, const world::DefaultState& ds) {
    if (ds.hasEmptyMass) ps.emptyMass = ds.emptyMass;
    VESSELSTATUS2 vs{};
    vs.version = 2;
    if (ds.landed) {
        vs.status = 1;
        vs.surf_lng = ds.lngDeg * world::kDeg;
        vs.surf_lat = ds.latDeg * world::kDeg;
        vs.surf_hdg = ds.hdgDeg * world::kDeg;
    } else {
        vs.status = 0;
        vs.rpos = world::toV(ds.rpos);
        vs.rvel = world::toV(ds.rvel);
        vs.arot = world::toV(ds.arotDeg * world::kDeg);
        vs.vrot = world::toV(ds.vrotDeg * world::kDeg);
    }
    physSetStatus(ps, vs);
    // A vessel sliding on the ground goes on sliding, its children with it.
    if (ds.landed && ps.landed && !ps.parent() && (ds.slideEast != 0 || ds.slideNorth != 0)) {
        ps.slide = {ds.slideEast, ds.slideNorth, 0};
        world::placeLanded(ps, ps.lng, ps.lat, ps.hdg, world::world().mjd);
        world::placeChildren(ps);
    }
    for (auto [i, f] : ds.prp)
        if (i < int(ps.tanks.size())) ps.tanks[i].mass = std::clamp(f, 0.0, 1.0) * ps.tanks[i].capacity;
    for (auto [i, l] : ds.th)
        if (i < int(ps.thrusters.size())) ps.thrusters[i].level = std::clamp(l, 0.0, 1.0);
    ps.pendingDocks = ds.docks;
    ps.pendingStack = ds.stack;
}

std::vector<PhysState*> physRestoreDocking(std::span<PhysState* const> vessels,
                                           const std::function<PhysState*(std::string_view)>& lookup) {
    struct Loaded {
        Vec3 pos, vel, omega;
        Mat3 R, readR;
    };
    std::vector<Loaded> loaded;
    for (PhysState* p : vessels) {
        const Mat3 readR = p->R;
        // A vessel to dock takes its attitude and spin as its save reads them back (position and velocity
        // read back to the bit), so that the stack placed from it is the same when the save is loaded.
        if (!p->pendingDocks.empty() && !p->landed) {
            p->R = fromAngles((toAngles(p->R) / world::kDeg) * world::kDeg);
            const bool spins = p->omega.x != 0 || p->omega.y != 0 || p->omega.z != 0;
            p->omega = spins ? (p->omega / world::kDeg) * world::kDeg : Vec3{};
        }
        loaded.push_back({p->pos, p->vel, p->omega, p->R, readR});
    }
    auto indexOf = [&](const PhysState* p) {
        return size_t(std::find(vessels.begin(), vessels.end(), p) - vessels.begin());
    };
    // The member of a vessel's stack earliest in the file.
    auto firstOf = [&](const PhysState& p) {
        if (!p.super) return indexOf(&p);
        size_t first = vessels.size();
        for (const auto& mb : p.super->members) first = std::min(first, indexOf(mb.ps));
        return first;
    };
    for (PhysState* pp : vessels) {
        PhysState& ps = *pp;
        // The partner named here comes later unless it already docked us.
        for (const auto& d : ps.pendingDocks) {
            PhysState* o = lookup(d.target);
            if (!o || o == &ps || d.port < 0 || d.port >= int(ps.docks.size())) continue;
            if (ps.docks[d.port].mate) continue;
            bool mutual = false;
            for (const auto& od : o->pendingDocks)
                if (od.port == d.targetPort && od.targetPort == d.port && lookup(od.target) == &ps)
                    mutual = true;
            if (!mutual) {
                world::fault("dockinfo", std::string(world::nameOf(ps)) + " " + d.target);
                continue;
            }
            // The side holding the earlier vessel stays, and gives the stack its motion.
            world::dock(ps, d.port, *o, d.targetPort, firstOf(ps) <= firstOf(*o), true);
        }
    }
    // Beyond the roundings of the rigid motion from the first member to p.
    auto agrees = [&](const PhysState& p, const Loaded& l, const Loaded& first) {
        const double reach = world::len(p.omega) * world::len(p.pos - first.pos);
        const double tolVel = 1e-9 * (world::len(first.vel) + reach) + 1e-9;
        const double tolRate = 1e-9 * world::len(p.omega) + 1e-15;
        return world::len(p.vel - l.vel) <= tolVel && world::len(p.omega - l.omega) <= tolRate;
    };
    // A stack whose own line fits what its members read takes it whole, and its members their places in
    // it: it flies on as the flight it was saved from did, to the bit.
    std::vector<const world::Superstructure*> adopted;
    for (size_t i = 0; i < vessels.size(); ++i) {
        const world::DefaultState::StackLine line = std::move(vessels[i]->pendingStack);
        vessels[i]->pendingStack = {};
        if (!line.present) continue;
        world::Superstructure* s = vessels[i]->super.get();
        std::vector<world::Superstructure::Member> members;
        bool fits = s && line.members.size() == s->members.size();
        for (size_t k = 0; fits && k < line.members.size(); ++k) {
            const auto& lm = line.members[k];
            auto it = std::find_if(s->members.begin(), s->members.end(),
                                   [&](const auto& mb) { return lm.name == world::nameOf(*mb.ps); });
            fits = it != s->members.end() && std::none_of(members.begin(), members.end(),
                                                          [&](const auto& mb) { return mb.ps == it->ps; });
            if (!fits) break;
            // Where the line puts it against what its own lines read.
            PhysState& p = *it->ps;
            const Loaded& l = loaded[indexOf(&p)];
            PhysState placed = PhysState();
            placed.R = line.R * lm.rot;
            placed.pos = line.pos + line.R * lm.ofs;
            placed.vel = line.vel + line.R * world::cross(lm.ofs, line.omega);
            placed.omega = world::tmul(lm.rot, line.omega);
            double turn = 0;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    turn = std::max(turn, std::abs(placed.R.m[r][c] - l.readR.m[r][c]));
            fits = world::len(placed.pos - l.pos) <= 1e-9 * world::len(l.pos) + 1e-6 && turn <= 1e-9 &&
                   agrees(placed, l, l);
            members.push_back({&p, lm.rot, lm.ofs});
        }
        if (!fits) {
            world::fault("dockinfo",
                         std::string(world::nameOf(*vessels[i])) +
                             ": DOCKSTACK does not fit its docked stack, which moves as its member "
                             "earliest in the file");
            continue;
        }
        s->members = std::move(members);
        s->pos = line.pos;
        s->vel = line.vel;
        s->R = line.R;
        s->omega = line.omega;
        s->placeMembers();
        // The first member keeps its state as read, as without the line, unless its place in the stack writes
        // the same lines (the save wrote it from that place): then it takes the place, whose attitude and
        // spin its lines give back only to their roundings.
        const size_t f = firstOf(*vessels[i]);
        PhysState& q = *vessels[f];
        const Loaded& lf = loaded[f];
        if (freeStateText(q.pos, q.vel, q.R, q.omega) != freeStateText(lf.pos, lf.vel, lf.R, lf.omega)) {
            q.pos = lf.pos;
            q.vel = lf.vel;
            q.R = lf.R;
            q.omega = lf.omega;
        }
        for (const auto& mb : s->members) world::placeChildren(*mb.ps);
        adopted.push_back(s);
    }
    std::vector<PhysState*> disagree;
    for (size_t i = 0; i < vessels.size(); ++i) {
        PhysState& p = *vessels[i];
        if (!p.super) continue;
        if (std::find(adopted.begin(), adopted.end(), p.super.get()) != adopted.end()) continue;
        const size_t first = firstOf(p);
        const Loaded& l = loaded[i];
        if (first == i) {
            // Its placement from the stack's centre differs by roundings only: it keeps its state as read, so
            // that a save of the stack loads back to the same text.
            p.pos = l.pos;
            p.vel = l.vel;
            p.R = l.R;
            p.omega = l.omega;
            continue;
        }
        if (!agrees(p, l, loaded[first])) disagree.push_back(&p);
    }
    return disagree;
}

void physWriteDefault(const PhysState& ps, std::string_view navmode, bool writeEmptyMass,
                      const std::function<void(std::string_view, std::string_view)>& out) {
    const world::World& w = world::world();
    const world::Body* e = w.earthBody();
    bool landed = ps.landed && !ps.parent() && !ps.super && e;
    if (landed) {
        out("STATUS", "Landed " + e->name);
        out("POS", num(ps.lng / world::kDeg) + " " + num(ps.lat / world::kDeg));
        out("HEADING", num(ps.hdg / world::kDeg));
        if (ps.slide.x != 0 || ps.slide.y != 0) out("SLIDE", num(ps.slide.x) + " " + num(ps.slide.y));
    } else {
        out("STATUS", e ? "Orbiting " + e->name : std::string("Orbiting"));
        out("RPOS", vec(ps.pos));
        out("RVEL", vec(ps.vel));
        out("AROT", vec(savedAngles(ps.R)));
        if (ps.omega.x != 0 || ps.omega.y != 0 || ps.omega.z != 0) out("VROT", vec(ps.omega / world::kDeg));
    }
    if (!ps.tanks.empty()) {
        std::string t;
        for (size_t i = 0; i < ps.tanks.size(); ++i) {
            const auto& k = ps.tanks[i];
            if (i) t += " ";
            t += std::to_string(i) + ":" + num(k.capacity > 0 ? k.mass / k.capacity : 0);
        }
        out("PRPLEVEL", t);
    }
    std::string th;
    for (size_t i = 0; i < ps.thrusters.size(); ++i)
        if (ps.thrusters[i].level != 0)
            th += (th.empty() ? "" : " ") + std::to_string(i) + ":" + num(ps.thrusters[i].level);
    if (!th.empty()) out("THLEVEL", th);
    if (!navmode.empty()) out("NAVMODE", navmode);
    std::string dk;
    for (size_t i = 0; i < ps.docks.size(); ++i) {
        const auto& d = ps.docks[i];
        if (!d.mate) continue;
        int j = -1;
        for (size_t k = 0; k < d.mate->docks.size(); ++k)
            if (d.mate->docks[k].id == d.mateDock) j = int(k);
        dk += (dk.empty() ? "" : " ") + std::to_string(i) + ":" + std::to_string(j) + "," +
              world::nameOf(*d.mate);
    }
    if (!dk.empty()) out("DOCKINFO", dk);
    if (writesStack(ps)) out("DOCKSTACK", stackText(*ps.super));
    if (writeEmptyMass) out("EMPTYMASS", num(ps.emptyMass));
}

void physPlaceLanded(PhysState& ps, double lng, double lat, double hdg) {
    // An attached vessel follows its parent, so placing it by itself is ignored.
    if (ps.parent()) return;
    // Has to come before the placement: while the vessel is in a stack, physStep moves the stack
    // and places its members from it.
    world::undockAll(ps);
    ps.slide = {};
    world::placeLanded(ps, lng, lat, hdg, world::world().mjd);
    world::placeChildren(ps);
}

void physPlaceFree(PhysState& ps, Vec3 pos, Vec3 vel, const Mat3& R, Vec3 omega) {
    if (ps.parent() || !world::finite(pos) || !world::finite(vel) || !world::finite(omega)) return;
    // Done only after the tests above, so a refused call leaves the vessel docked.
    world::undockAll(ps);
    ps.landed = false;
    ps.groundContact = false;
    ps.slide = {};
    ps.pos = pos;
    ps.vel = vel;
    // Keeps the direction of the first column, squares the second to it and rebuilds the third as
    // their cross product, so scaled or slightly skewed input becomes a proper rotation.
    ps.R = world::orthonormalise(R);
    ps.omega = omega;
    world::placeChildren(ps);
}

// Null when no body has this name.
OBJHANDLE physBodyByName(std::string_view name) {
    const world::Body* b = world::world().byName(name);
    return b ? world::bodyHandle(*b) : nullptr;
}

// The text belongs to the body and is not a copy, so the pointer holds only as long as that body
// and its name stay unchanged.
const char* physBodyName(OBJHANDLE h) {
    const world::Body* b = world::bodyOf(h);
    return b ? b->name.c_str() : nullptr;
}

}  // namespace hl

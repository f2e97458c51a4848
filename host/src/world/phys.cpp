// Vessel records and world glue: callbacks, lifecycle, world set-up, body handles, flight state, stacks.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "runtime/registry.h"
#include "world/internal.h"

namespace hl {

using world::Attachment;
using world::Body;
using world::Flight;
using world::Mat3;
using world::Superstructure;
using world::Tank;
using world::Vec3;

PhysCallbacks& physCallbacks() {
    static PhysCallbacks cb;
    return cb;
}

PhysForceLog& physForceLog() {
    static PhysForceLog log;
    return log;
}

// Parenthood is not stored apart: it is found from the first to-parent attachment that has a mate,
// so clearing that mate is enough to make the vessel a root.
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

// With a body the vessel is placed at once, so its pose is valid before any scenario line is read.
// Without one it stays free, at the default position and velocity.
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

// Breaks each link from the parent's side, as detachAt takes the parent and its attachment. The
// vessel is marked deleted last, after its attachments and docks have been released.
void physRemove(PhysState& ps) {
    for (Attachment& a : ps.attachments) {
        if (!a.mate) continue;
        if (a.toParent) {
            // The parent is held in a local, so the search through its attachments does not depend
            // on a.mate staying set while the link is broken.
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

// The body is flagged and stays in the list, so the other entries do not move. Removed entries are
// skipped, so a repeated call returns false.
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
// The tag fills the top 16 bits of a body handle and leaves the lower 48 for the uid: uid 3 gives
// 0xB0D1000000000003.
constexpr uint64_t kBodyTag = 0xB0D1ull << 48;
}  // namespace

uint64_t newId() { return NewHandleId(); }

void fault(const char* kind, const std::string& text) { Fault(kind, text); }
void event(const char* kind, const std::string& text) { Event(kind, text); }
const char* nameOf(const PhysState& ps) { return ps.rec ? ps.rec->name.c_str() : ""; }

OBJHANDLE bodyHandle(const Body& b) { return handleOf<OBJHANDLE>(kBodyTag | b.uid); }
// Compares the top 16 bits with the tag, then strips them to get the uid back. A handle with other
// top bits, null included, gives null.
const Body* bodyOf(OBJHANDLE h) {
    uint64_t v = idOf(h);
    if ((v & (0xFFFFull << 48)) != kBodyTag) return nullptr;
    return world().byUid(v & ~(0xFFFFull << 48));
}
OBJHANDLE earthHandle() {
    const Body* e = world().earthBody();
    return e ? bodyHandle(*e) : nullptr;
}

namespace {
// Copies the bits so that keys compare exactly: 0.0 and -0.0 count as different, and a NaN matches
// the same NaN.
uint64_t bitsOf(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Into the memo's own record: every field is set (without a body, all but u are the defaults).
void computeFlight(const PhysState& ps, Flight& f) {
    const World& w = world();
    if (!w.earthBody()) {
        // The whole record is reset, or values from a time when there was a body would remain in
        // the reused memo.
        f = Flight{};
        f.u = ps.vel;
        return;
    }
    f.hasBody = true;
    f.alt = len(ps.pos) - w.earthBody()->radius;
    // A vessel at rest on the ground gets an exact zero, not the rounding residue of two nearly
    // equal velocities, so the angle queries see no airflow.
    if (ps.landed && ps.slide.x == 0 && ps.slide.y == 0)
        f.u = {};
    else
        f.u = ps.vel - surfaceVelocity(ps.pos, w.mjd);
    f.atm = atmosphere(f.alt);
    f.H = horizonFrame(ps.pos, w.mjd);
}
}  // namespace

double altitudeOf(const PhysState& ps) {
    const Body* earth = world().earthBody();
    return earth ? len(ps.pos) - earth->radius : 0;
}

namespace {
// The memo's key: the pose and motion (position, velocity: adjacent in the state), the slide, the date,
// the body and its radius, and the landed flag, to the bit.
struct FlightKeyOf {
    const PhysState& ps;
    const World& w = world();
    const Body* earth = w.earthBody();
    bool matches(const FlightMemo& m) const {
        // Both the comparison and the copy run over six doubles starting at pos, so vel must
        // follow it without a gap.
        static_assert(offsetof(PhysState, vel) == offsetof(PhysState, pos) + sizeof(Vec3));
        // Word by word (a key built in memory and read back whole would stall on the stores).
        const uint64_t diff = (m.key[6] ^ bitsOf(ps.slide.x)) | (m.key[7] ^ bitsOf(ps.slide.y)) |
                              (m.key[8] ^ bitsOf(w.mjd)) | (m.key[9] ^ reinterpret_cast<uintptr_t>(earth)) |
                              (m.key[10] ^ (earth ? bitsOf(earth->radius) : 0)) |
                              (m.key[11] ^ (ps.landed ? 1u : 0u));
        // The attitude R is not part of the key because computeFlight does not read it. Any new
        // input of computeFlight must be added to the key, here and in store, or a stale state
        // would be returned.
        return m.valid && diff == 0 && sameBits(m.key, &ps.pos, 6);
    }
    void store(FlightMemo& m) const {
        // The order must match words 6 to 11 as matches reads them.
        const uint64_t rest[6] = {bitsOf(ps.slide.x),
                                  bitsOf(ps.slide.y),
                                  bitsOf(w.mjd),
                                  reinterpret_cast<uintptr_t>(earth),
                                  earth ? bitsOf(earth->radius) : 0,
                                  ps.landed ? 1u : 0u};
        std::memcpy(m.key, &ps.pos, 6 * sizeof(double));
        std::memcpy(m.key + 6, rest, sizeof rest);
        m.valid = true;
    }
};
}  // namespace

// On a miss the state is computed first and the key stored after it. The reference points into the
// vessel's own memo, so a later miss overwrites what it shows.
const Flight& flightOf(const PhysState& ps) {
    const FlightKeyOf key{ps};
    FlightMemo& m = ps.flightMemo;
    if (!key.matches(m)) {
        computeFlight(ps, m.f);
        key.store(m);
    }
    return m.f;
}

const Flight* knownFlight(const PhysState& ps) {
    const FlightKeyOf key{ps};
    return key.matches(ps.flightMemo) ? &ps.flightMemo.f : nullptr;
}

// Uses the kept flight state when it fits; otherwise it works out the atmosphere alone and leaves
// the memo untouched.
double pressureOf(const PhysState& ps) {
    if (const Flight* f = knownFlight(ps)) return f->hasBody ? f->atm.p : 0;
    const Body* earth = world().earthBody();
    return earth ? atmosphere(len(ps.pos) - earth->radius).p : 0;
}

Mat3 horizonAxes(const PhysState& ps) {
    const Flight& f = flightOf(ps);
    return f.hasBody ? transpose(f.H) * ps.R : ps.R;
}
namespace {
// The up components of the vessel axes: the middle row of horizonAxes, each entry formed as the full
// product forms it.
Vec3 horizonUp(const PhysState& ps) {
    const Flight& f = flightOf(ps);
    if (!f.hasBody) return ps.R.row(1);
    const Mat3 &H = f.H, &R = ps.R;
    auto up = [&](int j) {
        // The leading 0.0 turns a product of -0.0 into +0.0, as a sum started from zero does. The
        // sign matters to atan2 in bankOf: with yy = -1 it decides between pi and -pi.
        return ((0.0 + H.m[0][1] * R.m[0][j]) + H.m[1][1] * R.m[1][j]) + H.m[2][1] * R.m[2][j];
    };
    return {up(0), up(1), up(2)};
}
}  // namespace

// Rounding can push the component slightly past 1, where asin would give NaN, hence the clamp.
double pitchOf(const PhysState& ps) { return std::asin(std::clamp(horizonUp(ps).z, -1.0, 1.0)); }
// Level flight has up components x = 0, y = 1 and gives 0; the x axis pointing straight up gives
// +90 degrees. With the nose vertical both vanish and the bank is set to 0.
double bankOf(const PhysState& ps) {
    const Vec3 up = horizonUp(ps);
    double xy = up.x, yy = up.y;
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

// Each member's pmi is per unit mass, so it is scaled by the mass and turned into the stack frame;
// the parallel-axis term then moves it to the common centre. A 10 kg member at (0, 0, 2) adds 40
// about x and y and nothing about z.
Mat3 Superstructure::inertia() const {
    Mat3 I = Mat3::zero();
    for (const Member& mb : members) {
        double m = mb.ps->mass();
        I = I + mb.rot * Mat3::diag(mb.ps->pmi * m) * transpose(mb.rot);
        Vec3 o = mb.ofs;
        double oo = dot(o, o);
        Mat3 par;
        par.m[0][0] = oo - o.x * o.x;
        par.m[0][1] = -o.x * o.y;
        par.m[0][2] = -o.x * o.z;
        par.m[1][0] = -o.y * o.x;
        par.m[1][1] = oo - o.y * o.y;
        par.m[1][2] = -o.y * o.z;
        par.m[2][0] = -o.z * o.x;
        par.m[2][1] = -o.z * o.y;
        par.m[2][2] = oo - o.z * o.z;
        I = I + par * m;
    }
    return I;
}

// Finds the centre of mass c in the current frame and shifts the origin there. Masses 1 and 3 at z
// = -1 and +1 give c = 0.5 and offsets of -1.5 and 0.5.
void Superstructure::recentre() {
    double M = 0;
    Vec3 c;
    for (const Member& mb : members) {
        double m = mb.ps->mass();
        M += m;
        c += mb.ofs * m;
    }
    // Written this way so that a NaN total is turned away as well as zero, before the division.
    if (!(M > 0)) return;
    c = c / M;
    if (c.x == 0 && c.y == 0 && c.z == 0) return;
    for (Member& mb : members) mb.ofs -= c;
    // The new origin takes the velocity of that point of the turning stack, so the members' own
    // positions and velocities do not jump. Offsets, vel and pos must change together for this to
    // hold.
    vel += R * cross(c, omega);
    pos += R * c;
}

// Derives the members' states from the stack's, overwriting their own. It has to run after a
// change to the stack's pose, motion or offsets, or the members show the old state.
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

}  // namespace world

}  // namespace hl

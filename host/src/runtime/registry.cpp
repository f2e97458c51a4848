// Vessel records, handle ids, logs and the current world.
#include "runtime/registry.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "runtime/visuals.h"
#include "world/phys.h"

namespace hl {

// Holds the current world, finds vessel records in it, and supplies handle ids, random numbers and
// the logs. The lookups are the slow halves of the inline ones in registry.h: they search byId,
// refill the recentIds slot and the record kept in a vessel object, and log a fault where a "Use"
// call meets a bad handle. A kept record is trusted by world serial or by g_liveStamp, so code
// that clears alive must call LiveRecordsChanged afterwards. Log entries made without a world are
// dropped.
void PhysStateDeleter::operator()(PhysState* p) const { delete p; }
// The deleters are defined here because registry.h only forward-declares these types, and delete
// needs the full type to run the destructor.
void DefaultStateDeleter::operator()(world::DefaultState* p) const { delete p; }
void VisualStateDeleter::operator()(VisualState* p) const { delete p; }

uint64_t NewHandleId() {
    // Small values stay free, so that a stray small integer is never a valid handle.
    static uint64_t next = 0x10000;
    return next++;
}

// ---- Random source ---------------------------------------------------------------------------

namespace {
// Advances the caller's x, so repeated calls from one seed give the different words that fill the
// generator's state.
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
// k must lie between 1 and 63: with 0 the right shift would be by 64, which is undefined.
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

// Restarts the sequence for s and drops values still queued, so equal seeds give equal runs.
void Random::seed(uint64_t s) {
    seed_ = s;
    uint64_t x = s;
    for (auto& v : state_) v = SplitMix(x);
    queued_.clear();
}

// Queued values come out first, in order, and leave the generator where it was; the sequence then
// goes on as if they had not been there.
double Random::next() {
    if (!queued_.empty()) {
        double v = queued_.front();
        queued_.pop_front();
        return v;
    }
    // An all-zero state marks a generator not yet seeded. The steps below would keep it at zero
    // for good, so it is seeded here from seed_.
    if (!state_[0] && !state_[1] && !state_[2] && !state_[3]) seed(seed_);
    // xoshiro256**: fixed sequence for a seed on every platform.
    uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    // Taken before state_[1] changes below; the order of these updates is part of the algorithm.
    uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    // The top 53 bits fill a double's precision exactly. The largest value is (2^53 - 1) / 2^53,
    // so 1 is not reached.
    return static_cast<double>(result >> 11) * 0x1.0p-53;
}

// ---- Lookup ------------------------------------------------------------------------------------

World* g_world = nullptr;

namespace {

std::string HandleText(uint64_t id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "#%llx", static_cast<unsigned long long>(id));
    return buf;
}
}  // namespace

World* CurrentWorld() { return g_world; }

World& W() {
    if (!g_world) {
        std::fprintf(stderr, "host: no world\n");
        std::abort();
    }
    return *g_world;
}

uint64_t g_liveStamp = 1;
void LiveRecordsChanged() { ++g_liveStamp; }

void SetCurrentWorld(World* w) {
    g_world = w;
    LiveRecordsChanged();
}

VesselRec* AnyVesselSlow(OBJHANDLE h) {
    if (!g_world || !h) return nullptr;
    const uint64_t id = HandleId(h);
    // With 16 slots, id 0x10003 uses slot 3 and shares it with 0x10013; the later lookup replaces
    // the earlier one. Ids that are not found are not stored.
    auto& slot = g_world->recentIds[id % std::size(g_world->recentIds)];
    if (slot.first == id) return slot.second;
    auto it = g_world->byId.find(id);
    if (it == g_world->byId.end()) return nullptr;
    slot = {id, it->second};
    return it->second;
}

// Tells apart why no live vessel was found: a record that left the world is a stale handle, an id
// with no record is unknown. Null and body handles return null without a fault.
VesselRec* UseVesselSlow(OBJHANDLE h, const char* call) {
    if (!h) return nullptr;
    VesselRec* r = FindVessel(h);
    if (!r && g_world) {
        VesselRec* any = AnyVessel(h);
        if (any)
            Fault("stale-handle", std::string(call) + " " + any->name);
        else if (!physBodyName(h))
            Fault("unknown-handle", std::string(call) + " " + HandleText(HandleId(h)));
    }
    return r;
}

uint64_t NewWorldSerial() {
    static uint64_t next = 0;
    return ++next;
}

VesselRec* VesselRecCache::find(const VESSEL* v) {
    if (!g_world) return nullptr;
    VesselRec* r = AnyVessel(v->hVessel_);
    if (r) {
        v->hostRec_ = r;
        v->hostWorld_ = g_world->serial;
        // The stamp starts at 1 and only rises, so 0 keeps a dead record from passing the check in
        // kept(). The record is still returned, and callers test alive themselves.
        v->hostLive_ = r->alive ? g_liveStamp : 0;
    }
    return r;
}

VesselRec* RecOf(const VESSEL* v) {
    VesselRec* r = v ? VesselRecCache::get(v) : nullptr;
    return r && r->alive ? r : nullptr;
}

// A failed stamp check in UseRec need not mean a dead vessel, since another vessel's leaving
// changes the stamp too. A live record is therefore returned first, and only then does UseVessel
// log the fault.
VesselRec* UseRecSlow(const VESSEL* v, const char* call) {
    if (!v) return nullptr;
    if (VesselRec* r = VesselRecCache::get(v); r && r->alive) return r;
    return UseVessel(v->GetHandle(), call);
}

// Exact, case-sensitive match among live vessels. With equal names the one created first wins.
VesselRec* FindVesselByName(std::string_view name) {
    if (!g_world) return nullptr;
    for (VesselRec* r : g_world->live)
        if (r->name == name) return r;
    return nullptr;
}

const ModuleRec* FindModule(HINSTANCE inst) {
    if (!g_world || !inst) return nullptr;
    for (auto& m : g_world->modules)
        if (m->inst == inst) return m.get();
    return nullptr;
}

// ---- Logs --------------------------------------------------------------------------------------

void Event(std::string kind, std::string text) {
    if (!g_world) return;
    g_world->events.push_back({g_world->t, std::move(kind), std::move(text)});
}

void Fault(std::string kind, std::string text) {
    if (!g_world) return;
    g_world->faults.push_back({g_world->t, std::move(kind), std::move(text)});
}

void ReportException(const VesselRec* v, const char* callback, const char* what) {
    if (!g_world) return;
    g_world->exceptionEscaped = true;
    Fault("exception", std::string(callback) + " " + (v ? v->name : std::string("-")) + ": " + what);
}

// ---- Names -------------------------------------------------------------------------------------

std::string NormaliseClassName(std::string_view cls) {
    // One leading separator goes and case and slashes are evened out: "\Foo/Bar" becomes
    // "foo\bar". A second leading separator would stay.
    if (!cls.empty() && (cls.front() == '\\' || cls.front() == '/')) cls.remove_prefix(1);
    std::string s(cls);
    for (char& c : s) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

bool SameClassName(std::string_view a, std::string_view b) {
    return NormaliseClassName(a) == NormaliseClassName(b);
}

std::string FormatDouble(double v) {
    // Negative zero compares equal to 0, so this assignment replaces it with plain zero.
    if (v == 0) v = 0;  // no "-0"
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

}  // namespace hl

#pragma once
// Vessel records, handle lookup and the world/time object of the runtime.
//
// Ownership: the runtime owns the vessel records, the step loop and every callback into a module,
// scenario and configuration files, focus, keys, navigation-mode flags, manual control levels, time,
// the random source, the event and fault logs and the visual records. The world (host/src/world/)
// owns one PhysState per vessel and every physical call; the Windows stand-in (host/src/win/) owns
// dialogs, drawing and resources.
//
// VESSEL members implemented by the runtime: the constructors and destructors of VESSEL and VESSEL2,
// GetHandle, GetName, GetClassName, GetFlightModel, GetNavmodeState, ActivateNavmode,
// DeactivateNavmode, GetManualControlLevel, SaveDefaultState, ParseScenarioLineEx, the mesh,
// animation, exhaust, stream and beacon calls, and the VESSEL2 default callbacks. Everything else
// in vessel.h is the world's.
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hl/hostworld.h"

namespace hl {

struct PhysState;  // world/phys.h
namespace world {
struct DefaultState;  // world/phys.h
}
struct VisualState;  // runtime/visuals.h

struct PhysStateDeleter {
    void operator()(PhysState* p) const;
};
struct DefaultStateDeleter {
    void operator()(world::DefaultState* p) const;
};
struct VisualStateDeleter {
    void operator()(VisualState* p) const;
};

// ---- Handles ------------------------------------------------------------------------------------
// Every handle the host gives out (vessels, bodies, modules, files, meshes, thrusters, ...) is an id
// from this one counter, cast to the handle type. Ids are never reused and never dereferenced, so a
// stale handle can always be recognised. The counter is per process and never reset.
uint64_t NewHandleId();
template <class H>
H ToHandle(uint64_t id) {
    return reinterpret_cast<H>(static_cast<uintptr_t>(id));
}
template <class H>
uint64_t HandleId(H h) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h));
}

// ---- Modules ------------------------------------------------------------------------------------
struct ModuleRec {
    HINSTANCE inst = nullptr;  // unique per load
    std::string name;          // as in the class file's Module item
    std::string path;          // absolute path of the library
    void* dl = nullptr;        // dlopen handle
    bool glue = false;         // carries the module glue (attach/detach entries)
    bool initLibCalled = false;
    int version = 0;  // GetModuleVersion, 0 without glue
    VESSEL* (*ovcInit)(OBJHANDLE, int) = nullptr;
    void (*ovcExit)(VESSEL*) = nullptr;
    void (*initModule)(HINSTANCE) = nullptr;
    void (*exitModule)(HINSTANCE) = nullptr;
    void (*secInit)(HWND) = nullptr;
    const void* resources = nullptr;  // HlResourceTable*, or null
};

// ---- Vessels ------------------------------------------------------------------------------------
struct VesselRec {
    uint64_t id = 0;
    OBJHANDLE handle = nullptr;
    std::string name;
    std::string className;        // as given at load or creation
    ModuleRec* module = nullptr;  // null for a class defined by its file alone
    bool configOnly = false;
    VESSEL* iface = nullptr;  // what ovcInit returned
    VESSEL2* v2 = nullptr;    // the same object as a VESSEL2 (checked), for the callbacks
    bool alive = true;        // false once it left the world (C24); the object may still exist
    bool destroyed = false;   // ovcExit has run
    uint64_t creationIndex = 0;

    // Default-state lines of the block being read (only while clbkLoadStateEx runs and until the
    // docking restore of the load).
    std::unique_ptr<world::DefaultState, DefaultStateDeleter> loadState;
    std::unique_ptr<PhysState, PhysStateDeleter> phys;
    std::unique_ptr<VisualState, VisualStateDeleter> visuals;
    unsigned loadNavmodes = 0;  // NAVMODE of the block being read
    bool loadNavSeen = false;

    unsigned navmodes = 0;  // bit m set: navigation mode m on (1..7)
    int refuseDeletes = 0;  // test hook: refuse this many oapiDeleteVessel calls
    bool throwOnDelete = false;
    int deleteAttempts = 0;
};

// ---- World and time -----------------------------------------------------------------------------
class Random {
public:
    void seed(uint64_t s);
    double next();  // [0, 1)
    void queue(double v) { queued_.push_back(v); }
    uint64_t seedValue() const { return seed_; }

private:
    uint64_t seed_ = 1;
    uint64_t state_[4] = {};
    std::deque<double> queued_;
};

uint64_t NewWorldSerial();

struct World {
    std::string root;                    // host root, absolute, no trailing slash
    uint64_t serial = NewWorldSerial();  // unique per world of the process

    // Environment.
    double mjd0 = 51544.5;
    // Seconds flown since mjd0, summed step by step as t is; a save carries both, so that a resumed
    // flight's dates are those of the flight it left to the bit (t itself starts again at 0).
    double clock = 0;
    std::string variant = "earth";
    uint64_t seed = 1;
    double baseStep = 0.02;
    bool baseStepFixed = false;  // set before loading: the scenario's STEP is not used
    bool seedFixed = false, warpFixed = false, variantFixed = false;  // runner options over the scenario
    std::vector<std::string> desc;  // BEGIN_DESC text of the loaded scenario
    bool loaded = false;
    bool pluginsLoaded = false;
    bool finished = false;  // FinishWorld has run

    // Time.
    double t = 0;
    uint64_t steps = 0;
    double callbackSeconds = 0, stepSeconds = 0;  // wall time in the step callbacks and in whole steps
    double warp = 1;                              // in force for the current step
    double warpNext = 1;  // what oapiGetTimeAcceleration returns; used from the next step (C29)
    bool paused = false;
    double lastDt = 0;  // simdt of the last step
    bool inStep = false;

    OBJHANDLE focus = nullptr;

    std::vector<std::unique_ptr<VesselRec>> vessels;  // creation order; records stay until the world ends
    std::unordered_map<uint64_t, VesselRec*> byId;    // every record ever made, dead ones included
    // The records last found by id, one slot per id modulo the size: handles are looked up many times a
    // step (records never leave byId, so a slot stays right for the world's life).
    std::pair<uint64_t, VesselRec*> recentIds[16] = {};
    std::vector<VesselRec*> live;       // alive vessels, creation order
    std::vector<VesselRec*> stepOrder;  // alive vessels, step order
    // The step's own copies of the order and of the physics states, kept so a step allocates nothing.
    std::vector<VesselRec*> stepOrderCopy;
    std::vector<PhysState*> stepPhys;
    bool customOrder = false;
    std::vector<VesselRec*> pendingDestroy;  // left the world, ovcExit still to run
    uint64_t nextCreationIndex = 0;

    std::vector<std::unique_ptr<ModuleRec>> modules;  // load order

    std::vector<LogEntry> events;
    std::vector<LogEntry> faults;
    bool exceptionEscaped = false;  // runner exit code 2

    Random rng;

    // Test hook: files (absolute paths) that cannot be written or copied over, also for the superuser.
    std::vector<std::string> refusedWrites;

    double manual[15] = {};    // manual control level per group type 0..14
    unsigned manualApply = 0;  // bit g: apply manual[g] to the focus vessel's group g every step

    std::vector<VesselRec*> callbackStack;  // vessel whose callback runs now (innermost last)

    double mjd() const { return mjd0 + clock / 86400.0; }
};

// The current world; one at a time. Null between worlds.
extern World* g_world;  // what CurrentWorld() returns
World* CurrentWorld();
World& W();  // the current world; a world must exist
void SetCurrentWorld(World* w);
// Changes whenever a vessel of the current world leaves it or the current world changes (never 0): a
// vessel object that kept its record with the stamp of now holds an alive record of the current world.
extern uint64_t g_liveStamp __attribute__((visibility("hidden")));
void LiveRecordsChanged();                 // after a record's alive went false
void StartWorld(const std::string& root);  // replaces any current world (ends it first)
void FinishWorld();  // C26: dialogs closed, vessels destroyed, Launchpad configuration, modules unloaded
void EndWorld();     // FinishWorld if not done, then the world is gone

// ---- Lookup -------------------------------------------------------------------------------------
// Alive vessels only; null for none, stale, unknown or body handles. The "Use" variants add a
// fault for a stale or unknown non-null handle (C25), naming the call.
VesselRec* FindVessel(OBJHANDLE h);
VesselRec* UseVessel(OBJHANDLE h, const char* call);
// Any record, also one that left the world (for the vessel's own object until ovcExit).
VesselRec* AnyVessel(OBJHANDLE h);
VesselRec* AnyVesselSlow(OBJHANDLE h);
VesselRec* UseVesselSlow(OBJHANDLE h, const char* call);

// Handles are looked up many times a step: the record last found for the handle's slot is checked inline.
inline VesselRec* AnyVessel(OBJHANDLE h) {
    if (g_world && h) {
        const uint64_t id = HandleId(h);
        const auto& slot = g_world->recentIds[id % std::size(g_world->recentIds)];
        if (slot.first == id) return slot.second;
    }
    return AnyVesselSlow(h);
}
inline VesselRec* FindVessel(OBJHANDLE h) {
    VesselRec* r = AnyVessel(h);
    return r && r->alive ? r : nullptr;
}
inline VesselRec* UseVessel(OBJHANDLE h, const char* call) {
    if (VesselRec* r = FindVessel(h)) return r;
    return UseVesselSlow(h, call);
}
// The record of a vessel object (alive only); "Use" adds the stale fault.
VesselRec* RecOf(const VESSEL* v);
VesselRec* UseRecSlow(const VESSEL* v, const char* call);

// The record of a vessel object, kept in the object: records live as long as their world, so the pointer
// holds while the world's serial matches and the record still carries the object's handle. Every host
// call of a vessel starts here, so the kept record is checked inline.
struct VesselRecCache {
    static VesselRec* get(const VESSEL* v) {
        auto* r = static_cast<VesselRec*>(v->hostRec_);
        if (r && g_world && v->hostWorld_ == g_world->serial && r->handle == v->hVessel_) return r;
        return find(v);
    }
    static VesselRec* find(const VESSEL* v);
    // The alive record kept with the stamp of now (one compare for the world and every vessel's
    // leaving), still carrying the object's handle.
    static VesselRec* kept(const VESSEL* v) {
        auto* r = static_cast<VesselRec*>(v->hostRec_);
        return v->hostLive_ == g_liveStamp && r->handle == v->hVessel_ ? r : nullptr;
    }
};

inline VesselRec* UseRec(const VESSEL* v, const char* call) {
    if (v)
        if (VesselRec* r = VesselRecCache::kept(v)) return r;
    return UseRecSlow(v, call);
}
VesselRec* FindVesselByName(std::string_view name);

// ---- Logs ---------------------------------------------------------------------------------------
void Event(std::string kind, std::string text);
void Fault(std::string kind, std::string text);
// An exception escaped a module callback: recorded, the run goes on (runner exit code 2).
void ReportException(const VesselRec* v, const char* callback, const char* what);

// Runs a module callback at the boundary: exceptions are caught and recorded.
template <class F>
void Guard(VesselRec* v, const char* callback, F&& f) {
    if (World* w = CurrentWorld()) w->callbackStack.push_back(v);
    try {
        f();
    } catch (const std::exception& e) {
        ReportException(v, callback, e.what());
    } catch (...) {
        ReportException(v, callback, "unknown exception");
    }
    if (World* w = CurrentWorld(); w && !w->callbackStack.empty()) w->callbackStack.pop_back();
}

// ---- Names --------------------------------------------------------------------------------------
// Class and mesh names compare without regard to case and with one leading backslash ignored.
std::string NormaliseClassName(std::string_view cls);
bool SameClassName(std::string_view a, std::string_view b);

// ---- Hooks for the world and the Windows stand-in ----------------------------------------------
// Called by the world when a thruster goes: its exhausts and streams go with it.
void OnThrusterDeleted(VesselRec& v, THRUSTER_HANDLE th);
// Module of an instance handle (null if unknown); used by the Windows stand-in.
const ModuleRec* FindModule(HINSTANCE inst);

// Shortest text that reads back to the same double.
std::string FormatDouble(double v);

}  // namespace hl

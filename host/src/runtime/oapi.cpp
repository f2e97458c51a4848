// Global host calls of the runtime: vessel lookup, creation and deletion, focus, time, random source.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "hl/oapi.h"
#include "runtime/lifecycle.h"
#include "runtime/registry.h"
#include "runtime/scenario.h"
#include "world/phys.h"

using namespace hl;

// Answers module calls about vessels, focus and time from the current world, and carries out
// creation, deletion, focus, pause and warp changes. Handles become records through the registry
// lookups, and without a world the calls return a neutral value, because W() would abort. Creation
// runs the new vessel's callbacks under Guard and checks after them that it still lives. Deletion
// takes the vessel out of the live lists at once but only queues the record, so the object
// outlasts the call.
VESSEL* oapiGetVesselInterface(OBJHANDLE hVessel) {
    VesselRec* r = UseVessel(hVessel, "oapiGetVesselInterface");
    return r ? r->iface : nullptr;
}

OBJHANDLE oapiGetVesselByName(const char* name) {
    if (!name || !CurrentWorld()) return nullptr;
    VesselRec* r = FindVesselByName(name);
    return r ? r->handle : nullptr;
}

OBJHANDLE oapiGetObjectByName(const char* name) {
    if (!name || !CurrentWorld()) return nullptr;
    // Vessels are asked first, so a vessel that shares its name with a body hides the body.
    if (OBJHANDLE h = oapiGetVesselByName(name)) return h;
    return physBodyByName(name);
}

bool oapiGetObjectName(OBJHANDLE hObj, char* name, int n) {
    if (!name || n <= 0) return false;
    name[0] = 0;
    if (!CurrentWorld() || !hObj) return false;
    std::string text;
    if (VesselRec* r = FindVessel(hObj)) {
        text = r->name;
    } else if (const char* b = physBodyName(hObj)) {
        text = b;
    } else {
        // Called only for its fault entry: a stale or unknown handle is logged, and the caller's
        // buffer stays an empty string.
        UseVessel(hObj, "oapiGetObjectName");
        return false;
    }
    // One byte is kept for the terminator: with n = 5, "Station" is cut to "Stat", and the call
    // still returns true.
    size_t len = std::min(text.size(), static_cast<size_t>(n - 1));
    std::memcpy(name, text.data(), len);
    name[len] = 0;
    return true;
}

DWORD oapiGetVesselCount() { return CurrentWorld() ? static_cast<DWORD>(W().live.size()) : 0; }

// The index is a position in the live list, so it is not a lasting identity: once the vessel at 1
// is deleted, the one at 2 answers to 1.
OBJHANDLE oapiGetVesselByIndex(int index) {
    if (!CurrentWorld() || index < 0 || static_cast<size_t>(index) >= W().live.size()) return nullptr;
    return W().live[static_cast<size_t>(index)]->handle;
}

bool oapiIsVessel(OBJHANDLE hVessel) { return FindVessel(hVessel) != nullptr; }

namespace {
// Run-time creations in progress, outermost first: the vessel's name and its class as normalised.
struct Creating {
    std::string name, cls;
};
std::vector<Creating> g_creating;
// With sixteen creations in progress the next nested one is refused, whatever its class.
constexpr size_t kMaxCreationDepth = 16;
}  // namespace

OBJHANDLE oapiCreateVesselEx(const char* name, const char* classname, const void* status) {
    if (!CurrentWorld()) return nullptr;
    const std::string vesselName = name ? name : "";
    const std::string cls = NormaliseClassName(classname ? classname : "");
    // A class whose module makes a vessel of its own class while it is being made (a class file naming
    // another module of the family) would recurse without end: refused, as is a chain deeper than any
    // family needs.
    for (const Creating& c : g_creating)
        if (c.cls == cls || g_creating.size() >= kMaxCreationDepth) {
            const std::string text = vesselName + " " + (classname ? classname : "") +
                                     " inside the creation of " + g_creating.back().name +
                                     (c.cls == cls ? " of the same class" : " (too deep)");
            Fault("create-recursion", text);
            Event("create-failed", vesselName + ": the creation recurses");
            return nullptr;
        }
    g_creating.push_back({vesselName, cls});
    // Pops the entry on each way out, the early return included. An entry left behind would make
    // later creations of the same class look recursive.
    struct Pop {
        ~Pop() { g_creating.pop_back(); }
    } pop;
    std::string err;
    VesselRec* r = CreateVesselRecord(vesselName, classname ? classname : "", err);
    if (!r) {
        Event("create-failed", std::string(name ? name : "") + ": " + err);
        return nullptr;
    }
    // Either callback may delete the vessel, so alive is tested before each and again for the
    // result. Reading r stays valid after that, because records are kept until the world ends.
    if (status && r->alive) Guard(r, "clbkSetStateEx", [&] { r->v2->clbkSetStateEx(status); });
    if (r->alive) Guard(r, "clbkPostCreation", [&] { r->v2->clbkPostCreation(); });
    return r->alive ? r->handle : nullptr;
}

// Tries the two test hooks first, then takes the vessel out of the world, passes the focus on and
// queues the destruction. False means that the vessel is still in the world or that the handle was
// not a live vessel.
bool oapiDeleteVessel(OBJHANDLE hVessel, OBJHANDLE hAlt) {
    if (!CurrentWorld()) return false;
    World& w = W();
    VesselRec* r = UseVessel(hVessel, "oapiDeleteVessel");
    if (!r) return false;
    r->deleteAttempts++;
    std::string by = "host";
    // The deleter is the innermost vessel whose callback is running. Null entries come from module
    // calls guarded without a vessel and are passed over; with no vessel at all the log says
    // "host".
    for (auto it = w.callbackStack.rbegin(); it != w.callbackStack.rend(); ++it)
        if (*it) {
            by = (*it)->name;
            break;
        }
    if (r->throwOnDelete) {
        // Cleared before the throw, so the hook fires once. It comes ahead of refuseDeletes and
        // leaves that count untouched.
        r->throwOnDelete = false;
        Event("refuse-delete", r->name + " by " + by + " (throws)");
        throw std::runtime_error("vessel deletion failed: " + r->name);
    }
    if (r->refuseDeletes > 0) {
        r->refuseDeletes--;
        Event("refuse-delete", r->name + " by " + by);
        return false;
    }
    // The alive flag and the stamp change before the focus callback below can run module code.
    // Vessel objects keep their record and compare only stamp and handle, so without the new stamp
    // they would go on accepting this one.
    r->alive = false;
    LiveRecordsChanged();
    w.live.erase(std::remove(w.live.begin(), w.live.end(), r), w.live.end());
    w.stepOrder.erase(std::remove(w.stepOrder.begin(), w.stepOrder.end(), r), w.stepOrder.end());
    if (r->phys) physRemove(*r->phys);
    Event("delete", r->name + " by " + by);
    if (w.focus == r->handle) {
        w.focus = nullptr;
        VesselRec* alt = FindVessel(hAlt);
        // The caller's alternative counts only if it is alive and accepts focus; otherwise the
        // first focusable vessel is taken, and with none the focus stays null.
        if (!alt || !alt->phys || !alt->phys->enableFocus) alt = FirstFocusable();
        if (alt) {
            w.focus = alt->handle;
            Event("focus", alt->name);
            // This handle is already stale when the callback receives it: it can be compared, but
            // a vessel lookup on it returns null.
            OBJHANDLE hOld = r->handle;
            Guard(alt, "clbkFocusChanged", [&] { alt->v2->clbkFocusChanged(true, alt->handle, hOld); });
        } else {
            Event("focus", "none");
        }
    }
    // A vessel can delete itself from its own callback, so ovcExit must not run here, while that
    // object's code may still be on the stack.
    w.pendingDestroy.push_back(r);
    return true;
}

OBJHANDLE oapiGetFocusObject() { return CurrentWorld() ? W().focus : nullptr; }

VESSEL* oapiGetFocusInterface() {
    VesselRec* r = CurrentWorld() ? FindVessel(W().focus) : nullptr;
    return r ? r->iface : nullptr;
}

OBJHANDLE oapiSetFocusObject(OBJHANDLE hVessel) {
    if (!CurrentWorld()) return nullptr;
    VesselRec* r = UseVessel(hVessel, "oapiSetFocusObject");
    if (!r || !r->phys || !r->phys->enableFocus) return nullptr;
    // Read before MoveFocus changes it. A null result can mean a refusal or that nothing had the
    // focus before.
    OBJHANDLE prev = W().focus;
    MoveFocus(r);
    return prev;
}

double oapiGetTimeAcceleration() { return CurrentWorld() ? W().warpNext : 1.0; }

void oapiSetTimeAcceleration(double warp) {
    // The self-comparison is false only for NaN, which the clamp would let through.
    if (!CurrentWorld() || !(warp == warp)) return;
    warp = std::clamp(warp, kMinWarp, kMaxWarp);
    World& w = W();
    if (warp == w.warpNext) return;
    w.warpNext = warp;
    Event("warp", FormatDouble(warp));
}

double oapiGetSimTime() { return CurrentWorld() ? W().t : 0.0; }
double oapiGetSimStep() {
    if (!CurrentWorld()) return 0.0;
    // Before the first step there is no lastDt, so the coming step is estimated: a base step of
    // 0.02 at warp 10 gives 0.2.
    return W().lastDt > 0 ? W().lastDt : W().baseStep * W().warpNext;
}
double oapiGetSimMJD() { return CurrentWorld() ? W().mjd() : 51544.5; }
bool oapiGetPause() { return CurrentWorld() && W().paused; }

void oapiSetPause(bool pause) {
    if (!CurrentWorld() || W().paused == pause) return;
    W().paused = pause;
    Event(pause ? "pause" : "resume", "");
}

// Each call moves the world's one sequence on, or uses up a queued value, so an added call shifts
// what later callers get.
double oapiRand() { return CurrentWorld() ? W().rng.next() : 0.0; }

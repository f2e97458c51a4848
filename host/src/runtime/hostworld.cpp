// HostWorld: the test interface over the runtime (one at a time, state in the current world).
#include "hl/hostworld.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "runtime/lifecycle.h"
#include "runtime/paths.h"
#include "runtime/registry.h"
#include "runtime/visuals.h"
#include "world/phys.h"

#ifndef HL_BUILD_ROOT
// Gives tests one simulated host at a time, run on a throwaway copy of the build's root folder.
// Constructing a HostWorld ends the world before it, makes the new root and starts a world there;
// destroying it undoes both. The methods then work on the current world through W() and on the
// shared record behind HW(), not on members of the object. A test loads a scenario, steps the
// world, and reads events, faults and vessels by name.
#define HL_BUILD_ROOT "build/root"
#endif

namespace fs = std::filesystem;

namespace hl {

namespace {
// Shared by all HostWorld objects, so a new one can end and clean up after an older one that is
// still in scope.
struct HostWorldState {
    const HostWorld* owner = nullptr;  // the HostWorld whose world is current
    std::string tempRoot;
    std::string lastError;
};
HostWorldState& HW() {
    static HostWorldState s;
    return s;
}

// A fresh root: copies of everything but Modules/, which points at the build's modules.
std::string MakeTempRoot(const std::string& buildRoot) {
    std::string tmpl = (fs::temp_directory_path() / "hlroot.XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer ending in
    // a nul.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("cannot create a temporary host root");
    std::string root = buf.data();
    std::error_code ec;
    // Absolute, because the Modules link below stores this path and a relative one would be
    // resolved from the temporary root.
    fs::path src = fs::absolute(buildRoot, ec);
    if (fs::is_directory(src, ec)) {
        for (const auto& e : fs::directory_iterator(src, ec)) {
            std::string name = e.path().filename().string();
            if (name == "Modules") continue;
            fs::copy(e.path(), fs::path(root) / name, fs::copy_options::recursive, ec);
        }
        if (fs::is_directory(src / "Modules", ec))
            fs::create_directory_symlink(src / "Modules", fs::path(root) / "Modules", ec);
    }
    // exists() follows links, so a working Modules link is left alone, and a root made from no
    // build still gets its standard folders.
    for (const char* d : {"Config", "Scenarios", "Meshes", "Modules", "Html", "Textures"})
        if (!fs::exists(fs::path(root) / d, ec)) fs::create_directory(fs::path(root) / d, ec);
    return root;
}

// Null both for an unknown name and when no world is current; callers treat the two alike.
VesselRec* Named(const std::string& name) { return CurrentWorld() ? FindVesselByName(name) : nullptr; }
}  // namespace

HostWorld::HostWorld() : HostWorld(HL_BUILD_ROOT) {}

HostWorld::HostWorld(const std::string& buildRoot) {
    // The old world ends before its root is removed, since vessel and module exit code may still
    // use files there.
    if (CurrentWorld()) EndWorld();
    if (!HW().tempRoot.empty()) {
        std::error_code ec;
        // remove_all deletes the Modules link itself and does not follow it, so the build's
        // modules stay.
        fs::remove_all(HW().tempRoot, ec);
    }
    HW().tempRoot = MakeTempRoot(buildRoot);
    HW().lastError.clear();
    HW().owner = this;
    physForceLog() = {};
    StartWorld(HW().tempRoot);
}

HostWorld::~HostWorld() {
    // A HostWorld made meanwhile has taken over (and ended this one's world).
    if (HW().owner != this) return;
    HW().owner = nullptr;
    EndWorld();
    std::error_code ec;
    if (!HW().tempRoot.empty()) fs::remove_all(HW().tempRoot, ec);
    HW().tempRoot.clear();
}

const std::string& HostWorld::root() const { return W().root; }

void HostWorld::writeFile(const std::string& relPath, const std::string& text) {
    WriteWholeFile(ResolveBelow(W().root, relPath, true), text);
}

std::string HostWorld::readFile(const std::string& relPath) const {
    std::string text;
    ReadWholeFile(ResolveBelow(W().root, relPath), text);
    return text;
}

// The fixed flag makes this step win over a STEP line in a scenario loaded later.
void HostWorld::setBaseStep(double dt) {
    W().baseStep = dt;
    W().baseStepFixed = true;
}

bool HostWorld::loadScenario(const std::string& text) {
    HW().lastError.clear();
    return LoadScenarioText(text, "scenario", HW().lastError);
}

bool HostWorld::loadScenarioFile(const std::string& path) {
    HW().lastError.clear();
    return LoadScenarioPath(path, HW().lastError);
}

const std::string& HostWorld::lastError() const { return HW().lastError; }

std::string HostWorld::saveScenario() { return SaveScenarioText(); }

// Pause is tested before each step, so a callback that pauses the world ends the run early.
void HostWorld::step(int n) {
    for (int i = 0; i < n && !W().paused; ++i) StepOnce();
}

// Goes in whole steps and may pass the target: with steps of 1 s, a target of 2.5 ends at 3. The
// 1e-9 absorbs rounding: ten steps of 0.1 add up to just under 1, and without it a run to 1 would
// take an eleventh.
void HostWorld::runUntil(double simt) {
    World& w = W();
    while (!w.paused && w.t + 1e-9 < simt) StepOnce();
}

void HostWorld::runFor(double seconds) { runUntil(W().t + seconds); }
double HostWorld::simTime() const { return W().t; }
void HostWorld::setPause(bool pause) { oapiSetPause(pause); }
void HostWorld::setTimeAcceleration(double warp) { oapiSetTimeAcceleration(warp); }

OBJHANDLE HostWorld::vessel(const std::string& name) const {
    VesselRec* r = Named(name);
    return r ? r->handle : nullptr;
}

VESSEL* HostWorld::iface(const std::string& name) const {
    VesselRec* r = Named(name);
    return r ? r->iface : nullptr;
}

int HostWorld::pressKey(DWORD key, bool shift, bool ctrl) { return PressKeyOnFocus(key, shift, ctrl); }

// An unknown name takes the focus from every vessel, as MoveFocus gets null. The focus callbacks
// may delete vessels, hence the flush.
void HostWorld::setFocus(const std::string& name) {
    MoveFocus(Named(name));
    FlushDeletions();
}

// Stores the level in both cases; the mask bit decides whether StepOnce puts it on the focus
// vessel at each step. Group 2 has bit 4, for example. Numbers outside 0 to 14 are ignored.
void HostWorld::setManualLevel(THGROUP_TYPE group, double level, bool applyToFocusGroups) {
    int g = static_cast<int>(group);
    if (g < 0 || g >= 15) return;
    W().manual[g] = level;
    if (applyToFocusGroups)
        W().manualApply |= 1u << g;
    else
        W().manualApply &= ~(1u << g);
}

void HostWorld::setNavmode(const std::string& vessel, int mode, bool on) {
    if (VesselRec* r = Named(vessel); r && r->iface) {
        if (on)
            r->iface->ActivateNavmode(mode);
        else
            r->iface->DeactivateNavmode(mode);
    }
}

void HostWorld::refuseDelete(const std::string& vessel, int count) {
    if (VesselRec* r = Named(vessel)) r->refuseDeletes = count;
}

void HostWorld::throwOnDelete(const std::string& vessel) {
    if (VesselRec* r = Named(vessel)) r->throwOnDelete = true;
}

// Searches vessels, which keeps the records of deleted ones, and not live. If a name was used
// again, the oldest record answers.
int HostWorld::deleteAttempts(const std::string& vessel) const {
    if (!CurrentWorld()) return 0;
    for (auto& r : W().vessels)
        if (r->name == vessel) return r->deleteAttempts;  // also after the vessel has gone
    return 0;
}

void HostWorld::refuseWrite(const std::string& relPath) {
    W().refusedWrites.push_back(fs::path(ResolveBelow(W().root, relPath)).lexically_normal().string());
}

void HostWorld::reverseStepOrder() { ReverseStepOrder(); }

// A refused order leaves the present one in place, and a success does not clear an earlier error.
void HostWorld::setStepOrder(const std::vector<std::string>& names) {
    std::string err;
    if (!SetStepOrder(names, err)) HW().lastError = err;
}

// Sets the generator and also the seed that a save writes out. A scenario loaded afterwards
// replaces both unless seedFixed is set.
void HostWorld::seedRandom(uint64_t seed) {
    W().seed = seed;
    W().rng.seed(seed);
}

void HostWorld::queueRandom(double value) { W().rng.queue(value); }

const std::vector<LogEntry>& HostWorld::events() const { return W().events; }
const std::vector<LogEntry>& HostWorld::faults() const { return W().faults; }

std::vector<LogEntry> HostWorld::eventsOf(const std::string& kind) const {
    std::vector<LogEntry> out;
    for (const auto& e : W().events)
        if (e.kind == kind) out.push_back(e);
    return out;
}

uint64_t HostWorld::steps() const { return W().steps; }
bool HostWorld::exceptionEscaped() const { return W().exceptionEscaped; }

std::vector<std::string> HostWorld::vesselNames() const {
    std::vector<std::string> out;
    for (VesselRec* r : W().live) out.push_back(r->name);
    return out;
}

// The record owns the result and drops it when the vessel is destroyed, so do not keep the pointer
// across steps.
const VisualState* HostWorld::visuals(const std::string& vessel) const {
    VesselRec* r = Named(vessel);
    return r ? r->visuals.get() : nullptr;
}

void HostWorld::openView(const std::string& vessel, int materials) {
    if (VesselRec* r = Named(vessel)) OpenView(r->handle, materials);
}

void HostWorld::closeView(const std::string& vessel) {
    if (VesselRec* r = Named(vessel)) CloseView(r->handle);
}

}  // namespace hl

void hlRecordEvent(const char* kind, const char* text) { hl::Event(kind ? kind : "", text ? text : ""); }

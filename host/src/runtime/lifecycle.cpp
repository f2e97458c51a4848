// Vessel lifecycle in the host's order: load, creation, steps, deletion, end of run.
#include "runtime/lifecycle.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "hl/oapi.h"
#include "runtime/files.h"
#include "runtime/loader.h"
#include "runtime/paths.h"
#include "runtime/visuals.h"
#include "runtime/winhooks.h"
#include "world/phys.h"

namespace hl {

// One set of hooks serves the whole process and outlives each World. A hook may be unset, so
// callers test it before calling.
WinHooks& winHooks() {
    static WinHooks hooks;
    return hooks;
}

namespace {

// A class defined by its file alone.
class GenericVessel final : public VESSEL2 {
public:
    using VESSEL2::VESSEL2;
};

// What a class file gave once it passed every check in GetClass. The items keep their text, so
// ApplyClassItems parses the numbers again for each vessel and clbkSetClassCaps can be handed the
// same list.
struct ClassInfo {
    std::string path;
    std::string module;  // empty: defined by the file alone
    std::vector<ConfigItem> items;
};

// Keyed by the normalised class name. A std::map keeps its nodes in place, so the pointer GetClass
// returned stays good while LoadModule runs an InitModule that may create vessels of other
// classes. StartWorld and EndWorld clear it, so no such pointer may be kept beyond a world.
std::map<std::string, ClassInfo>& ClassCache() {
    static std::map<std::string, ClassInfo> cache;
    return cache;
}

// Looks for ".." as a whole path component, with either slash as separator: "a\..\b" is caught,
// "a..b" is not. GetClass needs this because the class name becomes part of a path below the
// Vessels folder.
bool PathHasParentRef(std::string_view s) {
    std::string n(s);
    for (char& c : n)
        if (c == '\\') c = '/';
    size_t start = 0;
    // The test is <= so that a last, empty component after a trailing slash is still a legal start
    // for compare. When no slash is left, end is the text's size and start moves one past it,
    // which ends the loop.
    while (start <= n.size()) {
        size_t end = n.find('/', start);
        if (end == std::string::npos) end = n.size();
        if (n.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

// Physical items: their number counts and bounds, as the scenario reader bounds its own numbers. A
// number outside them counts as missing, and the class is refused with the item's line.
constexpr double kMaxLength = world::kMaxAttachmentDistance;  // beyond any vessel: 10 km
constexpr double kMaxMass = 1e12;                             // kg, as a scenario's EMPTYMASS
constexpr double kMaxCoefficient = 1e6;                       // drag coefficients, far beyond any shape's
constexpr double kMaxThrust = 1e12;                           // N, over 100000 times the family's largest
constexpr double kLightSpeed = 299792458;                     // m/s: no exhaust is faster

struct ItemSpec {
    const char* name;
    int numbers;        // -1: special
    double lo, hi;      // each number (the points of TouchdownPoints and MainThruster: their lengths)
    bool above;         // lo itself refused
    const char* needs;  // the message
};
// The bounds appear twice, as numbers and in the message, so a change must touch both. A count may
// be at most 9, the size of the buffer in GetClass. The squared length of PMI and CrossSections is
// 10000 * 10000 = 1e8 m2, and the two rows with -1 have their own branches there.
const ItemSpec kClassItems[] = {
    {"Size", 1, 0, kMaxLength, true, "Size needs one length above 0 and at most 10000 m"},
    {"EmptyMass", 1, 0, kMaxMass, true, "EmptyMass needs one mass above 0 and at most 1e12 kg"},
    {"PMI", 3, 0, kMaxLength* kMaxLength, true, "PMI needs 3 numbers above 0 and at most 1e8 m2"},
    {"CrossSections", 3, 0, kMaxLength* kMaxLength, false, "CrossSections needs 3 areas from 0 to 1e8 m2"},
    {"CW", 4, 0, kMaxCoefficient, false, "CW needs 4 coefficients from 0 to 1e6"},
    {"RotDrag", 3, 0, kMaxCoefficient, false, "RotDrag needs 3 coefficients from 0 to 1e6"},
    {"TouchdownPoints", 9, 0, kMaxLength, false,
     "TouchdownPoints needs 3 points at most 10 km from the vessel's origin, not on one line"},
    {"ParentAttachment", -1, 0, 0, false, ""},
    {"Propellant", 1, 0, kMaxMass, false, "Propellant needs one mass from 0 to 1e12 kg"},
    {"MainThruster", 8, 0, 0, false,
     "MainThruster needs a point at most 10 km from the vessel's origin, a direction, a thrust from 0 to "
     "1e12 N and a specific impulse above 0 and below light's speed"},
    {"EnableFocus", -1, 0, 0, false, ""}};

// The upper bound is included; the lower one depends on `above`. With lo = 0, a Size of 0 is
// refused while a CW coefficient of 0 passes.
bool InBounds(double v, const ItemSpec& spec) {
    return (spec.above ? v > spec.lo : v >= spec.lo) && v <= spec.hi;
}

// The numbers of an item within its bounds (they are finite already).
bool ItemNumbersOk(const ItemSpec& spec, const double* v) {
    // The name is made a string_view so that == compares the text and not the pointers.
    const std::string_view name = spec.name;
    auto near = [&](const double* p) { return world::len(world::Vec3{p[0], p[1], p[2]}) <= kMaxLength; };
    if (name == "TouchdownPoints") {
        if (!near(v) || !near(v + 3) || !near(v + 6)) return false;
        // The cross product of two edges is zero when the points lie on one line or two of them
        // coincide. Points (0,0,0), (1,0,0), (2,0,0) give edges (1,0,0) and (2,0,0), whose product
        // is 0, so the item is refused.
        const world::Vec3 a{v[0], v[1], v[2]}, b{v[3], v[4], v[5]}, c{v[6], v[7], v[8]};
        return world::len(world::cross(b - a, c - a)) > 0;  // a plane to stand on
    }
    // The row's lo and hi are not used here, because the eight numbers have different meanings: 0
    // to 2 the point, 3 to 5 the direction, 6 the thrust, 7 the specific impulse.
    if (name == "MainThruster")
        return near(v) && v[6] >= 0 && v[6] <= kMaxThrust && v[7] > 0 && v[7] < kLightSpeed;
    for (int i = 0; i < spec.numbers; ++i)
        if (!InBounds(v[i], spec)) return false;
    return true;
}

// Returns the cached class, or reads, checks and caches its file. On failure it returns null with
// err set and caches nothing, so the next request reads the file again. Checking everything here
// lets ApplyClassItems pass the numbers on without a further test of their bounds.
const ClassInfo* GetClass(const std::string& cls, std::string& err) {
    std::string key = NormaliseClassName(cls);
    auto it = ClassCache().find(key);
    if (it != ClassCache().end()) return &it->second;
    std::string rel = cls;
    // One leading slash is dropped, so "\Ship" and "Ship" lead to the same file.
    if (!rel.empty() && (rel.front() == '\\' || rel.front() == '/')) rel.erase(0, 1);
    if (rel.empty() || PathHasParentRef(rel)) {
        err = "unknown class " + Clip(cls);
        return nullptr;
    }
    ClassInfo ci;
    ci.path = ResolveBelow(RootFolder(CONFIG), "Vessels/" + rel + ".cfg");
    std::string text;
    if (!ReadWholeFile(ci.path, text)) {
        err = "unknown class " + Clip(cls) + " (no class file)";
        return nullptr;
    }
    std::string file = "Config/Vessels/" + rel + ".cfg";
    // ReadWholeFile accepts any bytes into the string; a zero byte marks the file as binary before
    // its contents are taken for items.
    if (text.find('\0') != std::string::npos) {
        err = file + ": not a text file";
        return nullptr;
    }
    ci.items = ParseConfigText(text);
    for (const auto& item : ci.items) {
        // Returns nullptr so that a check can set the message and leave GetClass in one statement.
        // The file is named relative to the root, with the item's own line.
        auto bad = [&](const std::string& msg) {
            err = file + ":" + std::to_string(item.line) + ": " + msg;
            return nullptr;
        };
        if (EqualNoCase(item.name, "Module")) {
            if (item.value.empty()) return bad("Module needs a library name");
            // With several Module lines the last one counts, since each overwrites the one before.
            ci.module = item.value;
            continue;
        }
        // A name that matches no row is no error: the item stays in ci.items, where the module can
        // find it through the handle given to clbkSetClassCaps.
        for (const auto& spec : kClassItems) {
            if (!EqualNoCase(item.name, spec.name)) continue;
            if (spec.numbers > 0) {
                double v[9];
                bool finite = ParseDoubles(item.value, v, static_cast<size_t>(spec.numbers));
                // ParseDoubles must succeed first: `finite` starts with its result, so the loop
                // does not look at v after a failed parse.
                for (int i = 0; finite && i < spec.numbers; ++i) finite = std::isfinite(v[i]);
                if (!finite)
                    return bad(std::string(spec.name) + " needs " + std::to_string(spec.numbers) +
                               " numbers");
                // A vessel of no mass cannot be flown, nor its save loaded; one of 1e200 kg of propellant
                // takes its stack's motion out of the numbers.
                if (!ItemNumbersOk(spec, v)) return bad(spec.needs);
            } else if (EqualNoCase(item.name, "ParentAttachment")) {
                // Exactly ten words are needed: nine numbers (point, direction, rotation vector)
                // and the identifier. The first nine are joined again with blanks because
                // ParseDoubles wants a text holding nothing but its numbers.
                auto w = SplitWords(item.value);
                double v[9];
                std::string nums;
                for (size_t i = 0; i < w.size() && i < 9; ++i) nums += std::string(w[i]) + " ";
                bool finite = w.size() == 10 && ParseDoubles(nums, v, 9);
                for (int i = 0; finite && i < 9; ++i) finite = std::isfinite(v[i]);
                if (!finite) return bad("ParentAttachment needs 9 numbers and an identifier");
                if (world::len(world::Vec3{v[0], v[1], v[2]}) > world::kMaxAttachmentDistance)
                    return bad("ParentAttachment needs a point at most 10 km from the vessel's origin");
            } else if (EqualNoCase(item.name, "EnableFocus")) {
                if (!EqualNoCase(item.value, "TRUE") && !EqualNoCase(item.value, "FALSE"))
                    return bad("EnableFocus needs TRUE or FALSE");
            }
        }
    }
    return &ClassCache().emplace(key, std::move(ci)).first->second;
}

VECTOR3 V3(const double* v) { return _V(v[0], v[1], v[2]); }

// Gives a new vessel the values of its class file. An item that is absent leaves the vessel's
// setting as it is. CreateVesselRecord calls this before clbkSetClassCaps, so what the module sets
// there comes later and replaces the file's values.
void ApplyClassItems(VESSEL& v, const ClassInfo& ci) {
    auto nums = [&](const char* name, double* out, size_t n) {
        const ConfigItem* it = FindItem(ci.items, name);
        return it && ParseDoubles(it->value, out, n);
    };
    double d[9];
    if (nums("Size", d, 1)) v.SetSize(d[0]);
    if (nums("EmptyMass", d, 1)) v.SetEmptyMass(d[0]);
    if (nums("PMI", d, 3)) v.SetPMI(V3(d));
    if (nums("CrossSections", d, 3)) v.SetCrossSections(V3(d));
    if (nums("CW", d, 4)) v.SetCW(d[0], d[1], d[2], d[3]);
    if (nums("RotDrag", d, 3)) v.SetRotDrag(V3(d));
    if (nums("TouchdownPoints", d, 9)) v.SetTouchdownPoints(V3(d), V3(d + 3), V3(d + 6));
    if (const ConfigItem* it = FindItem(ci.items, "EnableFocus"))
        v.SetEnableFocus(EqualNoCase(it->value, "TRUE"));
    // The tank has to exist before the thruster that is tied to it. Without a Propellant item the
    // handle stays null and the thruster is created with no tank.
    PROPELLANT_HANDLE tank = nullptr;
    if (nums("Propellant", d, 1)) tank = v.CreatePropellantResource(d[0]);
    double th[8];
    if (nums("MainThruster", th, 8)) {
        // th holds the position in 0 to 2, the direction in 3 to 5, the maximum thrust in 6 and
        // the specific impulse in 7, the order ItemNumbersOk checked.
        THRUSTER_HANDLE h = v.CreateThruster(V3(th), V3(th + 3), th[6], tank, th[7]);
        v.CreateThrusterGroup(&h, 1, THGROUP_MAIN);
    }
    if (const ConfigItem* it = FindItem(ci.items, "ParentAttachment")) {
        auto w = SplitWords(it->value);
        double a[9];
        std::string nums9;
        for (size_t i = 0; i < 9 && i < w.size(); ++i) nums9 += std::string(w[i]) + " ";
        if (w.size() == 10 && ParseDoubles(nums9, a, 9))
            v.CreateAttachment(true, V3(a), V3(a + 3), V3(a + 6), std::string(w[9]).c_str());
    }
}

// Names the vessel whose callback is running, for the log. The stack is searched from the
// innermost call outwards and null entries are passed over; if no vessel is found, the request
// counts as the host's own.
std::string Requester() {
    World& w = W();
    for (auto it = w.callbackStack.rbegin(); it != w.callbackStack.rend(); ++it)
        if (*it) return (*it)->name;
    return "host";
}

// The one rule for holding the focus, shared by loading, FirstFocusable and MoveFocus. It accepts
// a null record and answers false.
bool Accepts(const VesselRec* r) { return r && r->alive && r->phys && r->phys->enableFocus; }

// Takes the vessel out of both lists that are walked. The record itself stays in w.vessels and
// w.byId, so pointers to it remain valid until the world is deleted.
void Unlist(VesselRec* r) {
    World& w = W();
    w.live.erase(std::remove(w.live.begin(), w.live.end(), r), w.live.end());
    w.stepOrder.erase(std::remove(w.stepOrder.begin(), w.stepOrder.end(), r), w.stepOrder.end());
}

// Ends the vessel's C++ object but not its record. Whoever made the object ends it: the host
// deletes its GenericVessel, while an object from ovcInit goes back to the module's ovcExit.
void DestroyObject(VesselRec* r) {
    if (r->destroyed) return;
    // The flag is set and both pointers are cleared before any module code runs. A second call
    // from within ovcExit then returns at once, and host code that tests v2 makes no callback into
    // an object being destroyed.
    r->destroyed = true;
    VESSEL* iface = r->iface;
    r->iface = nullptr;
    r->v2 = nullptr;
    if (!iface) return;
    if (r->configOnly)
        delete iface;
    else if (r->module && r->module->ovcExit)
        Guard(r, "ovcExit", [&] { r->module->ovcExit(iface); });
}

// Connects the physics to the vessel records. The lambdas capture nothing and find their vessel at
// the time of the call, so they hold no pointer into a particular world.
void SetUpPhysCallbacks() {
    PhysCallbacks& cb = physCallbacks();
    cb.lookup = [](OBJHANDLE h) -> PhysState* {
        VesselRec* r = FindVessel(h);
        return r ? r->phys.get() : nullptr;
    };
    cb.fault = [](const char* kind, const std::string& text) { Fault(kind, text); };
    cb.event = [](const char* kind, const std::string& text) { Event(kind, text); };
    cb.thrusterDeleted = [](PhysState& ps, THRUSTER_HANDLE th) {
        if (ps.rec) OnThrusterDeleted(*ps.rec, th);
    };
    cb.dockEvent = [](PhysState& ps, int dock, OBJHANDLE mate) {
        VesselRec* r = ps.rec;
        // v2 is set only after ovcInit has returned, so a docking event raised during ovcInit
        // reaches no callback.
        if (r && r->alive && r->v2) Guard(r, "clbkDockEvent", [&] { r->v2->clbkDockEvent(dock, mate); });
    };
    cb.name = [](const PhysState& ps) -> const char* { return ps.rec ? ps.rec->name.c_str() : ""; };
}

}  // namespace

// ---- World ---------------------------------------------------------------------------------------

void StartWorld(const std::string& root) {
    // There is one current world at a time; the earlier one is ended completely, modules included,
    // before the new one is made.
    if (CurrentWorld()) EndWorld();
    auto* w = new World;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(root, ec);
    // The root is kept absolute and without a trailing slash: "/a/b/" becomes "/a/b". The size
    // test in the loop below keeps a root of "/" from becoming empty.
    w->root = p.lexically_normal().string();
    while (w->root.size() > 1 && w->root.back() == '/') w->root.pop_back();
    w->rng.seed(1);
    // From here on W() gives the new world. The class cache is emptied so that class files are
    // read afresh, even if they changed since the last world.
    SetCurrentWorld(w);
    ClassCache().clear();
    SetUpPhysCallbacks();
    if (winHooks().worldEnded) winHooks().worldEnded();  // leftovers of an earlier world
    physSetWorld("earth", w->mjd0);
    physSetTime(w->mjd0);
}

// Ends the run but keeps the World, so its records can still be read until EndWorld. The flag
// makes a second call do nothing, which is why EndWorld can call it whether or not the run was
// finished before.
void FinishWorld() {
    World* w = CurrentWorld();
    if (!w || w->finished) return;
    w->finished = true;
    if (winHooks().closeAllDialogs) winHooks().closeAllDialogs();
    // Vessels already waiting for deletion go first; the loop below then skips them by their
    // destroyed flag.
    FlushDeletions();
    // Last created, first destroyed. This must come before UnloadModules, because ovcExit and the
    // vessels' own code live in the loaded libraries.
    for (auto it = w->vessels.rbegin(); it != w->vessels.rend(); ++it) {
        VesselRec* r = it->get();
        if (r->destroyed) continue;
        r->alive = false;
        LiveRecordsChanged();
        DestroyObject(r);
    }
    w->live.clear();
    w->stepOrder.clear();
    w->focus = nullptr;
    if (winHooks().writeLaunchpadConfig) winHooks().writeLaunchpadConfig();
    UnloadModules();
}

// Finishes the run if need be, then frees what is left. Records, visuals and physics go while the
// world is still current, and the World itself is deleted last, after nothing points to it as the
// current one.
void EndWorld() {
    World* w = CurrentWorld();
    if (!w) return;
    FinishWorld();
    for (auto& r : w->vessels) {
        r->visuals.reset();
        r->phys.reset();
    }
    if (winHooks().worldEnded) winHooks().worldEnded();
    ReleaseAllFiles();
    ResetVisualGlobals();
    ClassCache().clear();
    SetCurrentWorld(nullptr);
    delete w;
}

// ---- Creation ------------------------------------------------------------------------------------

VesselRec* CreateVesselRecord(const std::string& name, const std::string& cls, std::string& err) {
    World& w = W();
    if (name.empty()) {
        err = "empty vessel name";
        return nullptr;
    }
    if (name.size() > kMaxVesselName) {
        err = "vessel name longer than 255 characters";
        return nullptr;
    }
    if (HasBlankOrControl(name)) {
        err = "vessel name with blanks or control characters";
        return nullptr;
    }
    if (FindVesselByName(name)) {
        err = "vessel name in use: " + name;
        return nullptr;
    }
    // Class and module are settled before a record exists, so an unknown class or a library
    // without ovcInit leaves nothing to undo in the vessel lists.
    const ClassInfo* ci = GetClass(cls, err);
    if (!ci) return nullptr;
    ModuleRec* mod = nullptr;
    if (!ci->module.empty()) {
        mod = LoadModule(ci->module, err);
        if (!mod) return nullptr;
        if (!mod->ovcInit) {
            err = "module " + ci->module + " has no ovcInit";
            return nullptr;
        }
    }
    // The module's InitModule may have made a vessel of this name meanwhile.
    if (FindVesselByName(name)) {
        err = "vessel name in use: " + name;
        return nullptr;
    }
    auto owned = std::make_unique<VesselRec>();
    VesselRec* r = owned.get();
    r->id = NewHandleId();
    r->handle = ToHandle<OBJHANDLE>(r->id);
    r->name = name;
    r->className = cls;
    r->module = mod;
    r->configOnly = mod == nullptr;
    r->creationIndex = w.nextCreationIndex++;
    r->phys.reset(physCreate(r, r->handle).release());
    r->visuals.reset(new VisualState);
    // The record is entered in all lists before ovcInit runs, so calls the module makes with the
    // handle during ovcInit find the vessel, its physics and its visuals.
    w.vessels.push_back(std::move(owned));
    w.byId[r->id] = r;
    w.live.push_back(r);
    w.stepOrder.push_back(r);

    VESSEL* iface = nullptr;
    if (r->configOnly)
        iface = new GenericVessel(r->handle, 1);
    else
        Guard(r, "ovcInit", [&] { iface = mod->ovcInit(r->handle, 1); });
    r->iface = iface;
    // A dynamic_cast of null gives null, so a single test of v2 covers both an ovcInit that
    // returned nothing and one that returned an object other than a VESSEL2.
    r->v2 = dynamic_cast<VESSEL2*>(iface);
    if (!r->v2 || !r->alive) {
        err = iface ? "ovcInit of " + cls + " gave no VESSEL2" : "ovcInit of " + cls + " gave no vessel";
        // If the vessel is no longer alive it was deleted during ovcInit, and only the object is
        // left to destroy. Otherwise the steps of a deletion are done here: mark it dead, announce
        // the change, then leave the lists and the physics.
        if (r->alive) {
            r->alive = false;
            LiveRecordsChanged();
            Unlist(r);
            physRemove(*r->phys);
        }
        DestroyObject(r);
        return nullptr;
    }
    r->phys->iface = iface;
    ApplyClassItems(*iface, *ci);
    // The module reads its class file through a handle that carries the items already parsed, so
    // the file is not opened again. The handle is valid only during clbkSetClassCaps and is
    // released right after it.
    auto cfg = std::make_unique<FileObj>();
    cfg->kind = FileObj::Config;
    cfg->mode = FILE_IN;
    cfg->path = ci->path;
    cfg->items = ci->items;
    FILEHANDLE hcfg = RegisterFile(std::move(cfg));
    Guard(r, "clbkSetClassCaps", [&] { r->v2->clbkSetClassCaps(hcfg); });
    ReleaseFile(hcfg);
    std::string by = Requester();
    Event("create", name + " " + cls + (by == "host" ? std::string() : " by " + by));
    return r;
}

// ---- Scenario load and save ----------------------------------------------------------------------

bool LoadPlugins(const std::vector<std::string>& extra, std::string& err) {
    World& w = W();
    if (w.pluginsLoaded) return true;
    w.pluginsLoaded = true;
    std::vector<std::string> names;
    std::string text;
    if (ReadWholeFile(ResolvePath(CONFIG, "hostlayer.cfg"), text)) {
        auto items = ParseConfigText(text);
        if (const ConfigItem* it = FindItem(items, "Plugins")) {
            // Commas are turned into blanks first, so "a,b" and "a, b" both give the two names a
            // and b. A missing file is no error; only the extra names are loaded then.
            std::string v = it->value;
            for (char& c : v)
                if (c == ',') c = ' ';
            for (auto word : SplitWords(v)) names.emplace_back(word);
        }
    }
    for (const auto& e : extra)
        if (std::find(names.begin(), names.end(), e) == names.end()) names.push_back(e);
    for (const auto& n : names)
        if (!LoadModule(n, err)) return false;
    return true;
}

// Fills the current world from a scenario's text, once per world. The loaded flag is set only
// after the text has been parsed, so a text refused by the parser can be followed by another,
// while a later failure leaves the world partly filled and marked as loaded.
bool LoadScenarioText(const std::string& text, const std::string& file, std::string& err) {
    World& w = W();
    if (w.loaded) {
        err = file + ": a scenario is already loaded";
        return false;
    }
    ScnFile scn;
    if (!ParseScenario(text, file, scn, err)) return false;
    w.loaded = true;
    w.desc = scn.desc;
    w.mjd0 = scn.mjd;
    // The parts of the date only while they still make it (an edited Date MJD holds).
    if (scn.hasClock && scn.clockEpoch + scn.clockSeconds / 86400.0 == scn.mjd) {
        w.mjd0 = scn.clockEpoch;
        w.clock = scn.clockSeconds;
    }
    // A value marked as fixed was set before loading and wins over the scenario's.
    if (!w.variantFixed) w.variant = scn.world;
    if (!w.seedFixed) w.seed = scn.seed;
    if (!w.baseStepFixed && scn.hasStep) w.baseStep = scn.step;
    if (!w.warpFixed) w.warp = w.warpNext = scn.warp;
    if (!physSetWorld(w.variant, w.mjd())) {
        // The message points to where the name came from: the option if the world was fixed,
        // otherwise the scenario's line.
        if (w.variantFixed)
            err = "--world: unknown world " + Clip(w.variant);
        else
            err = file + ":" + std::to_string(scn.worldLine) + ": unknown world " + Clip(w.variant);
        return false;
    }
    physSetTime(w.mjd());
    // Replaces the seed from StartWorld before plugins and vessels run, so they draw from the
    // scenario's sequence.
    w.rng.seed(w.seed);
    if (!LoadPlugins({}, err)) return false;

    // Each ship either adds one record or ends the load, so loaded[k] belongs to scn.ships[k]. The
    // docking messages below rely on this.
    std::vector<VesselRec*> loaded;
    for (const auto& ship : scn.ships) {
        std::string e;
        VesselRec* r = CreateVesselRecord(ship.name, ship.cls, e);
        if (!r) {
            err = file + ":" + std::to_string(ship.line) + ": " + e;
            return false;
        }
        loaded.push_back(r);
        // Collects what is read from the state lines during clbkLoadStateEx. It is checked after
        // the callback and only then applied to the physics, so a block with an error changes
        // nothing there.
        r->loadState.reset(new world::DefaultState);
        r->loadNavSeen = false;
        r->loadNavmodes = 0;
        auto block = std::make_unique<FileObj>();
        block->kind = FileObj::ScenarioRead;
        block->lines = ship.lines;
        FILEHANDLE hb = RegisterFile(std::move(block));
        VESSELSTATUS2 vs{};
        vs.version = 2;
        Guard(r, "clbkLoadStateEx", [&] { r->v2->clbkLoadStateEx(hb, &vs); });
        ReleaseFile(hb);
        // A vessel that deleted itself in the callback is not checked any further, and its state
        // is not applied.
        if (r->alive && !r->loadState->error.empty()) {
            err = file + ":" + std::to_string(r->loadState->errorLine) + ": " + Clip(r->loadState->error);
            return false;
        }
        // Without a position a free vessel would stand at the body's centre, where no RPOS line may put it.
        if (r->alive && r->loadState->hasStatus && !r->loadState->landed && !r->loadState->hasRpos) {
            err = file + ":" + std::to_string(ship.line) + ": " + Clip(ship.name) +
                  ": STATUS Orbiting needs an RPOS line";
            return false;
        }
        if (r->alive) {
            physApplyDefault(*r->phys, *r->loadState);
            // Without a nav mode entry in the block, the modes the vessel already has are kept.
            if (r->loadNavSeen) r->navmodes = r->loadNavmodes;
        }
    }
    // Docking waits until all ships exist, because a ship may name a partner that stands further
    // down in the file.
    auto lookup = [](std::string_view n) -> PhysState* {
        VesselRec* v = FindVesselByName(n);
        return v ? v->phys.get() : nullptr;
    };
    std::vector<PhysState*> alive;
    for (VesselRec* r : loaded)
        if (r->alive && r->loadState) alive.push_back(r->phys.get());
    for (PhysState* p : physRestoreDocking(alive, lookup))
        for (size_t k = 0; k < loaded.size(); ++k)
            if (loaded[k]->phys.get() == p)
                Fault("dockinfo",
                      file + ":" + std::to_string(scn.ships[k].line) + ": " + Clip(loaded[k]->name) +
                          ": RVEL or VROT disagrees with the motion of its docked stack, which it takes");
    // All load states are dropped before the first clbkPostCreation, so vessels in that callback
    // see every ship of the scenario in place and none still being loaded.
    for (VesselRec* r : loaded) r->loadState.reset();
    for (VesselRec* r : loaded)
        if (r->alive && r->v2) Guard(r, "clbkPostCreation", [&] { r->v2->clbkPostCreation(); });

    VesselRec* f = FindVesselByName(scn.focus);
    // The named ship may be absent, deleted during loading or closed to focus; the first vessel in
    // step order that accepts it takes over then. If there is none, the world stays without focus.
    if (!Accepts(f)) f = FirstFocusable();
    if (f) {
        w.focus = f->handle;
        Event("focus", f->name);
        Guard(f, "clbkFocusChanged", [&] { f->v2->clbkFocusChanged(true, f->handle, nullptr); });
    }
    // Vessels deleted by the callbacks above were only queued; they are destroyed here, when no
    // callback of this function is running.
    FlushDeletions();
    return true;
}

// Tries the path as given, then below the scenario folder, then there with ".scn" added, so "Demo"
// finds "Demo.scn". Messages show the path as the caller gave it, whichever attempt succeeded.
bool LoadScenarioPath(const std::string& path, std::string& err) {
    std::string text;
    std::string used = path;
    if (!ReadWholeFile(used, text)) {
        used = ResolvePath(SCENARIOS, path);
        if (!ReadWholeFile(used, text)) {
            std::string withExt = ResolvePath(SCENARIOS, path + ".scn");
            if (!ReadWholeFile(withExt, text)) {
                err = path + ": cannot read the scenario";
                return false;
            }
        }
    }
    return LoadScenarioText(text, path, err);
}

// Writes the text LoadScenarioText reads. The vessels write their own blocks through
// clbkSaveState, so this runs module code.
std::string SaveScenarioText() {
    World& w = W();
    std::string s;
    if (!w.desc.empty()) {
        s += "BEGIN_DESC\n";
        // The reader takes one carriage return off a line's end (CRLF files): a line ending in one gets it
        // back.
        for (const auto& d : w.desc) s += d + (!d.empty() && d.back() == '\r' ? "\r\n" : "\n");
        s += "END_DESC\n\n";
    }
    s += "BEGIN_ENVIRONMENT\n";
    s += "  Date MJD " + FormatDouble(w.mjd()) + "\n";
    // Epoch and seconds are written beside their sum so that loading restores both parts and not
    // just the rounded date. At zero seconds the date alone is the epoch.
    if (w.clock != 0) s += "  CLOCK " + FormatDouble(w.mjd0) + " " + FormatDouble(w.clock) + "\n";
    s += "  WORLD " + w.variant + "\n";
    s += "  SEED " + std::to_string(w.seed) + "\n";
    s += "  STEP " + FormatDouble(w.baseStep) + "\n";
    // warpNext and not warp: a change requested since the last step is saved too.
    s += "  WARP " + FormatDouble(w.warpNext) + "\n";
    s += "END_ENVIRONMENT\n\n";
    s += "BEGIN_FOCUS\n";
    if (VesselRec* f = FindVessel(w.focus)) s += "  Ship " + f->name + "\n";
    s += "END_FOCUS\n\n";
    s += "BEGIN_SHIPS\n";
    std::vector<VesselRec*> order = w.live;  // creation order, whatever the step order
    for (VesselRec* r : order) {
        if (!r->alive || !r->v2) continue;
        s += r->name + ":" + r->className + "\n";
        auto out = std::make_unique<FileObj>();
        out->kind = FileObj::ScenarioWrite;
        // The callback's lines go straight into s, between the ship's header and its END. The sink
        // points to a local string, so the handle must be released before this function returns.
        out->sink = &s;
        FILEHANDLE h = RegisterFile(std::move(out));
        Guard(r, "clbkSaveState", [&] { r->v2->clbkSaveState(h); });
        ReleaseFile(h);
        s += "END\n";
    }
    s += "END_SHIPS\n";
    return s;
}

// ---- Steps ---------------------------------------------------------------------------------------

void StepOnce() {
    World& w = W();
    if (w.paused || w.inStep) return;
    // While this is set, FlushDeletions returns at once, so the objects and physics of vessels
    // deleted in a callback stay in memory until the step is over.
    w.inStep = true;
    // The warp is taken once, so a change made in a callback counts from the next step. A base
    // step of 0.1 s at warp 10 gives dt = 1 s.
    w.warp = w.warpNext;
    double dt = w.baseStep * w.warp;
    // Time moves on before the callbacks, so clbkPreStep and clbkPostStep both get the time at the
    // end of the step.
    w.t += dt;
    w.clock += dt;
    w.lastDt = dt;
    double t1 = w.t, mjd = w.mjd();

    if (w.manualApply) {
        if (VesselRec* f = FindVessel(w.focus); f && f->v2) {
            // Bit g of manualApply selects group g: a value of 5 has bits 0 and 2 set and applies
            // manual[0] and manual[2], leaving the other groups to the vessel.
            for (int g = 0; g < 15; ++g)
                if (w.manualApply & (1u << g))
                    f->v2->SetThrusterGroupLevel(static_cast<THGROUP_TYPE>(g), w.manual[g]);
        }
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point c0 = Clock::now();
    // A copy: the callbacks may create and delete vessels.
    std::vector<VesselRec*>& order = w.stepOrderCopy;
    // alive is tested again for every vessel, as an earlier callback may have deleted it.
    order.assign(w.stepOrder.begin(), w.stepOrder.end());
    for (VesselRec* r : order)
        if (r->alive) Guard(r, "clbkPreStep", [&] { r->v2->clbkPreStep(t1, dt, mjd); });
    const Clock::time_point c1 = Clock::now();
    std::vector<PhysState*>& ps = w.stepPhys;
    ps.clear();
    // Taken from the live list and not from the copy: a vessel created in clbkPreStep moves in
    // this step already, but gets its first step callbacks in the next one.
    for (VesselRec* r : w.stepOrder) ps.push_back(r->phys.get());
    physStep(ps, dt, mjd);
    const Clock::time_point c2 = Clock::now();
    for (VesselRec* r : order)
        if (r->alive) Guard(r, "clbkPostStep", [&] { r->v2->clbkPostStep(t1, dt, mjd); });
    const Clock::time_point c3 = Clock::now();
    // c1 to c2 is the physics, so callbackSeconds has the two callback phases and stepSeconds all
    // three.
    w.callbackSeconds += std::chrono::duration<double>((c1 - c0) + (c3 - c2)).count();
    w.stepSeconds += std::chrono::duration<double>(c3 - c0).count();
    w.steps++;
    w.inStep = false;
    FlushDeletions();
}

// Destroys the vessels queued for deletion. Within a step it leaves them queued, and StepOnce
// calls it again at its end.
void FlushDeletions() {
    World& w = W();
    if (w.inStep) return;
    while (!w.pendingDestroy.empty()) {
        std::vector<VesselRec*> batch;
        // The queue is swapped out because ovcExit may delete further vessels, which would change
        // the vector being walked; the outer loop then takes them as a new batch.
        batch.swap(w.pendingDestroy);
        for (VesselRec* r : batch) {
            // The object goes first, so its closing code can still reach its visuals and physics.
            DestroyObject(r);
            r->visuals.reset();
            r->phys.reset();
        }
    }
}

// ---- Focus and keys ------------------------------------------------------------------------------

VesselRec* FirstFocusable(const VesselRec* except) {
    for (VesselRec* r : W().stepOrder)
        if (r != except && Accepts(r)) return r;
    return nullptr;
}

// Moves the focus, or clears it with null. Returns false only if the target cannot hold it; moving
// it to the present holder succeeds without an event or callback.
bool MoveFocus(VesselRec* to) {
    World& w = W();
    if (to && !Accepts(to)) return false;
    VesselRec* old = FindVessel(w.focus);
    if (old == to) return true;
    OBJHANDLE hOld = old ? old->handle : nullptr;
    OBJHANDLE hNew = to ? to->handle : nullptr;
    // Set before the callbacks, so a vessel that asks for the focus in clbkFocusChanged gets the
    // new one. The old vessel is told first.
    w.focus = hNew;
    Event("focus", to ? to->name : std::string("none"));
    if (old && old->v2) Guard(old, "clbkFocusChanged", [&] { old->v2->clbkFocusChanged(false, hNew, hOld); });
    // alive is tested again because the old vessel's callback may have deleted the new one.
    if (to && to->alive && to->v2)
        Guard(to, "clbkFocusChanged", [&] { to->v2->clbkFocusChanged(true, hNew, hOld); });
    return true;
}

// Sends a key press and its release to the focus vessel and returns 1 if the press was consumed.
// The answer to the release is not used.
int PressKeyOnFocus(DWORD key, bool shift, bool ctrl) {
    World& w = W();
    std::string label = std::string(shift ? "shift+" : "") + (ctrl ? "ctrl+" : "") + KeyName(key);
    VesselRec* f = FindVessel(w.focus);
    if (!f || !f->v2) {
        Event("key", "- " + label + " not consumed");
        return 0;
    }
    char kstate[256] = {};
    // The high bit of an entry means the key is down. The index is masked to 0 to 255 to stay
    // within the table.
    if (shift) kstate[OAPI_KEY_LSHIFT] = static_cast<char>(0x80);
    if (ctrl) kstate[OAPI_KEY_LCONTROL] = static_cast<char>(0x80);
    kstate[key & 0xFF] = static_cast<char>(0x80);
    int consumed = 0;
    Guard(f, "clbkConsumeBufferedKey", [&] { consumed = f->v2->clbkConsumeBufferedKey(key, true, kstate); });
    // The key is up again for the second call, while shift and ctrl remain down.
    kstate[key & 0xFF] = 0;
    if (f->alive && f->v2)
        Guard(f, "clbkConsumeBufferedKey", [&] { f->v2->clbkConsumeBufferedKey(key, false, kstate); });
    Event("key", f->name + " " + label + (consumed ? " consumed" : " not consumed"));
    FlushDeletions();
    return consumed ? 1 : 0;
}

// ---- Step order ----------------------------------------------------------------------------------

void ReverseStepOrder() {
    World& w = W();
    std::reverse(w.stepOrder.begin(), w.stepOrder.end());
    w.customOrder = true;
}

// The names must be a full permutation of the vessels. Repeats and unknown names are refused, so
// an equal count proves that none is left out: two names for three vessels fail. On failure the
// old order stays.
bool SetStepOrder(const std::vector<std::string>& names, std::string& err) {
    World& w = W();
    std::vector<VesselRec*> order;
    for (const auto& n : names) {
        VesselRec* r = FindVesselByName(n);
        if (!r || std::find(order.begin(), order.end(), r) != order.end()) {
            err = "step order: unknown or repeated vessel " + n;
            return false;
        }
        order.push_back(r);
    }
    if (order.size() != w.stepOrder.size()) {
        err = "step order: not every vessel is named";
        return false;
    }
    w.stepOrder = order;
    w.customOrder = true;
    return true;
}

// ---- Key names -----------------------------------------------------------------------------------

namespace {
struct KeyEntry {
    const char* name;
    DWORD code;
};
// Read in both directions, by KeyByName and KeyName, so names and codes must each appear once.
const KeyEntry kKeys[] = {
    {"ESCAPE", 0x01},    {"1", 0x02},        {"2", 0x03},         {"3", 0x04},          {"4", 0x05},
    {"5", 0x06},         {"6", 0x07},        {"7", 0x08},         {"8", 0x09},          {"9", 0x0A},
    {"0", 0x0B},         {"MINUS", 0x0C},    {"EQUALS", 0x0D},    {"BACK", 0x0E},       {"TAB", 0x0F},
    {"Q", 0x10},         {"W", 0x11},        {"E", 0x12},         {"R", 0x13},          {"T", 0x14},
    {"Y", 0x15},         {"U", 0x16},        {"I", 0x17},         {"O", 0x18},          {"P", 0x19},
    {"LBRACKET", 0x1A},  {"RBRACKET", 0x1B}, {"RETURN", 0x1C},    {"A", 0x1E},          {"S", 0x1F},
    {"D", 0x20},         {"F", 0x21},        {"G", 0x22},         {"H", 0x23},          {"J", 0x24},
    {"K", 0x25},         {"L", 0x26},        {"SEMICOLON", 0x27}, {"APOSTROPHE", 0x28}, {"GRAVE", 0x29},
    {"BACKSLASH", 0x2B}, {"Z", 0x2C},        {"X", 0x2D},         {"C", 0x2E},          {"V", 0x2F},
    {"B", 0x30},         {"N", 0x31},        {"M", 0x32},         {"COMMA", 0x33},      {"PERIOD", 0x34},
    {"SLASH", 0x35},     {"SPACE", 0x39},    {"F1", 0x3B},        {"F2", 0x3C},         {"F3", 0x3D},
    {"F4", 0x3E},        {"F5", 0x3F},       {"F6", 0x40},        {"F7", 0x41},         {"F8", 0x42},
    {"F9", 0x43},        {"F10", 0x44}};
}  // namespace

// Ignores case. An unknown name returns false and leaves key unchanged.
bool KeyByName(const std::string& name, DWORD& key) {
    for (const auto& k : kKeys)
        if (EqualNoCase(name, k.name)) {
            key = k.code;
            return true;
        }
    return false;
}

// A code outside the table is shown in hex, as 0x1D is; KeyByName does not accept that form back.
// The buffer holds "0x" and the eight digits of the largest 32-bit code.
std::string KeyName(DWORD key) {
    for (const auto& k : kKeys)
        if (k.code == key) return k.name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(key));
    return buf;
}

}  // namespace hl

// The command-line runner. Exit status: 0 complete run, 1 a bad option, a load failure or an output that
// could not be written (over the others), 2 an exception escaped a module callback, 3 a script error.
#include "runner.h"

#include "fixed_text.h"
#include "flight.h"
#include "plot.h"
#include "visual_states.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "hl/hostapi.h"
#include "runtime/files.h"
#include "runtime/lifecycle.h"
#include "runtime/paths.h"
#include "runtime/registry.h"
#include "runtime/scenario.h"
#include "runtime/visuals.h"
#include "runtime/winhooks.h"
#include "win/gdi.h"
#include "world/phys.h"

#ifndef HL_BUILD_ROOT
// Being relative, this default is looked up from the folder the program is started in; a build
// that defines the macro itself replaces it.
#define HL_BUILD_ROOT "build/root"
#endif

namespace fs = std::filesystem;

namespace hl {

namespace {

// The has flags tell a value given on the command line from a default. run() copies step, warp,
// seed and world into the World just when their flag is set, so that an option left out does not
// override what the world or the scenario brings.
struct Options {
    std::string scenario;
    double time = 60;
    bool hasStep = false, hasWarp = false, hasSeed = false, hasWorld = false;
    double step = 0.02, warp = 1;
    uint64_t seed = 1;
    std::string world;
    std::string root = HL_BUILD_ROOT;
    std::string out = "out";
    std::string script;
    std::vector<std::string> plugins;
    double telemetry = 1;
    // Zero means no timed snapshots: run() then starts its next snapshot time at -1, which
    // sample() takes as off.
    double hud = 0;
    int hudW = 1024, hudH = 768;
    bool reverse = false;
    bool copyRoot = false;  // run on a fresh copy of the root in OUT/root
    std::string plot;       // vessel of the ascent plot (none)
};

// One script line, parsed. The line number serves the error messages, and raw lets an action at
// the same time read this line as its own input instead of having it run.
struct Action {
    double time = 0;
    int line = 0;
    std::string name;
    std::vector<std::string> args;
    std::string raw;  // the line after the time
};

const char* kUsage =
    "usage: hostrun SCENARIO [--time S] [--step DT] [--warp F] [--seed N] [--world NAME] [--root DIR]\n"
    "               [--out DIR] [--script FILE] [--plugin NAME]... [--telemetry S] [--hud S]\n"
    "               [--hud-size WxH] [--reverse-order] [--plot VESSEL] [--copy-root]\n";

// Infinities and NaN are refused here, so the range checks of the options and the script arguments
// work on finite numbers.
bool Num(const std::string& s, double& v) { return ParseDouble(s, v) && std::isfinite(v); }

// The longest run: the clock still advances by the shortest step there (kMinBaseStep at the lowest time
// acceleration), and its steps are counted exactly.
constexpr double kMaxRunTime = 1e8;
// A sampling interval the clock can advance by.
constexpr double kMinInterval = kMinBaseStep;

// Walks the arguments by index because an option with a value takes the following argument too. On
// failure err holds the message and o may be half filled, so the caller must not use it then.
bool ParseOptions(int argc, char** argv, Options& o, std::string& err) {
    std::vector<std::string> a(argv + 1, argv + argc);
    for (size_t i = 0; i < a.size(); ++i) {
        const std::string& k = a[i];
        // Moves i on to the value, so the loop's own increment then lands behind it. The reference
        // k still names the option. A value is taken as written, even when it begins with two
        // dashes.
        auto value = [&](std::string& v) {
            if (i + 1 >= a.size()) {
                err = k + " needs a value";
                return false;
            }
            v = a[++i];
            return true;
        };
        std::string v;
        if (k == "--reverse-order") {
            o.reverse = true;
        } else if (k == "--copy-root") {
            o.copyRoot = true;
        } else if (k.rfind("--", 0) == 0) {
            // The value is fetched before the option's name is looked up, so an unknown option at
            // the very end is reported as needing a value rather than as unknown.
            if (!value(v)) return false;
            double d = 0;
            if (k == "--time") {
                // The returns below use the comma operator: err is assigned first, then false is
                // returned.
                if (!Num(v, o.time) || o.time < 0 || o.time > kMaxRunTime)
                    return err = "--time needs a number of seconds from 0 to 1e8", false;
            } else if (k == "--step") {
                if (!Num(v, o.step) || !(o.step >= kMinBaseStep) || o.step > kMaxBaseStep)
                    return err = "--step needs a number from 0.0001 to 0.1", false;
                o.hasStep = true;
            } else if (k == "--warp") {
                if (!Num(v, o.warp) || o.warp < kMinWarp || o.warp > kMaxWarp)
                    return err = "--warp needs a number from 0.1 to 100000", false;
                o.hasWarp = true;
            } else if (k == "--seed") {
                if (!ParseUnsigned(v, o.seed))
                    return err = "--seed needs an integer from 0 to 18446744073709551615", false;
                o.hasSeed = true;
            } else if (k == "--world") {
                o.world = v;
                o.hasWorld = true;
            } else if (k == "--root") {
                o.root = v;
            } else if (k == "--out") {
                if (v.empty()) return err = "--out needs a folder", false;
                o.out = v;
            } else if (k == "--script") {
                o.script = v;
            } else if (k == "--plot") {
                o.plot = v;
            } else if (k == "--plugin") {
                o.plugins.push_back(v);
            } else if (k == "--telemetry") {
                if (!Num(v, d) || !(d >= kMinInterval))
                    return err = "--telemetry needs a number of seconds of at least 0.0001", false;
                o.telemetry = d;
            } else if (k == "--hud") {
                if (!Num(v, d) || (d != 0 && !(d >= kMinInterval)))
                    return err = "--hud needs 0 or a number of seconds of at least 0.0001", false;
                o.hud = d;
            } else if (k == "--hud-size") {
                int w = 0, h = 0;
                char x = 0, extra = 0;
                // The fourth conversion catches trailing characters: "1024x768" converts three
                // items and passes, "1024x768p" converts four and is refused, "1024" converts one
                // and is refused.
                if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' || w < 1 ||
                    h < 1 || w > 8192 || h > 8192)
                    return err = "--hud-size needs WxH", false;
                o.hudW = w;
                o.hudH = h;
            } else {
                err = "unknown option " + k;
                return false;
            }
        } else if (o.scenario.empty()) {
            // An argument without leading dashes is the scenario. It may stand anywhere among the
            // options, but a second one is an error.
            o.scenario = k;
        } else {
            err = "more than one scenario: " + k;
            return false;
        }
    }
    if (o.scenario.empty()) {
        err = "no scenario";
        return false;
    }
    return true;
}

// ParseScript accepts these names and apply() carries them out. A name without a branch of its own
// there falls through to the runnerAction hook, as dlg, editor and launchpad do, so a new action
// needs both an entry here and a branch there.
const char* const kActions[] = {"key",       "focus",         "warp",         "pause",         "resume",
                                "manual",    "level",         "navmode",      "dlg",           "editor",
                                "launchpad", "refuse-delete", "throw-delete", "airspeed-none", "dock",
                                "undock",    "place",         "snapshot",     "save",          "visuals"};

std::string Fmt(const char* f, double v);

// Attachments and views, for flying carriers and their payloads from a script:
//   attach PARENT PARENT_ID CHILD CHILD_ID   the first free attachment of each with that identifier
//   detach CHILD [SPEED]                     from whatever holds it, at SPEED m/s (0)
//   view VESSEL MATERIALS | view VESSEL off  a visual whose mesh 0 has that many materials
const char* const kCarrierActions[] = {"attach", "detach", "view"};

bool IsCarrierAction(const std::string& name) {
    return std::find_if(std::begin(kCarrierActions), std::end(kCarrierActions),
                        [&](const char* k) { return name == k; }) != std::end(kCarrierActions);
}

// A free attachment of the vessel with the identifier, or none.
ATTACHMENTHANDLE FreeAttachmentById(VESSEL* v, bool toparent, const std::string& id) {
    // Several attachments may share an identifier. Occupied ones are passed over, so attaching two
    // children under the same identifier fills the first and then the second.
    const DWORD n = v->AttachmentCount(toparent);
    for (DWORD i = 0; i < n; ++i) {
        ATTACHMENTHANDLE a = v->GetAttachmentHandle(toparent, i);
        if (id == v->GetAttachmentId(a) && !v->GetAttachmentStatus(a)) return a;
    }
    return nullptr;
}

// Returning false makes the line a script error, which ends the flight with status 3. A
// well-formed request that the world turns down, such as a failed attach, is logged as an event
// and returns true, so the flight goes on.
bool RunCarrierAction(const std::string& name, const std::vector<std::string>& g, std::string& err) {
    auto vessel = [&](size_t i) -> VesselRec* {
        if (i >= g.size()) {
            err = name + ": no vessel named";
            return nullptr;
        }
        VesselRec* r = FindVesselByName(g[i]);
        if (!r) err = name + ": no vessel " + g[i];
        return r;
    };
    if (name == "attach") {
        if (g.size() < 4) return err = "attach: PARENT PARENT_ID CHILD CHILD_ID", false;
        VesselRec* p = vessel(0);
        // The child is looked up after the parent is found, so that a message about a missing
        // parent is not overwritten by one about the child.
        VesselRec* c = p ? vessel(2) : nullptr;
        if (!c) return false;
        if (p == c) return err = "attach: a vessel cannot hold itself", false;
        // The two handles come from opposite sides: false asks for the parent's attachments to
        // children, true for the child's attachments to a parent. AttachChild is called on the
        // parent.
        ATTACHMENTHANDLE pa = FreeAttachmentById(p->iface, false, g[1]);
        if (!pa) return err = "attach: " + p->name + " has no free attachment " + g[1], false;
        ATTACHMENTHANDLE ca = FreeAttachmentById(c->iface, true, g[3]);
        if (!ca) return err = "attach: " + c->name + " has no free to-parent attachment " + g[3], false;
        if (!p->iface->AttachChild(c->handle, pa, ca)) Event("attach-failed", p->name + " " + c->name);
        return true;
    }
    if (name == "detach") {
        VesselRec* c = vessel(0);
        if (!c) return false;
        double speed = 0;
        if (g.size() > 1 && !Num(g[1], speed)) return err = "detach: the speed must be a number", false;
        // The child's attachment gives just the parent's handle, while DetachChild wants the
        // parent's own attachment. So the parent's child attachments are searched for the one that
        // holds this vessel, and the first match is released.
        const DWORD n = c->iface->AttachmentCount(true);
        for (DWORD i = 0; i < n; ++i) {
            ATTACHMENTHANDLE ca = c->iface->GetAttachmentHandle(true, i);
            OBJHANDLE parent = c->iface->GetAttachmentStatus(ca);
            VESSEL* pv = parent ? oapiGetVesselInterface(parent) : nullptr;
            if (!pv) continue;
            const DWORD m = pv->AttachmentCount(false);
            for (DWORD j = 0; j < m; ++j) {
                ATTACHMENTHANDLE pa = pv->GetAttachmentHandle(false, j);
                if (pv->GetAttachmentStatus(pa) == c->handle) {
                    pv->DetachChild(pa, speed);
                    return true;
                }
            }
        }
        // Reached when no parent attachment held the vessel. That is recorded, not treated as a
        // script error.
        Event("detach-failed", c->name + " is not attached");
        return true;
    }
    // view
    VesselRec* r = vessel(0);
    if (!r) return false;
    if (g.size() < 2) return err = "view: VESSEL MATERIALS or VESSEL off", false;
    if (g[1] == "off") {
        // What the vessel made of the view's materials (diffuse, ambient, specular, emissive alpha).
        std::string text = r->name + " closed";
        // The materials are read before CloseView below, while the view still holds them; a vessel
        // without an open view gives the bare "closed" text.
        if (r->visuals && r->visuals->viewOpen)
            for (const MATERIAL& m : r->visuals->viewMaterials)
                text += Fmt(" %g", m.diffuse.a) + Fmt("/%g", m.ambient.a) + Fmt("/%g", m.specular.a) +
                        Fmt("/%g", m.emissive.a);
        CloseView(r->handle);
        Event("view", text);
        return true;
    }
    double n = 0;
    // The whole-number and range checks come before the cast, so the cast to int is exact; "2.5"
    // and "-1" are refused.
    if (!Num(g[1], n) || n < 0 || n > 1000 || n != std::floor(n))
        return err = "view: the number of materials is a whole number 0 to 1000", false;
    OpenView(r->handle, static_cast<int>(n));
    Event("view", r->name + " open, " + g[1] + " materials");
    return true;
}

// The file a save action writes: its name only, so that it stays in the output folder.
std::string SaveName(const std::string& arg) { return fs::path(arg).filename().string(); }

// The names of the runner's own outputs, which a save would overwrite.
bool IsRunnerOutput(std::string_view name) {
    // The comparison ignores case because on some file systems names that differ just in case are
    // the same file. The entry "root" is the folder that --copy-root makes.
    const char* const fixed[] = {"final.scn",   "telemetry.csv", "events.log", "faults.log",
                                 "visuals.txt", "ascent.png",    "root"};
    for (const char* f : fixed)
        if (EqualNoCase(name, f)) return true;
    auto starts = [&](std::string_view p) {
        // Strictly longer than the prefix, so that a bare "hud_" does not count as one of the
        // outputs.
        return name.size() > p.size() && EqualNoCase(name.substr(0, p.size()), p);
    };
    auto ends = [&](std::string_view x) {
        return name.size() > x.size() && EqualNoCase(name.substr(name.size() - x.size()), x);
    };
    // A tagged name needs both its ends to match: "hud_12.50.png" is refused for a save,
    // "hud_12.50.scn" is allowed.
    return (starts("hud_") && (ends(".png") || ends(".calls.txt"))) || (starts("dlg_") && ends(".png")) ||
           (starts("visuals_") && ends(".txt"));
}

// Checks the form of the whole script before anything is flown: times, action names and save
// targets. The other arguments are checked by apply() when their time comes, since vessels may not
// exist before then.
bool ParseScript(const std::string& path, std::vector<Action>& out, std::string& err) {
    std::string text;
    if (!ReadWholeFile(path, text)) {
        err = path + ": cannot read the script";
        return false;
    }
    std::istringstream in(text);
    std::string line;
    int no = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in a message is the
        // line's number in the file.
        ++no;
        std::string_view l = Trim(line);
        if (l.empty() || l.front() == ';' || l.front() == '#') continue;
        auto w = SplitWords(l);
        Action a;
        a.line = no;
        if (!Num(std::string(w[0]), a.time) || a.time < 0) {
            err = path + ":" + std::to_string(no) + ": a line starts with its time in seconds";
            return false;
        }
        if (w.size() < 2) {
            err = path + ":" + std::to_string(no) + ": no action";
            return false;
        }
        a.name = std::string(w[1]);
        if (std::find_if(std::begin(kActions), std::end(kActions),
                         [&](const char* k) { return a.name == k; }) == std::end(kActions) &&
            !IsCarrierAction(a.name)) {
            err = path + ":" + std::to_string(no) + ": unknown action " + Clip(a.name);
            return false;
        }
        // The words are copied into strings because the line buffer is overwritten by the next
        // getline.
        for (size_t i = 2; i < w.size(); ++i) a.args.emplace_back(w[i]);
        if (a.name == "save" && !a.args.empty()) {
            const std::string name = SaveName(a.args[0]);
            // SaveName keeps the last part of the path: "sub/a.scn" becomes "a.scn", while "sub/"
            // becomes empty and ".." stays as it is. A save without an argument passes here and is
            // refused by apply().
            if (name.empty() || name == "." || name == "..")
                return err = path + ":" + std::to_string(no) + ": save: a file name", false;
            if (IsRunnerOutput(name))
                return err = path + ":" + std::to_string(no) + ": save: " + Clip(name) +
                             " is one of the runner's own outputs",
                       false;
        }
        // Cuts the time off and keeps the spacing of the rest: "12.5 key  F1" gives "key  F1".
        size_t p = l.find(w[1]);
        a.raw = std::string(l.substr(p));
        out.push_back(std::move(a));
    }
    // The sort must be stable: lines with equal times keep their order in the file, which runDue
    // relies on when it hands the lines after an action to it as input.
    std::stable_sort(out.begin(), out.end(),
                     [](const Action& x, const Action& y) { return x.time < y.time; });
    return true;
}

// The format must take exactly one double. Text beyond 63 characters is cut.
std::string Fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

std::string TimeTag(double t) { return Fmt("%.2f", t); }

// The next sampling time after t. A step of many intervals (a high time acceleration) jumps most of them at
// once; one or a few are added one by one, as the samples' times have always been counted.
void Advance(double& next, double interval, double t) {
    // With next 10, interval 1 and t 5010.5, the difference of 5000.5 exceeds 1000 intervals, so
    // 4999 are added at once and next is 5009. The loop then adds two more and stops at 5011, the
    // first time after t. The jump stays short of t so that the loop decides the last steps.
    if (t - next > 1000 * interval) next += std::floor((t - next) / interval - 1) * interval;
    while (next <= t + 1e-9) next += interval;
}

const std::pair<const char*, THGROUP_TYPE> kGroups[] = {{"MAIN", THGROUP_MAIN},
                                                        {"RETRO", THGROUP_RETRO},
                                                        {"HOVER", THGROUP_HOVER},
                                                        {"PITCHUP", THGROUP_ATT_PITCHUP},
                                                        {"PITCHDOWN", THGROUP_ATT_PITCHDOWN},
                                                        {"YAWLEFT", THGROUP_ATT_YAWLEFT},
                                                        {"YAWRIGHT", THGROUP_ATT_YAWRIGHT},
                                                        {"BANKLEFT", THGROUP_ATT_BANKLEFT},
                                                        {"BANKRIGHT", THGROUP_ATT_BANKRIGHT},
                                                        {"RIGHT", THGROUP_ATT_RIGHT},
                                                        {"LEFT", THGROUP_ATT_LEFT},
                                                        {"UP", THGROUP_ATT_UP},
                                                        {"DOWN", THGROUP_ATT_DOWN},
                                                        {"FORWARD", THGROUP_ATT_FORWARD},
                                                        {"BACK", THGROUP_ATT_BACK}};

// Ignores case and leaves g untouched when the name is unknown.
bool GroupByName(const std::string& n, THGROUP_TYPE& g) {
    for (const auto& [name, type] : kGroups)
        if (EqualNoCase(n, name)) {
            g = type;
            return true;
        }
    return false;
}

// The first state that fits wins, so a vessel attached or docked is not reported as landed even
// when it stands on the ground. It asks through the vessel's interface, which row() uses when the
// record is no longer alive or has no physics.
const char* StateOf(VESSEL* v) {
    for (DWORD i = 0; i < v->AttachmentCount(true); ++i)
        if (v->GetAttachmentStatus(v->GetAttachmentHandle(true, i))) return "attached";
    for (UINT i = 0; i < v->DockCount(); ++i)
        if (v->GetDockStatus(v->GetDockHandle(i))) return "docked";
    VESSELSTATUS2 vs{};
    // The version must be set before the call: GetStatusEx reads it to learn which status
    // structure it is given.
    vs.version = 2;
    v->GetStatusEx(&vs);
    return vs.status == 1 ? "landed" : "free";
}

// --copy-root: the run works on OUT/root, a fresh copy of the root, so that what it writes (a configuration
// file, copied meshes) never reaches the root itself. Modules/ stays shared through a link. Only a folder
// this option made before (it holds the marker) is replaced; anything else there is refused.
constexpr char kCopyMarker[] = ".hostrun-copy";

// A path with every link resolved (the part that does not exist yet taken as written).
fs::path RealPath(const std::string& p) {
    // When the links cannot be resolved, the absolute path as written is used, with its "." and
    // ".." parts folded.
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    fs::path real = fs::weakly_canonical(abs, ec);
    return ec ? abs.lexically_normal() : real;
}

// Compares part by part rather than as text, so "/a/root2" does not count as inside "/a/root".
// Equal paths count as inside each other.
bool Within(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin(), i = inner.begin();
    // Stops at the first differing part. If the loop ends because the outer path is used up, inner
    // lies at or below it.
    for (; o != outer.end() && i != inner.end(); ++o, ++i)
        if (*o != *i) return false;
    // A trailing separator leaves an empty last part.
    return o == outer.end() || (std::next(o) == outer.end() && o->empty());
}

// Before anything is made: the copy must not land inside the root, nor the root inside the output folder
// (a later run would remove it with its earlier copy), whatever links name them.
bool CheckCopyRoot(const std::string& root, const std::string& out, std::string& err) {
    // Both paths are resolved first, so a link that leads into the root is found out by its
    // target.
    const fs::path src = RealPath(root), dir = RealPath(out);
    if (Within(dir, src) || Within(src, dir))
        return err = "--copy-root: the output folder must lie outside the root (and the root outside it)",
               false;
    std::error_code ec;
    const fs::path dst = dir / "root";
    // symlink_status looks at the entry itself, not at its target. A link named "root" is
    // therefore not a folder here and is refused, even if it points to a folder with the marker.
    if (fs::exists(fs::symlink_status(dst, ec)) &&
        (!fs::is_directory(fs::symlink_status(dst, ec)) || !fs::exists(dst / kCopyMarker, ec)))
        return err = "--copy-root: " + dst.string() + " exists and is not an earlier copy", false;
    return true;
}

// On success root is changed to the copy's path, and the run goes on from there. It counts on
// CheckCopyRoot having passed, because it removes whatever stands at the copy's place.
bool CopyRoot(std::string& root, const std::string& out, std::string& err) {
    std::error_code ec;
    const fs::path src = RealPath(root);
    const fs::path dst = RealPath(out) / "root";
    if (fs::exists(fs::symlink_status(dst, ec))) {
        fs::remove_all(dst, ec);
        if (ec) return err = "--copy-root: cannot remove the earlier copy " + dst.string(), false;
    }
    fs::create_directories(dst, ec);
    if (ec) return err = "--copy-root: cannot create " + dst.string(), false;
    // The marker is written before the first file is copied. A copy that breaks off halfway is
    // then still recognised as this option's own and can be replaced by the next run.
    if (!WriteWholeFile((dst / kCopyMarker).string(),
                        "made by hostrun --copy-root from " + src.string() + "\n"))
        return err = "--copy-root: cannot write in " + dst.string(), false;
    for (const auto& e : fs::directory_iterator(src, ec)) {
        const std::string name = e.path().filename().string();
        if (name == "Modules") {
            // The link's target is the resolved path of the folder, so it holds from the copy's
            // place as well. What is written through the link lands in the shared folder.
            fs::create_directory_symlink(fs::canonical(e.path(), ec), dst / name, ec);
        } else {
            fs::copy(e.path(), dst / name, fs::copy_options::recursive, ec);
        }
        // Stops at the first entry that fails; the incomplete copy stays on disk with its marker.
        if (ec) return err = "--copy-root: cannot copy " + e.path().string(), false;
    }
    std::fprintf(stderr, "hostrun: working on a copy of the root in %s\n", dst.string().c_str());
    // The caller passes its own option, so StartWorld later opens the copy.
    root = dst.string();
    return true;
}

// Runs one flight from start to exit status. It owns what is gathered on the way (telemetry,
// altitude peaks, plot samples, the flight record), while vessels, clock and logs live in the
// World that W() returns, so what is read from there must be read before EndWorld.
class Runner {
public:
    explicit Runner(const Options& o) : o_(o) {}

    // The checks come first, from the cheapest on: world name, script, root, output folder. Then
    // the world is started, loaded and flown. Early returns leave before StartWorld or close the
    // world themselves.
    int run() {
        auto wall0 = std::chrono::steady_clock::now();
        // Snapshots and the plot are encoded on a worker while the flight goes on; all are on disk before
        // the run returns.
        hlwin::DeferPngWrites();
        struct PngWrites {
            Runner* runner;
            ~PngWrites() { finish(); }
            void finish() {
                // Finishing returns the paths that could not be written. The destructor covers the
                // early returns; the normal end calls finish() itself, because a failure found in
                // the destructor would come after the exit status was chosen.
                for (const std::string& path : hlwin::FinishPngWrites()) runner->unwritten(path);
            }
        } pngWrites{this};
        // A bad option, refused as the others are, before anything is made (the world is set up anew at
        // the start and at the load).
        if (o_.hasWorld && !physSetWorld(o_.world, 51544.5)) {
            std::fprintf(stderr, "hostrun: --world: unknown world %s\n%s", Clip(o_.world).c_str(), kUsage);
            return 1;
        }
        std::error_code ec;
        std::vector<Action> actions;
        std::string err;
        if (!o_.script.empty() && !ParseScript(o_.script, actions, err)) {
            std::fprintf(stderr, "hostrun: %s\n", Clip(err, 300).c_str());
            return 3;
        }
        if (!fs::is_directory(o_.root, ec)) {
            std::fprintf(stderr, "hostrun: no host root at %s\n", o_.root.c_str());
            return 1;
        }
        // Done before the output folder is created, since creating it could already put a folder
        // inside the root.
        if (o_.copyRoot && !CheckCopyRoot(o_.root, o_.out, err)) {
            std::fprintf(stderr, "hostrun: %s\n", err.c_str());
            return 1;
        }
        // The outputs' folder, and a first file in it, before anything is flown.
        fs::create_directories(o_.out, ec);
        if (!fs::is_directory(o_.out, ec)) {
            std::fprintf(stderr, "hostrun: cannot make the output folder %s\n", o_.out.c_str());
            return 1;
        }
        // Opening the file now shows at once whether the folder can be written. Rows are added
        // during the flight, and commit() after it completes the file.
        if (!telemetry_.open(o_.out + "/telemetry.csv")) {
            std::fprintf(stderr, "hostrun: cannot write in the output folder %s\n", o_.out.c_str());
            return 1;
        }
        if (o_.copyRoot && !CopyRoot(o_.root, o_.out, err)) {
            std::fprintf(stderr, "hostrun: %s\n", err.c_str());
            return 1;
        }
        StartWorld(o_.root);
        World& w = W();
        // These are set after StartWorld and before the scenario is loaded, each with a flag that
        // marks the value as fixed. For warp both the present and the next value are set, so that
        // they agree from the first step.
        if (o_.hasStep) w.baseStep = o_.step, w.baseStepFixed = true;
        if (o_.hasWarp) w.warp = w.warpNext = o_.warp, w.warpFixed = true;
        if (o_.hasSeed) w.seed = o_.seed, w.seedFixed = true;
        if (o_.hasWorld) w.variant = o_.world, w.variantFixed = true;
        // Plugins are loaded before the scenario, and a plugin failure keeps the scenario from
        // being loaded.
        if (!LoadPlugins(o_.plugins, err) || !LoadScenarioPath(o_.scenario, err)) {
            std::fprintf(stderr, "hostrun: %s\n", Clip(err, 300).c_str());
            FinishWorld();
            // The logs are written for a failed load too, and before EndWorld because their
            // entries are read from the world.
            writeLogs();
            EndWorld();
            return 1;
        }
        if (o_.reverse) ReverseStepOrder();
        telemetry_.write(
            "time,vessel,state,altitude,latitude,longitude,airspeed,vertical_speed,inertial_speed,mass,"
            "propellant,pitch,bank,heading,periapsis_alt,apoapsis_alt,inclination,mach,dyn_pressure,"
            "time_acceleration,focus,rate_x,rate_y,rate_z\n");

        // next is the first action not yet run. applied counts the calls of apply(), so that
        // observe can tell whether one came after the altitudes were read.
        size_t next = 0, applied = 0;
        int status = 0;
        // Runs the actions due at t in script order. With any set, the next action runs whatever
        // its time. Returns false at the first script error, which also ends the flight loop.
        auto runDue = [&](double t, bool any) {
            while (next < actions.size() && (any || actions[next].time <= t + 1e-9)) {
                std::vector<std::string> following;
                // The lines with exactly the same time are offered to the action as input. If it
                // takes two of them, next moves on by three and those two are not run as actions.
                for (size_t j = next + 1; j < actions.size() && actions[j].time == actions[next].time; ++j)
                    following.push_back(actions[j].raw);
                size_t consumed = 0;
                // Counted before the action runs, so the altitudes count as outdated even if it
                // fails partway.
                ++applied;
                if (!apply(actions[next], following, consumed, err)) {
                    std::fprintf(stderr, "hostrun: %s:%d: %s\n", o_.script.c_str(), actions[next].line,
                                 Clip(err, 300).c_str());
                    status = 3;
                    return false;
                }
                // The minimum keeps an action that reports more lines than it was offered from
                // skipping later ones.
                next += 1 + std::min(consumed, following.size());
                // After the one action forced by any, just those due at t follow, such as further
                // lines for the same moment.
                any = false;
            }
            return true;
        };
        double nextTel = 0, nextHud = o_.hud > 0 ? 0 : -1;
        // The altitudes trackAltitudes read hold for the flight record's look unless an action came between.
        auto observe = [&](size_t before) {
            flight_.observe(applied == before ? std::span<const double>(altNow_) : std::span<const double>());
        };
        // At time zero, as after every step, the order is altitudes, due actions, flight record,
        // samples. A telemetry row thus shows the vessels after the actions of its moment.
        trackAltitudes();
        size_t before = applied;
        bool ok = runDue(0, false);
        observe(before);
        if (ok) sample(nextTel, nextHud);
        // The tolerance absorbs the rounding of a summed clock: 59.9999999999 counts as 60, so no
        // extra step is flown.
        while (ok && w.t + 1e-9 < o_.time) {
            if (w.paused) {
                // Nothing steps while paused: the next action (a resume, say) comes at once.
                if (next >= actions.size()) break;
                // The clock stands still here, so waiting for the action's time would loop
                // forever. Without an action left the run ends early, still paused.
                ok = runDue(w.t, true);
                continue;
            }
            // One step may cover much simulated time at a high warp, so several actions and
            // sampling times can fall due after it.
            StepOnce();
            trackAltitudes();
            before = applied;
            ok = runDue(w.t, false);
            observe(before);
            if (ok) sample(nextTel, nextHud);
        }
        if (!o_.plot.empty()) writePlot();  // first: it is drawn while the rest is written
        // The final state is saved before FinishWorld, as are the visual states and the summary,
        // so that they describe the vessels as the flight left them.
        std::string final = SaveScenarioText();
        check(WriteWholeFile(o_.out + "/final.scn", final), o_.out + "/final.scn");
        check(WriteVisualStates(o_.out, ""), o_.out + "/visuals.txt");
        check(telemetry_.commit(), o_.out + "/telemetry.csv");
        summary();
        FinishWorld();
        writeLogs();
        // Copied because the world is gone after EndWorld. It is read after FinishWorld, so an
        // exception that escapes while the world is being finished counts too.
        bool exception = w.exceptionEscaped;
        EndWorld();
        // Waits for the queued pictures, the plot among them, so that their failures are counted
        // before the status is chosen.
        pngWrites.finish();
        auto wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        std::fprintf(stderr, "hostrun: %.3f s wall clock\n", wall);
        // An output lost outweighs what the run did.
        if (unwritten_) return 1;
        // A script error takes precedence over an exception that escaped in the same run.
        if (status) return status;
        return exception ? 2 : 0;
    }

    // An output that could not be written: named now, and the run ends with status 1.
    void unwritten(const std::string& path) {
        std::fprintf(stderr, "hostrun: cannot write %s\n", path.c_str());
        ++unwritten_;
    }
    void check(bool written, const std::string& path) {
        if (!written) unwritten(path);
    }

private:
    // Carries out one script line at the present moment. False means the line itself is wrong,
    // with the reason in err, and ends the flight. Docking or focus changes that the world refuses
    // become events instead. consumed is set by the runnerAction hook alone.
    bool apply(const Action& a, const std::vector<std::string>& following, size_t& consumed,
               std::string& err) {
        World& w = W();
        const auto& g = a.args;
        if (IsCarrierAction(a.name)) {
            const bool ok = RunCarrierAction(a.name, g, err);
            FlushDeletions();
            return ok;
        }
        auto vessel = [&](size_t i) -> VesselRec* {
            if (i >= g.size()) {
                err = a.name + ": no vessel named";
                return nullptr;
            }
            VesselRec* r = FindVesselByName(g[i]);
            if (!r) err = a.name + ": no vessel " + g[i];
            return r;
        };
        auto need = [&](size_t n) {
            if (g.size() < n) err = a.name + ": too few arguments";
            return g.size() >= n;
        };
        auto num = [&](size_t i, double& v) {
            // Arguments are numbered from 1 in the messages, counted after the action's name.
            if (i >= g.size() || !Num(g[i], v)) {
                err = a.name + ": argument " + std::to_string(i + 1) + " must be a number";
                return false;
            }
            return true;
        };
        // A whole number from lo to hi (a count, a port, a mode).
        auto whole = [&](size_t i, long long lo, long long hi, int& v) {
            double d = 0;
            // The range is tested on the double, before the cast. The limits passed must fit an
            // int, as the largest in use, 1000000000, does.
            if (i >= g.size() || !Num(g[i], d) || d != std::floor(d) || d < double(lo) || d > double(hi)) {
                err = a.name + ": argument " + std::to_string(i + 1) + " must be a whole number from " +
                      std::to_string(lo) + " to " + std::to_string(hi);
                return false;
            }
            v = static_cast<int>(d);
            return true;
        };
        // Degrees within +-limit.
        auto angle = [&](size_t i, double limit, double& v) {
            if (!num(i, v)) return false;
            if (std::abs(v) > limit) {
                err = a.name + ": argument " + std::to_string(i + 1) + " must lie from " + Fmt("%g", -limit) +
                      " to " + Fmt("%g", limit) + " degrees";
                return false;
            }
            return true;
        };
        if (a.name == "key") {
            if (!need(1)) return false;
            std::string k = g[0];
            bool shift = false, ctrl = false;
            for (;;) {
                // Prefixes are taken off one at a time, in any order and case: "Ctrl+shift+F1"
                // sets both flags and leaves "F1". The length test demands at least one character
                // after the prefix.
                if (k.size() > 6 && EqualNoCase(k.substr(0, 6), "shift+"))
                    shift = true, k = k.substr(6);
                else if (k.size() > 5 && EqualNoCase(k.substr(0, 5), "ctrl+"))
                    ctrl = true, k = k.substr(5);
                else
                    break;
            }
            DWORD code = 0;
            if (!KeyByName(k, code)) return err = "key: unknown key " + g[0], false;
            PressKeyOnFocus(code, shift, ctrl);
        } else if (a.name == "focus") {
            VesselRec* r = vessel(0);
            if (!r) return false;
            if (!MoveFocus(r)) Event("focus-refused", r->name);
            FlushDeletions();
        } else if (a.name == "warp") {
            double f = 0;
            if (!num(0, f)) return false;
            oapiSetTimeAcceleration(f);
        } else if (a.name == "pause" || a.name == "resume") {
            oapiSetPause(a.name == "pause");
        } else if (a.name == "manual") {
            THGROUP_TYPE grp;
            double lvl = 0;
            if (!need(2)) return false;
            // Relies on the attitude rotation groups being consecutive in the enum, from PITCHUP
            // to BANKRIGHT. Main, retro, hover and the linear groups lie outside that range and
            // are refused.
            if (!GroupByName(g[0], grp) || grp < THGROUP_ATT_PITCHUP || grp > THGROUP_ATT_BANKRIGHT)
                return err = "manual: group PITCHUP ... BANKRIGHT", false;
            if (!num(1, lvl)) return false;
            // The level is held in the world by group, and the bit with the group's number marks
            // it as set. Several groups can be marked before they are used.
            w.manual[grp] = std::clamp(lvl, 0.0, 1.0);
            w.manualApply |= 1u << grp;
        } else if (a.name == "level") {
            VesselRec* r = vessel(0);
            double lvl = 0;
            if (!r || !need(3) || !num(2, lvl)) return false;
            THGROUP_TYPE grp;
            long long idx = 0;
            // The second argument is tried as a group name, then as "USER:n", then as a plain
            // thruster index, so "MAIN 1", "USER:0 1" and "2 1" each take a different branch.
            if (GroupByName(g[1], grp)) {
                r->iface->SetThrusterGroupLevel(grp, lvl);
            } else if (g[1].size() > 5 && EqualNoCase(g[1].substr(0, 5), "USER:") &&
                       ParseInt(g[1].substr(5), idx)) {
                long long n = 0;
                bool found = false;
                // User groups are counted from 0 in the order of the vessel's list. The counter
                // rises for user groups alone, because the type is tested first: with MAIN, USER,
                // USER, index 1 picks the third entry.
                for (const auto& grpRec : r->phys->groups)
                    if (grpRec.type == THGROUP_USER && n++ == idx) {
                        r->iface->SetThrusterGroupLevel(ToHandle<THGROUP_HANDLE>(grpRec.id), lvl);
                        found = true;
                        break;
                    }
                if (!found) return err = "level: no user group " + g[1].substr(5), false;
            } else if (ParseInt(g[1], idx) && idx >= 0) {
                THRUSTER_HANDLE th = r->iface->GetThrusterHandleByIndex(static_cast<DWORD>(idx));
                if (!th) return err = "level: no thruster " + g[1], false;
                r->iface->SetThrusterLevel(th, lvl);
            } else {
                return err = "level: unknown group " + g[1], false;
            }
        } else if (a.name == "navmode") {
            VesselRec* r = vessel(0);
            int m = 0;
            if (!r || !need(3) || !whole(1, 1, 7, m)) return false;
            if (g[2] != "on" && g[2] != "off") return err = "navmode: VESSEL 1..7 on|off", false;
            if (g[2] == "on")
                r->iface->ActivateNavmode(m);
            else
                r->iface->DeactivateNavmode(m);
        } else if (a.name == "refuse-delete" || a.name == "throw-delete") {
            VesselRec* r = vessel(0);
            if (!r) return false;
            // Taken when the line gives no count.
            int n = 1;
            if (g.size() > 1 && !whole(1, 0, 1000000000, n)) return false;
            if (a.name == "refuse-delete")
                r->refuseDeletes = n;
            else
                r->throwOnDelete = true;
        } else if (a.name == "airspeed-none") {
            VesselRec* r = vessel(0);
            if (!r || !need(2)) return false;
            r->phys->airspeedNone = g[1] == "on";
        } else if (a.name == "dock") {
            VesselRec* r = vessel(0);
            int p = 0, tp = 0;
            // The arguments are the vessel, its port, the target vessel and the target's port.
            // Each lookup returns at once, so err names the first one that is wrong.
            if (!r || !need(4) || !whole(1, 0, 65535, p)) return false;
            VesselRec* t = vessel(2);
            if (!t || !whole(3, 0, 65535, tp)) return false;
            int res = r->iface->Dock(t->handle, static_cast<UINT>(p), static_cast<UINT>(tp), 1);
            if (res != 0) Event("dock-failed", r->name + " " + std::to_string(res));
        } else if (a.name == "undock") {
            VesselRec* r = vessel(0);
            int p = 0;
            if (!r || !whole(1, 0, 65535, p)) return false;
            r->iface->Undock(static_cast<UINT>(p));
        } else if (a.name == "place") {
            VesselRec* r = vessel(0);
            double lng = 0, lat = 0, hdg = 0;
            // The usage text replaces whatever vessel() or num() put into err, so a misspelt
            // vessel name is answered with the form of the action too.
            if (!r || !need(5) || g[1] != "landed" || !num(2, lng) || !num(3, lat) || !num(4, hdg))
                return err = "place: VESSEL landed LONGITUDE LATITUDE HEADING", false;
            // Reads the three numbers again, now with their limits: a longitude of 400 or a
            // latitude of 95 is refused with its own message rather than the usage text.
            if (!angle(2, 360, lng) || !angle(3, 90, lat) || !angle(4, 360, hdg)) return false;
            // The exact degree, as the scenario lines use, so a placement saves as typed.
            const double deg = std::acos(-1.0) / 180.0;
            physPlaceLanded(*r->phys, lng * deg, lat * deg, hdg * deg);
        } else if (a.name == "snapshot") {
            if (!need(1)) return false;
            // The tag names files in the output folder: no folder of its own.
            if (g[0].empty() || g[0] == "." || g[0] == ".." || g[0].find_first_of("/\\") != std::string::npos)
                return err = "snapshot: a name without a folder, got " + Clip(g[0]), false;
            snapshot(g[0]);
        } else if (a.name == "visuals") {
            if (!visualStates(g, err)) return false;
        } else if (a.name == "save") {
            if (!need(1)) return false;
            // The same SaveName that ParseScript used for its check, so the name written is the
            // one that was tested against the runner's own outputs.
            const std::string name = SaveName(g[0]);
            check(WriteWholeFile(o_.out + "/" + name, SaveScenarioText()), o_.out + "/" + name);
        } else {  // dlg, editor, launchpad
            // The hooks are optional. Without one these actions are script errors, as nothing here
            // could carry them out.
            if (!winHooks().runnerAction) return err = a.name + ": not available in this build", false;
            // The hook may take the lines in following as its own input and report their number in
            // consumed, which runDue then skips.
            if (!winHooks().runnerAction(a.name, g, following, consumed, err)) return false;
        }
        FlushDeletions();
        return true;
    }

    // visuals [TAG]: the mesh visibility modes and animation states of every vessel now, in
    // visuals_TAG.txt (visuals.txt without a tag). The tag names a file in the output folder only.
    bool visualStates(const std::vector<std::string>& g, std::string& err) {
        const std::string tag = g.empty() ? std::string() : g[0];
        if (g.size() > 1) return err = "visuals: at most one tag", false;
        // Dots are allowed because the tag stands between "visuals_" and ".txt": even ".." gives a
        // plain file name.
        for (char c : tag)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' && c != '+')
                return err = "visuals: a tag of letters, digits and - _ . +", false;
        check(WriteVisualStates(o_.out, tag),
              o_.out + "/" + (tag.empty() ? std::string("visuals.txt") : "visuals_" + tag + ".txt"));
        return true;
    }

    // Serves the snapshot action and the timed snapshots alike. Each hook is used if it is set, so
    // a build without them makes no pictures and reports no error.
    void snapshot(const std::string& tag) {
        if (winHooks().hudSnapshot) {
            const std::string calls = winHooks().hudSnapshot(o_.out, tag, o_.hudW, o_.hudH);
            // The HUD hook returns the path of a file it could not write, or an empty text.
            if (!calls.empty()) unwritten(calls);
        }
        if (winHooks().dialogSnapshots) winHooks().dialogSnapshots(o_.out, tag);
    }

    // Also keeps each altitude by creation index for the flight record's look at the same step.
    void trackAltitudes() {
        for (VesselRec* r : W().live) {
            double alt = r->iface->GetAltitude();
            // Grown on demand by creation index. Slots of vessels no longer live keep their last
            // value, so the array is to be read for live vessels.
            if (r->creationIndex >= altNow_.size()) altNow_.resize(r->creationIndex + 1, 0);
            altNow_[r->creationIndex] = alt;
            // The name's entry, found once per vessel record (by its creation index).
            if (r->creationIndex >= maxAltOf_.size()) maxAltOf_.resize(r->creationIndex + 1, nullptr);
            // Points at the peak stored in maxAlt_. Map nodes stay where they are when others are
            // added, so the pointer holds as long as nothing is erased. Records that share a name
            // share the entry, and its peak covers them all.
            double*& top = maxAltOf_[r->creationIndex];
            if (!top) {
                auto it = maxAlt_.find(r->name);
                if (it == maxAlt_.end()) {
                    // A new entry starts at the first altitude rather than at 0, so a vessel that
                    // stays below zero keeps a true maximum.
                    top = &(maxAlt_[r->name] = alt);
                    continue;
                }
                top = &it->second;
            }
            *top = std::max(*top, alt);
        }
    }

    void sample(double& nextTel, double& nextHud) {
        World& w = W();
        // nextTel starts at 0, so the first rows show the state before the first step. After a
        // long step a single set of rows is written, and Advance passes over the times in between.
        if (w.t + 1e-9 >= nextTel) {
            for (VesselRec* r : w.live) row(r);
            // The plot is sampled at the telemetry interval. While the vessel does not exist, no
            // point is added and the flight goes on.
            if (VesselRec* p = o_.plot.empty() ? nullptr : FindVesselByName(o_.plot); p && p->alive)
                plotSample(p);
            Advance(nextTel, o_.telemetry, w.t);
        }
        if (nextHud >= 0 && w.t + 1e-9 >= nextHud) {
            snapshot(TimeTag(w.t));
            Advance(nextHud, o_.hud, w.t);
        }
    }

    // Writes one telemetry line. The order of the calls is the order of the columns in the header
    // that run() writes, so a column has to be changed in both places.
    void row(VesselRec* r) {
        World& w = W();
        VESSEL* v = r->iface;
        double lng = 0, lat = 0, rad = 0;
        v->GetEquPos(lng, lat, rad);
        VECTOR3 hv{0, 0, 0}, iv{0, 0, 0};
        v->GetHorizonAirspeedVector(hv);
        // Speed is taken relative to the reference body, or in the global frame when there is
        // none.
        if (OBJHANDLE ref = v->GetGravityRef())
            v->GetRelativeVel(ref, iv);
        else
            v->GetGlobalVel(iv);
        OrbitFigures o = OrbitOf(v);
        // One reused line buffer, the fields in the order the header names them, written in place: the
        // name and state, then at most 64 characters a number.
        const char* state = r->alive && r->phys ? VesselState(r) : StateOf(v);
        std::string& s = line_;
        // Room for 24 numbers of 64 characters with their commas, the two texts, and 8 spare for
        // their commas. The line has 22 such fields at present. The writes below do not check the
        // size, so columns beyond 24 need a larger factor.
        s.resize(r->name.size() + std::strlen(state) + 24 * 65 + 8);
        char* p = s.data();
        auto num = [&](int decimals, double x) {
            // WriteFixed returns the end of what it wrote, and every field leaves a comma behind
            // it.
            p = WriteFixed(p, x, decimals);
            *p++ = ',';
        };
        auto text = [&](const char* t, size_t n) {
            std::memcpy(p, t, n);
            p += n;
            *p++ = ',';
        };
        num(2, w.t);
        text(r->name.data(), r->name.size());
        text(state, std::strlen(state));
        num(3, v->GetAltitude());
        num(6, lat * DEG);
        num(6, lng * DEG);
        num(3, v->GetAirspeed());
        num(3, hv.y);
        num(3, length(iv));
        num(3, v->GetMass());
        num(3, v->GetTotalPropellantMass());
        num(4, v->GetPitch() * DEG);
        num(4, v->GetBank() * DEG);
        num(4, v->GetYaw() * DEG);
        if (o.ok) {
            num(1, o.pe);
            num(1, o.ap);
            num(4, o.inc);
        } else {
            // Three empty fields keep the later columns in their places when there is no orbit to
            // give.
            text("", 0);
            text("", 0);
            text("", 0);
        }
        num(4, v->GetMachNumber());
        num(3, v->GetDynPressure());
        {
            // Negative zero compares equal to 0, so it is replaced by a plain 0 here.
            const double warp = w.warpNext == 0 ? 0.0 : w.warpNext;  // no "-0", as FormatDouble
            // The shortest text that reads back to the same number, so a warp of 10 is written as
            // "10" and not with fixed decimals.
            p = std::to_chars(p, p + 64, warp).ptr;
            *p++ = ',';
        }
        *p++ = w.focus == r->handle ? '1' : '0';
        // Angular rates in the vessel frame (deg/s: pitch, yaw, bank), after the older columns.
        VECTOR3 av{0, 0, 0};
        v->GetAngularVel(av);
        *p++ = ',';
        num(6, av.x * DEG);
        num(6, av.y * DEG);
        num(6, av.z * DEG);
        // The last number left a comma; it becomes the line end.
        p[-1] = '\n';
        // The length is taken from the write position, because the buffer is larger than the line.
        telemetry_.write(s.data(), static_cast<size_t>(p - s.data()));
    }

    // The results go to standard output, while messages and errors go to standard error. It must
    // run while the world still holds its vessels and events.
    void summary() {
        World& w = W();
        std::printf("simulated time %.2f s, %llu steps\n", w.t, static_cast<unsigned long long>(w.steps));
        for (VesselRec* r : w.live) {
            VESSEL* v = r->iface;
            const char* st = StateOf(v);
            std::printf("%s (%s): %s, max altitude %.1f m", r->name.c_str(), r->className.c_str(), st,
                        maxAlt_.count(r->name) ? maxAlt_[r->name] : v->GetAltitude());
            // A landed vessel gets its position, and its touchdown speed if the physics record
            // holds a touchdown. Any other state gets the orbit when one can be worked out.
            if (std::strcmp(st, "landed") == 0) {
                double lng = 0, lat = 0, rad = 0;
                v->GetEquPos(lng, lat, rad);
                std::printf(", landed at %.4f %.4f deg", lng * DEG, lat * DEG);
                if (r->phys && r->phys->touchedDown)
                    std::printf(", touchdown %s", TouchdownSpeeds(r->phys->touchdownVel).c_str());
            } else if (OrbitFigures o = OrbitOf(v); o.ok) {
                std::printf(", orbit %.1f x %.1f km, inclination %.3f deg", o.pe / 1000, o.ap / 1000, o.inc);
            }
            std::printf(", propellant %.1f kg\n", v->GetTotalPropellantMass());
        }
        std::map<std::string, int> n;
        // Counts the events by kind. Indexing the map below with a kind that did not occur adds it
        // with a count of 0.
        for (const auto& e : w.events) n[e.kind]++;
        std::printf("creations %d, deletions %d, separations %d, dockings %d, beeps %d, help requests %d\n",
                    n["create"], n["delete"], n["detach"], n["dock"], n["beep"], n["help"]);
        std::printf("faults %zu\n", w.faults.size());
        for (const std::string& l : flight_.summaryLines()) std::printf("%s\n", l.c_str());
    }

    void writeLogs() {
        World& w = W();
        // One line an entry: the time with two decimals, the kind, then the text if there is one.
        // With no entries an empty file is still written.
        auto dump = [&](const std::vector<LogEntry>& log, const char* file) {
            std::string s;
            for (const auto& e : log)
                s += Fmt("%.2f", e.time) + " " + e.kind + (e.text.empty() ? "" : " " + e.text) + "\n";
            check(WriteWholeFile(o_.out + "/" + file, s), o_.out + "/" + file);
        };
        dump(w.events, "events.log");
        dump(w.faults, "faults.log");
    }

    void plotSample(VesselRec* r) {
        VESSEL* v = r->iface;
        VECTOR3 iv{0, 0, 0};
        // The same choice of frame as in row(), so the plotted speed matches the inertial_speed
        // column.
        if (OBJHANDLE ref = v->GetGravityRef())
            v->GetRelativeVel(ref, iv);
        else
            v->GetGlobalVel(iv);
        PlotSample p;
        p.time = W().t;
        p.altitude = v->GetAltitude();
        p.speed = length(iv);
        p.throttle = v->GetThrusterGroupLevel(THGROUP_MAIN);
        plot_.push_back(p);
    }

    // Takes the marks from the wording of the flight events, so the phrases in kinds must match
    // the texts the flight record writes. Changing a text there would silently drop its mark.
    void writePlot() {
        std::vector<PlotMark> marks;
        const char* const kinds[] = {"lift-off", "releases booster", "cut-off", "releases the payload"};
        // The kind of the latest mark. Two boosters released one after the other give one mark,
        // but a kind may appear again once a different one has come between.
        std::string last;
        for (const FlightEvent& e : flight_.events())
            for (const char* k : kinds)
                if (e.text.find(std::string(" ") + k) != std::string::npos &&
                    e.text.find("tower") == std::string::npos &&
                    e.text.find("propellant") == std::string::npos && last != k) {
                    // Booster and payload releases get a shorter label on the plot; the other
                    // kinds are shown by their own words.
                    marks.push_back({e.time, k == std::string("releases booster")       ? "booster separation"
                                             : k == std::string("releases the payload") ? "payload release"
                                                                                        : k});
                    last = k;
                }
        // Drawn and encoded on the PNG worker while the run writes its other records; a failure is named
        // with the worker's.
        const std::string path = o_.out + "/ascent.png";
        // The job runs after this method has returned, so it owns all it uses. Moving plot_ into
        // it leaves the samples empty, which is why this is called once, after the last sample.
        auto job = [title = o_.plot + ": altitude, speed and throttle", samples = std::move(plot_),
                    marks = std::move(marks), path](int threads) {
            // The end of the run: nothing else is left to run beside it.
            return hlwin::WritePng(DrawAscentPlot(title, samples, marks), path,
                                   std::max(threads, hlwin::EncodeThreads()));
        };
        // False means the job was not accepted, and the path is then reported at once.
        if (!hlwin::QueueWork(std::move(job), path)) unwritten(path);
    }

    Options o_;
    FlightRecord flight_;
    std::vector<PlotSample> plot_;
    NewFile telemetry_;
    // Counts the failed outputs; any count above zero makes the exit status 1.
    int unwritten_ = 0;
    std::map<std::string, double> maxAlt_;
    // By creation index, pointers into maxAlt_, null until the vessel is first seen. They spare a
    // lookup by name for every vessel at every step.
    std::vector<double*> maxAltOf_;
    std::vector<double> altNow_;
    // Kept between rows so that its memory is reused.
    std::string line_;
};

}  // namespace

int RunnerMain(int argc, char** argv) {
    Options o;
    std::string err;
    // A wrong option prints the usage along with its message. Failures found later in run(), apart
    // from an unknown world, print the message alone.
    if (!ParseOptions(argc, argv, o, err)) {
        std::fprintf(stderr, "hostrun: %s\n%s", err.c_str(), kUsage);
        return 1;
    }
    return Runner(o).run();
}

}  // namespace hl

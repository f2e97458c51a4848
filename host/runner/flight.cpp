// The runner's flight record. The launcher's core stage is watched through its own saved state: its status
// codes are what its scenario block writes, so the record needs nothing from the module but what a save
// shows. Separations, releases and landings come from the world's event log and vessel states.
#include "flight.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "hl/hostapi.h"
#include "runtime/files.h"
#include "runtime/registry.h"
#include "world/phys.h"

namespace hl {

namespace {

const char* const kCoreClass = "Talvek\\TalvekC";
const char* const kBoosterClass = "Talvek\\TalvekA";
const char* const kPadBlockClass = "Talvek\\TalvekZ";

std::string Fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

std::string StateOf(VESSEL* v) {
    for (DWORD i = 0; i < v->AttachmentCount(true); ++i)
        if (v->GetAttachmentStatus(v->GetAttachmentHandle(true, i))) return "attached";
    for (UINT i = 0; i < v->DockCount(); ++i)
        if (v->GetDockStatus(v->GetDockHandle(i))) return "docked";
    VESSELSTATUS2 vs{};
    vs.version = 2;
    v->GetStatusEx(&vs);
    return vs.status == 1 ? "landed" : "free";
}

// The vessel's own scenario block, as a save writes it.
std::string SavedBlock(VesselRec* r) {
    std::string s;
    auto out = std::make_unique<FileObj>();
    out->kind = FileObj::ScenarioWrite;
    out->sink = &s;
    FILEHANDLE h = RegisterFile(std::move(out));
    Guard(r, "clbkSaveState", [&] { r->v2->clbkSaveState(h); });
    ReleaseFile(h);
    return s;
}

// Names of the state changes of the core stage worth a line: key, code -> text.
struct CodeText {
    const char* key;
    int code;
    const char* text;
};
const CodeText kCodeTexts[] = {
    {"PRESTARTSTATUS", 1, "countdown (launch order, T-30 s)"},
    {"PRESTARTSTATUS", 9, "launch abort"},
    {"MAINSTATUS", 1, "ignition"},
    {"MAINSTATUS", 2, "lift-off"},
    {"MAINSTATUS", 3, "launchpad clear"},
    {"MAINSTATUS", 4, "5 km above the pad"},
    {"MAINSTATUS", 5, "ground impact"},
    {"BOOSTERSSTATUS", 1, "booster ignition"},
    {"BOOSTERSSTATUS", 2, "boosters at full thrust"},
    {"BOOSTERSSTATUS", 3, "booster fuel-low"},
    {"BOOSTERSSTATUS", 4, "booster shutdown"},
    {"BOOSTERSSTATUS", 5, "booster separation"},
    {"FLIGHTSTATUS", 1, "abort"},
    {"ENGINESSTATUS", 5, "fuel-low"},
    {"ENGINESSTATUS", 6, "final burn"},
    {"ENGINESSTATUS", 7, "cut-off"},
    {"PLSTATUS", 2, "payload separation"},
    {"PLSTATUS", 3, "no payload aboard"},
};

}  // namespace

void FlightRecord::add(const std::string& text) {
    FlightEvent e;
    e.time = W().t;
    e.hasMission = hasMission_;
    e.mission = e.time + missionOffset_;
    e.text = text;
    events_.push_back(e);
    Event("flight", text);
}

FlightRecord::Orbit FlightRecord::orbitOf(const std::string& label, VesselRec* r) const {
    Orbit o;
    o.label = label;
    o.vessel = r->name;
    const OrbitFigures f = OrbitOf(r->iface);
    o.ok = f.ok;
    o.pe = f.pe;
    o.ap = f.ap;
    o.inc = f.inc;
    return o;
}

OrbitFigures OrbitOf(VESSEL* v) {
    OrbitFigures o;
    double pe = 0, ap = 0;
    OBJHANDLE b = v->GetPeDist(pe);
    if (!b) return o;
    v->GetApDist(ap);
    ELEMENTS el{};
    v->GetElements(el);
    double size = oapiGetSize(b);
    o.ok = true;
    o.pe = pe - size;
    o.ap = ap > 0 ? ap - size : ap;
    o.inc = el.i * DEG;
    return o;
}

void FlightRecord::watchCore(VesselRec* r) {
    Core& c = cores_[r->name];
    c.name = r->name;
    std::istringstream in(SavedBlock(r));
    std::string line;
    std::map<std::string, int> codes;
    double clock = 0, reserve = 0;
    bool hasClock = false;
    std::string error;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string key;
        l >> key;
        if (key == "T_COUNTER") {
            hasClock = static_cast<bool>(l >> clock);
        } else if (key == "SERVICEDATA") {
            double v[6] = {};
            for (double& x : v) l >> x;
            reserve = v[5];
        } else if (key == "CUR_ROCKET_ERR") {
            std::getline(l, error);
            if (!error.empty() && error.front() == ' ') error.erase(0, 1);
        } else if (key.size() > 6 && key.compare(key.size() - 6, 6, "STATUS") == 0 && key != "STATUS") {
            int code = 0;
            if (l >> code) codes[key] = code;
        }
    }
    // The mission clock stops at a ground impact; keep the last running offset then.
    if (hasClock && (codes.count("MAINSTATUS") == 0 || codes["MAINSTATUS"] != 5)) {
        missionOffset_ = clock - W().t;
        hasMission_ = true;
    }
    if (!c.seen) {
        c.codes = codes;
        c.reserve = reserve;
        c.seen = true;
        return;
    }
    for (const auto& [key, code] : codes) {
        int before = c.codes.count(key) ? c.codes[key] : code;
        if (code == before) continue;
        for (const CodeText& t : kCodeTexts) {
            if (key != t.key || code != t.code) continue;
            std::string text = r->name + " " + t.text;
            if (key == "FLIGHTSTATUS") text = r->name + (codes["MAINSTATUS"] >= 3 ? " flight abort" : " launch refused or aborted");
            if (key == "PRESTARTSTATUS" && code == 9 && !error.empty()) text += ": " + error;
            add(text);
            if (key == "ENGINESSTATUS" && code == 7) {
                // The engines still burn for a moment after the cut-off code: the orbit is taken when
                // the core's last thrust has ended; the event keeps its own time.
                Orbit o;
                o.label = "after cut-off";
                o.vessel = r->name;
                o.pending = true;
                orbits_.push_back(o);
                add(r->name + Fmt(" propellant at cut-off %.1f kg", r->iface->GetTotalPropellantMass()));
            }
        }
        if (key == "PRESTARTSTATUS" && code == 0 && before >= 9) add(r->name + " ready again after the launch abort");
    }
    if (reserve != c.reserve) {
        int engines = codes.count("ENGINESSTATUS") ? codes["ENGINESSTATUS"] : 0;
        bool nominal = codes.count("FLIGHTSTATUS") == 0 || codes["FLIGHTSTATUS"] == 0;
        bool payload = codes.count("PLSTATUS") == 0 || codes["PLSTATUS"] != 3;
        // In a nominal flight the reserve is set when the autopilot ends its main phase.
        if (c.reserve == 0 && nominal && payload && engines < 5)
            add(r->name + " main-phase end" + Fmt(", core reserve %.0f kg", reserve));
        else
            add(r->name + Fmt(" core reserve %.0f kg", reserve));
    }
    c.codes = codes;
    c.reserve = reserve;
}

void FlightRecord::scanLog() {
    World& w = W();
    for (; logPos_ < w.events.size(); ++logPos_) {
        const LogEntry e = w.events[logPos_];  // a copy: add() appends to the log
        if (e.kind == "detach") {
            std::istringstream l(e.text);
            std::string parent, child;
            l >> parent >> child;
            VesselRec* p = FindVesselByName(parent);
            VesselRec* c = FindVesselByName(child);
            if (!p || !c) continue;
            bool fromCore = SameClassName(p->className, kCoreClass);
            bool booster = SameClassName(c->className, kBoosterClass);
            if (fromCore && SameClassName(c->className, kPadBlockClass)) {
                add(parent + " releases the pad block " + child);
            } else if (fromCore && booster) {
                add(parent + " releases booster " + child);
            } else if (booster && SameClassName(p->className, kBoosterClass)) {
                add("pair split " + parent + " / " + child);
            } else if (fromCore) {
                add(parent + " releases the payload " + child);
                orbits_.push_back(orbitOf("of the released payload", c));
            }
        } else if (e.kind == "element-command") {
            std::istringstream l(e.text);
            std::string who;
            int code = -1;
            l >> who >> code;
            if (code == 7) add(who + " tower: prestart procedures over (code 7)");
            if (code == 0) add(who + " tower: launch abort (codes 0, 1)");
            if (code == 8 && !towerReady_) add(who + " tower: launcher ready (code 8 at every step until lift-off)");
            if (code == 8) towerReady_ = true;
        }
    }
}

void FlightRecord::watchLandings() {
    for (VesselRec* r : W().live) {
        if (!r->alive || !r->iface) continue;
        double alt = r->iface->GetAltitude();
        double& top = maxAlt_[r->name];
        top = std::max(top, alt);
        std::string st = StateOf(r->iface);
        auto it = lastState_.find(r->name);
        if (it != lastState_.end() && it->second != "landed" && st == "landed" && top > 1000) {
            double lng = 0, lat = 0, rad = 0;
            r->iface->GetEquPos(lng, lat, rad);
            add(r->name + " landed at " + Fmt("%.4f", lng * DEG) + " " + Fmt("%.4f", lat * DEG) + " deg, " +
                Fmt("%.1f", r->iface->GetGroundspeed()) + " m/s");
        }
        lastState_[r->name] = st;
    }
}

namespace {

bool Thrusting(const VesselRec* r) {
    if (!r->phys) return false;
    for (const auto& f : r->phys->lastThrust)
        if (f.x != 0 || f.y != 0 || f.z != 0) return true;
    return false;
}

}  // namespace

void FlightRecord::takePendingOrbits() {
    for (Orbit& o : orbits_) {
        if (!o.pending) continue;
        VesselRec* r = FindVesselByName(o.vessel);
        if (r && r->alive && r->iface && Thrusting(r)) continue;
        if (r && r->alive && r->iface) o = orbitOf(o.label, r);
        o.pending = false;
    }
}

void FlightRecord::observe() {
    World& w = W();
    // Before the cores are read: a cut-off seen in this observation waits for a later step's thrust.
    takePendingOrbits();
    for (VesselRec* r : w.live)
        if (r->alive && r->v2 && SameClassName(r->className, kCoreClass)) watchCore(r);
    scanLog();
    watchLandings();
}

std::vector<std::string> FlightRecord::summaryLines() const {
    std::vector<std::string> out;
    if (events_.empty()) return out;
    out.push_back("flight events (mission time, simulated time):");
    for (const FlightEvent& e : events_) {
        std::string m = e.hasMission ? (e.mission < 0 ? Fmt("T-%.2f s", -e.mission) : Fmt("T+%.2f s", e.mission))
                                     : std::string("-");
        char buf[64];
        std::snprintf(buf, sizeof buf, "  %11s %9.2f s  ", m.c_str(), e.time);
        out.push_back(buf + e.text);
    }
    for (Orbit o : orbits_) {
        if (o.pending) {
            // Still thrusting at the end of the run: its orbit as it is now.
            VesselRec* r = FindVesselByName(o.vessel);
            if (r && r->alive && r->iface) o = orbitOf(o.label, r);
        }
        if (!o.ok) {
            out.push_back("orbit " + o.label + " (" + o.vessel + "): none");
            continue;
        }
        char buf[160];
        std::snprintf(buf, sizeof buf, "orbit %s (%s): periapsis %.1f km, apoapsis %.1f km, inclination %.3f deg",
                      o.label.c_str(), o.vessel.c_str(), o.pe / 1000, o.ap / 1000, o.inc);
        out.push_back(buf);
    }
    return out;
}

}  // namespace hl

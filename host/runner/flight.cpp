// The runner's flight record. The launcher's core stage is watched through its own state lines: its status
// codes are what its scenario block writes, so the record needs nothing from the module but what a save
// shows. The lines are read as the module writes them into a line reader, without building the block's text
// or the host's default lines. Separations, releases and landings come from the world's event log and vessel
// states.
#include "flight.h"

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <memory>
#include <sstream>

#include <dlfcn.h>

#include "hl/hostapi.h"
#include "hl/sequence_state.h"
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

// The states as one text each, so that a state is compared by where its text is.
const char kFree[] = "free", kAttached[] = "attached", kDocked[] = "docked", kLanded[] = "landed";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view SkipBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The next number of a line as a stream extraction reads it: blanks skipped, then a decimal number in plain
// or exponent form; "nan", "inf" and a number that does not fit fail.
bool NextDouble(std::string_view& s, double& v) {
    s = SkipBlanks(s);
    size_t i = 0, digits = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    for (; i < s.size() && IsDigit(s[i]); ++i) ++digits;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && IsDigit(s[i]); ++i) ++digits;
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1, exp = 0;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        for (; j < s.size() && IsDigit(s[j]); ++j) ++exp;
        if (exp == 0) return false;
        i = j;
    }
    char buf[512];
    if (i >= sizeof buf) return false;
    s.copy(buf, i);
    buf[i] = '\0';
    errno = 0;
    v = std::strtod(buf, nullptr);
    s.remove_prefix(i);
    return errno != ERANGE || std::abs(v) < 1;
}

bool NextInt(std::string_view& s, int& v) {
    s = SkipBlanks(s);
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    long long x = 0;
    size_t digits = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++digits) {
        x = x * 10 + (s[i] - '0');
        if (x > 2147483648LL) return false;
    }
    if (digits == 0 || (!neg && x > 2147483647LL)) return false;
    v = static_cast<int>(neg ? -x : x);
    s.remove_prefix(i);
    return true;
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

// Landed is what GetStatusEx reports as status 1, read from the record without filling the rest of it.
const char* VesselState(VesselRec* r) {
    const PhysState* p = r->alive ? r->phys.get() : nullptr;
    if (!p) return kFree;
    for (const auto& a : p->attachments)
        if (a.toParent && a.mate && a.mate->handle) return kAttached;
    for (const auto& d : p->docks)
        if (d.mate && d.mate->handle) return kDocked;
    return p->landed && !p->parent() && !p->super ? kLanded : kFree;
}

// A number as a "%<format>" line writes it and a reader reads it back; false when the text is no number.
bool AsSaved(const char* format, double v, double& out) {
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, format, v);
    if (n < 0 || n >= static_cast<int>(sizeof buf)) return false;
    std::string_view text(buf, static_cast<size_t>(n));
    return NextDouble(text, out);
}

void FlightRecord::add(const std::string& text) {
    if (hasPending_) {
        double clock = pendingClock_;
        if (pendingRaw_ && !AsSaved("%.6f", pendingClock_, clock)) clock = 0;
        missionOffset_ = clock - pendingTime_;
        hasPending_ = false;
    }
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

std::string TouchdownSpeeds(const world::Vec3& v) {
    return Fmt("vertical %.1f m/s", v.y) + Fmt(", horizontal %.1f m/s", std::hypot(v.x, v.z));
}

const int* CoreReading::code(std::string_view key) const {
    auto it = std::lower_bound(
        codes.begin(), codes.end(), key,
        [](const std::pair<std::string, int>& e, std::string_view k) { return e.first < k; });
    return it != codes.end() && it->first == key ? &it->second : nullptr;
}

int& CoreReading::codeRef(std::string_view key) {
    auto it = std::lower_bound(
        codes.begin(), codes.end(), key,
        [](const std::pair<std::string, int>& e, std::string_view k) { return e.first < k; });
    if (it == codes.end() || it->first != key) it = codes.emplace(it, std::string(key), 0);
    return it->second;
}

void CoreReading::clear() {
    codes.clear();
    clock = reserve = 0;
    hasClock = rawClock = false;
    error.clear();
}

void CoreReading::read(std::string_view line) {
    line = SkipBlanks(line);
    size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    const std::string_view key = line.substr(0, end);
    std::string_view rest = line.substr(end);
    if (key == "T_COUNTER") {
        hasClock = NextDouble(rest, clock);
    } else if (key == "SERVICEDATA") {
        double v[6] = {};
        for (double& x : v)
            if (!NextDouble(rest, x)) {
                x = 0;
                break;
            }
        reserve = v[5];
    } else if (key == "CUR_ROCKET_ERR") {
        if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        error.assign(rest);
    } else if (key.size() > 6 && key.compare(key.size() - 6, 6, "STATUS") == 0) {
        int code = 0;
        if (NextInt(rest, code)) codeRef(key) = code;
    }
}

FlightRecord::~FlightRecord() { ReleaseFile(watch_); }

double FlightRecord::reserveAsSaved(const double (&service)[6]) {
    // As the SERVICEDATA line reads back: the sixth number, or 0 when one of the six does not read. A
    // finite number always reads back, so only the sixth needs its text, and only when it changed.
    for (int i = 0; i < 5; ++i)
        if (!std::isfinite(service[i])) return 0;
    if (!reserveKnown_ || std::memcmp(&service[5], &reserveFrom_, sizeof reserveFrom_) != 0) {
        double x = 0;
        reserveSaved_ = AsSaved("%6.4f", service[5], x) ? x : 0;
        reserveFrom_ = service[5];
        reserveKnown_ = true;
    }
    return reserveSaved_;
}

// The core's own report of its sequence, when its module exports one: the same figures as its state lines.
bool FlightRecord::callSequence(VesselRec* r, HlSequenceState& st) {
    if (!r->module || !r->module->dl || !r->iface) return false;
    void* fn = nullptr;
    auto known = std::find_if(sequenceExports_.begin(), sequenceExports_.end(),
                              [&](const auto& e) { return e.first == r->module; });
    if (known != sequenceExports_.end()) {
        fn = known->second;
    } else {
        fn = dlsym(r->module->dl, kSequenceStateExport);
        sequenceExports_.emplace_back(r->module, fn);
    }
    if (!fn) return false;
    st = HlSequenceState{};
    bool ok = false;
    Guard(r, kSequenceStateExport, [&] { ok = reinterpret_cast<HlSequenceStateFn>(fn)(r->iface, &st); });
    return ok;
}

namespace {

// The same report as far as the record reads it, the mission clock aside: the same keys (the module's own
// texts), codes and error text, and service data giving the same reserve (the first five numbers finite
// or not alike, the sixth the same to the bit).
bool SameButClock(const HlSequenceState& a, const std::string& aError, const HlSequenceState& b) {
    if (a.codeCount != b.codeCount) return false;
    const int count = std::clamp(a.codeCount, 0, static_cast<int>(HlSequenceState::kMaxCodes));
    for (int i = 0; i < count; ++i)
        if (a.codes[i].key != b.codes[i].key || a.codes[i].code != b.codes[i].code) return false;
    for (int i = 0; i < 5; ++i)
        if (std::isfinite(a.serviceData[i]) != std::isfinite(b.serviceData[i])) return false;
    return std::memcmp(&a.serviceData[5], &b.serviceData[5], sizeof a.serviceData[5]) == 0 &&
           aError == (b.error ? b.error : "");
}

}  // namespace

void FlightRecord::readSequence(const HlSequenceState& st, CoreReading& now) {
    const int count = std::clamp(st.codeCount, 0, static_cast<int>(HlSequenceState::kMaxCodes));
    // The same keys as last time (the module's own texts): the codes go straight to their places.
    bool sameKeys = sequenceKeys_.size() == static_cast<size_t>(count);
    for (int i = 0; sameKeys && i < count; ++i) sameKeys = sequenceKeys_[i] == st.codes[i].key;
    now.clear();
    if (sameKeys) {
        now.codes = sequenceCodes_;
        for (int i = 0; i < count; ++i)
            if (sequenceSlots_[i] >= 0)
                now.codes[static_cast<size_t>(sequenceSlots_[i])].second = st.codes[i].code;
    } else {
        sequenceKeys_.clear();
        for (int i = 0; i < count; ++i) {
            const std::string_view key = st.codes[i].key ? st.codes[i].key : "";
            sequenceKeys_.push_back(st.codes[i].key);
            if (key.size() > 6 && key.compare(key.size() - 6, 6, "STATUS") == 0 &&
                key.find_first_of(" \t\n\r") == key.npos)
                now.codeRef(key) = st.codes[i].code;
        }
        sequenceSlots_.clear();
        for (int i = 0; i < count; ++i) {
            const char* k = st.codes[i].key;
            int slot = -1;
            for (size_t j = 0; k && j < now.codes.size(); ++j)
                if (now.codes[j].first == k) slot = static_cast<int>(j);
            // A key given twice keeps its last code: only its last place is written.
            for (int later = i + 1; slot >= 0 && later < count; ++later)
                if (st.codes[later].key && now.codes[static_cast<size_t>(slot)].first == st.codes[later].key)
                    slot = -1;
            sequenceSlots_.push_back(slot);
        }
        sequenceCodes_ = now.codes;
    }
    // "%.6f" of a finite clock always reads back; the rounding is done when an event needs the clock.
    now.clock = st.missionClock;
    now.hasClock = std::isfinite(st.missionClock);
    now.rawClock = true;
    now.reserve = reserveAsSaved(st.serviceData);
    now.error.assign(st.error ? st.error : "");
    for (char& c : now.error)
        if (c == '\n' || c == '\r') c = ' ';
}

void FlightRecord::watchCore(VesselRec* r) {
    auto found = cores_.find(r->name);
    Core& c = found != cores_.end() ? found->second : cores_[r->name];
    CoreReading& now = reader_.reading;
    HlSequenceState st;
    const bool reported = callSequence(r, st);
    if (reported && c.seen && c.hasReport && SameButClock(c.report, c.reportError, st)) {
        // Only the clock moved since the last reading: its codes and reserve are the ones already taken.
        if (std::isfinite(st.missionClock) && !c.impact) {
            pendingClock_ = st.missionClock;
            pendingTime_ = W().t;
            pendingRaw_ = true;
            hasPending_ = true;
            hasMission_ = true;
        }
        return;
    }
    c.hasReport = false;
    if (reported) {
        readSequence(st, now);
    } else {
        // Its state lines instead, through one writer for the whole run (made again if the host let go of
        // its files).
        if (!FindFile(watch_, FileObj::ScenarioWrite)) {
            auto out = std::make_unique<FileObj>();
            out->kind = FileObj::ScenarioWrite;
            out->reader = &reader_;
            watch_ = RegisterFile(std::move(out));
        }
        now.clear();
        Guard(r, "clbkSaveState", [&] { r->v2->clbkSaveState(watch_); });
    }
    // The mission clock stops at a ground impact; keep the last running offset then.
    const int* main = now.code("MAINSTATUS");
    if (reported) {
        c.report = st;
        c.reportError.assign(st.error ? st.error : "");
        c.hasReport = true;
        c.impact = main && *main == 5;
    }
    if (now.hasClock && (!main || *main != 5)) {
        pendingClock_ = now.clock;
        pendingTime_ = W().t;
        pendingRaw_ = now.rawClock;
        hasPending_ = true;
        hasMission_ = true;
    }
    if (!c.seen) {
        c.codes = now.codes;
        c.reserve = now.reserve;
        c.seen = true;
        return;
    }
    if (now.codes == c.codes && now.reserve == c.reserve) return;  // nothing changed: nothing to report
    for (size_t i = 0; i < now.codes.size(); ++i) {
        const std::string key = now.codes[i].first;  // a copy: a reading may grow below
        const int code = now.codes[i].second;
        auto was = std::lower_bound(
            c.codes.begin(), c.codes.end(), key,
            [](const std::pair<std::string, int>& e, const std::string& k) { return e.first < k; });
        const int before = was != c.codes.end() && was->first == key ? was->second : code;
        if (code == before) continue;
        for (const CodeText& t : kCodeTexts) {
            if (key != t.key || code != t.code) continue;
            std::string text = r->name + " " + t.text;
            if (key == "FLIGHTSTATUS") {
                // A reading without a main status counts it as 0 from here on.
                const bool inFlight = now.codeRef("MAINSTATUS") >= 3;
                text = r->name + (inFlight ? " flight abort" : " launch refused or aborted");
            }
            if (key == "PRESTARTSTATUS" && code == 9 && !now.error.empty()) text += ": " + now.error;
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
        if (key == "PRESTARTSTATUS" && code == 0 && before >= 9)
            add(r->name + " ready again after the launch abort");
    }
    if (now.reserve != c.reserve) {
        const int* engines = now.code("ENGINESSTATUS");
        const int* flight = now.code("FLIGHTSTATUS");
        const int* pl = now.code("PLSTATUS");
        const bool nominal = !flight || *flight == 0;
        const bool payload = !pl || *pl != 3;
        // In a nominal flight the reserve is set when the autopilot ends its main phase.
        if (c.reserve == 0 && nominal && payload && (engines ? *engines : 0) < 5)
            add(r->name + " main-phase end" + Fmt(", core reserve %.0f kg", now.reserve));
        else
            add(r->name + Fmt(" core reserve %.0f kg", now.reserve));
    }
    c.codes = now.codes;
    c.reserve = now.reserve;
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
            if (code == 8 && !towerReady_)
                add(who + " tower: launcher ready (code 8 at every step until lift-off)");
            if (code == 8) towerReady_ = true;
        }
    }
}

FlightRecord::Seen& FlightRecord::firstSeen(VesselRec* r) {
    if (r->creationIndex >= seen_.size()) seen_.resize(r->creationIndex + 1);
    Seen& s = seen_[r->creationIndex];
    if (!s.known) {
        // The name's entries, kept by name as before (a later vessel of the same name carries them on).
        s.known = true;
        s.core = SameClassName(r->className, kCoreClass);
        s.top = &maxAlt_[r->name];
        auto it = lastState_.find(r->name);
        s.stateBefore = it != lastState_.end();
        s.state = s.stateBefore ? &it->second : &lastState_.emplace(r->name, "").first->second;
    }
    return s;
}

void FlightRecord::watchLandings(std::span<const double> altitudes) {
    for (VesselRec* r : W().live) {
        if (!r->alive || !r->iface) continue;
        Seen& seen = seenOf(r);
        const double alt =
            r->creationIndex < altitudes.size() ? altitudes[r->creationIndex] : r->iface->GetAltitude();
        double& top = *seen.top;
        top = std::max(top, alt);
        const char* const st = VesselState(r);
        if (st == kLanded && seen.stateBefore && *seen.state != kLanded && top > 1000) {
            double lng = 0, lat = 0, rad = 0;
            r->iface->GetEquPos(lng, lat, rad);
            // The speeds of the touchdown itself, from before the ground contact took them.
            std::string speed = r->phys && r->phys->touchedDown
                                    ? "touchdown " + TouchdownSpeeds(r->phys->touchdownVel)
                                    : Fmt("%.1f", r->iface->GetGroundspeed()) + " m/s";
            add(r->name + " landed at " + Fmt("%.4f", lng * DEG) + " " + Fmt("%.4f", lat * DEG) + " deg, " +
                speed);
        }
        if (*seen.state != st) *seen.state = st;
        seen.stateBefore = true;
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

void FlightRecord::observe(std::span<const double> altitudes) {
    World& w = W();
    // Before the cores are read: a cut-off seen in this observation waits for a later step's thrust.
    takePendingOrbits();
    for (VesselRec* r : w.live)
        if (r->alive && r->v2 && seenOf(r).core) watchCore(r);
    scanLog();
    watchLandings(altitudes);
}

std::vector<std::string> FlightRecord::summaryLines() const {
    std::vector<std::string> out;
    if (events_.empty()) return out;
    out.push_back("flight events (mission time, simulated time):");
    for (const FlightEvent& e : events_) {
        std::string m = e.hasMission
                            ? (e.mission < 0 ? Fmt("T-%.2f s", -e.mission) : Fmt("T+%.2f s", e.mission))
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
        std::snprintf(buf, sizeof buf,
                      "orbit %s (%s): periapsis %.1f km, apoapsis %.1f km, inclination %.3f deg",
                      o.label.c_str(), o.vessel.c_str(), o.pe / 1000, o.ap / 1000, o.inc);
        out.push_back(buf);
    }
    return out;
}

}  // namespace hl

// Random-flight campaign: N random but plausible launches from a seed, each flown in the host stand-in and
// flown again from a save at a random moment. Prints one line per failed check, a table of outcomes and the
// worst resume difference; exit status 1 when any check failed.
//
// A save carries everything a flight under way goes by: the resumed flight must end on its straight flight's
// orbit within fixed figures and with the same state codes. A third flight, the reference, restarts at the
// moment of the save what a load starts afresh (the pending forces of the last post-step, the autopilot as
// its lines load it); the resumed flight must follow it closely.
//
//   campaign N [SEED] [JOBS]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "flight.h"
#include "hl/hostworld.h"
#include "launcher/core/core_stage.h"
#include "restart_unsaved.h"

namespace {

struct Press {
    double time;
    DWORD key;
    bool ctrl;
    double warp;  // > 0: a time acceleration instead of a key
};

struct Setup {
    int index = 0;
    double lng = 0, lat = 0;  // deg
    double altitudeKm = 200;
    double inclinationDeg = -1;  // < 0: none
    double payloadT = 0;         // 0: no payload
    double step = 0.02;
    double end = 0;     // simulated seconds flown
    double saveAt = 0;  // simulated time of the save
    std::vector<Press> presses;
};

std::string Fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

Setup Draw(uint64_t seed, int index) {
    std::mt19937_64 rng(seed * 1000003u + static_cast<uint64_t>(index));
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto chance = [&](double p) { return uni(0, 1) < p; };
    Setup s;
    s.index = index;
    s.lng = uni(-180, 180);
    s.lat = uni(-89.5, 89.5);
    s.altitudeKm = chance(0.7) ? uni(150, 300) : (chance(0.5) ? uni(50, 150) : uni(300, 600));
    const double m = std::fabs(s.lat);
    if (chance(0.3)) {
        s.inclinationDeg = -1;
    } else if (chance(0.75)) {
        s.inclinationDeg = uni(m + 0.1, 180 - m - 0.1);  // reachable
    } else {
        s.inclinationDeg = uni(0, std::max(0.0, m - 0.1));  // below the site's latitude
    }
    // None, lighter than the core takes (22 t), or up to 2000 t (above some 940 t too heavy to lift off).
    s.payloadT = chance(0.1)   ? 0
                 : chance(0.1) ? uni(0.5, 22)
                               : std::exp(uni(std::log(22.0), std::log(2000.0)));
    s.step = std::exp(uni(std::log(0.001), std::log(0.1)));
    // A flight to the payload release takes some 450 s; a fine step is flown for fewer steps.
    s.end = std::min(560.0, 30000 * s.step);
    s.saveAt = uni(0, s.end);
    if (chance(0.9)) s.presses.push_back({uni(0.5, 3), OAPI_KEY_S, false, 0});
    const int extra = static_cast<int>(uni(0, 4));
    for (int i = 0; i < extra; ++i) {
        const double t = uni(0, s.end);
        const int kind = static_cast<int>(uni(0, 5));
        if (kind == 0) s.presses.push_back({t, OAPI_KEY_S, false, 0});
        if (kind == 1) s.presses.push_back({t, OAPI_KEY_J, false, 0});
        if (kind == 2) s.presses.push_back({t, OAPI_KEY_V, false, 0});
        if (kind == 3) s.presses.push_back({t, OAPI_KEY_SPACE, true, 0});
        if (kind == 4)
            s.presses.push_back({t, 0, false, chance(0.5) ? 1 : std::exp(uni(0, std::log(100.0)))});
    }
    std::sort(s.presses.begin(), s.presses.end(),
              [](const Press& a, const Press& b) { return a.time < b.time; });
    return s;
}

// How far apart the events of a resumed flight may come: some steps, at least a second.
double Window(const Setup& s) { return std::max(1.0, 10 * s.step); }

std::string Scenario(const Setup& s) {
    const std::string pos = Fmt("%.6f", s.lng) + " " + Fmt("%.6f", s.lat);
    std::string core =
        "L1:Talvek\\TalvekC\n  STATUS Landed Earth\n  POS " + pos + "\n  HEADING 0\n  TOWER_NAME T1\n";
    core += "  REUSABLE_BOOSTERS 1\n  LAUNCHAP_DATA 0 " + Fmt("%.2f", s.altitudeKm * 1000) + " " +
            (s.inclinationDeg < 0 ? std::string("500.0000") : Fmt("%.4f", s.inclinationDeg)) + " " +
            Fmt("%.7f", s.lng * PI / 180) + " " + Fmt("%.7f", s.lat * PI / 180) + "\n";
    if (s.payloadT > 0) core += "  PL_DESCRIPTION P1 0 0 10\n";
    core += "END\n";
    std::string ships = core;
    if (s.payloadT > 0)
        ships += "P1:Payload\n  STATUS Landed Earth\n  POS " + Fmt("%.6f", s.lng + 0.01) + " " +
                 Fmt("%.6f", s.lat) + "\n  HEADING 0\n  EMPTYMASS " + Fmt("%.1f", s.payloadT * 1000) +
                 "\nEND\n";
    ships += "T1:Talvek Tower (TALVEK project)\n  STATUS Landed Earth\n  POS " + Fmt("%.6f", s.lng + 0.0005) +
             " " + Fmt("%.6f", s.lat) + "\n  HEADING 0\nEND\n";
    return "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\n  STEP " + Fmt("%.6f", s.step) +
           "\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship L1\nEND_FOCUS\nBEGIN_SHIPS\n" + ships + "END_SHIPS\n";
}

// What one flight gave.
struct Result {
    std::string outcome;
    std::map<std::string, int> codes;  // the core's state codes at the end
    hl::OrbitFigures orbit;            // the core's at the end
    bool cutoff = false;
    std::vector<std::string> failures;
    std::string save;  // the save at saveAt
    double ratio = 0;  // the autopilot's armed speed ratio at the save
    double savedAt = 0;
    size_t pressesBeforeSave = 0;  // presses applied before the save (the save comes after a step's presses)
    hl::OrbitFigures lastStep;     // the largest change of the core's orbit over one step near its cut-off
    std::vector<std::pair<double, std::vector<int>>> history;  // the core's codes from each change on
};

std::vector<int> CodesOf(const CoreStage* c) {
    return {static_cast<int>(c->mainStatus),    static_cast<int>(c->flightStatus),
            static_cast<int>(c->payloadStatus), static_cast<int>(c->stageStatus),
            static_cast<int>(c->autopilotMode), static_cast<int>(c->prestartStatus),
            static_cast<int>(c->enginesStatus), static_cast<int>(c->boostersStatus)};
}

bool Finite(const VECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::map<std::string, int> Codes(const std::string& save) {
    std::map<std::string, int> codes;
    std::istringstream in(save);
    std::string line;
    bool inCore = false;
    while (std::getline(in, line)) {
        if (line.rfind("L1:", 0) == 0) inCore = true;
        if (line == "END") inCore = false;
        if (!inCore) continue;
        std::istringstream l(line);
        std::string key;
        l >> key;
        int code = 0;
        if (key.size() > 6 && key != "STATUS" && key.compare(key.size() - 6, 6, "STATUS") == 0 && (l >> code))
            codes[key] = code;
    }
    return codes;
}

// Flies from the world's current time to s.end, applying the presses due after `from`.
// Times of the setup count from the first flight's start; a resumed world starts its clock at 0, so its
// times are offset by the moment of the save.
// `restart`: at the save, the state no scenario line carries starts afresh as a load starts it (the
// reference).
void Fly(hl::HostWorld& w, const Setup& s, double offset, double end, bool saveOnTheWay, Result& r,
         bool restart = false, size_t firstPress = 0) {
    auto now = [&] { return w.simTime() + offset; };
    hl::FlightRecord record;
    record.observe();
    // A resumed flight applies the presses the first flight applied after its save.
    size_t next = saveOnTheWay ? 0 : firstPress;
    bool wasAborted = false;
    PrestartStatus prevPrestart = PrestartStatus::Idle;
    if (CoreStage* c = w.vesselAs<CoreStage>("L1")) {
        wasAborted = c->flightStatus == FlightStatus::Aborted;
        prevPrestart = c->prestartStatus;
    }
    std::vector<std::string> reasons;
    hl::OrbitFigures previous;
    // The change of the core's orbit over each of the last steps before its cut-off (a second's worth, at
    // least ten): a resumed cut-off may come a step earlier or later, while the engines still burn.
    std::vector<std::pair<double, hl::OrbitFigures>> changes;
    bool cutSeen = false, endSeen = false;
    std::set<std::string> created;
    // A resumed flight starts from the codes it loaded (it may end before its first step).
    if (!saveOnTheWay)
        if (CoreStage* c = w.vesselAs<CoreStage>("L1")) r.history.push_back({now(), CodesOf(c)});
    bool saved = !saveOnTheWay;
    const std::string where = "flight " + std::to_string(s.index) +
                              (restart        ? " (reference)"
                               : saveOnTheWay ? ""
                                              : " (resumed)") +
                              ": ";
    auto fail = [&](const std::string& what) {
        if (r.failures.size() < 5) r.failures.push_back(where + Fmt("t=%.2f ", now()) + what);
    };
    while (now() + 1e-9 < end) {
        int startsThisStep = 0;  // a second S before the step that takes the first aborts the launch at once
        while (next < s.presses.size() && s.presses[next].time <= now() + 1e-9) {
            const Press& p = s.presses[next++];
            if (p.warp > 0)
                w.setTimeAcceleration(p.warp);
            else
                w.pressKey(p.key, false, p.ctrl);
            if (p.warp <= 0 && p.key == OAPI_KEY_S && !p.ctrl) ++startsThisStep;
        }
        if (!saved && now() + 1e-9 >= s.saveAt) {
            r.save = w.saveScenario();
            r.savedAt = now();
            r.pressesBeforeSave = next;
            if (CoreStage* c = w.vesselAs<CoreStage>("L1")) r.ratio = c->autopilot.speedRatio;
            saved = true;
            if (restart) launchtest::RestartUnsavedState(w, "L1");
        }
        const double before = w.simTime();
        w.step();
        if (w.simTime() <= before) {
            fail("the simulation does not advance");
            break;
        }
        record.observe();
        if (CoreStage* c = w.vesselAs<CoreStage>("L1")) {
            const hl::OrbitFigures o = hl::OrbitOf(c);
            if (!cutSeen && previous.ok && o.ok) {
                hl::OrbitFigures d;
                d.ok = true;
                d.ap = std::fabs(o.ap - previous.ap);
                d.pe = std::fabs(o.pe - previous.pe);
                d.inc = std::fabs(o.inc - previous.inc);
                changes.push_back({now(), d});
                const size_t keep = static_cast<size_t>(std::ceil(Window(s) / s.step));
                if (changes.size() > keep) changes.erase(changes.begin());
            }
            if (!cutSeen && c->enginesStatus == EnginesStatus::Cutoff) {
                cutSeen = true;
                for (const auto& [t, d] : changes) {
                    r.lastStep.ok = true;
                    r.lastStep.ap = std::max(r.lastStep.ap, d.ap);
                    r.lastStep.pe = std::max(r.lastStep.pe, d.pe);
                    r.lastStep.inc = std::max(r.lastStep.inc, d.inc);
                }
            }
            previous = o;
            if (!endSeen && now() + 1e-9 >= s.end) {  // the orbit compared is the one at the setup's end
                endSeen = true;
                r.orbit = o;
                r.cutoff = c->enginesStatus == EnginesStatus::Cutoff;
            }
            std::vector<int> codes = CodesOf(c);
            if (r.history.empty() || r.history.back().second != codes)
                r.history.push_back({now(), std::move(codes)});
        }
        // A launch order refused (aborted in the step that took it, from idle): the display shows why, the
        // payload check's error or the autopilot's. Two presses of S in one step are an order and its abort.
        if (CoreStage* c = w.vesselAs<CoreStage>("L1")) {
            const bool aborted = c->flightStatus == FlightStatus::Aborted;
            if (aborted && !wasAborted && prevPrestart == PrestartStatus::Idle && startsThisStep < 2) {
                std::string reason = c->rocketError;
                if (reason.empty() && !c->autopilot.IsOk()) reason = c->autopilot.GetStatusText();
                if (reason.empty()) {
                    fail("a launch order was refused without a reason");
                } else {
                    reasons.push_back(reason);
                    const auto texts = w.drawHud("L1", 1024, 768).texts();
                    if (std::none_of(texts.begin(), texts.end(), [&](const std::string& x) {
                            return x.find(reason) != std::string::npos;
                        }))
                        fail("the display does not show the refusal \"" + reason + "\"");
                }
            }
            wasAborted = aborted;
            prevPrestart = c->prestartStatus;
        }
        for (const std::string& name : w.vesselNames()) {
            created.insert(name);
            hl::HostWorld::PhysView p = w.phys(name);
            VESSEL* v = w.iface(name);
            if (!Finite(p.pos) || !Finite(p.vel) || !std::isfinite(p.mass) ||
                (v && !std::isfinite(v->GetAltitude())))
                fail("a non-finite state of " + name);
        }
    }
    if (w.exceptionEscaped()) fail("an exception escaped a module callback");
    for (const auto& f : w.faults()) fail("host fault: " + f.kind + " " + f.text);
    // Every vessel seen is still there or was deleted with a record.
    std::set<std::string> deleted;
    for (const auto& e : w.eventsOf("delete")) deleted.insert(e.text.substr(0, e.text.find(' ')));
    const auto alive = w.vesselNames();
    for (const std::string& n : created)
        if (std::find(alive.begin(), alive.end(), n) == alive.end() && !deleted.count(n))
            fail("vessel " + n + " vanished");

    const std::string final = w.saveScenario();
    r.codes = Codes(final);
    // The outcome, from the events of this flight and the codes at the end.
    auto has = [&](const char* text) {
        for (const auto& e : record.events())
            if (e.text.find(text) != std::string::npos) return true;
        return false;
    };
    const std::string reason = reasons.empty() ? "" : reasons.back();
    if (std::getenv("CAMPAIGN_EVENTS"))
        for (const auto& e : record.events())
            std::fprintf(stderr, "%d %.2f %s\n", s.index, e.time, e.text.c_str());
    const int mainStatus = r.codes.count("MAINSTATUS") ? r.codes["MAINSTATUS"] : 0;
    const bool cutoff = r.codes.count("ENGINESSTATUS") && r.codes["ENGINESSTATUS"] == 7;
    if (has("releases the payload"))
        r.outcome = "released";
    else if (cutoff)
        r.outcome = "cut-off";
    else if (has(" flight abort") || mainStatus == 5)
        r.outcome = "aborted in flight";
    else if (mainStatus >= 2)
        r.outcome = "lifted off";
    else if (!reason.empty() && !has("countdown"))
        r.outcome = "refused: " + reason;
    else if (has("launch refused or aborted"))
        r.outcome = "aborted before lift-off";
    else if (has("countdown"))
        r.outcome = "countdown";
    else
        r.outcome = "on the pad";
    if (std::getenv("CAMPAIGN_EVENTS") && r.outcome == "on the pad" && !s.presses.empty())
        if (CoreStage* c = w.vesselAs<CoreStage>("L1"))
            std::fprintf(stderr, "%d pad: presses %zu first %.2f key %lu | %s | %s | %s | ap %s\n", s.index,
                         s.presses.size(), s.presses[0].time, static_cast<unsigned long>(s.presses[0].key),
                         c->statusLines[0], c->statusLines[1], c->statusLines[2],
                         c->autopilot.GetStatusText());
}

std::string Diff(const std::map<std::string, int>& a, const std::map<std::string, int>& b) {
    std::string out;
    std::set<std::string> keys;
    for (const auto& [k, v] : a) keys.insert(k);
    for (const auto& [k, v] : b) keys.insert(k);
    for (const auto& k : keys) {
        const auto x = a.find(k), y = b.find(k);
        const std::string u = x == a.end() ? "-" : std::to_string(x->second);
        const std::string v = y == b.end() ? "-" : std::to_string(y->second);
        if (u != v) out += " " + k + " " + u + "/" + v;
    }
    return out;
}

// Apoapsis and periapsis in km, inclination in degrees.
struct Figures {
    double ap = 0, pe = 0, inc = 0;
};

// How far a resumed flight may end off its straight flight: 0.1 km in apoapsis and periapsis, 0.001 degree.
constexpr Figures kResumeFigures = {0.1, 0.1, 0.001};

Figures Apart(const hl::OrbitFigures& a, const hl::OrbitFigures& b) {
    return {std::fabs(a.ap - b.ap) / 1000, std::fabs(a.pe - b.pe) / 1000, std::fabs(a.inc - b.inc)};
}

double Share(const Figures& d, const Figures& tol) {
    return std::max({d.ap / tol.ap, d.pe / tol.pe, d.inc / tol.inc});
}

struct Line {
    int index = 0;
    std::string outcome;
    Figures d;                      // resumed against straight
    Figures tol = kResumeFigures;   // the resume figures
    Figures dRef;                   // resumed against reference
    Figures tolRef = {1, 1, 0.01};  // a metre and 0.0001 degree, a cut-off step's change
    Figures fresh;                  // reference against straight
    double step = 0;
    bool orbitCompared = false, referenceCompared = false;
    std::vector<std::string> failures;
};

Line RunOne(uint64_t seed, int index) {
    const Setup s = Draw(seed, index);
    Line out;
    out.index = index;
    out.step = s.step;
    Result first, reference, resumed;
    {
        hl::HostWorld w;
        if (!w.loadScenario(Scenario(s))) {
            out.outcome = "not loaded";
            out.failures.push_back("flight " + std::to_string(index) + ": " + w.lastError());
            return out;
        }
        Fly(w, s, 0, s.end + Window(s), true, first);
    }
    if (const char* dump = std::getenv("CAMPAIGN_DUMP"); dump && std::atoi(dump) == index)
        std::fprintf(stderr, "--- scenario\n%s--- save\n%s", Scenario(s).c_str(), first.save.c_str());
    out.outcome = first.outcome;
    out.failures = first.failures;
    if (first.save.empty()) return out;
    {
        hl::HostWorld w;
        if (!w.loadScenario(Scenario(s))) {
            out.failures.push_back("flight " + std::to_string(index) + ": " + w.lastError());
            return out;
        }
        Fly(w, s, 0, s.end + Window(s), true, reference, true);
        if (reference.save != first.save)
            out.failures.push_back("flight " + std::to_string(index) +
                                   ": the reference flight is not the straight flight up to the save");
    }
    out.failures.insert(out.failures.end(), reference.failures.begin(), reference.failures.end());
    double from = 0;
    {
        hl::HostWorld w;
        if (!w.loadScenario(first.save)) {
            out.failures.push_back("flight " + std::to_string(index) +
                                   ": the save does not load: " + w.lastError());
            return out;
        }
        from = first.savedAt;
        Fly(w, s, from, s.end, false, resumed, false, first.pressesBeforeSave);
    }
    out.failures.insert(out.failures.end(), resumed.failures.begin(), resumed.failures.end());
    // The same state codes as the first flight had about then: a resumed flight keeps its events within a
    // few steps, and a flight may end between two of them.
    auto compared = [](const std::vector<int>& codes) { return codes; };
    const std::vector<int> last =
        resumed.history.empty() ? std::vector<int>{} : compared(resumed.history.back().second);
    bool same = first.history.empty() && resumed.history.empty();
    for (size_t i = 0; i < first.history.size() && !same; ++i) {
        const double from_ = first.history[i].first;
        const double to = i + 1 < first.history.size() ? first.history[i + 1].first : 1e300;
        if (to >= s.end - Window(s) && from_ <= s.end + Window(s) &&
            compared(first.history[i].second) == last)
            same = true;
    }
    if (!same)
        out.failures.push_back("flight " + std::to_string(index) + Fmt(": resumed from t=%.2f", from) +
                               " ends with other state codes:" + Diff(first.codes, resumed.codes));
    auto offTheOrbit = [&](const char* what, const Figures& d) {
        out.failures.push_back("flight " + std::to_string(index) + Fmt(": resumed from t=%.2f", from) +
                               Fmt(" ends %.3f km", d.ap) + Fmt(" / %.3f km", d.pe) +
                               Fmt(" / %.5f deg off the ", d.inc) + what +
                               Fmt(" orbit (step %.4f s)", s.step));
    };
    // A cut-off may come a step apart: each allowance takes in the largest change of the compared flight's
    // orbit over one step before its cut-off.
    const bool referenceCut = reference.cutoff && reference.orbit.ok;
    if (referenceCut && resumed.cutoff && resumed.orbit.ok) {
        out.referenceCompared = true;
        out.dRef = Apart(resumed.orbit, reference.orbit);
        // The same flight but for what the save loses: the host's attitude and rates in their last bits.
        const hl::OrbitFigures& d = reference.lastStep;
        out.tolRef = {0.001 + d.ap / 1000, 0.001 + d.pe / 1000, 0.0001 + d.inc};
        if (out.dRef.ap > out.tolRef.ap || out.dRef.pe > out.tolRef.pe || out.dRef.inc > out.tolRef.inc)
            offTheOrbit("reference", out.dRef);
    }
    if (first.cutoff && resumed.cutoff && first.orbit.ok && resumed.orbit.ok) {
        out.orbitCompared = true;
        out.d = Apart(resumed.orbit, first.orbit);
        if (referenceCut) out.fresh = Apart(reference.orbit, first.orbit);
        // Fixed figures: a save carries all a flight goes by, so the resumed flight ends where the straight
        // one did; nothing the flights show widens them.
        out.tol = kResumeFigures;
        if (out.d.ap > out.tol.ap || out.d.pe > out.tol.pe || out.d.inc > out.tol.inc)
            offTheOrbit("straight flight's", out.d);
    }
    return out;
}

// One record per line: index, outcome, differences, failures (tab-separated; no tabs in the texts).
constexpr size_t kFixedFields = 19;

std::string Encode(const Line& l) {
    std::string s = std::to_string(l.index) + "\t" + l.outcome + "\t" + (l.orbitCompared ? "1" : "0") + "\t" +
                    (l.referenceCompared ? "1" : "0");
    for (const Figures* f : {&l.d, &l.tol, &l.dRef, &l.tolRef, &l.fresh})
        s += Fmt("\t%.9g", f->ap) + Fmt("\t%.9g", f->pe) + Fmt("\t%.9g", f->inc);
    s += Fmt("\t%.6f", l.step);
    for (const auto& f : l.failures) s += "\t" + f;
    return s + "\n";
}

Line Decode(const std::string& text) {
    Line l;
    std::vector<std::string> f;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, '\t')) f.push_back(part);
    if (f.size() < kFixedFields) return l;
    l.index = std::atoi(f[0].c_str());
    l.outcome = f[1];
    l.orbitCompared = f[2] == "1";
    l.referenceCompared = f[3] == "1";
    size_t k = 4;
    for (Figures* g : {&l.d, &l.tol, &l.dRef, &l.tolRef, &l.fresh}) {
        g->ap = std::atof(f[k++].c_str());
        g->pe = std::atof(f[k++].c_str());
        g->inc = std::atof(f[k++].c_str());
    }
    l.step = std::atof(f[k++].c_str());
    l.failures.assign(f.begin() + static_cast<std::ptrdiff_t>(k), f.end());
    return l;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: campaign N [SEED] [JOBS]\n");
        return 2;
    }
    const int n = std::max(0, std::atoi(argv[1]));
    const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    const int jobs = std::clamp(argc > 3 ? std::atoi(argv[3]) : 8, 1, 64);

    // Flights are shared out among child processes (one host world per process); each writes its records
    // to a pipe.
    std::vector<Line> lines;
    std::vector<std::pair<pid_t, int>> children;
    for (int j = 0; j < jobs; ++j) {
        int fd[2];
        if (pipe(fd) != 0) return 2;
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fd[0]);
            FILE* out = fdopen(fd[1], "w");
            const char* only = std::getenv("CAMPAIGN_ONLY");
            for (int i = j; i < n; i += jobs) {
                if (only && std::atoi(only) != i) continue;
                std::fputs(Encode(RunOne(seed, i)).c_str(), out);
                std::fflush(out);
            }
            std::fclose(out);
            std::_Exit(0);
        }
        close(fd[1]);
        children.push_back({pid, fd[0]});
    }
    bool childFailed = false;
    for (auto& [pid, fd] : children) {
        FILE* in = fdopen(fd, "r");
        char buf[8192];
        std::string pending;
        while (std::fgets(buf, sizeof buf, in)) {
            pending += buf;
            if (pending.back() != '\n') continue;
            pending.pop_back();
            lines.push_back(Decode(pending));
            pending.clear();
        }
        std::fclose(in);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) childFailed = true;
    }
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.index < b.index; });

    std::map<std::string, int> outcomes;
    int failed = 0, compared = 0, fine = 0, referenced = 0;
    Figures worst, worstFine, worstRef, worstFresh;
    double worstShare = 0, worstRefShare = 0;
    auto widen = [](Figures& w, const Figures& d) {
        w.ap = std::max(w.ap, d.ap);
        w.pe = std::max(w.pe, d.pe);
        w.inc = std::max(w.inc, d.inc);
    };
    for (const Line& l : lines) {
        ++outcomes[l.outcome];
        if (!l.failures.empty()) ++failed;
        for (const auto& f : l.failures) std::printf("FAIL %s\n", f.c_str());
        if (l.orbitCompared) {
            ++compared;
            widen(worst, l.d);
            widen(worstFresh, l.fresh);
            worstShare = std::max(worstShare, Share(l.d, l.tol));
            if (l.step <= 0.02 + 1e-12) {
                widen(worstFine, l.d);
                ++fine;
            }
        }
        if (l.referenceCompared) {
            ++referenced;
            widen(worstRef, l.dRef);
            worstRefShare = std::max(worstRefShare, Share(l.dRef, l.tolRef));
        }
    }
    std::printf("campaign: %d flights, seed %llu\n\n| outcome | flights |\n|---|---|\n", n,
                static_cast<unsigned long long>(seed));
    for (const auto& [o, count] : outcomes) std::printf("| %s | %d |\n", o.c_str(), count);
    std::printf(
        "\nresumed after cut-off in both: %d; worst resume difference: apoapsis %.6f km, periapsis %.6f km, "
        "inclination %.7f deg\n",
        compared, worst.ap, worst.pe, worst.inc);
    std::printf(
        "of them with steps up to 0.02 s: %d; worst: apoapsis %.6f km, periapsis %.6f km, inclination %.7f deg\n",
        fine, worstFine.ap, worstFine.pe, worstFine.inc);
    std::printf(
        "the reference against the straight flight, worst: apoapsis %.6f km, periapsis %.6f km, inclination "
        "%.7f deg\n",
        worstFresh.ap, worstFresh.pe, worstFresh.inc);
    std::printf("largest share of its allowance (0.1 km, 0.001 deg): %.2f\n", worstShare);
    std::printf(
        "against the reference, after cut-off in both: %d; worst: apoapsis %.6f km, periapsis %.6f km, "
        "inclination %.6f deg; largest share of its allowance (1 m, 0.0001 deg and the largest one-step change "
        "before cut-off): %.2f\n",
        referenced, worstRef.ap, worstRef.pe, worstRef.inc, worstRefShare);
    std::printf("flights with a failed check: %d\n", failed);
    if ((static_cast<int>(lines.size()) != n && !std::getenv("CAMPAIGN_ONLY")) || childFailed) {
        std::printf("campaign: %zu of %d flights reported (a flight process died)\n", lines.size(), n);
        return 1;
    }
    return failed ? 1 : 0;
}

// A launch flown from a shipped scenario, with a record of the sequence's events at their mission times.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hl/hostworld.h"
#include "launcher/core/core_stage.h"

namespace launchtest {

// One world step in seconds as the tests count it: a check for "one step later" holds only while
// the world advances by this amount.
constexpr double kStep = 0.02;

struct Event {
    std::string name;
    double time = 0;     // simulated
    double mission = 0;  // the core's mission clock
};

struct Orbit {
    double pe = 0, ap = 0, inc = 0;  // km above the surface, km, degrees
};

// The host gives both distances in metres from the body's centre, so the body's radius comes off
// before the change to km: 6,391,000 m over a radius of 6,371,000 m gives 20. The vessel must not
// be null; without a reference body all three figures stay 0.
inline Orbit OrbitOf(VESSEL* v) {
    Orbit o;
    double pe = 0, ap = 0;
    OBJHANDLE body = v->GetPeDist(pe);
    if (!body) return o;
    v->GetApDist(ap);
    ELEMENTS el{};
    v->GetElements(el);
    const double r = oapiGetSize(body);
    o.pe = (pe - r) / 1000;
    o.ap = (ap - r) / 1000;
    o.inc = el.i * DEG;
    return o;
}

// Flies a launch of core "L1" and records the state changes of its sequence and the attachment changes.
class Flight {
public:
    explicit Flight(const std::string& scenario, bool isFile = true)
        : world_(std::make_unique<hl::HostWorld>()) {
        ok_ = isFile ? world_->loadScenarioFile(scenario) : world_->loadScenario(scenario);
        // States already present in the scenario become the baseline, so only later changes count
        // as events.
        if (ok_) seen_ = Snapshot();
    }
    bool loaded() const { return ok_; }
    const std::string& error() const { return world_->lastError(); }
    hl::HostWorld& world() { return *world_; }
    // The codes the tower stub received, in order.
    std::vector<std::string> towerCommands() const {
        std::vector<std::string> out;
        for (const hl::LogEntry& e : world_->eventsOf("element-command"))
            if (e.text.rfind("T1 ", 0) == 0) out.push_back(e.text.substr(3));
        return out;
    }
    // Looked up on every call, because reload() destroys the world; a core pointer taken before a
    // reload must be fetched again.
    CoreStage* core() const { return world_->vesselAs<CoreStage>("L1"); }
    const std::vector<Event>& events() const { return events_; }

    // The first event of that name, or null.
    const Event* find(const std::string& name) const {
        // The pointer leads into events_, so it holds only until the next event is added.
        for (const Event& e : events_)
            if (e.name == name) return &e;
        return nullptr;
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const Event& e : events_) n += e.name == name;
        return n;
    }

    void step() {
        world_->step();
        observe();
    }
    // Steps until the condition holds, at most maxSeconds; false when it never did.
    bool until(const std::function<bool()>& done, double maxSeconds) {
        // The condition is tested after a step, so at least one step is flown even if it already
        // held. One that stays false makes this a plain wait.
        const double end = world_->simTime() + maxSeconds;
        while (world_->simTime() < end) {
            step();
            if (done()) return true;
        }
        return false;
    }
    // Observing at once gives a state set by the key the time of the press, not that of the next
    // step.
    void press(DWORD key) {
        world_->pressKey(key);
        observe();
    }
    double clock() const { return core() ? core()->missionClock : 0; }
    // Orbit of the core at its cut-off step, and its periapsis one step before.
    const Orbit& cutoffOrbit() const { return cutoffOrbit_; }
    double periapsisBeforeCutoff() const { return peBefore_; }
    double propellantAtCutoff() const { return cutoffPropellant_; }

    // Saves the flight and loads the saved scenario into a fresh world; the events so far carry over.
    bool reload() {
        const std::string text = world_->saveScenario();
        world_.reset();
        world_ = std::make_unique<hl::HostWorld>();
        ok_ = world_->loadScenario(text);
        // Entries logged during the load are skipped, since the position counted in the old
        // world's log means nothing in the new one.
        logPos_ = world_->events().size();
        if (ok_) seen_ = Snapshot();
        return ok_;
    }

private:
    struct Codes {
        int prestart = 0, main = 0, engines = 0, boosters = 0, payload = 0, flight = 0;
        double reserve = 0;
    };
    // Without a core every code reads 0.
    Codes Snapshot() const {
        Codes c;
        if (CoreStage* s = core()) {
            c.prestart = Code(s->prestartStatus);
            c.main = Code(s->mainStatus);
            c.engines = Code(s->enginesStatus);
            c.boosters = Code(s->boostersStatus);
            c.payload = Code(s->payloadStatus);
            c.flight = Code(s->flightStatus);
            c.reserve = s->serviceData.coreReserve;
        }
        return c;
    }
    void add(const std::string& name) { events_.push_back({name, world_->simTime(), clock()}); }

    void observe() {
        const Codes c = Snapshot();
        // In these four tables the index is the status code and null marks a change that is not
        // recorded: prestart going from 0 to 1 adds "countdown", from 1 to 2 nothing. Each code
        // needs a slot, as the index is not checked.
        static const char* const prestart[] = {"idle",  "countdown",    nullptr, nullptr,
                                               nullptr, nullptr,        nullptr, nullptr,
                                               nullptr, "launch abort", nullptr};
        static const char* const main[] = {nullptr,     "ignition", "lift-off",
                                           "pad clear", "5 km",     "ground impact"};
        static const char* const engines[] = {nullptr,         nullptr,    nullptr,      "reduced",
                                              "accel limited", "fuel-low", "final burn", "cut-off"};
        static const char* const boosters[] = {nullptr,
                                               "booster ignition",
                                               "booster thrust",
                                               "booster fuel-low",
                                               "booster shutdown",
                                               "booster separation"};
        // The order of these checks is the order of events that fall in one step, and tests
        // compare events by position.
        if (c.prestart != seen_.prestart && prestart[c.prestart]) add(prestart[c.prestart]);
        if (c.main != seen_.main && main[c.main]) add(main[c.main]);
        if (c.boosters != seen_.boosters && boosters[c.boosters]) add(boosters[c.boosters]);
        if (c.flight != seen_.flight && c.flight == Code(FlightStatus::Aborted) &&
            c.main >= Code(CoreMainStatus::PadClear))
            add("flight abort");
        // The end of the main phase shows as the core reserve leaving 0 while the engines are
        // still before fuel-low. A non-zero flight code rules it out, so a reserve set by an abort
        // does not count.
        if (c.reserve != seen_.reserve && seen_.reserve == 0 && c.flight == 0 &&
            c.engines < Code(EnginesStatus::FuelLow))
            add("main-phase end");
        if (c.engines != seen_.engines && engines[c.engines]) {
            add(engines[c.engines]);
            // The core exists here, since a missing one would give engine code 0, which has no
            // name.
            if (c.engines == Code(EnginesStatus::Cutoff)) {
                cutoffOrbit_ = OrbitOf(core());
                cutoffPropellant_ = core()->corePropellant;
            }
        }
        // Updating stops once cut-off shows, which leaves the value of the observation before it.
        if (c.engines < Code(EnginesStatus::Cutoff) && core()) peBefore_ = OrbitOf(core()).pe;
        if (c.payload != seen_.payload && c.payload == Code(PayloadStatus::Separating))
            add("payload separation");
        seen_ = c;
        const auto& log = world_->events();
        // Each log entry is read once; "L1 P1 speed 0.5" becomes "detach L1 P1", and text without
        // " speed" is kept whole.
        for (; logPos_ < log.size(); ++logPos_) {
            const hl::LogEntry& e = log[logPos_];
            if (e.kind == "detach") add("detach " + e.text.substr(0, e.text.find(" speed")));
        }
    }

    std::unique_ptr<hl::HostWorld> world_;
    bool ok_ = false;
    Codes seen_;
    std::vector<Event> events_;
    size_t logPos_ = 0;
    Orbit cutoffOrbit_;
    double peBefore_ = 0;
    double cutoffPropellant_ = 0;
};

// Sanitised builds fly several times slower: they fly the default launch and the variants, not the grid.
constexpr bool kSanitised =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace launchtest

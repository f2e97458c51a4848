#pragma once
// The runner's flight record: the events of a launch at their mission times, read from what the world shows
// (the core stage's saved state codes, attachments, landings), and the orbits after cut-off (once the core's
// last thrust has ended) and of the released payloads.
#include <map>
#include <string>
#include <vector>

class VESSEL;

namespace hl {

struct FlightEvent {
    double time = 0;     // simulated
    double mission = 0;  // mission clock of the launcher, when one is known
    bool hasMission = false;
    std::string text;
};

struct VesselRec;

// Periapsis and apoapsis altitudes (m) and equatorial inclination (deg); ok is false without a reference body.
struct OrbitFigures {
    bool ok = false;
    double pe = 0, ap = 0, inc = 0;
};
OrbitFigures OrbitOf(VESSEL* v);

class FlightRecord {
public:
    // After every step (and once before the first).
    void observe();
    // Lines for the flight summary; empty when nothing happened.
    std::vector<std::string> summaryLines() const;
    const std::vector<FlightEvent>& events() const { return events_; }

private:
    struct Core {
        std::string name;
        std::map<std::string, int> codes;
        double reserve = 0;
        bool seen = false;
    };
    struct Orbit {
        std::string label;
        std::string vessel;
        double pe = 0, ap = 0, inc = 0;
        bool ok = false;
        bool pending = false;  // taken once the vessel's thrust has ended (or at the summary)
    };
    void add(const std::string& text);
    void watchCore(VesselRec* r);
    void scanLog();
    void watchLandings();
    void takePendingOrbits();
    Orbit orbitOf(const std::string& label, VesselRec* r) const;

    std::map<std::string, Core> cores_;
    std::map<std::string, std::string> lastState_;  // per vessel: landed, free, attached, docked
    std::map<std::string, double> maxAlt_;
    std::vector<FlightEvent> events_;
    std::vector<Orbit> orbits_;
    size_t logPos_ = 0;
    double missionOffset_ = 0;  // mission clock minus simulated time at the last core reading
    bool hasMission_ = false;
    bool towerReady_ = false;
};

}  // namespace hl

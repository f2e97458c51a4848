#pragma once
// The runner's flight record: the events of a launch at their mission times, read from what the world shows
// (the core stage's saved state codes, attachments, landings), and the orbits after cut-off (once the core's
// last thrust has ended) and of the released payloads.
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hl/sequence_state.h"
#include "hl/types.h"
#include "runtime/files.h"
#include "runtime/registry.h"

class VESSEL;

namespace hl {

struct FlightEvent {
    double time = 0;     // simulated
    double mission = 0;  // mission clock of the launcher, when one is known
    bool hasMission = false;
    std::string text;
};

struct VesselRec;

// Periapsis and apoapsis altitudes (m) and equatorial inclination (deg); ok is false without a reference
// body.
struct OrbitFigures {
    bool ok = false;
    double pe = 0, ap = 0, inc = 0;
};
OrbitFigures OrbitOf(VESSEL* v);

// "attached", "docked", "landed" or "free", read from the vessel's physics record as the attachment and dock
// queries and GetStatusEx would answer for it; each state always the same text.
const char* VesselState(VesselRec* r);

namespace world {
struct Vec3;
}
// "vertical -V m/s, horizontal H m/s" of a speed relative to the surface (east, up, north).
std::string TouchdownSpeeds(const world::Vec3& v);

// The state codes (keys ending in "STATUS"), in key order, with the mission clock, the core reserve and the
// rocket error of one reading of a core stage's state lines.
struct CoreReading {
    std::vector<std::pair<std::string, int>> codes;
    double clock = 0, reserve = 0;
    bool hasClock = false;
    bool rawClock = false;  // clock as the module holds it, not yet rounded as its block writes it
    std::string error;

    const int* code(std::string_view key) const;
    int& codeRef(std::string_view key);  // inserted as 0 when missing
    void clear();
    // One line as the save writes it (indentation removed).
    void read(std::string_view line);
};

class FlightRecord {
public:
    FlightRecord() = default;
    FlightRecord(const FlightRecord&) = delete;
    FlightRecord& operator=(const FlightRecord&) = delete;
    ~FlightRecord();

    // After every step (and once before the first). altitudes: each live vessel's altitude now, by its
    // creation index, when the caller has just asked for them (a vessel beyond it is asked here).
    void observe(std::span<const double> altitudes = {});
    // Lines for the flight summary; empty when nothing happened.
    std::vector<std::string> summaryLines() const;
    const std::vector<FlightEvent>& events() const { return events_; }

private:
    struct Core {
        std::vector<std::pair<std::string, int>> codes;
        double reserve = 0;
        bool seen = false;
        // The module's last report as it came (its error text copied), and whether its main status was a
        // ground impact then: a report the same in all but the clock changes nothing else.
        HlSequenceState report{};
        std::string reportError;
        bool hasReport = false, impact = false;
    };
    // Hands the core's state lines to the reading as it writes them.
    struct Reader final : ScenarioLineReader {
        CoreReading reading;
        void line(std::string_view text) override { reading.read(text); }
    };
    struct Orbit {
        std::string label;
        std::string vessel;
        double pe = 0, ap = 0, inc = 0;
        bool ok = false;
        bool pending = false;  // taken once the vessel's thrust has ended (or at the summary)
    };
    void add(const std::string& text);
    // Per vessel record (by creation index): its class checked once and its entries below.
    struct Seen {
        bool known = false, core = false;
        double* top = nullptr;
        const char** state = nullptr;  // one of the state texts, "" before the first
        bool stateBefore = false;      // the name had a state before this step
    };
    Seen& seenOf(VesselRec* r) {
        if (r->creationIndex < seen_.size() && seen_[r->creationIndex].known) return seen_[r->creationIndex];
        return firstSeen(r);
    }
    Seen& firstSeen(VesselRec* r);
    std::vector<Seen> seen_;
    void watchCore(VesselRec* r);
    // The module's report of its sequence into st; false when it has none for the vessel.
    bool callSequence(VesselRec* r, HlSequenceState& st);
    void readSequence(const HlSequenceState& st, CoreReading& now);
    double reserveAsSaved(const double (&service)[6]);
    void scanLog();
    void watchLandings(std::span<const double> altitudes);
    void takePendingOrbits();
    Orbit orbitOf(const std::string& label, VesselRec* r) const;

    std::map<std::string, Core, std::less<>> cores_;
    Reader reader_;
    FILEHANDLE watch_ = nullptr;
    // The sequence-state export of each module asked so far (null: the module has none).
    std::vector<std::pair<const void*, void*>> sequenceExports_;
    // The keys of the last export reading, where each code went, and that reading's codes.
    std::vector<const char*> sequenceKeys_;
    std::vector<int> sequenceSlots_;
    std::vector<std::pair<std::string, int>> sequenceCodes_;
    // The reserve as the block writes it, for the value it was last worked out from.
    double reserveFrom_ = 0;
    double reserveSaved_ = 0;
    bool reserveKnown_ = false;
    // The mission clock of the latest reading, turned into missionOffset_ when an event needs it.
    double pendingClock_ = 0, pendingTime_ = 0;
    bool pendingRaw_ = false, hasPending_ = false;
    std::map<std::string, const char*> lastState_;  // per vessel: landed, free, attached, docked
    std::map<std::string, double> maxAlt_;
    std::vector<FlightEvent> events_;
    std::vector<Orbit> orbits_;
    size_t logPos_ = 0;
    double missionOffset_ = 0;  // mission clock minus simulated time at the last core reading
    bool hasMission_ = false;
    bool towerReady_ = false;
};

}  // namespace hl

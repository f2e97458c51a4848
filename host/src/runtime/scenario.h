#pragma once
// Scenario files: BEGIN_DESC, BEGIN_ENVIRONMENT, BEGIN_FOCUS and BEGIN_SHIPS with one block per vessel.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hl {

struct ScnShip {
    std::string name, cls;
    int line = 0;
    std::vector<std::pair<int, std::string>> lines;  // the block, as oapiReadScenario_nextline gives it
};

struct ScnFile {
    std::string file;  // for messages
    std::vector<std::string> desc;
    bool hasMjd = false, hasWorld = false, hasSeed = false, hasStep = false, hasWarp = false;
    double mjd = 51544.5;
    // CLOCK: the date as an epoch and the seconds flown since it, which Date MJD is the sum of.
    bool hasClock = false;
    double clockEpoch = 0, clockSeconds = 0;
    std::string world = "earth";
    int worldLine = 0;
    uint64_t seed = 1;
    double step = 0.02;
    double warp = 1;
    std::string focus;
    std::vector<ScnShip> ships;
};

// False with "file:line: message" for a malformed structure, an unknown top-level word or a file without
// its ships section; unknown lines inside a section are ignored.
bool ParseScenario(const std::string& text, const std::string& file, ScnFile& out, std::string& err);

// Line number in its file of the line oapiReadScenario_nextline gave last (0: none yet).
int LastScenarioLineNo();

// Limits of the host's own values.
constexpr size_t kMaxVesselName = 255;

// A vessel name goes into the blank-separated lines that modules write (a carrier's payload, a booster's
// core), and their readers end a name at any blank or control character, so such a name would not come back.
inline bool HasBlankOrControl(std::string_view name) {
    for (unsigned char c : name)
        if (c <= ' ' || c == 0x7f) return true;
    return false;
}
// The clock has to advance by a step at every time a run can reach (kMaxRunTime), whatever the time
// acceleration.
constexpr double kMinBaseStep = 1e-4, kMaxBaseStep = 0.1;
constexpr double kMinWarp = 0.1, kMaxWarp = 100000;

}  // namespace hl

// Bad values under the scenario keys of every vessel class: each is loaded into a flight under way, flown a
// few steps and saved. The flight must go on without a fault, save no NaN or infinity, hold a value its key
// can use (a code of its list, a fraction inside its range, a count inside its bounds, a flag as 0 or 1, a
// name that fits), keep what it held when the value is one no use can take, and its save must load and save
// again to the same text. One case per kind of key and vessel; every case runs every bad value.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "hl/hostworld.h"
#include "tests/support/hostrun.h"
#include "tests/support/scenario_text.h"

namespace {

// Number: a timer or another number with no range of its own (a target altitude, a payload position).
enum class Kind { StateCode, Fraction, Number, Count, Flag, Name };

struct Case {
    const char* name;      // test name: vessel and what the key holds
    const char* scenario;  // below tests/reliability/data, or "Launch.scn" of the root
    const char* vessel;
    const char* key;
    const char* value;  // the line's value text, the bad value in place of %s
    int field;          // which word of the saved value holds it
    Kind kind;
    std::vector<int> codes = {};  // StateCode
    double low = 0, high = 0;     // Fraction, Count; the longest name for Name
};

const std::vector<std::string> kNumbers = {
    "",       "text",       "nan",        "inf",         "-inf",        "1e308",
    "-1e308", "2147483647", "2147483648", "-2147483648", "-2147483649",
};
const std::vector<std::string> kNames = {"", "text", "nan", "1e308", std::string(300, 'n')};
// Values that no use of a number can take: they count as missing, and the field keeps what it held.
bool Unusable(const std::string& v) {
    return v.empty() || v == "text" || v == "nan" || v == "inf" || v == "-inf" || v == "1e308" ||
           v == "-1e308";
}

const std::vector<std::string>& Values(Kind k) { return k == Kind::Name ? kNames : kNumbers; }

const std::vector<int> kReleaseStates = {0, 1, 2}, kMotionStates = {0, 1, 2, 3};

// The shipped launch with the core on its pad; the launch 640 s after the launch order (core in orbit, the
// boosters under their parachutes, the pad block on the ground); the container opening its shutters with its
// tugs aboard (42 s), and after it released them (60 s); the extension module extending its boom on the
// station (40 s after docking); the probe unfolding its aerial after its release.
// clang-format off
const Case kCases[] = {
    // Launcher core.
    {"CoreMainStatus", "Launch-640s.scn", "L1", "MAINSTATUS", "%s", 0, Kind::StateCode, {0, 1, 2, 3, 4, 5}},
    {"CoreHatchState", "Launch.scn", "L1", "HATCH", "%s 1.0000", 0, Kind::StateCode, kMotionStates},
    {"CoreHatchPosition", "Launch.scn", "L1", "HATCH", "3 %s", 1, Kind::Fraction, {}, 0, 1},
    {"CoreDumpLevel", "Launch.scn", "L1", "DUMPLEVEL", "%s", 0, Kind::Fraction, {}, 0, 1},
    {"CoreMissionClock", "Launch-640s.scn", "L1", "T_COUNTER", "%s", 0, Kind::Number},
    {"CoreStepTimer", "Launch-640s.scn", "L1", "T_MARKER", "%s 0.00", 0, Kind::Number},
    {"CoreReusableBoosters", "Launch.scn", "L1", "REUSABLE_BOOSTERS", "%s", 0, Kind::Flag},
    {"CoreTowerName", "Launch.scn", "L1", "TOWER_NAME", "%s", 0, Kind::Name, {}, 0, 255},
    // The core's launch autopilot line and message holder.
    {"AutopilotPhase", "Launch.scn", "L1", "LAUNCHAP_DATA", "%s 200000.00 51.6000", 0, Kind::StateCode, {0, 1, 2, 3, 4, 5, 6}},
    {"AutopilotTargetAltitude", "Launch.scn", "L1", "LAUNCHAP_DATA", "0 %s 51.6000", 1, Kind::Number},
    {"MessageHolderTemporary", "Launch.scn", "L1", "MESSAGER_DATA", "%s -1.00 3.00", 0, Kind::StateCode, {0, 1}},
    {"MessageHolderTimer", "Launch.scn", "L1", "MESSAGER_DATA", "1 %s 3.00", 1, Kind::Number},
    // Pad block.
    {"PadBlockMastState", "Launch-640s.scn", "TalvekZ_L1", "FERM", "%s 0.5000", 0, Kind::StateCode,
     kMotionStates},
    {"PadBlockMastPosition", "Launch-640s.scn", "TalvekZ_L1", "FERM", "3 %s", 1, Kind::Fraction, {}, 0, 1},
    {"PadBlockSmokeTimer", "Launch-640s.scn", "TalvekZ_L1", "TIMER_A", "%s", 0, Kind::Number},
    // Boosters.
    {"BoosterMainStatus", "Launch-640s.scn", "TalvekA1_L1", "MAINSTATUS", "%s", 0, Kind::StateCode,
     {0, 1, 2, 3, 4, 5, 6, 7}},
    {"BoosterChuteState", "Launch-640s.scn", "TalvekA1_L1", "BRCHUTE", "%s 1.0000 0.5000 0.5000", 0,
     Kind::StateCode, {0, 1, 3}},
    {"BoosterChuteProgress", "Launch-640s.scn", "TalvekA1_L1", "BRCHUTE", "3 %s 0.5000 0.5000", 1,
     Kind::Fraction, {}, 0, 1},
    {"BoosterChuteStage", "Launch-640s.scn", "TalvekA1_L1", "CHUTESTATUS", "%s", 0, Kind::StateCode,
     {0, 1, 2, 3, 4, 5}},
    {"BoosterGearPosition", "Launch-640s.scn", "TalvekA1_L1", "GEARS", "3 %s", 1, Kind::Fraction, {}, 0, 1},
    {"BoosterSoftLandingFired", "Launch-640s.scn", "TalvekA1_L1", "RDTT", "0 0.0000 %s", 2, Kind::Flag},
    {"BoosterPhaseTimer", "Launch-640s.scn", "TalvekA1_L1", "T_MARKER", "%s", 0, Kind::Number},
    {"BoosterCoreName", "Launch-640s.scn", "TalvekA1_L1", "CORE_NAME", "%s", 0, Kind::Name, {}, 0, 255},
    // Stowmaster lines, in the container.
    {"StowmasterJettisonActive", "TugRelease-42s.scn", "K1", "IN_JETTISON", "%s 0", 0, Kind::Flag},
    {"StowmasterJettisonTimer", "TugRelease-42s.scn", "K1", "J_MARKER", "%s", 0, Kind::Number},
    {"StowmasterPayloadPosition", "TugRelease-42s.scn", "K1", "PL_DESCRIPTION",
     "Q1 %s 0.000 -14.842 0.000 0.000 -1.000 0.000 1.000 0.000", 1, Kind::Number},
    // Tug.
    {"TugState", "TugRelease-60s.scn", "Q1", "TUGSTATE", "%s", 0, Kind::StateCode, kReleaseStates},
    {"TugStartLimit", "TugRelease-60s.scn", "Q1", "STARTS", "%s 0 0", 0, Kind::Count, {}, 0, 2147483647},
    {"TugStartsUsed", "TugRelease-60s.scn", "Q1", "STARTS", "7 %s 0", 1, Kind::Count, {}, 0, 2147483647},
    {"TugEngineBurning", "TugRelease-60s.scn", "Q1", "STARTS", "7 0 %s", 2, Kind::Flag},
    {"TugAdapterType", "TugRelease-60s.scn", "Q1", "ADAPTER_TYPE", "%s", 0, Kind::StateCode, {0, 1, 2, 3}},
    {"TugAutoDelete", "TugRelease-60s.scn", "Q1", "ALLOW_AUTO_DELETE", "%s", 0, Kind::Flag},
    // Container.
    {"ContainerState", "TugRelease-42s.scn", "K1", "TUGSTATE", "%s", 0, Kind::StateCode, kReleaseStates},
    {"ContainerAdapterType", "TugRelease-42s.scn", "K1", "TUGTYPE", "%s", 0, Kind::StateCode, {0, 1, 2}},
    {"ContainerShutterState", "TugRelease-42s.scn", "K1", "SHUTTER", "%s 0.2000", 0, Kind::StateCode,
     kMotionStates},
    {"ContainerShutterPosition", "TugRelease-42s.scn", "K1", "SHUTTER", "3 %s", 1, Kind::Fraction, {}, 0, 1},
    {"ContainerJettisonInterval", "TugRelease-42s.scn", "K1", "JETTISONINT", "%s", 0, Kind::Fraction, {}, 5,
     30},
    {"ContainerCountdown", "TugRelease-42s.scn", "K1", "DEPCOUNTER", "%s", 0, Kind::Number},
    // Station core module.
    {"StationCoreState", "DockingDocked-40s.scn", "S1", "TUGSTATE", "%s", 0, Kind::StateCode,
     kReleaseStates},
    {"StationCorePanelState", "DockingDocked-40s.scn", "S1", "DEPLOY", "%s 1.0000", 0, Kind::StateCode,
     kMotionStates},
    {"StationCorePanelPosition", "DockingDocked-40s.scn", "S1", "DEPLOY", "1 %s", 1, Kind::Fraction, {}, 0,
     1},
    {"StationCorePanelRotation", "DockingDocked-40s.scn", "S1", "SPROTATE", "%s", 0, Kind::Fraction, {}, 0,
     1},
    {"StationCoreCountdown", "DockingDocked-40s.scn", "S1", "DEPCOUNTER", "%s", 0, Kind::Number},
    // Station extension module.
    {"ExtensionState", "DockingDocked-40s.scn", "V1", "TUGSTATE", "%s", 0, Kind::StateCode,
     kReleaseStates},
    {"ExtensionBoomState", "DockingDocked-40s.scn", "V1", "DEPLOY", "%s 0.0101", 0, Kind::StateCode,
     kMotionStates},
    {"ExtensionBoomPosition", "DockingDocked-40s.scn", "V1", "DEPLOY", "3 %s", 1, Kind::Fraction, {}, 0, 1},
    {"ExtensionAutopilot", "DockingDocked-40s.scn", "V1", "APSTATE", "%s", 0, Kind::StateCode, {0, 1}},
    {"ExtensionCountdown", "DockingDocked-40s.scn", "V1", "DEPCOUNTER", "%s", 0, Kind::Number},
    // Resume lines of their own.
    {"ExtensionRoller", "DockingDocked-40s.scn", "V1", "ROLLER", "%s", 0, Kind::Fraction, {}, 0, 1},
    {"TugRemovalTimer", "TugRelease-60s.scn", "Q1", "DELETE_TIMER", "%s", 0, Kind::Fraction, {}, 0, 30},
    {"TugBalanceMass", "TugRelease-60s.scn", "Q1", "BALANCE", "%s 19500", 0, Kind::Number},
    {"BoosterGimbalState", "Launch-640s.scn", "TalvekA1_L1", "FLIGHTSTATE", "%s 0.5 1", 0, Kind::Fraction, {}, 0, 1},
    {"BoosterPartnerCarried", "Launch-640s.scn", "TalvekA3_L1", "FLIGHTSTATE", "0.5 0.5 1 %s", 3, Kind::Flag},
    // Probe.
    {"ProbeState", "ProbeTurnCarrier-61s.scn", "PR1", "TUGSTATE", "%s", 0, Kind::StateCode,
     kReleaseStates},
    {"ProbeAerialState", "ProbeTurnCarrier-61s.scn", "PR1", "DEPLOY", "%s 0.9480", 0, Kind::StateCode,
     kMotionStates},
    {"ProbeAerialPosition", "ProbeTurnCarrier-61s.scn", "PR1", "DEPLOY", "2 %s", 1, Kind::Fraction, {}, 0, 1},
    {"ProbeAutopilot", "ProbeTurnCarrier-61s.scn", "PR1", "APSTATE", "%s", 0, Kind::StateCode, {0, 1}},
    {"ProbeCountdown", "ProbeTurnCarrier-61s.scn", "PR1", "DEPCOUNTER", "%s", 0, Kind::Number},
};
// clang-format on

struct Param {
    const Case* c;
    size_t value;
};

// What a case shows in a failure or a listing: its name and the value.
void PrintTo(const Param& p, std::ostream* os) {
    const std::string& v = Values(p.c->kind)[p.value];
    *os << p.c->name << " with \"" << (v.size() > 30 ? v.substr(0, 30) + "..." : v) << "\"";
}

std::vector<Param> AllParams() {
    std::vector<Param> all;
    for (const Case& c : kCases)
        for (size_t i = 0; i < Values(c.kind).size(); ++i) all.push_back({&c, i});
    return all;
}

std::string ValueName(const std::string& v) {
    if (v.empty()) return "Empty";
    if (v.size() > 30) return "Long";
    std::string n;
    for (char ch : v) n += ch == '-' ? std::string("Minus") : std::string(1, ch == '.' ? '_' : ch);
    return n;
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
    const size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

// The scenario with the first line of the key in the vessel's block replaced by the line (or the line added
// at the end of the block); with no line, the key's line gone.
std::string WithLine(const std::string& scn, const std::string& vessel, const std::string& key,
                     const std::string* line) {
    std::istringstream in(scn);
    std::ostringstream out;
    std::string l;
    bool inside = false, done = false;
    while (std::getline(in, l)) {
        const size_t first = l.find_first_not_of(' ');
        const std::string t = first == std::string::npos ? "" : l.substr(first);
        if (!inside && t.rfind(vessel + ":", 0) == 0) inside = true;
        if (inside && !done && (t == key || t.rfind(key + " ", 0) == 0)) {
            if (line) out << "  " << *line << "\n";
            done = true;
            continue;
        }
        if (inside && t == "END") {
            if (!done && line) out << "  " << *line << "\n";
            inside = false;
            done = true;
        }
        out << l << "\n";
    }
    return out.str();
}

// The saved value's words of a key in a vessel's block; empty when the block has no such line.
std::vector<std::string> SavedWords(const std::string& save, const std::string& vessel,
                                    const std::string& key) {
    const std::string line = scntest::BlockLine(save, vessel, key);
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    in >> w;  // the key
    while (in >> w) words.push_back(w);
    return words;
}

// Lines of names and texts, whose words are no numbers (a payload line's first word is its name).
bool TextLine(const std::string& key) {
    return key == "TOWER_NAME" || key == "CORE_NAME" || key == "CUR_ROCKET_ERR" || key == "CUR_AP_MSG" ||
           key.rfind("MESSAGER_MSG", 0) == 0 || key == "Ship" || key.find(':') != std::string::npos;
}

bool HasNonFinite(const std::string& save, std::string& where) {
    std::istringstream in(save);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string w;
        if (!(words >> w) || TextLine(w)) continue;
        if (w.rfind("PL_DESCRIPTION", 0) == 0) words >> w;
        while (words >> w) {
            std::string lower;
            for (char ch : w) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos) {
                char* end = nullptr;
                const double d = std::strtod(w.c_str(), &end);
                if (end != w.c_str() && *end == '\0' && !std::isfinite(d)) {
                    where = line;
                    return true;
                }
            }
        }
    }
    return false;
}

// The save less the host's state vectors: an attitude or spin read back through a rotation may come back
// in its last digit (the host's own fixed point is its fuzz target's concern); every module line stays.
std::string ModuleText(const std::string& save) {
    std::istringstream in(save);
    std::string line, out;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key != "RPOS" && key != "RVEL" && key != "AROT" && key != "VROT") out += line + "\n";
    }
    return out;
}

bool WholeNumber(const std::string& w, long long& v) {
    char* end = nullptr;
    v = std::strtoll(w.c_str(), &end, 10);
    return !w.empty() && *end == '\0';
}

class LoadedValues : public ::testing::TestWithParam<Param> {
protected:
    std::string Base() const {
        const Case& c = *GetParam().c;
        if (std::string(c.scenario) == "Launch.scn")
            return runtest::ReadText(std::string(HL_BUILD_ROOT) + "/Scenarios/Launch.scn");
        return runtest::ReadText(std::string(HL_SOURCE_DIR) + "/tests/reliability/data/" + c.scenario);
    }
    // Loaded and flown: the save, or "" with a failure recorded.
    std::string Fly(const std::string& scn, const std::string& what) {
        hl::HostWorld w;
        if (!w.loadScenario(scn)) {
            ADD_FAILURE() << what << ": not loaded: " << w.lastError();
            return "";
        }
        w.step(kSteps);
        EXPECT_TRUE(w.faults().empty()) << what << ": faults\n" << scntest::FaultsText(w);
        return w.saveScenario();
    }
    static constexpr int kSteps = 12;
};

TEST_P(LoadedValues, FlyOnSoundAndSaveAFixedPoint) {
    const Case& c = *GetParam().c;
    const std::string& bad = Values(c.kind)[GetParam().value];

    const std::string base = Base();
    ASSERT_FALSE(base.empty()) << c.scenario;
    ASSERT_NE(base.find("\n" + std::string(c.vessel) + ":"), std::string::npos) << c.vessel;
    const std::string line = std::string(c.key) + " " + Replace(c.value, "%s", bad);
    const std::string save = Fly(WithLine(base, c.vessel, c.key, &line), line);
    ASSERT_FALSE(save.empty());

    std::string where;
    EXPECT_FALSE(HasNonFinite(save, where)) << line << ": saved " << where;

    const std::vector<std::string> words = SavedWords(save, c.vessel, c.key);
    const std::string shown = scntest::BlockLine(save, c.vessel, c.key);
    if (c.kind == Kind::Name) {
        // The name is one word that fits its field, or no line.
        if (!words.empty()) {
            EXPECT_EQ(words.size(), 1u) << line << ": saved " << shown;
            EXPECT_LE(words[0].size(), static_cast<size_t>(c.high)) << line;
        }
    } else {
        ASSERT_GT(words.size(), static_cast<size_t>(c.field)) << line << ": saved \"" << shown << "\"";
        const std::string& w = words[static_cast<size_t>(c.field)];
        long long code = 0;
        switch (c.kind) {
        case Kind::StateCode: {
            ASSERT_TRUE(WholeNumber(w, code)) << line << ": saved " << shown;
            bool listed = false;
            for (int k : c.codes) listed = listed || k == code;
            EXPECT_TRUE(listed) << line << ": saved " << shown;
            break;
        }
        case Kind::Flag:
            ASSERT_TRUE(WholeNumber(w, code)) << line << ": saved " << shown;
            EXPECT_TRUE(code == 0 || code == 1) << line << ": saved " << shown;
            break;
        case Kind::Count:
            ASSERT_TRUE(WholeNumber(w, code)) << line << ": saved " << shown;
            EXPECT_GE(code, c.low) << line << ": saved " << shown;
            EXPECT_LE(code, c.high) << line << ": saved " << shown;
            break;
        case Kind::Fraction: {
            const double v = std::strtod(w.c_str(), nullptr);
            EXPECT_GE(v, c.low) << line << ": saved " << shown;
            EXPECT_LE(v, c.high) << line << ": saved " << shown;
            break;
        }
        default:
            break;
        }
        // A value no use can take, or a code outside the list, counts as missing: the field flies on from
        // what it held, as it does without the line's value.
        bool missing = false;
        if (c.kind == Kind::Number) missing = Unusable(bad);
        if (c.kind == Kind::StateCode || c.kind == Kind::Count) {
            // A whole number is a code or count, or counts as missing when it is none; a word with no
            // number in front is missing; what an integer reader makes of "1e308" is left to it.
            missing = bad.empty() || bad == "text" || bad == "nan" || bad == "inf" || bad == "-inf";
            if (WholeNumber(bad, code)) {
                bool listed = c.kind == Kind::Count && code >= c.low && code <= c.high;
                for (int k : c.codes) listed = listed || k == code;
                missing = !listed;
            }
        }
        // An empty value inside a line moves the later numbers into its place.
        const bool last = std::string(c.value).size() >= 2 &&
                          std::string(c.value).compare(std::string(c.value).size() - 2, 2, "%s") == 0;
        if (bad.empty() && !last) missing = false;
        if (missing) {
            // Without the line, or with the line cut before the value.
            const std::string prefix = std::string(c.key) + " " + c.value;
            const std::string cut = prefix.substr(0, prefix.find(" %s"));
            const std::string kept = Fly(WithLine(base, c.vessel, c.key, c.field == 0 ? nullptr : &cut), cut);
            const std::vector<std::string> keptWords = SavedWords(kept, c.vessel, c.key);
            ASSERT_GT(keptWords.size(), static_cast<size_t>(c.field)) << cut;
            EXPECT_EQ(w, keptWords[static_cast<size_t>(c.field)])
                << line << ": saved " << shown << ", without the value "
                << scntest::BlockLine(kept, c.vessel, c.key);
        }
    }

    // The save is a fixed point.
    hl::HostWorld again;
    ASSERT_TRUE(again.loadScenario(save)) << line << ": the save does not load: " << again.lastError();
    EXPECT_EQ(ModuleText(again.saveScenario()), ModuleText(save)) << line;
}

INSTANTIATE_TEST_SUITE_P(EveryVesselClass, LoadedValues, ::testing::ValuesIn(AllParams()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return std::string(info.param.c->name) + "_" +
                                    ValueName(Values(info.param.c->kind)[info.param.value]);
                         });

}  // namespace

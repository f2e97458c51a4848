// The grid of targets: altitudes 150, 200 and 300 km, no inclination, 51.6 and 65 degrees, from 0, 28.5 and
// 45.6 degrees north. Each launch reaches cut-off; its orbit then is printed as a row of the table in the
// README, and held to the row the README publishes (0.5 km, 0.01 degree), so that a change of a few km shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <tuple>

#include "launch_fixture.h"

namespace launchtest {
namespace {

struct Target {
    int altitudeKm;
    double inclination;  // degrees; 0: none set
    double latitude;     // degrees north
};

std::string ScenarioAt(double latitude) {
    hl::HostWorld probe;
    std::string text = probe.readFile("Scenarios/Launch.scn");
    char lat[32];
    std::snprintf(lat, sizeof lat, "%.1f", latitude);
    text = std::regex_replace(text, std::regex("45\\.6\\n"), std::string(lat) + "\n");
    return std::regex_replace(text, std::regex("  LAUNCHAP_DATA[^\\n]*\\n"), "");
}

std::vector<Target> Grid() {
    std::vector<Target> out;
    for (double lat : {0.0, 28.5, 45.6})
        for (double inc : {0.0, 51.6, 65.0})
            for (int alt : {150, 200, 300})
                if (inc == 0.0 || inc >= lat) out.push_back({alt, inc, lat});
    return out;
}

struct Published {
    double ap, inc;
};
using GridKey = std::tuple<std::string, std::string, int>;  // latitude, inclination, target km as printed

// The README's grid table: "| 0.0 N | none | 150 | 158.6 | +8.6 | 0.05 | +0.05 | 20.8 |".
const std::map<GridKey, Published>& PublishedGrid() {
    static const std::map<GridKey, Published> grid = [] {
        std::map<GridKey, Published> out;
        std::ifstream in(std::string(HL_SOURCE_DIR) + "/README.md");
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        const std::regex row(
            R"(\| ([0-9.]+) N \| (none|[0-9.]+) \| ([0-9]+) \| ([0-9.]+) \| [-+][0-9.]+ \| ([0-9.]+) \| [-+][0-9.]+ \| [0-9.]+ \|)");
        for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end; ++it)
            out[{(*it)[1].str(), (*it)[2].str(), std::stoi((*it)[3].str())}] = {std::stod((*it)[4].str()),
                                                                                std::stod((*it)[5].str())};
        return out;
    }();
    return grid;
}

class TargetGrid : public ::testing::TestWithParam<Target> {};

TEST_P(TargetGrid, ReachesCutoffNearTheTarget) {
    if (kSanitised) GTEST_SKIP() << "the grid is flown in the plain build only";
    const Target t = GetParam();
    const std::string text = ScenarioAt(t.latitude);
    Flight f(text, false);
    ASSERT_TRUE(f.loaded()) << f.error();
    f.until([] { return false; }, 1.0);
    CoreStage* c = f.core();
    c->SetTargetAltitudeKm(t.altitudeKm);
    if (t.inclination > 0)
        c->SetTargetInclinationDeg(t.inclination);
    else
        c->SetInclinationEnabled(0);
    f.press(OAPI_KEY_S);
    ASSERT_EQ(c->prestartStatus, PrestartStatus::Procedures) << c->rocketError << " " << c->autopilotMessage;
    ASSERT_TRUE(f.until([&] { return f.find("cut-off") != nullptr; }, 800));
    const Orbit o = f.cutoffOrbit();
    const double wantInc = t.inclination > 0 ? t.inclination : t.latitude;
    char lat[16];
    std::snprintf(lat, sizeof lat, "%.1f", t.latitude);
    const std::string inc = t.inclination > 0 ? (t.inclination == 65.0 ? "65.0" : "51.6") : "none";
    std::printf("| %s N | %s | %d | %.1f | %+.1f | %.2f | %+.2f | %.1f |\n", lat, inc.c_str(), t.altitudeKm,
                o.ap, o.ap - t.altitudeKm, o.inc, o.inc - wantInc, o.pe);
    auto published = PublishedGrid().find({lat, inc, t.altitudeKm});
    ASSERT_NE(published, PublishedGrid().end()) << "no README row for this target";
    EXPECT_NEAR(o.ap, published->second.ap, 0.5);
    EXPECT_NEAR(o.inc, published->second.inc, 0.01);
    // The aim is 5 km and 0.2 degree; the final burn toward zero angle of attack, still climbing, raises the
    // apoapsis above the target (7 to 9 km at 150 and 200 km, 25 to 45 km at 300 km), as the guidance is
    // built.
    EXPECT_NEAR(o.inc, wantInc, 0.25);
    EXPECT_GT(o.ap, t.altitudeKm - 5.0);
    EXPECT_LT(o.ap, t.altitudeKm + (t.altitudeKm > 250 ? 50.0 : 12.0));
    EXPECT_TRUE(o.pe > 20.0 || f.propellantAtCutoff() <= 10.0);
}

INSTANTIATE_TEST_SUITE_P(Targets, TargetGrid, ::testing::ValuesIn(Grid()), [](const auto& info) {
    const Target& t = info.param;
    char name[64];
    std::snprintf(name, sizeof name, "Lat%03d_Inc%03d_Alt%d", static_cast<int>(t.latitude * 10),
                  static_cast<int>(t.inclination * 10), t.altitudeKm);
    return std::string(name);
});

}  // namespace
}  // namespace launchtest

// Scenario texts and a fixture for the station modules' tests in the host stand-in.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hl/hostworld.h"
#include "runtime/registry.h"
#include "runtime/visuals.h"
#include "world/phys.h"
#include "station/boom_module.h"
#include "station/station_core.h"
#include "tests/support/scenario_text.h"

namespace stationtest {

inline constexpr double Mu = 3.98600439968871e14;
inline constexpr double OrbitRadius = 6771010.0;  // 400 km

inline std::string Scenario(const std::string& ships, const std::string& focus, const std::string& env = "") {
    return "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\n  STEP 0.1\n" + env +
           "END_ENVIRONMENT\nBEGIN_FOCUS\n  Ship " + focus + "\nEND_FOCUS\nBEGIN_SHIPS\n" + ships +
           "END_SHIPS\n";
}

// A block free in a circular 400 km orbit (position along global x), attitude AROT in degrees.
inline std::string Orbiting(const std::string& name, const std::string& cls, const std::string& lines = "",
                            const std::string& arot = "0 0 0", double dy = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "  STATUS Orbiting Earth\n  RPOS %.17g %.17g 0\n  RVEL 0 0 %.17g\n  AROT %s\n", OrbitRadius,
                  dy, std::sqrt(Mu / OrbitRadius), arot.c_str());
    return name + ":" + cls + "\n" + buf + lines + "END\n";
}

using scntest::BlockLines;
using scntest::KeyValue;

// Replaces the first line of a block that starts with key (or adds it before the block's END).
inline std::string WithLine(std::string scn, const std::string& vessel, const std::string& key,
                            const std::string& value) {
    const size_t start = scn.find("\n" + vessel + ":");
    if (start == std::string::npos) return scn;
    const size_t end = scn.find("\nEND\n", start);
    const size_t k = scn.find("\n  " + key + " ", start);
    if (k != std::string::npos && k < end) {
        const size_t eol = scn.find('\n', k + 1);
        scn.replace(k + 1, eol - k - 1, "  " + key + " " + value);
    } else {
        scn.insert(end + 1, "  " + key + " " + value + "\n");
    }
    return scn;
}

class StationWorld : public ::testing::Test {
protected:
    void SetUp() override { world = std::make_unique<hl::HostWorld>(); }
    void Load(const std::string& ships, const std::string& focus, const std::string& env = "") {
        ASSERT_TRUE(world->loadScenario(Scenario(ships, focus, env))) << world->lastError();
    }
    void LoadText(const std::string& text) { ASSERT_TRUE(world->loadScenario(text)) << world->lastError(); }
    std::string ScenarioFile(const std::string& name) const { return world->readFile("Scenarios/" + name); }
    // The scenario as its save right after the load writes it, in a world of its own: docked members whose
    // motion the text leaves out of step with their stack's get the states that motion gives them.
    std::string AsSaved(const std::string& text) {
        SetUp();
        LoadText(text);
        std::string saved = world->saveScenario();
        SetUp();
        return saved;
    }
    StationCoreModule* Core(const std::string& name = "S1") const {
        return world->vesselAs<StationCoreModule>(name);
    }
    StationBoomModule* Boom(const std::string& name = "V1") const {
        return world->vesselAs<StationBoomModule>(name);
    }
    const hl::VisualState& Visuals(const std::string& name) const {
        const hl::VisualState* v = world->visuals(name);
        EXPECT_NE(v, nullptr);
        static const hl::VisualState none;
        return v ? *v : none;
    }
    // The stand-in's record of a vessel's physical set-up (items the host interface gives no read-back for).
    const hl::PhysState& Phys(const std::string& name) const {
        hl::VesselRec* r = hl::FindVesselByName(name);
        EXPECT_TRUE(r && r->phys);
        return *r->phys;
    }
    std::vector<std::string> Saved(const std::string& vessel) {
        return BlockLines(world->saveScenario(), vessel);
    }
    // The texts of the focus vessel's display with their positions.
    std::vector<hl::HostWorld::DrawCall> HudTexts(int w = 1024, int h = 768) {
        std::vector<hl::HostWorld::DrawCall> out;
        for (const auto& c : world->drawHud(w, h).calls)
            if (c.op == "text") out.push_back(c);
        return out;
    }
    std::unique_ptr<hl::HostWorld> world;
};

}  // namespace stationtest

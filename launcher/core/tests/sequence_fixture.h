// The default launch set-up flown in the host stand-in: core "L1" on its pad at 45.6 degrees north with a
// payload on its Stowmaster and the tower stub, and helpers that step until a condition holds. The display,
// dialog and page tests use it through ui_fixture.h.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hl/hostworld.h"
#include "launcher/core/core_stage.h"

namespace seqtest {

struct LaunchSetup {
    double payloadMass = 30000;  // 0: no payload vessel at all
    bool tower = true;
    std::string coreLines;   // extra lines of the core's block
    std::string extraShips;  // further vessel blocks
    std::string towerPosition = "63.32 45.6";
};

inline std::string LandedBlock(const std::string& name, const std::string& cls, const std::string& pos,
                               const std::string& lines = "") {
    return name + ":" + cls + "\n  STATUS Landed Earth\n  POS " + pos + "\n  HEADING 0\n" + lines + "END\n";
}

inline std::string LaunchScenario(const LaunchSetup& s) {
    std::string core = s.coreLines;
    if (s.tower) core += "  TOWER_NAME T1\n";
    if (s.payloadMass > 0) core += "  PL_DESCRIPTION P1 0 0 10\n";
    std::string ships = LandedBlock("L1", "Talvek\\TalvekC", "63.3 45.6", core);
    if (s.payloadMass > 0)
        ships +=
            LandedBlock("P1", "Payload", "63.31 45.6", "  EMPTYMASS " + std::to_string(s.payloadMass) + "\n");
    if (s.tower) ships += LandedBlock("T1", "Talvek Tower (TALVEK project)", s.towerPosition);
    ships += s.extraShips;
    return "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship L1\nEND_FOCUS\nBEGIN_SHIPS\n" +
           ships + "END_SHIPS\n";
}

class LaunchWorld : public ::testing::Test {
protected:
    void SetUp() override { world = std::make_unique<hl::HostWorld>(); }

    void Load(const LaunchSetup& s = {}) { LoadText(LaunchScenario(s)); }
    void LoadText(const std::string& text) {
        ASSERT_TRUE(world->loadScenario(text)) << world->lastError();
        ASSERT_NE(Core(), nullptr);
    }
    // Loads, lets the payload connect and orders the launch to 200 km at 51.6 degrees.
    void LoadAndStart(const LaunchSetup& s = {}) {
        Load(s);
        world->step(2);
        Core()->SetTargetAltitudeKm(200);
        Core()->SetTargetInclinationDeg(51.6);
        EXPECT_EQ(world->pressKey(OAPI_KEY_S), 1);
    }
    // Saves and loads the saved text into a fresh world.
    std::string Reload() {
        const std::string saved = world->saveScenario();
        world.reset();
        world = std::make_unique<hl::HostWorld>();
        EXPECT_TRUE(world->loadScenario(saved)) << world->lastError();
        return saved;
    }

    CoreStage* Core() const { return world->vesselAs<CoreStage>("L1"); }

    // Steps until the condition holds, at most maxSeconds of simulated time; false when it never did.
    bool StepUntil(const std::function<bool()>& done, double maxSeconds) {
        const double end = world->simTime() + maxSeconds;
        while (world->simTime() < end) {
            world->step();
            if (done()) return true;
        }
        return false;
    }

    // The texts of the recorded events of a kind that start with prefix, the prefix cut off.
    std::vector<std::string> EventTexts(const std::string& kind, const std::string& prefix) const {
        std::vector<std::string> out;
        for (const hl::LogEntry& e : world->eventsOf(kind))
            if (e.text.rfind(prefix, 0) == 0) out.push_back(e.text.substr(prefix.size()));
        return out;
    }

    // Tower commands recorded by the tower stub, as codes.
    std::vector<int> TowerCodes() const {
        std::vector<int> out;
        for (const std::string& code : EventTexts("element-command", "T1 ")) out.push_back(std::stoi(code));
        return out;
    }

    std::unique_ptr<hl::HostWorld> world;
};

}  // namespace seqtest

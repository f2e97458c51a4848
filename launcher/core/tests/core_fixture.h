// Scenario texts and a fixture for the core stage's tests in the host stand-in.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hl/hostworld.h"
#include "launcher/core/core_stage.h"
#include "tests/support/scenario_text.h"

namespace coretest {

inline std::string Scenario(const std::string& ships, const std::string& focus = "L1") {
    return "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship " + focus +
           "\nEND_FOCUS\nBEGIN_SHIPS\n" + ships + "END_SHIPS\n";
}

// A vessel block landed at the test site.
inline std::string Landed(const std::string& name, const std::string& cls, const std::string& lines = "") {
    return name + ":" + cls + "\n  STATUS Landed Earth\n  POS 63.3 45.6\n  HEADING 0\n" + lines + "END\n";
}

inline std::string CoreBlock(const std::string& lines = "", const std::string& name = "L1") {
    return Landed(name, "Talvek\\TalvekC", lines);
}

using scntest::BlockLines;
using scntest::KeyValue;

inline int CountKey(const std::vector<std::string>& lines, const std::string& key) {
    int n = 0;
    for (const std::string& l : lines)
        if (l.rfind(key + " ", 0) == 0 || l == key) ++n;
    return n;
}

class CoreWorld : public ::testing::Test {
protected:
    void SetUp() override { world = std::make_unique<hl::HostWorld>(); }

    // Replaces the classes the core creates by the recording test element.
    void UseRecorderChildren() {
        world->writeFile("Config/Vessels/Talvek/TalvekZ.cfg",
                         "Module = CoreTestRecorder\nEmptyMass = 10000000\n");
        world->writeFile("Config/Vessels/Talvek/TalvekA.cfg",
                         "Module = CoreTestRecorder\nEmptyMass = 40000\n");
    }
    void SetMeshQuality(const std::string& text) {
        world->writeFile("Config/Vessels/Talvek/TALVEK project.cfg", text);
    }
    void Load(const std::string& ships, const std::string& focus = "L1") {
        ASSERT_TRUE(world->loadScenario(Scenario(ships, focus))) << world->lastError();
    }
    CoreStage* Core(const std::string& name = "L1") const { return world->vesselAs<CoreStage>(name); }

    // Element calls recorded by the test element, as "<name> <operation> <code> <value>".
    std::vector<std::string> Calls(const std::string& vessel = "") const {
        std::vector<std::string> out;
        for (const hl::LogEntry& e : world->eventsOf("element-call"))
            if (vessel.empty() || e.text.rfind(vessel + " ", 0) == 0) out.push_back(e.text);
        return out;
    }

    // Saves, then loads the saved text into a fresh world.
    std::string Reload(bool recorderChildren = false) {
        const std::string saved = world->saveScenario();
        world.reset();
        world = std::make_unique<hl::HostWorld>();
        if (recorderChildren) UseRecorderChildren();
        EXPECT_TRUE(world->loadScenario(saved)) << world->lastError();
        return saved;
    }

    std::unique_ptr<hl::HostWorld> world;
};

}  // namespace coretest

// Shared set-up of the container tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "container/container.h"
#include "hl/hostworld.h"
#include "host/src/runtime/visuals.h"
#include "tests/support/scenario_text.h"
#include "toolkit/line_values.h"
#include "tug/tug.h"

namespace containertest {

using scntest::BlockLine;
using scntest::Has;
using scntest::InOrbit;
using scntest::Ship;
using scntest::Step;
using scntest::With;

inline std::string ScenarioText(const std::string& focus, const std::vector<Ship>& ships) {
    return scntest::ScenarioText("earth", focus, ships);
}

// Each test gets a fresh world from SetUp; a test that loads several scenarios calls NewWorld
// between them. Pointers from Container and Tug belong to the current world and must be fetched
// again afterwards.
class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override { NewWorld(); }

    void NewWorld() {
        // The old world is destroyed before the new one is built; assigning alone would have both
        // alive for a moment.
        world.reset();
        world = std::make_unique<hl::HostWorld>(HL_BUILD_ROOT);
        world->setBaseStep(Step);
        world->writeFile("Config/Vessels/StowTestCarrier.cfg", "Module = StowTestCarrier\nSize = 10\n");
    }

    // A failed ASSERT leaves just this helper, not the calling test, which then runs on.
    void Load(const std::vector<Ship>& ships, const std::string& focus = "K1") {
        ASSERT_TRUE(world->loadScenario(ScenarioText(focus, ships))) << world->lastError();
    }
    void LoadContainer(const std::vector<std::string>& lines) {
        Load({{"K1", "Haulcraft\\KoraT", With(InOrbit, lines)}});
    }
    void LoadRelease() { ASSERT_TRUE(world->loadScenarioFile("TugRelease.scn")) << world->lastError(); }

    CargoContainer* Container(const std::string& name = "K1") const {
        return world->vesselAs<CargoContainer>(name);
    }
    // The lookup is by the concrete QvTug type, so it fits vessels of that class only.
    TugVessel* Tug(const std::string& name) const { return world->vesselAs<QvTug>(name); }
    bool Attached(const std::string& name) const { return world->phys(name).attached; }

    // Reads the HUD of K1, whatever vessel the test is about.
    std::vector<std::string> Hud() { return world->drawHud("K1", 1200, 900).texts(); }

    std::string Faults() const { return scntest::FaultsText(*world); }

    std::unique_ptr<hl::HostWorld> world;
};

}  // namespace containertest

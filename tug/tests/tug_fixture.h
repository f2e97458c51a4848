// Shared set-up of the tug tests: a tug free in orbit or landed, optionally with payloads.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hl/hostworld.h"
#include "host/src/runtime/visuals.h"
#include "tests/support/scenario_text.h"
#include "tug/tug.h"

namespace tugtest {

using scntest::InOrbit;
using scntest::Ship;
using scntest::Step;
using scntest::With;

inline std::string ScenarioText(const std::string& focus, const std::vector<Ship>& ships) {
    return scntest::ScenarioText("earth", focus, ships);
}

class TugTest : public ::testing::Test {
protected:
    void SetUp() override { NewWorld(); }

    void NewWorld() {
        // Destroys the old world first; the assignment alone would build the new one while the old
        // still existed.
        world.reset();
        world = std::make_unique<hl::HostWorld>(HL_BUILD_ROOT);
        world->setBaseStep(Step);
    }

    void Load(const std::vector<Ship>& ships, const std::string& focus = "Q1") {
        // A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_TRUE(world->loadScenario(ScenarioText(focus, ships))) << world->lastError();
    }
    // A free tug, and a plain payload of the given mass on its Stowmaster at z when mass > 0.
    void LoadTug(const std::vector<std::string>& tugLines, double payloadMass = 0, double z = 5) {
        std::vector<Ship> ships{{"Q1", "Haulcraft\\QV", With(InOrbit, tugLines)}};
        if (payloadMass > 0) {
            std::ostringstream pl;
            // The name P1 must match the ship added below, which carries the mass.
            pl << "PL_DESCRIPTION P1 0 0 " << z << " 0 0 -1 0 1 0";
            ships[0].lines.push_back(pl.str());
            std::ostringstream m;
            m << "EMPTYMASS " << payloadMass;
            ships.push_back({"P1", "Payload", With(InOrbit, {m.str()})});
        }
        Load(ships);
    }

    // Looks the tug up on every call, so a test that replaces the world does not keep a pointer
    // into the old one.
    TugVessel* Tug(const std::string& name = "Q1") const { return world->vesselAs<QvTug>(name); }

    // Deleted exhausts stay in the list with a flag, so its size alone would count too many.
    int LiveFlames(const std::string& name = "Q1") const {
        int n = 0;
        for (const auto& e : world->visuals(name)->exhausts) n += e.deleted ? 0 : 1;
        return n;
    }

    // One call makes one complete engine start and shutdown. The two steps after the level drops
    // let the tug notice the shutdown before the next burn; without them, two burns could run
    // together and count as one start.
    void Burn(double seconds) {
        Tug()->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
        world->runFor(seconds);
        Tug()->SetThrusterGroupLevel(THGROUP_MAIN, 0.0);
        world->step(2);
    }

    std::string Faults() const { return scntest::FaultsText(*world); }

    std::unique_ptr<hl::HostWorld> world;
};

}  // namespace tugtest

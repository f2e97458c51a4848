// Shared helpers of the booster tests: a host world with boosters loaded from scenario text or created as
// the core creates them, and access to their element interface.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hl/hostworld.h"
#include "launcher/boosters/booster.h"

namespace booster_test {

constexpr double Pi = 3.14159265358979;

// One vessel block of a scenario.
struct Block {
    std::string name;
    std::string cls;
    std::vector<std::string> lines;
};

// A booster block named TalvekA<type>_<core> with the given module lines after a default state.
Block BoosterBlock(int type, const std::string& core, const std::vector<std::string>& state,
                   const std::vector<std::string>& keys);

// Default-state lines of a landed vessel and of one in free flight at an altitude above the equator,
// nose up, climbing at the given speed.
std::vector<std::string> Landed();
std::vector<std::string> Free(double altitude, double climbSpeed);
// The same, moving with the air: the airspeed is the climb speed alone. Level: lying with +y up.
std::vector<std::string> FreeInAir(double altitude, double climbSpeed, bool level = false);

std::string Scenario(const std::vector<Block>& blocks, double step = 0.02);

// The lines of one vessel's block in a saved scenario, without the "name:class" and "END" lines.
std::vector<std::string> SavedBlock(const std::string& scenario, const std::string& vessel);
// The value text behind a key in a saved block, or none.
bool SavedValue(const std::vector<std::string>& block, const std::string& key, std::string& value);

class BoosterWorld : public ::testing::Test {
protected:
    void SetUp() override;
    // A fresh world in place of the current one.
    void Restart();

    // Family configuration file with this mesh quality; before Load.
    void SetMeshQuality(int quality);
    void Load(const std::vector<Block>& blocks, double step = 0.02);
    // A booster created at run time, as the core creates it (no scenario block), at the state lines given.
    StrapOnBooster* Create(const std::string& name);

    StrapOnBooster* Booster(const std::string& name) const;
    static LauncherElement& Element(StrapOnBooster* b) { return *b; }

    std::unique_ptr<hl::HostWorld> world;
};

}  // namespace booster_test

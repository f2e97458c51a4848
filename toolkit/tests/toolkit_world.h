// Shared fixture of the toolkit's tests in the host stand-in.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "hl/hostworld.h"
#include "tk_test_vessel.h"

namespace tkworld {

// Builds one ship entry at rest in position, with vrot as its starting rotation. Entries can be
// joined with +.
inline std::string FreeVessel(const std::string& name, const std::string& cls,
                              const std::string& vrot = "0 0 0") {
    return name + ":" + cls + "\n  STATUS Orbiting\n  RPOS 0 0 0\n  RVEL 0 0 0\n  AROT 0 0 0\n  VROT " +
           vrot + "\nEND\n";
}

// The ships text must end with a newline, since END_SHIPS follows directly, and focus should name
// a ship in it.
inline std::string Scenario(const std::string& world, const std::string& ships,
                            const std::string& focus = "T1") {
    return "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\n  WORLD " + world +
           "\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship " + focus + "\nEND_FOCUS\nBEGIN_SHIPS\n" + ships +
           "END_SHIPS\n";
}

class ToolkitWorld : public ::testing::Test {
protected:
    // The class files must exist before a scenario names these classes.
    void SetUp() override {
        world.writeFile("Config/Vessels/TkTestVessel.cfg", "Module = TkTestVessel\n");
        world.writeFile("Config/Vessels/TkOtherVessel.cfg", "Module = TkOtherVessel\n");
    }
    // A failed assertion leaves Load but not the calling test, which carries on.
    void Load(const std::string& text) { ASSERT_TRUE(world.loadScenario(text)) << world.lastError(); }
    TkTestVessel* Test(const std::string& name = "T1") { return world.vesselAs<TkTestVessel>(name); }

    hl::HostWorld world{HL_BUILD_ROOT};
};

}  // namespace tkworld

// Class-file numbers: each bounded as the scenario reader bounds its own, refused with file and line.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "hl/hostworld.h"

namespace {

// Feeds class-file lines through a whole scenario load and checks the verdict. The table test puts
// one item at a time into the file of a class that has no module, loads a vessel of it in a new
// HostWorld, and expects either success or an error that starts with the class file and its line.
// The test after it overrides a module's class file instead, then steps, saves and reloads a
// docked pair.
struct ItemCase {
    const char* item;     // the class file's second line
    const char* refused;  // the message after "Config/Vessels/C.cfg:2: "; nullptr: loads
};

// Most limits come as a pair, the value on the limit and one just past it: Size 10000 loads and
// 10000.001 does not. Zero is refused for Size and PMI but loads for Propellant and CrossSections.
// The last MainThruster number is refused at 299792458 itself, so 299792457 is the row that loads.
TEST(ClassFile, NumbersAreBoundedWithFileAndLine) {
    const ItemCase cases[] = {
        {"Size = 10000", nullptr},
        {"Size = 10000.001", "Size needs one length above 0 and at most 10000 m"},
        {"Size = 0", "Size needs one length"},
        {"EmptyMass = 1e12", nullptr},
        {"EmptyMass = 1.000001e12", "EmptyMass needs one mass above 0 and at most 1e12 kg"},
        {"PMI = 1e8 1 1", nullptr},
        {"PMI = 1.000001e8 1 1", "PMI needs 3 numbers above 0 and at most 1e8 m2"},
        {"PMI = 1 0 1", "PMI needs 3 numbers above 0"},
        {"CrossSections = 0 1e8 0", nullptr},
        {"CrossSections = -0.001 1 1", "CrossSections needs 3 areas from 0 to 1e8 m2"},
        {"CrossSections = 1 1 1.000001e8", "CrossSections needs 3 areas"},
        {"CW = 0 1e6 0.3 0.3", nullptr},
        {"CW = 0.3 0.3 -0.1 0.3", "CW needs 4 coefficients from 0 to 1e6"},
        {"CW = 1000000.1 0 0 0", "CW needs 4 coefficients"},
        {"RotDrag = 1e6 0 0", nullptr},
        {"RotDrag = 0 -1 0", "RotDrag needs 3 coefficients from 0 to 1e6"},
        {"TouchdownPoints = 0 -1e4 0  -1 -2 -1  1 -2 -1", nullptr},
        {"TouchdownPoints = 0 -10000.01 0  -1 -2 -1  1 -2 -1",
         "TouchdownPoints needs 3 points at most 10 km"},
        {"TouchdownPoints = 0 0 0  1 0 0  2 0 0",
         "TouchdownPoints needs 3 points at most 10 km from the "
         "vessel's origin, not on one line"},
        {"Propellant = 0", nullptr},
        {"Propellant = 1e12", nullptr},
        {"Propellant = 1.000001e12", "Propellant needs one mass from 0 to 1e12 kg"},
        {"Propellant = 1e200", "Propellant needs one mass"},
        {"Propellant = -1", "Propellant needs one mass"},
        {"MainThruster = 0 0 -1e4  0 0 1  1e12 299792457", nullptr},
        {"MainThruster = 0 0 -10000.01  0 0 1  1e6 3000", "MainThruster needs a point at most 10 km"},
        {"MainThruster = 0 0 -1  0 0 1  1.000001e12 3000", "MainThruster needs"},
        {"MainThruster = 0 0 -1  0 0 1  -1 3000", "MainThruster needs"},
        {"MainThruster = 0 0 -1  0 0 1  1e6 0", "MainThruster needs"},
        {"MainThruster = 0 0 -1  0 0 1  1e6 299792458", "MainThruster needs"},
    };
    for (const ItemCase& c : cases) {
        hl::HostWorld world;
        world.writeFile("Config/Vessels/C.cfg", std::string("; a class of its file alone\n") + c.item + "\n");
        // The block of X holds no lines of its own, so the outcome rests on the class file.
        const bool loaded = world.loadScenario("BEGIN_SHIPS\nX:C\nEND\nEND_SHIPS\n");
        if (!c.refused) {
            EXPECT_TRUE(loaded) << c.item << ": " << world.lastError();
            continue;
        }
        EXPECT_FALSE(loaded) << c.item;
        // A search, not a comparison, so a row may give just the start of the message.
        EXPECT_NE(world.lastError().find(std::string("Config/Vessels/C.cfg:2: ") + c.refused),
                  std::string::npos)
            << c.item << ": " << world.lastError();
    }
}

// A module's class file with the largest propellant it may hold still flies a docked pair and saves a state
// its load takes again; one beyond every mass (which once sent the pair to NaN) is refused.
TEST(ClassFile, DockedPairWithTheLargestPropellantFliesAndSavesBack) {
    {
        // 1e200 is a finite double, so it is the bound that has to refuse it, not the number
        // parser.
        hl::HostWorld world;
        world.writeFile("Config/Vessels/Zor2.cfg", "Module = Zor2\nPropellant = 1e200\n");
        EXPECT_FALSE(world.loadScenarioFile("DockingDocked.scn"));
        EXPECT_NE(world.lastError().find("Config/Vessels/Zor2.cfg:2: Propellant"), std::string::npos)
            << world.lastError();
    }
    hl::HostWorld world;
    // 1e12 is the bound itself, the largest value the table above loads.
    world.writeFile("Config/Vessels/Zor2.cfg", "Module = Zor2\nPropellant = 1e12\n");
    ASSERT_TRUE(world.loadScenarioFile("DockingDocked.scn")) << world.lastError();
    world.step(200);
    const std::string saved = world.saveScenario();
    EXPECT_EQ(saved.find("nan"), std::string::npos) << saved;
    // Rules out an infinite mass too, which the search for nan would let pass.
    EXPECT_TRUE(std::isfinite(world.iface("S1")->GetMass()));
    hl::HostWorld again;
    // The same class file again, so that the two loads differ in the scenario text alone.
    again.writeFile("Config/Vessels/Zor2.cfg", "Module = Zor2\nPropellant = 1e12\n");
    EXPECT_TRUE(again.loadScenario(saved)) << again.lastError();
}

}  // namespace

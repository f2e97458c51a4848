// A tug flown by hostrun from a script: released from the container, seven burns, then passive.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/hostrun.h"
#include "tests/support/scenario_text.h"

namespace fs = std::filesystem;

namespace {

using runtest::ReadText;
using scntest::BlockLine;

TEST(TugRunner, SevenBurnsFromAScriptTurnTheReleasedTugPassive) {
    const fs::path dir = fs::temp_directory_path() / ("tugrun." + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ostringstream script;
    script << "51 focus Q2\n51 key J\n";
    for (int burn = 0; burn < 7; ++burn)
        script << 52 + 2 * burn << " level Q2 MAIN 1\n" << 53 + 2 * burn << " level Q2 MAIN 0\n";
    script << "64.5 save burning.scn\n69 snapshot passive\n";
    std::ofstream(dir / "s.txt") << script.str();
    const int status = runtest::RunHostrun(std::string("TugRelease --time 70 --root ") + HL_BUILD_ROOT +
                                           " --script " + (dir / "s.txt").string() + " --out " +
                                           (dir / "out").string() + " >/dev/null 2>&1");
    // Without a normal exit the output files mean nothing, so this stops the test.
    ASSERT_NE(status, -1) << "hostrun did not exit";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadText(dir / "out" / "faults.log"), "");
    const std::string burning = ReadText(dir / "out" / "burning.scn");
    // The seventh start is counted at ignition, yet the tug stays in free flight until the engine
    // goes out.
    EXPECT_EQ(BlockLine(burning, "Q2", "STARTS"), "STARTS 7 7 1");
    EXPECT_EQ(BlockLine(burning, "Q2", "TUGSTATE"), "TUGSTATE 1");
    const std::string final = ReadText(dir / "out" / "final.scn");
    EXPECT_EQ(BlockLine(final, "Q2", "STARTS"), "STARTS 7 7 0");
    EXPECT_EQ(BlockLine(final, "Q2", "TUGSTATE"), "TUGSTATE 2");
    // Q1 has starts of its own, which Q2's burns must leave at 0 used.
    EXPECT_EQ(BlockLine(final, "Q1", "STARTS"), "STARTS 7 0 0");
    // J on the tug is consumed and releases nothing from the container.
    const std::string events = ReadText(dir / "out" / "events.log");
    EXPECT_NE(events.find("key Q2 J consumed"), std::string::npos) << events;
    EXPECT_NE(ReadText(dir / "out" / "hud_passive.calls.txt").find("Space tug status: passive"),
              std::string::npos);
    fs::remove_all(dir);
}

}  // namespace

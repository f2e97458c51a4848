// Flows flown by hostrun: the cargo launch to the release of the tugs, and re-attachment and transparency
// from a script.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/hostrun.h"

namespace fs = std::filesystem;

namespace {

// Flies scenarios through hostrun's command line and judges each flight by its exit status and the
// files it leaves. A test gets a directory of its own, named from the process id and the test
// name, so runs side by side do not overwrite each other, and it is removed afterwards. run()
// sends the logs to out/ and the summary to stdout in that directory and drops standard error;
// read() and times() then pick those files up, so they mean something only after a run.
class CargoRunner : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("cargorun." + std::to_string(::getpid()) + "." +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string read(const std::string& name) const { return runtest::ReadText(path(name)); }
    int run(const std::string& args) const {
        return runtest::RunHostrun(args + " --root " + HL_BUILD_ROOT + " --out " + path("out") + " >" +
                                   path("stdout") + " 2>/dev/null");
    }
    // Times of the events whose line contains the text.
    std::vector<double> times(const std::string& text) const {
        std::vector<double> out;
        std::istringstream in(read("out/events.log"));
        std::string line;
        // stod takes the number that opens the line and stops where it ends, so the time must come
        // first; a matching line without one throws.
        while (std::getline(in, line))
            if (line.find(text) != std::string::npos) out.push_back(std::stod(line));
        return out;
    }
    fs::path dir;
};

TEST_F(CargoRunner, TheCargoLaunchReleasesTheContainerWhichReleasesItsTugsInOrbit) {
    const std::string script = std::string(HL_SOURCE_DIR) + "/scripts/fly.script";
    // Both tugs must be off before 540 s, so the container has to go by about 485 s: 50 s to the
    // first tug and 5 s more to the second.
    ASSERT_EQ(run("LaunchCargo --time 540 --script " + script), 0);
    EXPECT_EQ(read("out/faults.log"), "");
    const auto container = times("detach L1 K1 ");
    const auto q2 = times("detach K1 Q2 ");
    const auto q1 = times("detach K1 Q1 ");
    // These stop the test on failure because the [0] below would read past an empty list.
    ASSERT_EQ(container.size(), 1u);
    ASSERT_EQ(q2.size(), 1u);
    ASSERT_EQ(q1.size(), 1u);
    // 40 s of countdown and 10 s of shutter travel after the release, then one interval between the tugs.
    EXPECT_NEAR(q2[0] - container[0], 50.0, 0.2);
    EXPECT_NEAR(q1[0] - q2[0], 5.0, 0.1);
    const std::string summary = read("stdout");
    for (const char* v :
         {"K1 (Haulcraft\\KoraT): free", "Q1 (Haulcraft\\QV): free", "Q2 (Haulcraft\\QV): free"})
        EXPECT_NE(summary.find(v), std::string::npos) << v << "\n" << summary;
    const std::string final = read("out/final.scn");
    EXPECT_NE(final.find("SHUTTER 1 1.0000"), std::string::npos);
}

TEST_F(CargoRunner, AScriptReattachesATugAndMakesTheHullTransparentInAView) {
    // The unnamed stream closes at the end of this statement, so the script is complete on disk
    // before hostrun reads it.
    std::ofstream(path("s.txt")) << "0 view K1 3\n"
                                    "1 editor open K1\n"
                                    "1 editor page Kora-T settings\n"
                                    "1 dlg Kora-T settings check 202\n"
                                    "2 view K1 off\n"
                                    "5 detach Q1 2\n"
                                    "8 attach K1 QBTFSTW Q1 QBTFSTW\n"
                                    "9 save reattached.scn\n";
    ASSERT_EQ(run("TugRelease --time 10 --script " + path("s.txt")), 0);
    EXPECT_EQ(read("out/faults.log"), "");
    // The view opens at 0 s and the box is checked at 1 s, so the closing line at 2 s reports the
    // changed values.
    EXPECT_EQ(times("view K1 closed 0.5/0.5/0.5/0.5 0.5/0.5/0.5/0.5 0.5/0.5/0.5/0.5").size(), 1u);
    EXPECT_EQ(times("detach K1 Q1 speed 2").size(), 1u);
    EXPECT_EQ(times("attach K1 Q1 QBTFSTW").size(), 2u) << "at load and again from the script";
    // Free between the two, carried again after.
    const std::string saved = read("out/reattached.scn");
    const auto q1 = saved.find("Q1:Haulcraft\\QV");
    ASSERT_NE(q1, std::string::npos);
    EXPECT_NE(saved.find("TUGSTATE 0", q1), std::string::npos);
    // The state must come before the END that follows Q1's heading, or it would belong to a later
    // vessel.
    EXPECT_LT(saved.find("TUGSTATE 0", q1), saved.find("END", q1));
}

TEST_F(CargoRunner, BadAttachmentActionsAreScriptErrors) {
    // Flying 2 s takes the run past the actions at 1 s, so errors that show only when an action is
    // carried out count too.
    for (const char* line : {"1 attach K1 NOPE Q1 QV\n", "1 attach K1 QBTFSTW\n", "1 detach Nobody 1\n",
                             "1 detach Q1 fast\n", "1 view K1 many\n"}) {
        std::ofstream(path("bad.txt")) << line;
        EXPECT_EQ(run("TugRelease --time 2 --script " + path("bad.txt")), 3) << line;
    }
}

}  // namespace

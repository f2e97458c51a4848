// hostrun's options at their bounds, its outputs written whole or an error, and the root copy's checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/full_disk.h"
#include "tests/support/hostrun.h"

namespace fs = std::filesystem;

namespace {

using runtest::ReadText;

class RunnerOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("hlrunout." + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "pause.txt") << "0 pause\n";
    }
    void TearDown() override { fs::remove_all(dir); }

    // hostrun with the arguments (the output folder among them), standard error kept in `err`.
    int Run(const std::string& args) {
        const std::string cmd = runtest::HostrunPath() + " " + args + " >" + (dir / "stdout").string() +
                                " 2>" + (dir / "stderr").string();
        const int rc = std::system(cmd.c_str());
        err = ReadText(dir / "stderr");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // The same on a full disk; its messages go through a pipe, which the full disk does not stop.
    int RunOnFullDisk(const std::string& args) {
        const std::string cmd = "{ ( " + std::string(runtest::FullDiskShell()) + runtest::HostrunPath() +
                                " " + args + " 2>&1 >/dev/null ); echo \"exit $?\"; } | cat >" +
                                (dir / "stderr").string();
        std::system(cmd.c_str());
        err = ReadText(dir / "stderr");
        const size_t at = err.rfind("exit ");
        return at == std::string::npos ? -1 : std::stoi(err.substr(at + 5));
    }
    std::string Out(const std::string& name = "out") const { return " --out " + (dir / name).string(); }

    fs::path dir;
    std::string err;
};

std::vector<std::string> Entries(const fs::path& d) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(RunnerOutputs, OptionsOutsideTheirBoundsAreRefusedWithTheUsage) {
    struct Case {
        const char* options;
        const char* message;
    };
    // A step or an interval the clock cannot advance by, or a time whose steps cannot be counted, would
    // never end the run.
    const Case cases[] = {
        {"--step 1e-320", "--step needs a number from 0.0001 to 0.1"},
        {"--step 0.0000999", "--step needs a number from 0.0001 to 0.1"},
        {"--telemetry 1e-17", "--telemetry needs a number of seconds of at least 0.0001"},
        {"--telemetry 0.0000999", "--telemetry needs"},
        {"--hud 1e-17", "--hud needs 0 or a number of seconds of at least 0.0001"},
        {"--time 1e20", "--time needs a number of seconds from 0 to 1e8"},
        {"--time 100000000.1", "--time needs"},
        {"--seed 18446744073709551616", "--seed needs an integer from 0 to 18446744073709551615"},
        {"--seed -1", "--seed needs"},
        {"--out ''", "--out needs a folder"},
        {"--world mars", "--world: unknown world mars"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run("Default" + Out() + " " + c.options), 1) << c.options;
        EXPECT_NE(err.find(std::string("hostrun: ") + c.message), std::string::npos)
            << c.options << ": " << err;
        EXPECT_NE(err.find("usage: hostrun"), std::string::npos) << c.options;
    }
    EXPECT_TRUE(Entries(dir) == (std::vector<std::string>{"pause.txt", "stderr", "stdout"}));
}

TEST_F(RunnerOutputs, OptionsAtTheirBoundsRun) {
    // Each run pauses at once, so the longest time is only a bound.
    const std::string pause = " --script " + (dir / "pause.txt").string();
    EXPECT_EQ(Run("Default --time 1e8 --step 0.0001 --telemetry 0.0001 --hud 0.0001" + pause + Out()), 0)
        << err;
    ASSERT_EQ(
        Run("Default --time 0.0002 --step 0.0001 --telemetry 0.0001 --seed 18446744073709551615" + Out()), 0)
        << err;
    EXPECT_NE(ReadText(dir / "out" / "final.scn").find("  SEED 18446744073709551615\n"), std::string::npos);
    // A telemetry row per vessel at 0, 0.0001 and 0.0002 s.
    const std::string tel = ReadText(dir / "out" / "telemetry.csv");
    EXPECT_NE(tel.find("\n0.00,Sat1,"), std::string::npos) << tel;
    EXPECT_EQ(std::count(tel.begin(), tel.end(), '\n'), 1 + 3 * 2) << tel;
}

TEST_F(RunnerOutputs, OutputFolderThatIsAFileIsRefused) {
    std::ofstream(dir / "plain") << "mine\n";
    EXPECT_EQ(Run("Default --time 1" + Out("plain")), 1);
    EXPECT_NE(err.find("hostrun: cannot make the output folder " + (dir / "plain").string()),
              std::string::npos)
        << err;
    EXPECT_EQ(ReadText(dir / "plain"), "mine\n");
}

TEST_F(RunnerOutputs, FullDiskKeepsTheOldOutputsAndExitsWithOne) {
    // Outputs of an earlier run stand where the new ones go; on a full disk each write fails, is named,
    // and leaves the old file whole.
    fs::create_directories(dir / "out");
    const char* const outputs[] = {"final.scn", "telemetry.csv", "events.log", "visuals.txt"};
    for (const char* f : outputs) std::ofstream(dir / "out" / f) << "old " << f << "\n";
    std::ofstream(dir / "out" / "faults.log") << "old\n";
    std::ofstream(dir / "s.txt") << "1 save mid.scn\n1 visuals one\n";
    EXPECT_EQ(
        RunOnFullDisk("Default --time 2 --hud 1 --plot Sat1 --script " + (dir / "s.txt").string() + Out()), 1)
        << err;
    for (const char* f : outputs) {
        EXPECT_EQ(ReadText(dir / "out" / f), std::string("old ") + f + "\n") << f;
        EXPECT_NE(err.find("hostrun: cannot write " + (dir / "out" / f).string() + "\n"), std::string::npos)
            << f << ": " << err;
    }
    for (const char* f : {"mid.scn", "visuals_one.txt", "hud_1.00.png", "hud_1.00.calls.txt", "ascent.png"}) {
        EXPECT_NE(err.find("hostrun: cannot write " + (dir / "out" / f).string() + "\n"), std::string::npos)
            << f << ": " << err;
        EXPECT_FALSE(fs::exists(dir / "out" / f)) << f;
    }
    // No fault: an empty log is whole on a full disk too.
    EXPECT_EQ(ReadText(dir / "out" / "faults.log"), "");
    // No new file is left half written beside them.
    std::vector<std::string> left = Entries(dir / "out");
    EXPECT_EQ(left, (std::vector<std::string>{"events.log", "faults.log", "final.scn", "telemetry.csv",
                                              "visuals.txt"}));
    // The same run with room writes them all.
    ASSERT_EQ(Run("Default --time 2 --hud 1 --plot Sat1 --script " + (dir / "s.txt").string() + Out()), 0)
        << err;
    for (const char* f : {"final.scn", "mid.scn", "visuals_one.txt", "hud_1.00.png", "ascent.png"})
        EXPECT_TRUE(fs::exists(dir / "out" / f)) << f;
    EXPECT_NE(ReadText(dir / "out" / "final.scn").find("BEGIN_SHIPS"), std::string::npos);
}

TEST_F(RunnerOutputs, ScriptSavingOverTheRunnersOwnOutputsIsAScriptError) {
    const char* const names[] = {
        "final.scn",       "telemetry.csv", "events.log",      "faults.log",
        "sub/visuals.txt", "hud_1.00.png",  "hud_2.calls.txt", "dlg_TalvekC_166_1.00.png",
        "visuals_a.txt",   "ascent.png"};
    for (const char* n : names) {
        std::ofstream(dir / "s.txt") << "0 key S\n1 save " << n << "\n";
        EXPECT_EQ(Run("Default --time 2 --script " + (dir / "s.txt").string() + Out()), 3) << n;
        EXPECT_NE(err.find("s.txt:2: save: "), std::string::npos) << n << ": " << err;
        EXPECT_NE(err.find("is one of the runner's own outputs"), std::string::npos) << n << ": " << err;
        EXPECT_FALSE(fs::exists(dir / "out")) << n;  // stopped before the run
    }
    // Names that only look alike are saves of their own.
    std::ofstream(dir / "s.txt") << "1 save final.scn.bak\n1 save hud_notes.scn\n";
    ASSERT_EQ(Run("Default --time 2 --script " + (dir / "s.txt").string() + Out()), 0) << err;
    EXPECT_TRUE(fs::exists(dir / "out" / "final.scn.bak"));
    EXPECT_TRUE(fs::exists(dir / "out" / "hud_notes.scn"));
}

TEST_F(RunnerOutputs, CopyRootComparesRealPathsBeforeMakingAnything) {
    // A root of our own, named through a link, with the output folder inside the real one.
    const fs::path real = dir / "real";
    fs::create_directories(real);
    for (const auto& e : fs::directory_iterator(HL_BUILD_ROOT))
        if (e.path().filename() == "Modules")
            fs::create_directory_symlink(fs::canonical(e.path()), real / "Modules");
        else
            fs::copy(e.path(), real / e.path().filename(), fs::copy_options::recursive);
    fs::create_directory_symlink(real, dir / "link");
    const std::vector<std::string> before = Entries(real);
    const std::string refusal = "--copy-root: the output folder must lie outside the root";
    EXPECT_EQ(Run("Default --time 1 --copy-root --root " + (dir / "link").string() + " --out " +
                  (real / "out").string()),
              1);
    EXPECT_NE(err.find(refusal), std::string::npos) << err;
    EXPECT_EQ(Entries(real), before);
    // The root inside the output folder, named through a link to that folder.
    fs::create_directory_symlink(dir, dir / "up");
    EXPECT_EQ(Run("Default --time 1 --copy-root --root " + real.string() + " --out " + (dir / "up").string()),
              1);
    EXPECT_NE(err.find(refusal), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "root"));
    // Apart, the copy is made and the run completes.
    EXPECT_EQ(Run("Default --time 1 --copy-root --root " + (dir / "link").string() + Out()), 0) << err;
    EXPECT_TRUE(fs::exists(dir / "out" / "root" / "Scenarios" / "Default.scn"));
    EXPECT_EQ(Entries(real), before);
}

}  // namespace

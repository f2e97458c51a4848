// hostrun as scripts use it: outputs, determinism and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class Runner : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("hlrun." + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    int run(const std::string& args, const std::string& out = "out") const {
        std::string bin = (fs::path(HL_BUILD_ROOT).parent_path() / "bin" / "hostrun").string();
        std::string cmd =
            bin + " " + args + " --out " + path(out) + " >" + path(out + ".stdout") + " 2>/dev/null";
        int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    fs::path dir;
};

TEST_F(Runner, FliesTheDefaultScenarioAndWritesItsOutputs) {
    write("s.txt", "0 key S\n2 warp 10\n3 save mid.scn\n");
    ASSERT_EQ(run("Default --time 5 --script " + path("s.txt")), 0);
    for (const char* f : {"final.scn", "telemetry.csv", "events.log", "faults.log", "mid.scn"})
        EXPECT_TRUE(fs::exists(dir / "out" / f)) << f;
    std::string tel = read("out/telemetry.csv");
    EXPECT_NE(tel.find("\n5.00,Sat1,free,"), std::string::npos) << tel;
    EXPECT_NE(tel.find("\n0.00,Crate1,landed,"), std::string::npos);
    EXPECT_NE(read("out/events.log").find("2.00 warp 10"), std::string::npos);
    EXPECT_NE(read("out.stdout").find("simulated time 5.00 s"), std::string::npos);
    // Same inputs, same outputs.
    ASSERT_EQ(run("Default --time 5 --script " + path("s.txt"), "again"), 0);
    EXPECT_EQ(read("again/final.scn"), read("out/final.scn"));
    EXPECT_EQ(read("again/telemetry.csv"), tel);
    EXPECT_EQ(read("again.stdout"), read("out.stdout"));
}

TEST_F(Runner, ExitCodes) {
    write("bad.scn", "BEGIN_SHIPS\nX:NoSuchClass\nEND\nEND_SHIPS\n");
    write("badscript.txt", "1 jump high\n");
    write("novessel.txt", "1 focus Nobody\n");
    EXPECT_EQ(run(path("bad.scn")), 1);
    EXPECT_EQ(run("NoSuchScenario"), 1);
    EXPECT_EQ(run("Default --step 0"), 1);
    EXPECT_EQ(run("Default --script " + path("badscript.txt")), 3);
    EXPECT_EQ(run("Default --time 3 --script " + path("novessel.txt")), 3);
    EXPECT_TRUE(fs::exists(dir / "out" / "final.scn"));  // a run stopped by the script still saves
}

TEST_F(Runner, OrbitAfterCutoffIsTheCoastingOrbitOnceTheEnginesHaveStopped) {
    // The engines burn on for a moment after the cut-off code: the orbit reported is the one the core then
    // coasts on, the one it still has at the end of the run; the cut-off event keeps its own time.
    write("s.txt", "1 key S\n");
    ASSERT_EQ(run("Launch --time 470 --script " + path("s.txt")), 0);
    const std::string out = read("out.stdout");
    std::smatch after, coast, event;
    ASSERT_TRUE(std::regex_search(out, after,
                                  std::regex("orbit after cut-off \\(L1\\): periapsis ([0-9.]+) km, "
                                             "apoapsis ([0-9.]+) km")))
        << out;
    ASSERT_TRUE(std::regex_search(out, coast, std::regex("\nL1 [^\n]*orbit ([0-9.]+) x ([0-9.]+) km")))
        << out;
    EXPECT_EQ(after[1].str(), coast[1].str());
    EXPECT_EQ(after[2].str(), coast[2].str());
    EXPECT_EQ(out.find("orbit at cut-off"), std::string::npos);
    ASSERT_TRUE(std::regex_search(out, event, std::regex("T\\+([0-9.]+) s +([0-9.]+) s  L1 cut-off\n")))
        << out;
    ASSERT_TRUE(std::regex_search(
        out, std::regex("T\\+" + event[1].str() + " s +" + event[2].str() + " s  L1 propellant at cut-off")));
    // From lift-off on, the mission clock runs with the simulated time: every event after it, the core's
    // own and those of the separations, is on that clock.
    std::smatch lift;
    ASSERT_TRUE(std::regex_search(out, lift, std::regex("T\\+0.00 s +([0-9.]+) s  L1 lift-off\n"))) << out;
    const double liftOff = std::stod(lift[1].str());
    const std::regex line("T\\+([0-9.]+) s +([0-9.]+) s  ([^\n]*)\n");
    int later = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
        const double mission = std::stod((*it)[1].str()), sim = std::stod((*it)[2].str());
        if (sim <= liftOff) continue;
        ++later;
        EXPECT_NEAR(mission, sim - liftOff, 0.011) << (*it)[3].str();
    }
    EXPECT_GT(later, 5);
    // The core's reserve as its state lines give it: set once at the end of the main phase, before the
    // cut-off, and reported again when it changes after it; its other service figures change at every
    // step without a line.
    const size_t mainEnd = out.find(" s  L1 main-phase end, core reserve ");
    ASSERT_NE(mainEnd, std::string::npos) << out;
    EXPECT_EQ(out.find(" s  L1 main-phase end", mainEnd + 1), std::string::npos);
    EXPECT_LT(mainEnd, out.find(" s  L1 cut-off\n"));
    const size_t later2 = out.find(" s  L1 core reserve ");
    ASSERT_NE(later2, std::string::npos) << out;
    EXPECT_GT(later2, mainEnd);
    EXPECT_EQ(out.find(" s  L1 core reserve ", later2 + 1), std::string::npos) << out;
}

TEST_F(Runner, CountdownEventsComeInOrderAtTheirMissionTimes) {
    // The core's state changes while its figures stand still in the countdown are each reported once, in
    // the order of the sequence, on the mission clock of the step they came in.
    write("s.txt", "1 key S\n");
    ASSERT_EQ(run("Launch --time 40 --script " + path("s.txt")), 0);
    const std::string out = read("out.stdout");
    const char* const order[] = {"L1 countdown (launch order, T-30 s)", "L1 ignition", "L1 booster ignition",
                                 "L1 boosters at full thrust",          "L1 lift-off", "L1 launchpad clear"};
    size_t at = 0;
    for (const char* e : order) {
        const size_t found = out.find(std::string("  ") + e + "\n", at);
        ASSERT_NE(found, std::string::npos) << e << " after " << at << "\n" << out;
        EXPECT_EQ(out.find(std::string("  ") + e + "\n", found + 1), std::string::npos) << e << " twice";
        at = found;
    }
    EXPECT_NE(out.find("T-30.00 s      1.00 s  L1 countdown"), std::string::npos) << out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("T([-+][0-9.]+) s +([0-9.]+) s  L1 ignition\n"))) << out;
    // The clock runs with the simulated time in the countdown, for the core's events and for the others.
    EXPECT_NEAR(std::stod(m[1].str()) - std::stod(m[2].str()), -31, 0.011) << out;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("T([-+][0-9.]+) s +([0-9.]+) s  T1 tower: prestart")))
        << out;
    EXPECT_NEAR(std::stod(m[1].str()) - std::stod(m[2].str()), -31, 0.011) << out;
    EXPECT_NE(out.find("T+0.00 s"), std::string::npos);
    ASSERT_TRUE(std::regex_search(out, m, std::regex("T\\+0.00 s +([0-9.]+) s  L1 lift-off\n"))) << out;
}

TEST_F(Runner, ScriptValuesOutOfRangeAreScriptErrors) {
    const char* const lines[] = {
        "1 refuse-delete Sat1 1e300",
        "1 refuse-delete Sat1 -1",
        "1 dock Sat1 -1 Crate1 -1",
        "1 undock Sat1 1e300",
        "1 navmode Sat1 1.5 on",
        "1 navmode Sat1 8 on",
        "1 place Crate1 landed 1e300 0 0",
        "1 place Crate1 landed 0 91 0",
        "1 snapshot ../x",
        "1 snapshot a/b",
    };
    for (const char* l : lines) {
        write("s.txt", std::string(l) + "\n");
        EXPECT_EQ(run("Default --time 2 --script " + path("s.txt")), 3) << l;
    }
    // A 10 MB word is cut in the message.
    write("s.txt", "1 " + std::string(10 << 20, 'w') + "\n");
    std::string cmd = (fs::path(HL_BUILD_ROOT).parent_path() / "bin" / "hostrun").string() +
                      " Default --script " + path("s.txt") + " --out " + path("o") + " >/dev/null 2>" +
                      path("err.txt");
    int rc = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 3);
    EXPECT_LT(read("err.txt").size(), 400u);
    EXPECT_NE(read("err.txt").find("unknown action www"), std::string::npos);
    // In range they run.
    write("s.txt", "1 refuse-delete Sat1 2\n1 navmode Sat1 2 on\n1 place Crate1 landed -80.5 28.5 90\n");
    EXPECT_EQ(run("Default --time 2 --script " + path("s.txt")), 0);
}

}  // namespace

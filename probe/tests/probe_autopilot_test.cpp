// The Earth-pointing autopilot: its errors, the E key, the time-acceleration cap, and turns flown in the
// stand-in.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "probe_fixture.h"
#include "tests/support/hostrun.h"

namespace {

constexpr double Pi = 3.14159265358979;
constexpr double Deg = 0.017453292519943278;
constexpr double RateDeadband = 1.7453292519943278e-08;
constexpr char DeployedLines[] = "  DEPLOY 0 0.0000\n  TUGSTATE 2\n  APSTATE 0\n  DEPCOUNTER 0\n";

using ProbeAutopilot = ProbeWorld;

double MaxRate(const VECTOR3& w) { return std::max({std::fabs(w.x), std::fabs(w.y), std::fabs(w.z)}); }

}  // namespace

TEST(ProbePointing, ErrorsPerEarthDirection) {
    struct Case {
        VECTOR3 d;
        double pitch, yaw;
    };
    const Case cases[] = {
        {{0, 0, 1}, 0, 0},
        {{0, 0.6, 0.8}, -0.6435011087932844, 0},
        {{0, -0.6, 0.8}, 0.6435011087932844, 0},
        {{-0.6, 0, -0.8}, -Pi, -2.498091544796509},
        {{1, 0, 0}, 0, Pi / 2},   // on the x axis: no pitch error
        {{0, 1, 0}, -Pi / 2, 0},  // on the y axis: no yaw error
        {{0, 0, 0}, 0, 0},        // no Earth vector yet
    };
    for (const Case& c : cases) {
        const double yz = std::sqrt(c.d.y * c.d.y + c.d.z * c.d.z),
                     xz = std::sqrt(c.d.x * c.d.x + c.d.z * c.d.z);
        const probe::PointingErrors e = probe::PointingErrorsFor(c.d, yz, xz);
        EXPECT_NEAR(e.pitch, c.pitch, 1e-12) << c.d.x << " " << c.d.y << " " << c.d.z;
        EXPECT_NEAR(e.yaw, c.yaw, 1e-12) << c.d.x << " " << c.d.y << " " << c.d.z;
    }
    // Rounding may put the cosine just beyond 1: no NaN.
    const probe::PointingErrors e = probe::PointingErrorsFor({0, 0, 1}, 1 - 1e-15, 1 - 1e-15);
    EXPECT_EQ(e.pitch, 0.0);
    EXPECT_EQ(e.yaw, 0.0);
}

TEST_F(ProbeAutopilot, EKeyOnlyWhenDeployedAndTheIonEngineIsIdle) {
    struct Case {
        std::string lines;
        double ion;
        int after;
    };
    const Case cases[] = {
        {"  TUGSTATE 0\n", 0, 0}, {"  TUGSTATE 1\n", 0, 0}, {DeployedLines, 0.5, 0}, {DeployedLines, 0, 1}};
    for (const Case& c : cases) {
        SetUp();
        LoadFree(c.lines);
        if (c.ion > 0) probe->SetThrusterGroupLevel(THGROUP_MAIN, c.ion);
        EXPECT_EQ(world->pressKey(OAPI_KEY_E), 1) << c.lines;  // consumed whatever happens
        EXPECT_EQ(probe->autopilotOn, c.after) << c.lines;
    }
    // Shift or Ctrl held: not ours.
    EXPECT_EQ(world->pressKey(OAPI_KEY_E, true, false), 0);
    EXPECT_EQ(world->pressKey(OAPI_KEY_E, false, true), 0);
    EXPECT_EQ(world->pressKey(OAPI_KEY_J), 0);
    // Switching off zeroes the attitude groups.
    world->step(5);
    ASSERT_EQ(probe->autopilotOn, 1);
    ASSERT_GT(AttitudeLevels(), 0.0);
    EXPECT_EQ(world->pressKey(OAPI_KEY_E), 1);
    EXPECT_EQ(probe->autopilotOn, 0);
    EXPECT_EQ(AttitudeLevels(), 0.0);
}

TEST_F(ProbeAutopilot, CapsTimeAccelerationAtOneHundred) {
    struct Case {
        double warp, expected;
    };
    // Just above the limit, the limit itself, just below, and far above.
    for (const Case c : {Case{200, 100}, Case{100, 100}, Case{50, 50}, Case{100.0001, 100},
                         Case{99.9999, 99.9999}, Case{1e6, 100}}) {
        SetUp();
        LoadFree(std::string(DeployedLines) + "  APSTATE 1\n");
        world->setTimeAcceleration(c.warp);
        world->step();
        EXPECT_EQ(oapiGetTimeAcceleration(), c.expected) << c.warp;
    }
    // Loaded on while carried: it runs without thrusters and still caps the acceleration.
    SetUp();
    LoadCarried("  APSTATE 1\n");
    world->setTimeAcceleration(1000);
    world->step();
    EXPECT_EQ(probe->releaseState(), static_cast<int>(ReleaseState::OnVehicle));
    EXPECT_EQ(oapiGetTimeAcceleration(), 100.0);
    EXPECT_EQ(probe->autopilotOn, 1);
}

// Earth 0.3 AU along global -x; the probe's +z turned from it by `angle` about its x axis, turning at `rate`
// about x.
void PlaceOff(hl::HostWorld& world, double angle, double rate) {
    const hl::HostWorld::PhysView p = world.phys("PR1");
    // Columns: the probe's x, y and z axes in global coordinates; z toward Earth (-x) tilted toward global y.
    const double c = std::cos(angle), s = std::sin(angle);
    const MATRIX3 R{0, -s, -c, 0, c, -s, 1, 0, 0};
    ASSERT_TRUE(world.placeFree("PR1", p.pos, p.vel, R, _V(rate, 0, 0)));
}

TEST_F(ProbeAutopilot, SwitchesOffOnlyWithBothErrorsBelowAHundredthOfADegreeAndTheRatesStill) {
    struct Case {
        double angle, rate;
        int after;  // autopilot after one step
    };
    const Case cases[] = {
        {0.0099 * Deg, 0, 0},  // just inside the alignment threshold
        {0.0101 * Deg, 0, 1},  // just outside
        {0, 0.99 * RateDeadband, 0}, {0, 1.01 * RateDeadband, 1},
        {0, RateDeadband, 1},  // the rate deadband itself is not below it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.angle / Deg) + " deg, " + std::to_string(c.rate / RateDeadband) +
                     " x rate");
        SetUp();
        LoadFree(DeployedLines);
        PlaceOff(*world, c.angle, c.rate);
        ASSERT_NEAR(AngleToEarth(), c.angle, 1e-9 * Deg);
        ASSERT_EQ(world->pressKey(OAPI_KEY_E), 1);
        world->step();
        EXPECT_EQ(probe->autopilotOn, c.after);
        if (c.angle > 0) {
            EXPECT_NEAR(std::fabs(probe->lastErrors.pitch), c.angle, 1e-6 * Deg);
        }
    }
}

TEST_F(ProbeAutopilot, TheControllerUsesTheProbesInertia) {
    // The first step of a fresh controller knows no response yet: it takes mass x (45, 45, 63).
    LoadFree(DeployedLines);
    ASSERT_EQ(world->pressKey(OAPI_KEY_E), 1);
    world->step();
    const double m = probe->GetMass();
    EXPECT_EQ(probe->controller.pmi().x, 45.0);
    EXPECT_EQ(probe->controller.pmi().y, 45.0);
    EXPECT_EQ(probe->controller.pmi().z, 63.0);
    EXPECT_NEAR(probe->controller.inertia().x, m * 45, 1e-9);
    EXPECT_NEAR(probe->controller.inertia().z, m * 63, 1e-9);
    EXPECT_EQ(probe->controller.angleDeadband(), 0.00017453292519943277);
    // The turn's rate limit follows from it: the rate at which 60 degrees stop the turn at full level.
    const double w = std::sqrt(2 * (60 * Deg) * 910.52 / (m * 45));
    EXPECT_NEAR(probe->controller.rateLimit().x, std::min(w, Deg), 1e-12);
}

TEST_F(ProbeAutopilot, AlignedAndStillSwitchesOffAtOnce) {
    LoadFree(DeployedLines, "0 -90 0");  // +z toward Earth
    ASSERT_LT(AngleToEarth(), 1e-9);
    ASSERT_EQ(world->pressKey(OAPI_KEY_E), 1);
    world->step();
    EXPECT_EQ(probe->autopilotOn, 0);
    EXPECT_EQ(AttitudeLevels(), 0.0);
    EXPECT_NEAR(probe->earthDistance, 0.3, 1e-6);
}

TEST_F(ProbeAutopilot, WithoutEarthItDampsTheRatesAndSwitchesOff) {
    LoadFree(DeployedLines);
    ASSERT_TRUE(world->removeBody("Earth"));
    const hl::HostWorld::PhysView p = world->phys("PR1");
    ASSERT_TRUE(world->placeFree("PR1", p.pos, p.vel, p.R, _V(0.004, -0.003, 0.002)));
    ASSERT_EQ(world->pressKey(OAPI_KEY_E), 1);
    double t = 0;
    while (probe->autopilotOn == 1 && t < 600) {
        world->step();
        t = world->simTime();
    }
    EXPECT_EQ(probe->autopilotOn, 0);
    VECTOR3 w;
    probe->GetAngularVel(w);
    EXPECT_LT(MaxRate(w), RateDeadband);
    EXPECT_EQ(AttitudeLevels(), 0.0);
    EXPECT_EQ(probe->earthDistance, 0.0);  // never found
}

// The turn of ProbeTurn.scn: +z 90 degrees off Earth, E, then the autopilot on its own. At 1x the last
// residual rates (some 1e-7 rad/s inside the angle deadband) take many minutes to fall below the rate
// deadband; at the 100x the autopilot allows it ends within minutes.
TEST_F(ProbeAutopilot, TurnsTowardEarthAndSwitchesItselfOff) {
    struct Case {
        double warp, limit;  // s of simulated time the switch-off may take
    };
    for (const Case c : {Case{1, 2400}, Case{100, 600}}) {
        SetUp();
        ASSERT_TRUE(world->loadScenarioFile("ProbeTurn.scn")) << world->lastError();
        probe = world->vesselAs<DeepSpaceProbe>("PR1");
        ASSERT_NE(probe, nullptr);
        ASSERT_NEAR(AngleToEarth(), 90 * Deg, 1e-9);
        world->setTimeAcceleration(1000);
        ASSERT_EQ(world->pressKey(OAPI_KEY_E), 1);
        world->step();
        EXPECT_EQ(oapiGetTimeAcceleration(), 100.0);
        world->setTimeAcceleration(c.warp);
        const auto texts = world->drawHud("PR1", 1024, 768).texts();
        EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
                  (std::vector<std::string>{"Satellite status: free flight", "Locating Earth...",
                                            "Distance to Earth: 0.30 AU", "To locate Earth press E-key"}));
        const double start = world->simTime();
        double maxRate = 0, closest = AngleToEarth(), overshoot = 0;
        while (probe->autopilotOn == 1 && world->simTime() < start + c.limit) {
            world->step();
            VECTOR3 w;
            probe->GetAngularVel(w);
            maxRate = std::max(maxRate, MaxRate(w));
            const double a = AngleToEarth();
            closest = std::min(closest, a);
            overshoot = std::max(overshoot, a - closest);
        }
        const double took = world->simTime() - start;
        EXPECT_EQ(probe->autopilotOn, 0) << "warp " << c.warp;
        // A quarter turn at the rate limit of 1 degree per second takes at least 90 s.
        EXPECT_GT(took, 90.0) << "warp " << c.warp;
        EXPECT_LT(maxRate, 1.05 * Deg) << "warp " << c.warp;
        // The autopilot sees the attitude once a step (2 s at 100x): it sees the crossing up to one step at
        // the peak rate late, and its reversed thrust needs about one more step to stop the turn.
        EXPECT_LT(overshoot, 2 * maxRate * 0.02 * c.warp)
            << "warp " << c.warp << ", peak rate " << maxRate / Deg;
        EXPECT_LT(AngleToEarth(), 0.015 * Deg) << "warp " << c.warp;
        VECTOR3 w;
        probe->GetAngularVel(w);
        EXPECT_LT(MaxRate(w), RateDeadband) << "warp " << c.warp;
        EXPECT_EQ(AttitudeLevels(), 0.0) << "warp " << c.warp;
        // Off: the acceleration is free again and the display drops the autopilot lines.
        world->setTimeAcceleration(1000);
        world->step();
        EXPECT_EQ(oapiGetTimeAcceleration(), 1000.0);
        const auto after = world->drawHud("PR1", 1024, 768).texts();
        EXPECT_EQ(std::count(after.begin(), after.end(), "Locating Earth..."), 0);
    }
}

namespace {

using runtest::ReadText;

// hostrun on a scenario of the build's root; returns its exit status.
int Hostrun(const std::filesystem::path& dir, const std::string& args, const std::string& script) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "s.script") << script;
    return runtest::RunHostrun(args + " --out " + (dir / "out").string() + " --script " +
                               (dir / "s.script").string() + " >" + (dir / "stdout").string() +
                               " 2>/dev/null");
}

}  // namespace

TEST(ProbeRunner, ScriptedTurnAndRelease) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("probe-run-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    ASSERT_EQ(Hostrun(dir / "turn", "ProbeTurn.scn --time 400 --warp 100", "0 key E\n60 snapshot turning\n"),
              0);
    const std::string final = ReadText(dir / "turn/out/final.scn");
    EXPECT_NE(final.find("  APSTATE 0\n"), std::string::npos) << final;
    EXPECT_NE(ReadText(dir / "turn/out/events.log").find("key PR1 E consumed"), std::string::npos);
    const std::string hud = ReadText(dir / "turn/out/hud_turning.calls.txt");
    EXPECT_NE(hud.find("Locating Earth..."), std::string::npos) << hud;
    EXPECT_NE(hud.find("Distance to Earth: 0.30 AU"), std::string::npos);

    ASSERT_EQ(Hostrun(dir / "release", "ProbeTurnCarrier.scn --time 75", "0 key J\n30 snapshot countdown\n"),
              0);
    const std::string released = ReadText(dir / "release/out/final.scn");
    EXPECT_NE(released.find("  DEPLOY 0 0.0000\n  TUGSTATE 2\n"), std::string::npos) << released;
    EXPECT_NE(ReadText(dir / "release/out/events.log").find("carrier-release C1 PR1"), std::string::npos);
    std::filesystem::remove_all(dir);
}

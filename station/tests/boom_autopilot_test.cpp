// The extension module's station-attitude autopilot and engine gimbal: its errors and one step in the
// stand-in.
#include <cmath>

#include "station_fixture.h"

using namespace stationtest;
using station::OneDegree;
using station::Pi;

namespace {

VECTOR3 Unit(VECTOR3 v) {
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / n, v.y / n, v.z / n};
}

TEST(BoomAutopilot, SunAzimuthAboutTheLongAxis) {
    struct Case {
        VECTOR3 sun;
        double azimuth;
    } cases[] = {
        {Unit({0.1, -0.9, 0.42}), Pi - std::asin(0.1 / std::sqrt(0.82))},  // behind, to the right: about 3.03
        {Unit({-0.1, -0.9, 0.42}), -Pi + std::asin(0.1 / std::sqrt(0.82))},
        {Unit({1, 0, 0.1}), Pi / 2},  // x / xyNorm is exactly 1 (clamped against rounding)
        {Unit({-1, 0, 0.1}), -Pi / 2},
        {{0, 1, 0}, 0},
        {Unit({0.5, 0.5, 0}), Pi / 4},
        {Unit({0.1, 0.05, 1}), 0},    // within 10 degrees of +z: no bank error
        {Unit({0.1, -0.05, -1}), 0},  // and of -z
        {{0, 0, 1}, 0},               // on the axis: xyNorm 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sun.x);
        const double a = station::SunAzimuth(c.sun, std::hypot(c.sun.x, c.sun.y));
        EXPECT_TRUE(std::isfinite(a));
        EXPECT_NEAR(a, c.azimuth, 1e-12);
    }
    // x / xyNorm that rounds past 1 still gives a number.
    EXPECT_NEAR(station::SunAzimuth({1, 0, 0.1}, std::nextafter(1.0, 0.0)), Pi / 2, 1e-12);
}

TEST(BoomAutopilot, PitchAndYawErrorsFromTheHorizonAxes) {
    struct Case {
        const char* what;
        VECTOR3 X, Y, Z;
        double pitch, yaw;
    } cases[] = {
        {"zero point: z down, x and y level", {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 0, 0},
        {"y tilted up by 0.2, z down",
         {1, 0, 0},
         {0, std::sin(0.2), std::cos(0.2)},
         {0, -std::cos(0.2), std::sin(0.2)},
         0.2,
         0},
        {"x tilted up by 0.1",
         {std::cos(0.1), std::sin(0.1), 0},
         {0, 0, 1},
         {std::sin(0.1), -std::cos(0.1), 0},
         0,
         -0.1},
        {"z up, y tilted up by 0.2",
         {1, 0, 0},
         {0, std::sin(0.2), -std::cos(0.2)},
         {0, std::cos(0.2), std::sin(0.2)},
         Pi - 0.2,
         0 + Pi},
        {"z straight up, level: the errors are pi, the stack turns over",
         {1, 0, 0},
         {0, 0, -1},
         {0, 1, 0},
         Pi,
         Pi},
        {"vertical components rounded past 1",
         {0, std::nextafter(1.0, 2.0), 0},
         {0, std::nextafter(1.0, 2.0), 0},
         {0, -1e-9, 0},
         Pi / 2,
         -Pi / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double p = 7, q = 7;
        station::VerticalErrors(c.X, c.Y, c.Z, p, q);
        EXPECT_NEAR(p, c.pitch, 1e-12);
        EXPECT_NEAR(q, c.yaw, 1e-12);
    }
}

TEST(BoomGimbal, PointsTheThrustThroughTheCentreWithinOneDegree) {
    // Centre of gravity 5 m off the engine axis in x at 100 m: 2.9 degrees, limited to 1.
    double tx = 0, ty = 0;
    station::GimbalTargets({5, 0, 100}, {0, 0, 0}, tx, ty);
    EXPECT_EQ(tx, 0.5);
    EXPECT_EQ(ty, 1.0);
    station::GimbalTargets({0, -0.5, 100}, {0, 0, 0}, tx, ty);  // 0.29 degrees below: within the limit
    EXPECT_NEAR(tx, (1 + std::asin(0.5 / std::sqrt(10000.25)) / OneDegree) / 2, 1e-12);
    EXPECT_EQ(ty, 0.5);
    station::GimbalTargets({0, 0, 0}, {0, 0, 0}, tx, ty);  // no direction: centred
    EXPECT_EQ(tx, 0.5);
    EXPECT_EQ(ty, 0.5);
    // The states move by at most the step length per step.
    double g = 0.5;
    g = station::StepToward(1.0, g, 0.1);
    EXPECT_NEAR(g, 0.6, 1e-15);
    EXPECT_EQ(station::StepToward(0.62, 0.6, 0.1), 0.62);
    EXPECT_EQ(station::StepToward(0.6, 0.6, 0.1), 0.6);
    const VECTOR3 d = station::GimbalDirection(0.5, 1.0);
    EXPECT_NEAR(d.x, std::sin(OneDegree), 1e-15);
    EXPECT_EQ(d.y, 0);
    EXPECT_NEAR(d.z, std::cos(OneDegree), 1e-15);
    const VECTOR3 e = station::GimbalDirection(0.0, 0.5);  // x state 0: -1 degree
    EXPECT_NEAR(e.y, std::sin(OneDegree), 1e-15);
}

// ---- one step in the stand-in ----------------------------------------------------------------------------

class AutopilotStep : public StationWorld {
protected:
    void LoadDocked(const std::string& extra = "") {
        std::string scn = ScenarioFile("DockingDocked.scn");
        scn = WithLine(scn, "V1", "DEPLOY", "1 1.0000");
        scn = WithLine(scn, "V1", "APSTATE", "1");
        LoadText(scn + extra);
    }
    // The same with its countdown over, so that the display shows the autopilot's lines.
    void LoadCounted() {
        std::string scn = ScenarioFile("DockingDocked.scn");
        scn = WithLine(scn, "V1", "DEPLOY", "1 1.0000");
        scn = WithLine(scn, "V1", "APSTATE", "1");
        LoadText(WithLine(scn, "V1", "DEPCOUNTER", "-1"));
    }
};

TEST_F(AutopilotStep, AboveTwoHundredTimesItOnlyZeroesTheGroups) {
    LoadDocked();
    StationBoomModule* b = Boom();
    world->runFor(20);
    struct Case {
        double warp;
        bool controls;
    } cases[] = {{200, true}, {200.5, false}, {1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warp);
        world->setTimeAcceleration(c.warp);
        b->SetThrusterGroupLevel(THGROUP_ATT_BANKLEFT, 0.7);
        b->SetThrusterGroupLevel(THGROUP_MAIN, 0.5);
        const VECTOR3 before = b->Controller().errors();
        const VECTOR3 prevBefore = b->Controller().previousErrors();
        world->step();
        // Controlling: the pilot's bank level is replaced by the controller's small ones. Not controlling:
        // every rotation thruster at 0.
        double sum = 0;
        for (int g = THGROUP_ATT_PITCHUP; g <= THGROUP_ATT_BANKRIGHT; ++g)
            sum += b->GetThrusterGroupLevel(static_cast<THGROUP_TYPE>(g));
        if (c.controls) {
            EXPECT_LT(b->GetThrusterGroupLevel(THGROUP_ATT_BANKLEFT), 0.5);
        } else {
            EXPECT_EQ(sum, 0.0);
        }
        EXPECT_EQ(b->GetThrusterGroupLevel(THGROUP_MAIN), 0.5);  // the main engine is the pilot's
        // The controller runs only when it controls: its previous errors are the errors before this step.
        if (c.controls) {
            // The errors of the attitude reached in this step.
            VECTOR3 X, Y, Z;
            b->HorizonRot({1, 0, 0}, X);
            b->HorizonRot({0, 1, 0}, Y);
            b->HorizonRot({0, 0, 1}, Z);
            double p = 0, q = 0;
            station::VerticalErrors(X, Y, Z, p, q);
            EXPECT_EQ(b->Controller().errors().x, p);
            EXPECT_EQ(b->Controller().errors().y, q);
            EXPECT_NE(b->Controller().errors().x, before.x);
            EXPECT_EQ(b->Controller().previousErrors().x, before.x);
        } else {
            EXPECT_EQ(b->Controller().errors().x, before.x);
            EXPECT_EQ(b->Controller().previousErrors().x, prevBefore.x);
        }
        b->SetThrusterGroupLevel(THGROUP_MAIN, 0);
    }
    EXPECT_EQ(oapiGetTimeAcceleration(), 1);  // the autopilot leaves the time acceleration alone
}

TEST_F(AutopilotStep, WithoutASunTheBankErrorIsZeroAndNothingIsLost) {
    std::string scn = ScenarioFile("DockingDocked.scn");
    scn = WithLine(scn, "V1", "DEPLOY", "1 1.0000");
    scn = WithLine(scn, "V1", "APSTATE", "1");
    world->setWorld("earth-nosun");
    LoadText(scn);
    StationBoomModule* b = Boom();
    world->runFor(600);
    EXPECT_EQ(b->SunDirection().y, 1.0);  // the controller's zero point
    EXPECT_EQ(b->SunXYNorm(), 1.0);
    EXPECT_EQ(b->Controller().errors().z, 0.0);
    EXPECT_TRUE(std::isfinite(b->Controller().errors().x));
    EXPECT_TRUE(std::isfinite(b->Controller().errors().y));
    // The long axis is held down along the local vertical (within the controller's lag at orbit rate).
    VECTOR3 z;
    b->HorizonRot({0, 0, 1}, z);
    EXPECT_LT(z.y, -std::cos(6 * OneDegree));
    const std::string saved = world->saveScenario();
    EXPECT_EQ(saved.find("nan"), std::string::npos);
    EXPECT_EQ(saved.find("inf"), std::string::npos);
    // A Sun vector on the x side with no y component (x / xyNorm exactly 1): bank error -pi/2, every error a
    // number. Without a Sun in the world the vector stays as set.
    b->SetSunDirectionForTest(Unit({1, 0, 0.1}));
    world->step();
    EXPECT_NEAR(b->Controller().errors().z, -Pi / 2, 1e-12);
    EXPECT_TRUE(std::isfinite(b->Controller().errors().x));
    EXPECT_TRUE(std::isfinite(b->Controller().errors().y));
    for (double l : b->Controller().levels()) EXPECT_TRUE(std::isfinite(l));
}

}  // namespace

namespace {

// ---- the thresholds inside the module
// ----------------------------------------------------------------------

TEST_F(AutopilotStep, ALevelAboveOnePercentIsFiringAndTheDisplaySaysWorking) {
    // Docked, boom out, autopilot on and its countdown over: the display shows the autopilot's status line.
    struct Case {
        double level;
        bool firing;
    } cases[] = {{0.0099999, false}, {0.01, false}, {0.0100001, true}, {1.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        SetUp();
        LoadCounted();
        StationBoomModule* b = Boom();
        ASSERT_EQ(b->AutopilotOn(), 1);
        b->SetGroupLevel(THGROUP_ATT_YAWLEFT, c.level);
        EXPECT_EQ(b->GetThrusterGroupLevel(THGROUP_ATT_YAWLEFT), c.level);
        EXPECT_EQ(b->ThrustersFiring(), c.firing);
        const auto texts = HudTexts();
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[1].text, c.firing ? "Status: WORKING..." : "Status: STANDBY");
    }
    // A level of exactly 0 changes nothing: neither the group nor the flag.
    SetUp();
    LoadCounted();
    StationBoomModule* b = Boom();
    b->SetGroupLevel(THGROUP_ATT_BANKLEFT, 0.5);
    b->SetGroupLevel(THGROUP_ATT_BANKLEFT, 0.0);
    EXPECT_EQ(b->GetThrusterGroupLevel(THGROUP_ATT_BANKLEFT), 0.5);
    EXPECT_TRUE(b->ThrustersFiring());
}

TEST_F(AutopilotStep, EachGimbalAxisStepsOnItsOwnByTheStepLengthToItsTarget) {
    Load(Orbiting("V1", "Zor2Varga", "  TUGSTATE 1\n", "90 0 180"), "V1");
    StationBoomModule* b = Boom();
    world->step();  // the step length of 0.1 s is the gimbal's step
    VECTOR3 r;
    b->GetThrusterRef(b->MainEngine(), r);
    ASSERT_EQ(r.z, -8.191);
    // A centre 0.5 degree off the engine axis in y (within reach, 2.5 steps away) and 5.7 degrees off it in
    // x (beyond reach, 5 steps to the stop): the two axes step on their own.
    const VECTOR3 cg{r.x + 10, r.y + 0.875, r.z + 100};
    const double n = std::sqrt(10 * 10 + 0.875 * 0.875 + 100 * 100);
    const double targetX = (1 - std::asin(0.875 / n) / OneDegree) / 2;
    ASSERT_GT(targetX, 0.2);
    ASSERT_LT(targetX, 0.3);
    const double xs[] = {0.4, 0.3, targetX, targetX, targetX, targetX};
    const double ys[] = {0.6, 0.7, 0.8, 0.9, 1.0, 1.0};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        b->GimbalMainEngine(cg);
        EXPECT_NEAR(b->GimbalX(), xs[i], 1e-12);
        EXPECT_NEAR(b->GimbalY(), ys[i], 1e-12);
        EXPECT_LE(b->GimbalY(), 1.0);
        EXPECT_EQ(b->GetAnimation(b->GimbalXAnimation()), b->GimbalX());
        EXPECT_EQ(b->GetAnimation(b->GimbalYAnimation()), b->GimbalY());
    }
    VECTOR3 d;
    b->GetThrusterDir(b->MainEngine(), d);
    const double ax = 2 * (targetX - 0.5) * OneDegree;
    EXPECT_NEAR(d.x, std::sin(OneDegree), 1e-12);  // the y state turns the thrust in x
    EXPECT_NEAR(d.y, -std::sin(ax), 1e-12);        // the x state in -y
}

}  // namespace

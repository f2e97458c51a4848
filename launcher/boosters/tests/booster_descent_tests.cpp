// The recovery autopilot's modes and the booster's drag and touchdown set-up, flown in the stand-in.
#include <cmath>
#include <string>

#include "booster_test_support.h"
#include "host/src/runtime/visuals.h"

using namespace booster_test;

namespace {

// Gives the vessel name that LoadOne looks up and the visuals are fetched by; type 2 yields
// TalvekA2_L1. The core part is fixed to L1, matching the block LoadOne writes.
std::string Name(int type) { return "TalvekA" + std::to_string(type) + "_L1"; }

class BoosterDescent : public BoosterWorld {
protected:
    // Loads a scenario holding this single booster and looks it up by name. Callers must check the
    // result for null before using it. The default type 2 is also the one the mesh tests ask for
    // with Name(2), so changing it here breaks that lookup.
    StrapOnBooster* LoadOne(const std::vector<std::string>& state, const std::vector<std::string>& keys,
                            int type = 2) {
        Load({BoosterBlock(type, "L1", state, keys)});
        return Booster(Name(type));
    }
};

// One step of the state machine: autopilot modes and chute stages by phase time, height, Mach number and
// the nose thrusters' propellant.
struct ModeCase {
    // Becomes the last part of the test name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    std::string what;
    // Metres, and metres per second with up positive: -100 is a descent, which the first chute
    // stage needs.
    double altitude, climb;
    bool level;
    std::vector<std::string> keys;
    // Expected after exactly one step, not at the end of a manoeuvre.
    int status, mode, chuteStage;
    // True where the transition sets the phase timer back to 0. A change of mode alone need not do
    // so: roll damping takes over at low propellant with the timer still running.
    bool timerRestarted;
};

class BoosterModes : public BoosterDescent, public ::testing::WithParamInterface<ModeCase> {};

// Loads a state just short of or just past one threshold, takes a single step and compares the
// status, mode, chute stage and timer. Several cases come in pairs on either side of a limit, so a
// shifted threshold fails one of the two.
TEST_P(BoosterModes, OneStep) {
    const ModeCase& c = GetParam();
    StrapOnBooster* b = LoadOne(FreeInAir(c.altitude, c.climb, c.level), c.keys);
    ASSERT_NE(b, nullptr);
    // Read after loading, so that it holds the value T_MARKER gave and the step's own increase can
    // be measured.
    const double before = b->phaseTimer;
    world->step();
    EXPECT_EQ(b->mainStatus, c.status);
    EXPECT_EQ(b->autopilotMode, c.mode);
    EXPECT_EQ(b->chuteStage, c.chuteStage);
    // A restarted timer must read 0 at the end of the step, not one step length. Otherwise it has
    // grown by the step of 0.02 s.
    if (c.timerRestarted)
        EXPECT_DOUBLE_EQ(b->phaseTimer, 0.0);
    else
        EXPECT_NEAR(b->phaseTimer, before + 0.02, 1e-9);
}

// The markers sit within one step of their limits, because the timer advances before it is
// compared. With T_MARKER 9.97 the step reaches 9.99 and rate damping holds; with 9.99 it reaches
// 10.01 and the nose turns into the airflow. In the same way 14.97 reaches 14.99, short of the 15
// s the chutes wait for, and 29.99 reaches 30.01, past the split. The propellant cases do the same
// around a half (0.51 and 0.49) and a quarter (0.26 and 0.24).
INSTANTIATE_TEST_SUITE_P(
    Transitions, BoosterModes,
    ::testing::Values(
        ModeCase{"RateDampingHeld",
                 80000,
                 -100,
                 false,
                 {"MAINSTATUS 4", "APSTATUS 3", "T_MARKER 9.97"},
                 4,
                 3,
                 0,
                 false},
        ModeCase{"NoseIntoAirflowAfter10s",
                 80000,
                 -100,
                 false,
                 {"MAINSTATUS 4", "APSTATUS 3", "T_MARKER 9.99"},
                 4,
                 1,
                 0,
                 true},
        ModeCase{"NoseIntoAirflowHeld",
                 80000,
                 -100,
                 false,
                 {"MAINSTATUS 4", "APSTATUS 1", "PRPLEVEL 4:0.51"},
                 4,
                 1,
                 0,
                 false},
        ModeCase{"RollDampingBelowHalfRcs",
                 80000,
                 -100,
                 false,
                 {"MAINSTATUS 4", "APSTATUS 1", "PRPLEVEL 4:0.49"},
                 4,
                 2,
                 0,
                 false},
        ModeCase{"ChutesBelow65km",
                 64000,
                 -100,
                 false,
                 {"MAINSTATUS 4", "APSTATUS 1", "T_MARKER 15"},
                 5,
                 2,
                 0,
                 false},
        ModeCase{"NoChutesAbove65km",
                 66000,
                 -100,
                 false,
                 {"MAINSTATUS 4", "APSTATUS 1", "T_MARKER 15"},
                 4,
                 1,
                 0,
                 false},
        ModeCase{"NoChutesBefore15s",
                 64000,
                 -100,
                 false,
                 {"MAINSTATUS 4", "APSTATUS 2", "T_MARKER 14.97"},
                 4,
                 2,
                 0,
                 false},
        ModeCase{"PassiveBelowQuarterRcs",
                 60000,
                 100,
                 false,
                 {"MAINSTATUS 5", "APSTATUS 2", "PRPLEVEL 4:0.24"},
                 5,
                 5,
                 0,
                 false},
        ModeCase{"RollDampingHeldInChutes",
                 60000,
                 100,
                 false,
                 {"MAINSTATUS 5", "APSTATUS 2", "PRPLEVEL 4:0.26"},
                 5,
                 2,
                 0,
                 false},
        ModeCase{"FirstStageDescendingBelow58km",
                 57000,
                 -100,
                 false,
                 {"MAINSTATUS 5", "APSTATUS 2"},
                 5,
                 2,
                 1,
                 true},
        ModeCase{"NoFirstStageClimbing", 57000, 100, false, {"MAINSTATUS 5", "APSTATUS 2"}, 5, 2, 0, false},
        ModeCase{"SecondStageBelowMach3",
                 30000,
                 -500,
                 false,
                 {"MAINSTATUS 5", "CHUTESTATUS 1", "T_MARKER 10"},
                 5,
                 0,
                 2,
                 true},
        ModeCase{"NoSecondStageAboveMach3",
                 30000,
                 -1200,
                 false,
                 {"MAINSTATUS 5", "CHUTESTATUS 1", "T_MARKER 10"},
                 5,
                 0,
                 1,
                 false},
        ModeCase{"ThirdStageBelow5km",
                 4900,
                 -80,
                 false,
                 {"MAINSTATUS 5", "CHUTESTATUS 2", "T_MARKER 10"},
                 5,
                 0,
                 3,
                 true},
        // The third stage holds the autopilot passive at every pre-step.
        ModeCase{"LandingBelow3500m",
                 3400,
                 -30,
                 false,
                 {"MAINSTATUS 5", "CHUTESTATUS 3", "T_MARKER 9.99"},
                 6,
                 5,
                 4,
                 true},
        ModeCase{"OffWithoutRcs",
                 80000,
                 -100,
                 false,
                 {"MAINSTATUS 4", "APSTATUS 1", "PRPLEVEL 4:0"},
                 4,
                 0,
                 0,
                 false},
        ModeCase{"OffBelow5m", 8, -1, true, {"MAINSTATUS 4", "APSTATUS 3"}, 4, 0, 0, false},
        ModeCase{
            "InnerAloneSplitsByItself", 60000, 100, false, {"MAINSTATUS 3", "T_MARKER 29.99"}, 4, 0, 0, true},
        ModeCase{"LandedAtOnceWithoutRecovery",
                 80000,
                 -100,
                 false,
                 {"MAINSTATUS 4", "REUSABLE_BOOSTERS 0"},
                 7,
                 0,
                 0,
                 false}),
    [](const auto& info) { return info.param.what; });

// The chute and gear meshes: shown when the descent needs them, and again after loading.
struct MeshCase {
    // Test name suffix, under the same rules as in ModeCase.
    std::string what;
    std::vector<std::string> state;
    std::vector<std::string> keys;
    // Taken before any step, so these check what loading alone restores from the saved status and
    // chute stage.
    WORD chuteLoaded, gearLoaded;  // after loading
    int status;                    // after one step
    WORD chuteStep, gearStep;
};

class BoosterMeshVisibility : public BoosterDescent, public ::testing::WithParamInterface<MeshCase> {};

// Checks the visibility twice, once straight after loading and once after a step, because a loaded
// booster must show the right meshes without waiting for a transition to switch them.
TEST_P(BoosterMeshVisibility, LoadThenStep) {
    const MeshCase& c = GetParam();
    StrapOnBooster* b = LoadOne(c.state, c.keys);
    ASSERT_NE(b, nullptr);
    // Fetched once and read again after the step. The mesh indices come from the booster itself,
    // so the test does not depend on the order in which meshes are added.
    const hl::VisualState* vis = world->visuals(Name(2));
    ASSERT_NE(vis, nullptr);
    EXPECT_EQ(vis->meshes[b->chuteMesh].visibility, c.chuteLoaded);
    EXPECT_EQ(vis->meshes[b->gearMesh].visibility, c.gearLoaded);
    world->step();
    EXPECT_EQ(b->mainStatus, c.status);
    EXPECT_EQ(vis->meshes[b->chuteMesh].visibility, c.chuteStep);
    EXPECT_EQ(vis->meshes[b->gearMesh].visibility, c.gearStep);
}

// A cockpit-only mesh is not drawn in external views, so this flag hides it from outside.
constexpr WORD Hidden = MESHVIS_COCKPIT;
constexpr WORD Shown = MESHVIS_EXTERNAL;

// Chute stage and status both matter. Status 6 reached from the chutes shows chute and gear, while
// status 6 loaded with no chute stage shows neither. Status 7 likewise shows both with CHUTESTATUS
// 5 and none without it. A booster loaded on the ground in status 5 goes to 7 in one step and
// loses its chutes.
INSTANTIATE_TEST_SUITE_P(
    ChutesAndGear, BoosterMeshVisibility,
    ::testing::Values(
        MeshCase{"SingleFlightIntoChutes",
                 FreeInAir(64000, -100),
                 {"MAINSTATUS 4", "T_MARKER 15"},
                 Hidden,
                 Hidden,
                 5,
                 Shown,
                 Hidden},
        MeshCase{"ChutesLoaded", FreeInAir(60000, 100), {"MAINSTATUS 5"}, Shown, Hidden, 5, Shown, Hidden},
        MeshCase{"ChutesOnTheGround",
                 Landed(),
                 {"MAINSTATUS 5", "CHUTESTATUS 2"},
                 Shown,
                 Hidden,
                 7,
                 Hidden,
                 Hidden},
        MeshCase{"ChutesIntoLanding",
                 FreeInAir(3400, -30),
                 {"MAINSTATUS 5", "CHUTESTATUS 3", "T_MARKER 9.99"},
                 Shown,
                 Hidden,
                 6,
                 Shown,
                 Shown},
        MeshCase{"LandingWithoutChutes",
                 FreeInAir(3000, -30),
                 {"MAINSTATUS 6"},
                 Hidden,
                 Hidden,
                 6,
                 Hidden,
                 Hidden},
        MeshCase{
            "LandedUnderChutes", Landed(), {"MAINSTATUS 7", "CHUTESTATUS 5"}, Shown, Shown, 7, Shown, Shown},
        MeshCase{"LandedWithoutChutes", Landed(), {"MAINSTATUS 7"}, Hidden, Hidden, 7, Hidden, Hidden}),
    [](const auto& info) { return info.param.what; });

// Roll damping stops the roll and leaves pitch and yaw alone: the yaw thrusters stay idle and the transverse
// rate of the symmetric body keeps its size.
TEST_F(BoosterDescent, RollDampingStopsTheRollOnly) {
    // Starts with 2, 3 and 6 degrees per second about the three axes. From 90 km at zero climb the
    // booster stays far above 65 km for the whole run, so the chute phase cannot begin and change
    // the mode.
    StrapOnBooster* b =
        LoadOne(FreeInAir(90000, 0), {"MAINSTATUS 4", "APSTATUS 2", "VROT 2 3 6", "PRPLEVEL 0:0.02"});
    ASSERT_NE(b, nullptr);
    // VROT is in degrees while GetAngularVel reports radians: the hypotenuse of 2 and 3 is about
    // 3.61 degrees, or 0.063 rad per second.
    const double transverse = std::hypot(2.0, 3.0) * RAD;
    for (int i = 0; i < 500; ++i) {
        world->step();
        // Checked at every step, since a short pulse would not show in the final state. The step
        // index in the message tells when it happened.
        ASSERT_EQ(b->GetThrusterLevel(b->rcsThrusters[4]), 0.0) << i;
        ASSERT_EQ(b->GetThrusterLevel(b->rcsThrusters[5]), 0.0) << i;
    }
    VECTOR3 w;
    b->GetAngularVel(w);
    EXPECT_LT(std::fabs(w.z), 0.001);
    // While the body rolls, the transverse rate turns in the body's own axes and moves between x
    // and y. Only its size can be compared, here within one percent.
    EXPECT_NEAR(std::hypot(w.x, w.y), transverse, 0.01 * transverse);
    EXPECT_EQ(b->autopilotMode, BoosterAutopilotMode::RollDamping);
}

// Touchdown points: the booster rests 2.6 m above the ground with its gear stowed, 4.598 m with it down.
TEST_F(BoosterDescent, TouchdownSets) {
    // The gear state decides the height, not how far the gear has travelled: GEARS 3 0.5 must
    // already rest at 4.598 m, where a blend by position would give 3.599 m.
    struct Case {
        std::string gears;
        double height;
    };
    for (const Case& c : {Case{"GEARS 0 0", 2.6}, Case{"GEARS 3 0.5", 4.598}, Case{"GEARS 1 1", 4.598}}) {
        // Every case loads a booster of the same name, so each one starts over.
        Restart();
        StrapOnBooster* b = LoadOne(Landed(), {"MAINSTATUS 7", c.gears});
        ASSERT_NE(b, nullptr) << c.gears;
        world->step(3);
        // Contact is checked along with the height, as a booster hovering at the right altitude
        // would otherwise pass.
        EXPECT_TRUE(b->GroundContact()) << c.gears;
        EXPECT_NEAR(b->GetAltitude(), c.height, 1e-3) << c.gears;
    }
}

// Each drag element holds a falling booster at the speed its area gives: v = sqrt(2 m g / (rho A)).
TEST_F(BoosterDescent, DragElementsByArea) {
    // Pairs a drag element with the area its factor of 1 must stand for. Speed goes with the
    // inverse root of the area: stage 2 has about 63 times the area of stage 0 and falls about 8
    // times slower. Elements 2 and 3 share one area.
    struct Case {
        int element;  // -1 body, 0..3 chute stages
        double area;
    };
    const Case cases[] = {{-1, 50}, {0, 84.822}, {1, 305.3619}, {2, 5372.1208}, {3, 5372.1208}};
    for (const Case& c : cases) {
        Restart();
        // Landed status without recovery: nothing but the fall.
        StrapOnBooster* b =
            LoadOne(FreeInAir(3000, -10), {"MAINSTATUS 7", "REUSABLE_BOOSTERS 0", "PRPLEVEL 0:0"}, 1);
        ASSERT_NE(b, nullptr);
        // Switches the body's drag off when a chute stage is measured, so that its area does not
        // add to the stage's.
        b->bodyDragFactor = c.element < 0 ? 1.0 : 0.0;
        if (c.element >= 0) b->chuteDragFactors[c.element] = 1.0;
        // Gravity at the booster's height from the Earth's gravitational parameter and mean
        // radius, about 9.81 m/s² at 3000 m.
        const double g = 3.986004399688e14 / std::pow(6371010.0 + b->GetAltitude(), 2);
        // This first load only supplies the mass and air density for the formula; the speed has to
        // be known before the scenario that starts with it can be written.
        const double terminal = std::sqrt(2 * b->GetMass() * g / (b->GetAtmDensity() * c.area));
        // Start at that speed and check it holds.
        Restart();
        // The reload makes a new booster, so the drag factors must be set on it again.
        b = LoadOne(FreeInAir(3000, -terminal), {"MAINSTATUS 7", "REUSABLE_BOOSTERS 0", "PRPLEVEL 0:0"}, 1);
        ASSERT_NE(b, nullptr);
        b->bodyDragFactor = c.element < 0 ? 1.0 : 0.0;
        if (c.element >= 0) b->chuteDragFactors[c.element] = 1.0;
        world->runFor(2);
        // Worked out anew from the density at the lower height reached after 2 s. The earlier g is
        // kept, because the drop is tiny against the Earth's radius.
        const double expected = std::sqrt(2 * b->GetMass() * g / (b->GetAtmDensity() * c.area));
        VECTOR3 v;
        b->GetHorizonAirspeedVector(v);
        // The horizon frame has y upwards, so a fall is negative. The speed trails the slowly
        // changing equilibrium, hence a margin of 2 percent.
        EXPECT_NEAR(-v.y, expected, 0.02 * expected) << c.element;
    }
}

}  // namespace

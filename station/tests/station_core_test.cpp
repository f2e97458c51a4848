// The station core module in the stand-in: set-up, scenario keys, release countdown, panels and Sun tracking.
#include <cmath>
#include <limits>

#include "station_fixture.h"

using namespace stationtest;

namespace {

constexpr double Deg = 0.017453292519943278;

std::string CoreBlock(const std::string& lines, const std::string& name = "S1") {
    return Orbiting(name, "Zor2", lines, "-90 0 0");
}

double WrapHalf(double e) {
    e -= std::floor(e);
    return e > 0.5 ? e - 1.0 : e;
}

class CoreModule : public StationWorld {};

TEST_F(CoreModule, ClassSetUpPortsAttachmentBeaconsAndAnimations) {
    Load(CoreBlock(""), "S1");
    StationCoreModule* s = Core();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetSize(), 35);
    EXPECT_EQ(s->GetEmptyMass(), 80499);
    struct Port {
        VECTOR3 pos, dir, rot;
    } ports[] = {
        {{0, 0, 19.37}, {0, 0, 1}, {0, 1, 0}},        {{0, 0, -13.91}, {0, 0, -1}, {0, 1, 0}},
        {{1.895, 0, 17.48}, {1, 0, 0}, {0, 0, 1}},    {{-1.895, 0, 17.48}, {-1, 0, 0}, {0, 0, 1}},
        {{0, 1.895, 17.48}, {0, 1, 0}, {0, 0, 1}},    {{0, -1.895, 17.48}, {0, -1, 0}, {0, 0, 1}},
        {{2.195, 0, -11.363}, {1, 0, 0}, {0, 0, -1}}, {{-2.195, 0, -11.363}, {-1, 0, 0}, {0, 0, -1}},
    };
    ASSERT_EQ(s->DockCount(), 8u);
    for (UINT i = 0; i < 8; ++i) {
        VECTOR3 p, d, r;
        s->GetDockParams(s->GetDockHandle(i), p, d, r);
        EXPECT_EQ(p.x, ports[i].pos.x) << i;
        EXPECT_EQ(p.y, ports[i].pos.y) << i;
        EXPECT_EQ(p.z, ports[i].pos.z) << i;
        EXPECT_EQ(d.x + 2 * d.y + 4 * d.z, ports[i].dir.x + 2 * ports[i].dir.y + 4 * ports[i].dir.z) << i;
        EXPECT_EQ(r.x + 2 * r.y + 4 * r.z, ports[i].rot.x + 2 * ports[i].rot.y + 4 * ports[i].rot.z) << i;
    }
    const hl::PhysState& ps = Phys("S1");
    EXPECT_EQ(ps.cameraOffset.z, 10);
    EXPECT_EQ(ps.rotDrag.y, 0.2);
    EXPECT_EQ(ps.rotDrag.z, 0.05);
    EXPECT_TRUE(ps.transponder);
    EXPECT_EQ(ps.navRadios, 4);
    EXPECT_EQ(ps.touchdown[0].z, 10);
    EXPECT_EQ(ps.touchdown[2].x, 1.5);
    ASSERT_EQ(s->AttachmentCount(true), 1u);
    ATTACHMENTHANDLE a = s->GetAttachmentHandle(true, 0);
    EXPECT_STREQ(s->GetAttachmentId(a), "ZOR2C");
    VECTOR3 p, d, r;
    s->GetAttachmentParams(a, p, d, r);
    EXPECT_EQ(p.z, -13.164);
    EXPECT_EQ(d.z, -1);
    EXPECT_EQ(r.y, 1);

    const hl::VisualState& vis = Visuals("S1");
    ASSERT_EQ(vis.meshes.size(), 1u);
    EXPECT_EQ(vis.meshes[0].name.find("zor2_core") != std::string::npos ||
                  vis.meshes[0].name.find("Zor2_core") != std::string::npos,
              true)
        << vis.meshes[0].name;
    ASSERT_EQ(vis.beacons.size(), 4u);
    const double xs[4] = {-2.6, -1.3, 2.6, 1.3}, zs[4] = {-13.2, 18.8, -13.2, 18.8};
    for (int i = 0; i < 4; ++i) {
        const BEACONLIGHTSPEC* b = vis.beacons[i];
        EXPECT_EQ(b->shape, BEACONSHAPE_STAR);
        EXPECT_EQ(b->pos->x, xs[i]);
        EXPECT_EQ(b->pos->z, zs[i]);
        EXPECT_EQ(b->col->x, i < 2 ? 1.0 : 0.1) << i;  // red, red, green, green
        EXPECT_EQ(b->size, 0.3);
        EXPECT_FALSE(b->active);
    }

    // Two animations and 28 components: 27 unfold the panels, one turns the wings.
    ASSERT_EQ(vis.animations.size(), 2u);
    const auto& unfold = vis.animations[s->PanelAnimation()].components;
    const auto& turn = vis.animations[s->RotationAnimation()].components;
    ASSERT_EQ(unfold.size(), 27u);
    ASSERT_EQ(turn.size(), 1u);
    auto comp = [&](int i) -> const hl::AnimComponent& { return vis.components.at(unfold[i]); };
    // A1, A2 (mast) and the A3..A7 chain under the mast.
    EXPECT_EQ(comp(0).parent, 0u);
    EXPECT_EQ(comp(1).groups.size(), 15u);
    EXPECT_EQ(comp(2).parent, unfold[1]);
    EXPECT_EQ(comp(6).parent, unfold[5]);
    struct Leaf {
        int index;
        double refX, refY, degrees;
        size_t groups;
        int parent;
    } leaves[] = {
        {7, -1.849, 0, -90, 3, 1},                     // L0 under the mast
        {8, -1.893, -1.684, 180, 5, 7},                // L1
        {9, -1.978, 1.684, -180, 5, 8},                // L2
        {16, -1.893 - 0.085 * 8, -1.684, 180, 3, 15},  // L9
        {17, 1.849, 0, 90, 3, 1},                      // R0
        {18, 1.893, -1.684, -180, 5, 17},              // R1
        {19, 1.978, 1.684, 180, 5, 18},                // R2
    };
    for (const Leaf& l : leaves) {
        SCOPED_TRACE(l.index);
        const hl::AnimComponent& c = comp(l.index);
        EXPECT_NEAR(c.ref.x, l.refX, 1e-12);
        EXPECT_EQ(c.ref.y, l.refY);
        EXPECT_EQ(c.ref.z, 9.734);
        EXPECT_EQ(c.axis.z, 1);
        EXPECT_NEAR(c.angle, l.degrees * Deg, 1e-6);
        EXPECT_EQ(c.groups.size(), l.groups);
        EXPECT_EQ(c.parent, unfold[l.parent]);
        EXPECT_EQ(c.state0, 0.55);
        EXPECT_EQ(c.state1, 1.0);
    }
    const hl::AnimComponent& wings = vis.components.at(turn[0]);
    EXPECT_EQ(wings.groups.size(), 96u);
    EXPECT_NEAR(wings.angle, 2 * 3.14159265358979, 1e-6);
    EXPECT_EQ(wings.axis.x, 1);
    EXPECT_EQ(wings.ref.y, -6.93);
}

TEST_F(CoreModule, LoadedPanelsAreClosedUntilTheModuleIsDeployed) {
    struct Case {
        const char* lines;
        int release, panel;
        double position, counter, rotation;
    } cases[] = {
        {"  TUGSTATE 1\n  DEPLOY 1 1.0\n", 1, 0, 0.0, 60, 0},
        {"  TUGSTATE 2\n  DEPLOY 1 1.0\n  DEPCOUNTER 0\n", 2, 1, 1.0, 0, 0},
        {"  TUGSTATE 2\n  DEPLOY 3 0.4\n  SPROTATE 0.75\n", 2, 3, 0.4, 60, 0.75},
        {"  TUGSTATE 0\n  DEPLOY 2 0.5\n  DEPCOUNTER 12.5\n", 0, 0, 0.0, 12.5, 0},
        // Values that cannot be used keep what the module had; a whole number of turns is no turn. Deployed
        // without a usable position: the panels stand where Deployed has them.
        {"  TUGSTATE 2\n  DEPLOY 1 nan\n  DEPCOUNTER inf\n  SPROTATE 2.25\n", 2, 1, 1.0, 60, 0.25},
        {"  tugstate 2\n  deploy 1 7\n  sprotate -0.25\n", 2, 1, 1.0, 60, 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        SetUp();
        Load(CoreBlock(c.lines), "S1");
        StationCoreModule* s = Core();
        EXPECT_EQ(s->releaseStateCode(), c.release);
        EXPECT_EQ(s->panelStateCode(), c.panel);
        EXPECT_EQ(s->PanelPosition(), c.position);
        EXPECT_EQ(s->DeployCounter(), c.counter);
        EXPECT_DOUBLE_EQ(s->PanelRotation(), c.rotation);
        EXPECT_EQ(s->GetAnimation(s->PanelAnimation()), c.position);
        // Configuration by panel state.
        VECTOR3 pmi;
        s->GetPMI(pmi);
        const bool open = c.panel == 1 || c.panel == 3;
        EXPECT_EQ(pmi.y, open ? 107.1 : 73.4);
        EXPECT_EQ(s->BeaconsOn(), open);
    }
}

TEST_F(CoreModule, EveryScenarioKeyRoundTripsInEveryState) {
    for (int release = 0; release <= 2; ++release)
        for (int panel = 0; panel <= 3; ++panel) {
            SCOPED_TRACE(std::to_string(release) + " " + std::to_string(panel));
            SetUp();
            char lines[256];
            std::snprintf(lines, sizeof lines,
                          "  DEPLOY %d 0.3750\n  TUGSTATE %d\n  SPROTATE 0.625\n  DEPCOUNTER 17.25\n", panel,
                          release);
            Load(CoreBlock(lines), "S1");
            std::vector<std::string> saved = Saved("S1");
            const int expectPanel = release == 2 ? panel : 0;
            char deploy[32];
            std::snprintf(deploy, sizeof deploy, "%d %0.4f", expectPanel, release == 2 ? 0.375 : 0.0);
            EXPECT_EQ(KeyValue(saved, "DEPLOY"), deploy);
            EXPECT_EQ(KeyValue(saved, "TUGSTATE"), std::to_string(release));
            EXPECT_EQ(KeyValue(saved, "SPROTATE"), "0.625000");
            EXPECT_EQ(KeyValue(saved, "DEPCOUNTER"), "17.250000");
            // The module's keys follow the host's lines, in their order.
            std::vector<std::string> own;
            for (const std::string& l : saved)
                for (const char* k : {"DEPLOY ", "TUGSTATE ", "SPROTATE ", "DEPCOUNTER "})
                    if (l.rfind(k, 0) == 0) own.push_back(k);
            ASSERT_EQ(own.size(), 4u);
            EXPECT_EQ(own[0], "DEPLOY ");
            EXPECT_EQ(own[3], "DEPCOUNTER ");
            EXPECT_EQ(saved.back().rfind("DEPCOUNTER ", 0), 0u);
            // Loading what was saved gives the same block again.
            std::string again = world->saveScenario();
            SetUp();
            LoadText(again);
            EXPECT_EQ(Saved("S1"), saved);
        }
}

TEST_F(CoreModule, ReleasedFromItsCarrierItCountsDownThenUnfoldsAndTracksTheSun) {
    Load(Orbiting("C1", "Payload", "", "0 0 0", -60) + CoreBlock("  DEPCOUNTER 5\n"), "S1");
    VESSEL* carrier = world->iface("C1");
    StationCoreModule* s = Core();
    ATTACHMENTHANDLE hold = carrier->CreateAttachment(false, {0, 0, 2}, {0, 0, 1}, {0, 1, 0}, "ZOR2C");
    ASSERT_TRUE(carrier->AttachChild(world->vessel("S1"), hold, s->GetAttachmentHandle(true, 0)));
    world->runFor(30);
    // Held while attached: the counter stays at the full 60 s.
    EXPECT_EQ(s->releaseStateCode(), 0);
    EXPECT_EQ(s->DeployCounter(), 60);
    ASSERT_TRUE(carrier->DetachChild(hold, 0.1));
    world->runFor(59.85);
    EXPECT_EQ(s->releaseStateCode(), 1);
    EXPECT_NEAR(s->DeployCounter(), 0.15, 0.11);
    EXPECT_FALSE(s->BeaconsOn());
    world->runFor(0.3);
    EXPECT_EQ(s->releaseStateCode(), 2);
    EXPECT_EQ(s->panelStateCode(), static_cast<int>(PanelState::Opening));
    EXPECT_TRUE(s->BeaconsOn());
    // Unfolding at 0.02 per second: 50 s to the end stop, Deployed one step after it.
    world->runFor(25);
    EXPECT_NEAR(s->PanelPosition(), 0.5, 0.01);
    EXPECT_EQ(s->GetAnimation(s->PanelAnimation()), s->PanelPosition());
    while (s->PanelPosition() < 1.0 && world->simTime() < 200) world->step();
    EXPECT_NEAR(world->simTime(), 30 + 60 + 50, 0.35);
    EXPECT_EQ(s->panelStateCode(), static_cast<int>(PanelState::Opening));
    world->step();
    EXPECT_EQ(s->panelStateCode(), static_cast<int>(PanelState::Deployed));
    // Then the wings turn toward the Sun: the target follows its direction in the y-z plane.
    world->runFor(60);
    double expected = 0;
    const VECTOR3& sun = s->SunDirection();
    ASSERT_TRUE(station::PanelTargetFor(sun.y, sun.z, std::hypot(sun.y, sun.z), expected));
    EXPECT_NEAR(s->RotationTarget(), expected, 1e-9);
    EXPECT_NEAR(WrapHalf(s->PanelRotation() - s->RotationTarget()), 0, 1e-9);
    // Attached again, even deployed, it goes back to the carrier's state; the panels stay as they are.
    ASSERT_TRUE(carrier->AttachChild(world->vessel("S1"), hold, s->GetAttachmentHandle(true, 0)));
    world->step();
    EXPECT_EQ(s->releaseStateCode(), 0);
    EXPECT_EQ(s->DeployCounter(), 60);
    EXPECT_EQ(s->PanelPosition(), 1.0);
    // A countdown that would end in the step in which the module is attached again: the attachment comes
    // first.
    ASSERT_TRUE(carrier->DetachChild(hold, 0.1));
    world->runFor(59.85);
    ASSERT_EQ(s->releaseStateCode(), 1);
    ASSERT_LT(s->DeployCounter(), 0.1 + 1e-9);  // this step's 0.1 s would end it
    ASSERT_TRUE(carrier->AttachChild(world->vessel("S1"), hold, s->GetAttachmentHandle(true, 0)));
    world->step();
    EXPECT_EQ(s->releaseStateCode(), 0);
    EXPECT_EQ(s->DeployCounter(), 60);
}

TEST_F(CoreModule, WingsTrackATurningSunByTheShorterWayAtNoMoreThanTheirRate) {
    Load(CoreBlock("  TUGSTATE 2\n  DEPLOY 1 1.0\n"), "S1");
    // x axis across the ecliptic, so the Sun turns in the module's y-z plane; 0.02 revolutions per second
    // about x, slower than the wings' 0.03.
    const double v = std::sqrt(Mu / OrbitRadius);
    ASSERT_TRUE(world->placeFree("S1", {OrbitRadius, 0, 0}, {0, 0, v}, MATRIX3{0, 1, 0, 1, 0, 0, 0, 0, -1},
                                 {0.02 * 2 * 3.14159265358979, 0, 0}));
    StationCoreModule* s = Core();
    const double maxStep = 0.03 * 0.1;
    int wraps = 0;
    double previous = s->PanelRotation();
    for (int i = 0; i < 1200; ++i) {
        world->step();
        const double r = s->PanelRotation();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        const double moved = WrapHalf(r - previous);
        EXPECT_LE(std::fabs(moved), maxStep + 1e-12) << i;
        if (std::fabs(r - previous) > 0.5) ++wraps;
        if (i > 600) {
            EXPECT_NEAR(WrapHalf(r - s->RotationTarget()), 0, 1e-9) << i;  // caught up: on target
        }
        previous = r;
    }
    EXPECT_GE(wraps, 2);  // 2.4 turns of the Sun in 120 s
    // The shorter way from 0 toward a target on the other half of the circle goes backwards through 1.
    SetUp();
    Load(CoreBlock("  TUGSTATE 2\n  DEPLOY 1 1.0\n"), "S1");
    s = Core();
    world->step();
    const double e = WrapHalf(s->RotationTarget());
    EXPECT_NEAR(WrapHalf(s->PanelRotation()), e > 0 ? std::min(e, maxStep) : std::max(e, -maxStep), 1e-12);
}

TEST_F(CoreModule, PanelTargetOfTheSunOnTheAxesAndPastRounding) {
    struct Case {
        double y, z, norm;
        bool known;
        double target;
    } cases[] = {
        {1, 0, 1, true, 0.25},                          // exactly on +y
        {std::nextafter(1.0, 2.0), 0, 1, true, 0.25},   // y / norm rounds past 1
        {-std::nextafter(1.0, 2.0), 0, 1, true, 0.75},  // and past -1
        {0, 1, 1, true, 0.5},                           // +z
        {0, -1, 1, true, 1.0},                          // -z: (2 pi - pi / 2) / 2 pi + 0.25
        {0, 0, 0, false, 0},                            // on the x axis: no direction
        {std::nan(""), 0, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        double t = -7;
        EXPECT_EQ(station::PanelTargetFor(c.y, c.z, c.norm, t), c.known);
        if (c.known) {
            EXPECT_NEAR(t, c.target, 1e-15);
        } else {
            EXPECT_EQ(t, -7);
        }
    }
    // From 0.9 toward 1.2 the wings turn forward by 0.3 through 1 into the 0.0-0.2 range.
    double r = 0.9;
    for (int i = 0; i < 200; ++i) r = station::RotatePanels(r, 1.2, 0.003);
    EXPECT_NEAR(r, 0.2, 1e-12);
    EXPECT_EQ(station::RotatePanels(0.9, 1.2, 0.003), 0.903);
}

TEST_F(CoreModule, DeployedWithTheSunOnItsYAxisTheWingsSettleAtAQuarterTurn) {
    // The module's y axis toward the Sun (MJD 51544.5: the Sun lies along (0.1801, 0, -0.9836) from Earth).
    const double sx = 0.18010164163354483, sz = -0.9836480054780278;
    Load(CoreBlock("  TUGSTATE 2\n  DEPLOY 1 1.0\n  SPROTATE 0.9\n"), "S1");
    const double v = std::sqrt(Mu / OrbitRadius);
    // Columns: x = global y, y = the Sun, z = x cross y.
    ASSERT_TRUE(
        world->placeFree("S1", {OrbitRadius, 0, 0}, {0, 0, v}, MATRIX3{0, sx, sz, 1, 0, 0, 0, sz, -sx}));
    world->runFor(20);
    StationCoreModule* s = Core();
    // 0.25, or 1.25 with the Sun a hair below the y axis (the same place; the rotation wraps the difference).
    EXPECT_NEAR(WrapHalf(s->RotationTarget() - 0.25), 0, 1e-4);
    EXPECT_NEAR(WrapHalf(s->PanelRotation() - s->RotationTarget()), 0, 1e-12);  // settled
    EXPECT_NEAR(s->PanelRotation(), 0.25, 1e-4);
}

TEST_F(CoreModule, WithoutASunNothingTurnsAndNoNumberIsLost) {
    for (const char* rotation : {"0", "0.3"}) {
        SCOPED_TRACE(rotation);
        SetUp();
        Load(CoreBlock(std::string("  TUGSTATE 2\n  DEPLOY 1 1.0\n  SPROTATE ") + rotation + "\n"), "S1",
             "  WORLD earth-nosun\n");
        StationCoreModule* s = Core();
        world->runFor(20);
        EXPECT_FALSE(s->SunKnown());
        // The wings go to their rest at 0 and stay there: no target from a Sun that was never found.
        EXPECT_EQ(s->RotationTarget(), 0.0);
        EXPECT_EQ(s->PanelRotation(), 0.0);
        world->runFor(10);
        EXPECT_EQ(s->PanelRotation(), 0.0);
        const std::string saved = world->saveScenario();
        EXPECT_EQ(saved.find("nan"), std::string::npos);
        EXPECT_EQ(KeyValue(BlockLines(saved, "S1"), "SPROTATE"), "0.000000");
    }
}

TEST_F(CoreModule, DFoldsAndUnfoldsOnlyWhileDeployed) {
    Load(CoreBlock("  TUGSTATE 1\n  DEPCOUNTER 1\n"), "S1");
    StationCoreModule* s = Core();
    // Counting down: consumed, nothing changes.
    EXPECT_EQ(world->pressKey(OAPI_KEY_D), 1);
    EXPECT_EQ(s->panelStateCode(), 0);
    EXPECT_EQ(world->pressKey(OAPI_KEY_D, true), 0);
    EXPECT_EQ(world->pressKey(OAPI_KEY_D, false, true), 0);
    EXPECT_EQ(world->pressKey(OAPI_KEY_V), 0);
    world->runFor(1.2);
    ASSERT_EQ(s->releaseStateCode(), 2);
    ASSERT_EQ(s->panelStateCode(), static_cast<int>(PanelState::Opening));
    world->runFor(10);
    const double position = s->PanelPosition();
    EXPECT_GT(position, 0.1);
    // Opening becomes Closing and back; each way first turns the wings back to 0.
    struct Press {
        PanelState before, after;
    } presses[] = {{PanelState::Opening, PanelState::Closing}, {PanelState::Closing, PanelState::Opening}};
    for (const Press& p : presses) {
        ASSERT_EQ(s->panelStateCode(), static_cast<int>(p.before));
        EXPECT_EQ(world->pressKey(OAPI_KEY_D), 1);
        EXPECT_EQ(s->panelStateCode(), static_cast<int>(p.after));
        EXPECT_EQ(s->RotationTarget(), 0.0);
    }
    world->runFor(60);
    ASSERT_EQ(s->panelStateCode(), static_cast<int>(PanelState::Deployed));
    world->runFor(30);  // wings turned toward the Sun
    const double turned = s->PanelRotation();
    ASSERT_GT(std::fabs(WrapHalf(turned)), 0.01);
    // Deployed and turned: Closing at once, but the panels fold only once the wings are back at exactly 0.
    EXPECT_EQ(world->pressKey(OAPI_KEY_D), 1);
    EXPECT_EQ(s->panelStateCode(), static_cast<int>(PanelState::Closing));
    world->step();
    EXPECT_EQ(s->PanelPosition(), 1.0);
    const double back = std::fabs(WrapHalf(turned)) / 0.03;
    world->runFor(back + 0.2);
    EXPECT_EQ(s->PanelRotation(), 0.0);
    world->runFor(1);
    EXPECT_LT(s->PanelPosition(), 1.0);
    world->runFor(51);
    EXPECT_EQ(s->panelStateCode(), static_cast<int>(PanelState::Closed));
    EXPECT_FALSE(s->BeaconsOn());
}

}  // namespace

// The extension module in the stand-in: set-up, thrusters, scenario keys, boom geometry, keys and display.
#include <cmath>

#include "station_fixture.h"

using namespace stationtest;

namespace {

// The caller supplies each scenario line with its two leading spaces and closing newline, because
// the text is handed to Orbiting as it stands. The default name V1 is the one the tests also pass
// to Load, Visuals, Phys and Saved.
std::string BoomBlock(const std::string& lines, const std::string& name = "V1") {
    return Orbiting(name, "Zor2Varga", lines, "90 0 180");
}

// The order of the arguments sets the sign. GroupAction passes the force first, so a push along -y
// on a thruster at z = -7.478 gives x = (-1)(-7.478), a positive pitch torque. Swapping them would
// turn round every torque sign in the table below.
VECTOR3 Cross(const VECTOR3& a, const VECTOR3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

class BoomModule : public StationWorld {
protected:
    // Force and torque (F x r, about the origin) of a group at full level, from its members' set-up.
    void GroupAction(VESSEL* v, THGROUP_TYPE g, VECTOR3& F, VECTOR3& T) {
        // Both results start from zero here, so the caller may pass uninitialised vectors, and a
        // group without thrusters yields zero force and torque.
        F = T = {0, 0, 0};
        for (DWORD i = 0; i < v->GetGroupThrusterCount(g); ++i) {
            THRUSTER_HANDLE th = v->GetGroupThruster(g, i);
            VECTOR3 r, d;
            v->GetThrusterRef(th, r);
            v->GetThrusterDir(th, d);
            // This is the rated thrust, not the current one, so the sums describe the group at
            // full level without firing anything or running a step.
            const double f = v->GetThrusterMax0(th);
            const VECTOR3 fi{d.x * f, d.y * f, d.z * f};
            const VECTOR3 ti = Cross(fi, r);
            F = {F.x + fi.x, F.y + fi.y, F.z + fi.z};
            T = {T.x + ti.x, T.y + ti.y, T.z + ti.z};
        }
    }
};

TEST_F(BoomModule, ThrusterGroupsPushAndTurnTheWayTheirNamesSay) {
    Load(BoomBlock("  TUGSTATE 1\n"), "V1");
    StationBoomModule* b = Boom();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetMass(), 65000);
    EXPECT_EQ(b->GetPropellantMaxMass(b->Tank()), 50000);
    // The member counts in the table add up to 65, well above 33. The groups therefore share
    // thrusters: apart from the main engine's single entry, 64 memberships fall on 32 thrusters,
    // two each on average.
    ASSERT_EQ(b->GetThrusterCount(), 33u);
    for (DWORD i = 0; i < 33; ++i) {
        THRUSTER_HANDLE th = b->GetThrusterHandleByIndex(i);
        EXPECT_EQ(b->GetThrusterIsp0(th), 3291) << i;
        EXPECT_EQ(b->GetThrusterResource(th), b->Tank()) << i;
    }
    struct Case {
        THGROUP_TYPE group;
        DWORD members;
        VECTOR3 force, torque;  // signs only: +1, -1 or 0 per component
    } cases[] = {
        {THGROUP_MAIN, 1, {0, 0, 1}, {0, 0, 0}},           {THGROUP_ATT_PITCHUP, 4, {0, -1, 0}, {1, 0, 0}},
        {THGROUP_ATT_PITCHDOWN, 4, {0, 1, 0}, {-1, 0, 0}}, {THGROUP_ATT_YAWLEFT, 4, {1, 0, 0}, {0, 1, 0}},
        {THGROUP_ATT_YAWRIGHT, 4, {-1, 0, 0}, {0, -1, 0}}, {THGROUP_ATT_BANKLEFT, 8, {0, 0, 0}, {0, 0, -1}},
        {THGROUP_ATT_BANKRIGHT, 8, {0, 0, 0}, {0, 0, 1}},  {THGROUP_ATT_DOWN, 6, {0, -1, 0}, {0, 0, 0}},
        {THGROUP_ATT_UP, 6, {0, 1, 0}, {0, 0, 0}},         {THGROUP_ATT_RIGHT, 6, {1, 0, 0}, {0, 0, 0}},
        {THGROUP_ATT_LEFT, 6, {-1, 0, 0}, {0, 0, 0}},      {THGROUP_ATT_FORWARD, 4, {0, 0, 1}, {0, 0, 0}},
        {THGROUP_ATT_BACK, 4, {0, 0, -1}, {0, 0, 0}},
    };
    // The dead band eps swallows the rounding left over when opposing thrusters cancel. With eps =
    // 1, a residue of 1e-9 counts as 0, while one 5000 N thruster counts as 1 or -1.
    auto sign = [](double v, double eps) { return v > eps ? 1.0 : v < -eps ? -1.0 : 0.0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(b->GetGroupThrusterCount(c.group), c.members);
        VECTOR3 F, T;
        GroupAction(b, c.group, F, T);
        EXPECT_EQ(sign(F.x, 1), c.force.x);
        EXPECT_EQ(sign(F.y, 1), c.force.y);
        EXPECT_EQ(sign(F.z, 1), c.force.z);
        // The translation groups' own torques are small against a rotation group's (their rows stand
        // 12 m apart along z).
        if (c.torque.x != 0 || c.torque.y != 0 || c.torque.z != 0) {
            // Reached for the six rotation groups. A row whose torque is all zeros, the main
            // engine's included, is compared by force alone, so its zeros say nothing about the
            // torque.
            EXPECT_EQ(sign(T.x, 1), c.torque.x);
            EXPECT_EQ(sign(T.y, 1), c.torque.y);
            EXPECT_EQ(sign(T.z, 1), c.torque.z);
        }
    }
    // Bank at 2.75 m, eight 5000 N thrusters: the controller's bank torque.
    VECTOR3 F, T;
    GroupAction(b, THGROUP_ATT_BANKRIGHT, F, T);
    // The sum is 8 x 5000 N x 2.75 m = 110000 N m. The next line compares the controller's own
    // figure with it, so moving or re-rating the bank thrusters means changing both.
    EXPECT_NEAR(T.z, 110000, 1e-6);
    EXPECT_EQ(b->Controller().maxTorque().z, 110000);
    // With the boom in, the pitch and yaw rows stand at z = -7.478, and four thrusters of 5000 N
    // give 7.478 x 20000 = 149560.
    EXPECT_NEAR(b->Controller().maxTorque().x, 149560, 1e-6);  // boom in: the torque of its own thruster rows
    EXPECT_NEAR(b->Controller().maxTorque().y, 149560, 1e-6);
    // The exhausts: one per thruster.
    const hl::VisualState& vis = Visuals("V1");
    EXPECT_EQ(vis.exhausts.size(), 33u);
    EXPECT_EQ(vis.exhausts[0].length, 4.5);
    EXPECT_EQ(vis.exhausts[0].width, 0.6);
}

TEST_F(BoomModule, PortsAttachmentMeshBeaconsAnimationsAndController) {
    Load(BoomBlock("  TUGSTATE 1\n"), "V1");
    StationBoomModule* b = Boom();
    // The dock and attachment positions below hold for a closed boom. The boom dock moves with the
    // extension, which GeometryFollowsTheBoom checks, so loading this test with an extended boom
    // would change them.
    ASSERT_EQ(b->DockCount(), 2u);
    VECTOR3 p, d, r;
    b->GetDockParams(b->ForwardDock(), p, d, r);
    EXPECT_EQ(p.z, 19.736);
    EXPECT_EQ(d.z, 1);
    EXPECT_EQ(r.y, 1);
    b->GetDockParams(b->BoomDock(), p, d, r);
    EXPECT_EQ(p.y, 2.372);
    EXPECT_EQ(p.z, 1.376);
    EXPECT_EQ(d.y, 1);
    EXPECT_EQ(r.z, -1);
    ASSERT_EQ(b->AttachmentCount(true), 1u);
    EXPECT_STREQ(b->GetAttachmentId(b->GetAttachmentHandle(true, 0)), "VARGA2C");
    b->GetAttachmentParams(b->GetAttachmentHandle(true, 0), p, d, r);
    EXPECT_EQ(p.z, -8.213);

    const hl::VisualState& vis = Visuals("V1");
    ASSERT_EQ(vis.meshes.size(), 1u);
    EXPECT_EQ(vis.meshes[0].visibility, MESHVIS_ALWAYS);
    ASSERT_EQ(vis.beacons.size(), 3u);
    EXPECT_EQ(vis.beacons[2]->size, 0.6);
    EXPECT_EQ(vis.beacons[2]->period, 0.6);
    EXPECT_EQ(vis.beacons[2]->duration, 0.3);
    EXPECT_EQ(vis.beacons[2]->col->y, 0.8);
    // The beacons are defined at set-up but dark, since the boom is closed. They light once it
    // leaves that state.
    for (const BEACONLIGHTSPEC* bs : vis.beacons) EXPECT_FALSE(bs->active);

    ASSERT_EQ(vis.animations.size(), 4u);
    // Animation states run from 0 to 1, so starting at 0.5 leaves the nozzle centred, with equal
    // travel to either side.
    EXPECT_EQ(vis.animations[b->GimbalXAnimation()].initial, 0.5);
    EXPECT_EQ(vis.animations[b->GimbalYAnimation()].initial, 0.5);
    // The total is 22 for the boom, 3 for the rollers and one for each of the two gimbal axes. A
    // component added to any animation has to be added here too.
    EXPECT_EQ(vis.components.size(), 27u);
    EXPECT_EQ(vis.animations[b->BoomAnimation()].components.size(),
              22u);  // end, 19 segments, stretch, beacons
    EXPECT_EQ(vis.animations[b->RollerAnimation()].components.size(), 3u);
    const auto& boom = vis.animations[b->BoomAnimation()].components;
    // The first boom component is the end piece, which travels 300 m along -z over the full
    // stroke. The segments hang on it as children, so its index must stay 0 for the checks below.
    const hl::AnimComponent& end = vis.components.at(boom[0]);
    EXPECT_EQ(end.groups.size(), 120u);
    EXPECT_EQ(end.shift.z, -300);
    const hl::AnimComponent& seg7 = vis.components.at(boom[7]);
    // Segment 7 starts to count at 7 x 0.05 = 0.35, when the end piece has gone 105 m. Over the
    // rest of the stroke the end goes 195 m further, and the segment's shift of +195 cancels that,
    // so the segment stays behind at 105 m.
    EXPECT_NEAR(seg7.state0, 0.35, 1e-12);
    EXPECT_EQ(seg7.shift.z, 300 - 105);
    EXPECT_EQ(seg7.parent, boom[0]);
    // The nozzle's pitch component binds no group, as in the mesh data; its yaw twin moves the nozzle.
    const hl::AnimComponent& pitch = vis.components.at(vis.animations[b->GimbalXAnimation()].components[0]);
    const hl::AnimComponent& yaw = vis.components.at(vis.animations[b->GimbalYAnimation()].components[0]);
    EXPECT_TRUE(pitch.groups.empty());
    EXPECT_EQ(yaw.groups.size(), 1u);
    EXPECT_NEAR(yaw.angle, 2 * station::OneDegree, 1e-7);

    const hl::PhysState& ps = Phys("V1");
    EXPECT_EQ(ps.gravityGradientDamping, 2);
    EXPECT_EQ(ps.rotDrag.x, 0.2);
    EXPECT_EQ(ps.rotDrag.z, 0.05);
    EXPECT_TRUE(ps.transponder);
    EXPECT_EQ(ps.navRadios, 4);
    EXPECT_EQ(ps.touchdown[1].x, -2.6);
    EXPECT_EQ(ps.touchdown[2].z, -10);
    EXPECT_EQ(ps.cameraOffset.y, 3);
    EXPECT_EQ(ps.cameraOffset.z, 5);
    // This is the size with the boom closed. It grows by the extension in metres, so half a stroke
    // gives 50 + 150 = 200.
    EXPECT_EQ(b->GetSize(), 50);

    const AttitudeController& c = b->Controller();
    EXPECT_EQ(c.angleDeadband(), station::OneDegree);
    EXPECT_EQ(c.rateDeadband(), 8.72664625997164e-07);
    EXPECT_EQ(c.maxLevel(), 1.0);
    EXPECT_EQ(c.maxRate().x, station::OneDegree);
    // The controller holds the extended boom's moment of inertia even though the boom is closed
    // here. The vessel's own value is 42 in this state, as the loading test below shows.
    EXPECT_EQ(c.pmi().x, 62305);
    EXPECT_EQ(c.pmi().z, 3.3);
    EXPECT_EQ(c.responseTime(), 1.0);
}

// The argument is the extension in metres, not the 0 to 1 position. Pitch and yaw torque grow with
// the lever arm: at 150 m, (7.478 + 150) x 20000 = 3149560. Bank keeps its 110000, because the arm
// about z does not change with the extension.
TEST_F(BoomModule, BoomTorqueForItsExtension) {
    struct Case {
        double e;
        VECTOR3 torque;
    } cases[] = {
        {0, {149560, 149560, 110000}}, {300, {6149560, 6149560, 110000}}, {150, {3149560, 3149560, 110000}}};
    for (const Case& c : cases) {
        const VECTOR3 t = station::BoomTorque(c.e);
        EXPECT_NEAR(t.x, c.torque.x, 1e-6);
        EXPECT_NEAR(t.y, c.torque.y, 1e-6);
        EXPECT_EQ(t.z, c.torque.z);
    }
}

TEST_F(BoomModule, LoadedBoomIsClosedUnlessDocked) {
    // Module codes are 0 offline, 1 free flight and 2 docked; boom codes are 0 closed, 1 deployed,
    // 2 retracting and 3 extending. A saved boom state and position survive loading in module
    // state 2 alone, and a position above the range is limited, so DEPLOY 3 4 gives 1.0.
    struct Case {
        const char* lines;
        int module, boom;
        double position;
        bool translation, beacons;
    } cases[] = {
        {"  TUGSTATE 1\n  DEPLOY 1 1.0\n", 1, 0, 0.0, true, false},
        {"  TUGSTATE 0\n  DEPLOY 3 0.5\n", 0, 0, 0.0, true, false},
        {"  TUGSTATE 2\n  DEPLOY 1 1.0\n", 2, 1, 1.0, false, true},
        {"  TUGSTATE 2\n  DEPLOY 3 0.5\n", 2, 3, 0.5, false, true},
        {"  TUGSTATE 2\n  DEPLOY 2 0.25\n  DEPCOUNTER nan\n", 2, 2, 0.25, false, true},
        {"  TUGSTATE 2\n  DEPLOY 3 4\n", 2, 3, 1.0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // SetUp is called by hand so that a row does not inherit the world of the row before. The
        // module pointer has to be fetched again after each Load for the same reason.
        SetUp();
        Load(BoomBlock(c.lines), "V1");
        StationBoomModule* b = Boom();
        EXPECT_EQ(b->moduleStateCode(), c.module);
        EXPECT_EQ(b->boomStateCode(), c.boom);
        EXPECT_EQ(b->BoomPosition(), c.position);
        EXPECT_EQ(b->GetAnimation(b->BoomAnimation()), c.position);
        // Rows without a DEPCOUNTER line keep the initial 30 s, and so does the row with nan,
        // which must not reach the countdown.
        EXPECT_EQ(b->DeployCounter(), 30);
        // The six translation groups exist while the boom is closed and are gone in the other
        // three states. The rotation groups stay, since the module still has to hold its attitude.
        for (THGROUP_TYPE t : {THGROUP_ATT_DOWN, THGROUP_ATT_UP, THGROUP_ATT_LEFT, THGROUP_ATT_RIGHT,
                               THGROUP_ATT_FORWARD, THGROUP_ATT_BACK})
            EXPECT_EQ(b->GetThrusterGroupHandle(t) != nullptr, c.translation) << t;
        EXPECT_NE(b->GetThrusterGroupHandle(THGROUP_ATT_PITCHUP), nullptr);
        EXPECT_EQ(b->GetThrusterCount(), 33u);  // the translation groups' thrusters stay
        EXPECT_EQ(b->BeaconsOn(), c.beacons);
        VECTOR3 pmi;
        b->GetPMI(pmi);
        // Retracting is already given the closed boom's 42, although its beacons are still lit.
        // The two settings therefore do not switch together.
        EXPECT_EQ(pmi.x, c.boom == 1 || c.boom == 3 ? 62305 : 42);
    }
}

TEST_F(BoomModule, EveryScenarioKeyRoundTripsInEveryState) {
    for (int module = 0; module <= 2; ++module)
        for (int boom = 0; boom <= 3; ++boom)
            for (int ap = 0; ap <= 1; ++ap) {
                // The three loops give 3 x 4 x 2 = 24 combinations, so the trace carries all three
                // codes to identify a failing one.
                SCOPED_TRACE(std::to_string(module) + " " + std::to_string(boom) + " " + std::to_string(ap));
                SetUp();
                char lines[256];
                std::snprintf(lines, sizeof lines,
                              "  DEPLOY %d 0.6250\n  TUGSTATE %d\n  APSTATE %d\n  DEPCOUNTER 12.5\n", boom,
                              module, ap);
                Load(BoomBlock(lines), "V1");
                const std::vector<std::string> saved = Saved("V1");
                char deploy[32];
                // Outside module state 2 the boom is closed on loading, so DEPLOY 3 0.6250 comes
                // back as "0 0.0000". The value 0.625 is exact in binary and fits four decimals,
                // so saving it loses nothing.
                std::snprintf(deploy, sizeof deploy, "%d %0.4f", module == 2 ? boom : 0,
                              module == 2 ? 0.625 : 0.0);
                EXPECT_EQ(KeyValue(saved, "DEPLOY"), deploy);
                EXPECT_EQ(KeyValue(saved, "TUGSTATE"), std::to_string(module));
                EXPECT_EQ(KeyValue(saved, "APSTATE"), std::to_string(ap));  // loaded on in any state
                EXPECT_EQ(KeyValue(saved, "DEPCOUNTER"), "12.500000");
                // Calling rfind with position 0 is a starts-with test. It pins DEPCOUNTER as the
                // last line of the block.
                EXPECT_EQ(saved.back().rfind("DEPCOUNTER ", 0), 0u);
                // The second pass loads the saved text rather than the input. The input may be
                // corrected on loading, but what was saved must come back line for line.
                const std::string again = world->saveScenario();
                SetUp();
                LoadText(again);
                EXPECT_EQ(Saved("V1"), saved);
            }
}

TEST_F(BoomModule, GeometryFollowsTheBoom) {
    // Half the stroke is 150 m, and each part that rides on the boom end has 150 taken from its z:
    // the dock goes from 1.376 to -148.624 and the camera from 5 to -145.
    Load(BoomBlock("  TUGSTATE 2\n  DEPLOY 3 0.5\n"), "V1");
    StationBoomModule* b = Boom();
    EXPECT_EQ(b->GetSize(), 200);
    EXPECT_EQ(Phys("V1").cameraOffset.z, -145);
    EXPECT_EQ(Phys("V1").cameraOffset.y, 3);
    VECTOR3 p, d, r;
    b->GetDockParams(b->BoomDock(), p, d, r);
    EXPECT_NEAR(p.z, -148.624, 1e-12);
    EXPECT_EQ(p.y, 2.372);
    b->GetThrusterRef(b->MainEngine(), p);
    EXPECT_NEAR(p.z, -158.191, 1e-12);
    b->GetThrusterRef(b->GetThrusterHandleByIndex(1), p);  // P1
    EXPECT_NEAR(p.z, -157.478, 1e-12);
    EXPECT_EQ(p.x, 2.75);
    b->GetThrusterRef(b->GetThrusterHandleByIndex(5), p);  // D1 stays at the module
    EXPECT_EQ(p.z, 4.406);
    // The controller must follow the moved thrusters. With the torque of the closed boom it would
    // reckon with 149560 instead of 3149560 N m.
    EXPECT_NEAR(b->Controller().maxTorque().x, 157.478 * 20000, 1e-6);
    // The beacons ride on the boom end: the host moves them through the local vertex list.
    EXPECT_NEAR(b->BeaconPositions()[0].z, 1.376 - 150, 1e-9);
    EXPECT_NEAR(b->BeaconPositions()[2].z, 6 - 150, 1e-9);
    // Extending: 0.001 per second, the rollers at 0.04 revolutions per second, wrapped.
    world->runFor(26);
    // Over 26 s the boom gains 0.026. The rollers turn 26 x 0.04 = 1.04 revolutions, which wraps
    // to 0.04.
    EXPECT_NEAR(b->BoomPosition(), 0.526, 1e-9);
    EXPECT_NEAR(b->RollerPosition(), 0.04, 1e-6);
    EXPECT_EQ(b->GetAnimation(b->RollerAnimation()), b->RollerPosition());
    EXPECT_NEAR(b->GetSize(), 50 + 0.526 * 300, 1e-6);
}

TEST_F(BoomModule, RetractingFromASavedStateReachesClosed) {
    Load(BoomBlock("  TUGSTATE 2\n  DEPLOY 2 0.01\n"), "V1");
    StationBoomModule* b = Boom();
    // Closing from 0.01 at 0.001 per second takes 10 s. The position stops at exactly 0, and the
    // closed state is read one step later.
    world->runFor(10.05);
    EXPECT_EQ(b->BoomPosition(), 0.0);
    world->step();
    EXPECT_EQ(b->boomStateCode(), 0);
    EXPECT_GE(b->RollerPosition(), 0.0);
    // By now 10.2 s have passed, so the rollers have turned back by 0.408 revolutions, and
    // wrapping gives 0.592.
    EXPECT_NEAR(b->RollerPosition(), 1 - 0.04 * 10.2, 1e-6);  // wrapped below 0
}

TEST_F(BoomModule, OnItsCarrierItIsOfflineAndReleasedItFliesFree) {
    // The counter is loaded as 4 so that the return to 30 on the carrier can be seen.
    Load(Orbiting("C1", "Payload", "", "0 0 0", -60) + BoomBlock("  TUGSTATE 1\n  DEPCOUNTER 4\n"), "V1");
    VESSEL* carrier = world->iface("C1");
    StationBoomModule* b = Boom();
    ATTACHMENTHANDLE hold = carrier->CreateAttachment(false, {0, 0, 2}, {0, 0, 1}, {0, 1, 0}, "VARGA2C");
    ASSERT_TRUE(carrier->AttachChild(world->vessel("V1"), hold, b->GetAttachmentHandle(true, 0)));
    // The module takes notice of an attachment or a release in its time step, so a step must run
    // before its state is read.
    world->step();
    EXPECT_EQ(b->moduleStateCode(), 0);
    EXPECT_EQ(b->DeployCounter(), 30);
    EXPECT_EQ(HudTexts()[0].text, "Varga status: offline");
    // D on the carrier: the boom extends and the translation groups go; no autopilot off the station.
    EXPECT_EQ(world->pressKey(OAPI_KEY_D), 1);
    EXPECT_EQ(b->boomStateCode(), 3);
    EXPECT_EQ(b->GetThrusterGroupHandle(THGROUP_ATT_BACK), nullptr);
    EXPECT_EQ(b->AutopilotOn(), 0);
    ASSERT_TRUE(carrier->DetachChild(hold, 0.2));
    world->step();
    EXPECT_EQ(b->moduleStateCode(), 1);
    EXPECT_EQ(HudTexts()[0].text, "Varga status: free flight");
    // One step has run since the D key, so the boom stands at about 0.1 s x 0.001 = 0.0001. Being
    // released has not stopped the extension.
    EXPECT_GT(b->BoomPosition(), 0);
}

// ---- keys ------------------------------------------------------------------------------------------------

TEST_F(BoomModule, DExtendsTheBoomInEveryStateAndVSwitchesTheAutopilotOnlyWhenDocked) {
    // On the carrier (not attached here: free flight): the boom extends, the translation groups go, no
    // autopilot.
    Load(BoomBlock("  TUGSTATE 1\n"), "V1");
    StationBoomModule* b = Boom();
    // The key is consumed, as the return value 1 shows, even when it has no effect on the
    // autopilot.
    EXPECT_EQ(world->pressKey(OAPI_KEY_V), 1);
    EXPECT_EQ(b->AutopilotOn(), 0);
    EXPECT_EQ(world->pressKey(OAPI_KEY_D, true), 0);
    EXPECT_EQ(world->pressKey(OAPI_KEY_D), 1);
    EXPECT_EQ(b->boomStateCode(), 3);
    EXPECT_EQ(b->AutopilotOn(), 0);
    EXPECT_EQ(b->GetThrusterGroupHandle(THGROUP_ATT_FORWARD), nullptr);
    EXPECT_TRUE(b->BeaconsOn());
    EXPECT_EQ(world->pressKey(OAPI_KEY_D), 1);  // again: no change, the groups stay gone
    EXPECT_EQ(b->boomStateCode(), 3);

    struct Case {
        const char* lines;
        int before, after;
    } cases[] = {
        {"  TUGSTATE 2\n  DEPLOY 0 0\n  APSTATE 0\n", 0, 1},    // docked: on
        {"  TUGSTATE 2\n  DEPLOY 3 0.5\n  APSTATE 1\n", 1, 1},  // boom extending: stays on
        {"  TUGSTATE 2\n  DEPLOY 1 1\n  APSTATE 1\n", 1, 0},    // boom deployed: off
        {"  TUGSTATE 1\n  APSTATE 0\n", 0, 0},                  // not docked: stays off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        SetUp();
        Load(BoomBlock(c.lines), "V1");
        b = Boom();
        // The starting state is asserted first, because a wrongly loaded APSTATE would make the
        // result after the key press meaningless.
        ASSERT_EQ(b->AutopilotOn(), c.before);
        EXPECT_EQ(world->pressKey(OAPI_KEY_V), 1);
        EXPECT_EQ(b->AutopilotOn(), c.after);
        EXPECT_FALSE(b->ThrustersFiring());
    }
}

// ---- display ---------------------------------------------------------------------------------------------

TEST_F(BoomModule, DisplayLinesOfEachStateAndTheFuelGauge) {
    struct Line {
        std::string text;
        // The offset counts in tens of pixels from the first text line at y = 163, so 8 stands for
        // y = 243.
        int dy;
        bool dimmed;
    };
    struct Case {
        const char* lines;
        // The counter chooses the layout: above 0 the countdown is shown, with the seconds cut to
        // a whole number (29.99 gives 29), and at 0 or below the autopilot and boom lines replace
        // it.
        std::vector<Line> expected;
    } cases[] = {
        {"  TUGSTATE 0\n", {{"Varga status: offline", 0, false}}},
        {"  TUGSTATE 1\n", {{"Varga status: free flight", 0, false}}},
        {"  TUGSTATE 2\n  DEPCOUNTER 29.99\n",
         {{"Varga status: docked to station", 0, false}, {"Countdown to deploy 29 s", 2, false}}},
        // Through the bounded conversion: a counter beyond int shows its limit.
        {"  TUGSTATE 2\n  DEPCOUNTER 1e12\n",
         {{"Varga status: docked to station", 0, false}, {"Countdown to deploy 2147483647 s", 2, false}}},
        {"  TUGSTATE 2\n  DEPCOUNTER 0\n  DEPLOY 0 0\n",
         {{"Autopilot is OFF", 0, false},
          {"Status: OFF", 2, false},
          {"Extension module", 6, false},
          {"Status: CLOSED", 8, false}}},
        {"  TUGSTATE 2\n  DEPCOUNTER 0\n  DEPLOY 3 0.2\n  APSTATE 1\n",
         {{"Autopilot is ON", 0, false},
          {"Status: STANDBY", 2, false},
          {"Extension module", 6, false},
          {"Status: DEPLOYING...", 8, false}}},
        {"  TUGSTATE 2\n  DEPCOUNTER -1\n  DEPLOY 1 1\n  APSTATE 0\n",
         {{"Autopilot is OFF", 0, false},
          {"Status: OFF", 2, false},
          {"Extension module", 6, false},
          {"Status: DEPLOYED", 8, false},
          {"To switch autopilot press V-key", 14, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        SetUp();
        Load(BoomBlock(c.lines), "V1");
        const hl::HostWorld::Image img = world->drawHud(1024, 768);
        std::vector<hl::HostWorld::DrawCall> texts, rects;
        for (const auto& call : img.calls) {
            // Filtering keeps the drawing order, so the status lines come first and the fuel lines
            // directly after them.
            if (call.op == "text") texts.push_back(call);
            if (call.op == "rect") rects.push_back(call);
        }
        // Two boxes, 182 high: the status box at the left, the fuel box mirrored at the right.
        ASSERT_GE(rects.size(), 2u);
        EXPECT_EQ(rects[0].dst.left, 8);
        EXPECT_EQ(rects[0].dst.top, 153);
        EXPECT_EQ(rects[0].dst.right, 318);
        EXPECT_EQ(rects[0].dst.bottom, 153 + 182);
        EXPECT_EQ(rects[1].dst.left, 1024 - 310 - 8);
        EXPECT_EQ(rects[1].dst.right, 1024 - 8);
        // The three extra texts are the fuel box's. This has to be an assertion that stops the
        // test, since the code below indexes up to expected.size() + 2.
        ASSERT_EQ(texts.size(), c.expected.size() + 3) << texts.size();
        for (size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(c.expected[i].text);
            EXPECT_EQ(texts[i].text, c.expected[i].text);
            EXPECT_EQ(texts[i].x, 18);
            EXPECT_EQ(texts[i].y, 163 + 10 * c.expected[i].dy);
            EXPECT_EQ(texts[i].colour, c.expected[i].dimmed ? RGB(0, 150, 0) : RGB(0, 255, 0));
        }
        const size_t f = c.expected.size();
        EXPECT_EQ(texts[f].text, "Fuel tank status");
        EXPECT_EQ(texts[f].x, 716);
        EXPECT_EQ(texts[f].y, 163);
        EXPECT_EQ(texts[f + 1].text, "Total: 50000.0 kg");
        EXPECT_EQ(texts[f + 1].y, 203);
        EXPECT_EQ(texts[f + 2].text, "100%");
        // The display is drawn again and again, so a drawing object left behind by one call would
        // add up.
        EXPECT_EQ(img.objectsBefore, img.objectsAfter);
    }
}

TEST_F(BoomModule, CountdownEndsStrictlyBelowZeroAndRunsOnlyWithTheBoomClosed) {
    Load(BoomBlock("  TUGSTATE 2\n  DEPCOUNTER 0.1\n"), "V1");
    StationBoomModule* b = Boom();
    world->step();
    // One step of 0.1 s brings the counter to exactly 0. That already changes the display, but the
    // boom waits for a value below 0, which comes with the next step.
    EXPECT_EQ(b->DeployCounter(), 0.0);
    EXPECT_EQ(HudTexts()[0].text, "Autopilot is OFF");  // the autopilot lines already
    EXPECT_EQ(b->boomStateCode(), 0);
    world->step();
    EXPECT_EQ(b->boomStateCode(), 3);  // one step later
    EXPECT_EQ(b->AutopilotOn(), 1);

    // D before the countdown ends: the boom extends, the autopilot comes on, the counter stops where it was,
    // and the display keeps the countdown lines.
    SetUp();
    Load(BoomBlock("  TUGSTATE 2\n"), "V1");
    b = Boom();
    world->runFor(10);
    EXPECT_EQ(world->pressKey(OAPI_KEY_D), 1);
    EXPECT_EQ(b->AutopilotOn(), 1);
    const double counter = b->DeployCounter();
    // A counter still running would go from about 20 to below 0 in these 30 s, so an unchanged
    // value shows that it stands still while the boom is not closed.
    world->runFor(30);
    EXPECT_EQ(b->DeployCounter(), counter);
    const auto texts = HudTexts();
    EXPECT_EQ(texts[0].text, "Varga status: docked to station");
    // Repeated steps of 0.1 s may leave the counter a hair to either side of 20, and the display
    // cuts off the fraction. The expected text is therefore built from the counter itself, not
    // from a fixed 19 or 20.
    ASSERT_GT(counter, 19);
    ASSERT_LT(counter, 21);
    EXPECT_EQ(texts[1].text, "Countdown to deploy " + std::to_string(static_cast<int>(counter)) + " s");
}

}  // namespace

// The station modules flown in the stand-in: docking, the boom extension, the station-attitude hold over an
// orbit, the gimbal through the stack's centre of gravity, and a vessel carried on the boom-end port.
#include <algorithm>
#include <cmath>

#include "station_fixture.h"

using namespace stationtest;
using station::OneDegree;

namespace {

constexpr double Pi = 3.14159265358979;

double WrapHalf(double e) {
    e -= std::floor(e);
    return e > 0.5 ? e - 1.0 : e;
}

// Angle of the vessel's z axis from the local down direction.
double OffVertical(VESSEL* v) {
    VECTOR3 z;
    v->HorizonRot({0, 0, 1}, z);
    return std::acos(std::clamp(-z.y, -1.0, 1.0));
}

// Azimuth of the Sun about the vessel's z axis, from +y toward +x.
double SunAzimuthOf(const StationBoomModule* b) {
    const VECTOR3& s = b->SunDirection();
    return std::atan2(s.x, s.y);
}

MATRIX3 Rot(VESSEL* v) {
    MATRIX3 R;
    v->GetRotationMatrix(R);
    return R;
}

// Angle of the rotation between two attitudes.
double AngleBetween(const MATRIX3& a, const MATRIX3& b) {
    const double t = a.m11 * b.m11 + a.m21 * b.m21 + a.m31 * b.m31 + a.m12 * b.m12 + a.m22 * b.m22 +
                     a.m32 * b.m32 + a.m13 * b.m13 + a.m23 * b.m23 + a.m33 * b.m33;
    return std::acos(std::clamp((t - 1) / 2, -1.0, 1.0));
}

VECTOR3 PortPoint(VESSEL* v, DOCKHANDLE d) {
    VECTOR3 p, dir, rot, g;
    v->GetDockParams(d, p, dir, rot);
    v->Local2Global(p, g);
    return g;
}

double Distance(const VECTOR3& a, const VECTOR3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

class StationFlight : public StationWorld {
protected:
    std::string Docked(const std::string& boom, int autopilot) {
        std::string scn = ScenarioFile("DockingDocked.scn");
        scn = WithLine(scn, "V1", "DEPLOY", boom);
        return WithLine(scn, "V1", "APSTATE", std::to_string(autopilot));
    }
};

TEST_F(StationFlight, APushDocksTheModuleWhichThenExtendsItsBoomAndReloadsDocked) {
    LoadText(ScenarioFile("Docking.scn"));
    StationBoomModule* b = Boom();
    StationCoreModule* s = Core();
    b->SetThrusterGroupLevel(THGROUP_ATT_FORWARD, 1.0);
    world->runFor(2);
    b->SetThrusterGroupLevel(THGROUP_ATT_FORWARD, 0.0);
    while (world->eventsOf("dock").empty() && world->simTime() < 80) {
        EXPECT_EQ(b->moduleStateCode(), 1);
        world->step();
    }
    ASSERT_EQ(world->eventsOf("dock").size(), 1u);
    EXPECT_EQ(b->GetDockStatus(b->ForwardDock()), world->vessel("S1"));
    EXPECT_EQ(s->GetDockStatus(s->GetDockHandle(0)), world->vessel("V1"));
    // Docked in the post step of the step that docked: the translation groups are gone, the countdown starts.
    EXPECT_EQ(b->moduleStateCode(), 2);
    for (THGROUP_TYPE t : {THGROUP_ATT_DOWN, THGROUP_ATT_UP, THGROUP_ATT_LEFT, THGROUP_ATT_RIGHT,
                           THGROUP_ATT_FORWARD, THGROUP_ATT_BACK})
        EXPECT_EQ(b->GetThrusterGroupHandle(t), nullptr) << t;
    EXPECT_EQ(b->GetThrusterGroupHandle(THGROUP_ATT_PITCHUP) != nullptr, true);
    auto texts = HudTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Varga status: docked to station");
    EXPECT_EQ(texts[1].text, "Countdown to deploy 30 s");
    const double docked = world->simTime();

    world->runFor(30.05);
    EXPECT_EQ(b->boomStateCode(), 3);
    EXPECT_EQ(b->AutopilotOn(), 1);
    EXPECT_TRUE(b->BeaconsOn());
    // Half way out: the boom port, the boom-end thrusters, the size and the controller's torque follow.
    world->runUntil(docked + 30 + 500);
    const double e = 300 * b->BoomPosition();
    EXPECT_NEAR(e, 150, 0.5);
    VECTOR3 p, d, r;
    b->GetDockParams(b->BoomDock(), p, d, r);
    EXPECT_NEAR(p.z, 1.376 - e, 1e-9);
    b->GetThrusterRef(b->MainEngine(), p);
    EXPECT_NEAR(p.z, -8.191 - e, 1e-9);
    b->GetThrusterRef(b->GetThrusterHandleByIndex(16), p);  // Q4
    EXPECT_NEAR(p.z, -7.778 - e, 1e-9);
    EXPECT_NEAR(b->GetSize(), 50 + e, 1e-9);
    EXPECT_NEAR(Phys("V1").cameraOffset.z, 5 - e, 1e-9);
    EXPECT_NEAR(b->Controller().maxTorque().x, std::fabs(-7.478 - e) * 20000, 1e-6);
    EXPECT_NEAR(b->BeaconPositions()[1].z, 1.376 - e, 1e-6);
    // The whole way takes 1000 s; Deployed one step after the end stop.
    while (b->BoomPosition() < 1 && world->simTime() < docked + 1100) world->step();
    EXPECT_NEAR(world->simTime() - docked - 30, 1000, 0.25);
    EXPECT_EQ(b->boomStateCode(), 3);
    world->step();
    EXPECT_EQ(b->boomStateCode(), 1);
    EXPECT_NEAR(b->Controller().maxTorque().x, 6149560, 1e-6);
    EXPECT_EQ(world->faults().size(), 0u);

    // Saved and loaded again: still docked, boom out, no translation groups.
    const std::string saved = world->saveScenario();
    const auto lines = BlockLines(saved, "V1");
    EXPECT_EQ(KeyValue(lines, "TUGSTATE"), "2");
    EXPECT_EQ(KeyValue(lines, "DEPLOY"), "1 1.0000");
    EXPECT_EQ(KeyValue(lines, "APSTATE"), "1");
    EXPECT_EQ(KeyValue(lines, "DOCKINFO"), "0:0,S1");
    VECTOR3 cg;
    ASSERT_TRUE(b->GetSuperstructureCG(cg));
    SetUp();
    LoadText(saved);
    b = Boom();
    EXPECT_EQ(b->GetDockStatus(b->ForwardDock()), world->vessel("S1"));
    EXPECT_EQ(b->moduleStateCode(), 2);
    EXPECT_EQ(b->boomStateCode(), 1);
    EXPECT_EQ(b->GetThrusterGroupHandle(THGROUP_ATT_FORWARD), nullptr);
    VECTOR3 cg2;
    ASSERT_TRUE(b->GetSuperstructureCG(cg2));
    EXPECT_NEAR(Distance(cg, cg2), 0, 1e-6);
    world->runFor(1);
    const auto again = Saved("V1");
    for (const char* key : {"TUGSTATE", "DEPLOY", "APSTATE", "DOCKINFO"})
        EXPECT_EQ(KeyValue(again, key), KeyValue(lines, key)) << key;
    EXPECT_TRUE(world->phys("S1").docked);
}

TEST_F(StationFlight, AutopilotHoldsTheStackDownTheVerticalOverAnOrbitWithTheSunOnItsYSide) {
    // Boom out, autopilot on, the stack banked so that the Sun stands 60 degrees off its +y side.
    LoadText(WithLine(Docked("1 1.0000", 1), "V1", "AROT", "90 0 130.37568019723722"));
    // V1 alone banked: S1's saved velocity no longer fits the stack's turn; it takes the stack's (reported).
    ASSERT_EQ(world->faults().size(), 1u);
    EXPECT_EQ(world->faults()[0].kind, "dockinfo");
    StationBoomModule* b = Boom();
    StationCoreModule* s = Core();
    ASSERT_NEAR(SunAzimuthOf(b), 0, 1e-9);  // not looked up yet: the zero point
    world->step();
    ASSERT_NEAR(SunAzimuthOf(b), -60 * OneDegree, 0.01);
    // It turns the stack about its long axis until the Sun lies on +y (within the 1 degree deadband and the
    // step of the turn).
    world->runFor(400);
    EXPECT_LT(std::fabs(SunAzimuthOf(b)), 1.5 * OneDegree);
    // Then over a whole orbit (92.6 min) it holds the long axis down along the local vertical against the
    // gravity-gradient torque. The rate law lags the orbit rate by about 4.4 degrees (target rate rising
    // from the deadband to 1 degree per second at 60 degrees).
    const double period = 2 * Pi * std::sqrt(std::pow(OrbitRadius, 3) / Mu);
    double worstVertical = 0, worstSun = 0, worstPanels = 0;
    const double end = world->simTime() + period;
    while (world->simTime() < end) {
        world->runFor(10);
        worstVertical = std::max(worstVertical, OffVertical(b));
        worstSun = std::max(worstSun, std::fabs(SunAzimuthOf(b)));
        worstPanels = std::max(worstPanels, std::fabs(WrapHalf(s->PanelRotation() - s->RotationTarget())));
    }
    EXPECT_LT(worstVertical, 6 * OneDegree);
    EXPECT_LT(worstSun, 1.5 * OneDegree);
    // The core module's wings keep facing the Sun meanwhile.
    EXPECT_LT(worstPanels, 1e-6);
    EXPECT_NEAR(WrapHalf(s->RotationTarget() - 0.25), 0, 0.01);
    EXPECT_GT(b->GetPropellantMass(b->Tank()), 49000);
    EXPECT_EQ(world->faults().size(), 1u);
}

TEST_F(StationFlight, AboveTwoHundredTimesTheAutopilotRestsAndResumesBelow) {
    LoadText(Docked("1 1.0000", 1));
    StationBoomModule* b = Boom();
    world->runFor(300);
    world->setTimeAcceleration(250);
    world->step();  // the new acceleration acts from the next step
    for (int i = 0; i < 8; ++i) {
        world->step();
        for (int g = THGROUP_ATT_PITCHUP; g <= THGROUP_ATT_BANKRIGHT; ++g)
            EXPECT_EQ(b->GetThrusterGroupLevel(static_cast<THGROUP_TYPE>(g)), 0.0) << g;
        EXPECT_EQ(oapiGetTimeAcceleration(), 250);
    }
    EXPECT_EQ(b->AutopilotOn(), 1);
    world->setTimeAcceleration(1);
    world->runFor(600);
    EXPECT_LT(OffVertical(b), 6 * OneDegree);
    EXPECT_LT(std::fabs(SunAzimuthOf(b)), 1.5 * OneDegree);
}

TEST_F(StationFlight, GimbalPointsTheThrustAtTheStacksCentreSoABurnHardlyTurnsIt) {
    // A second, empty extension module on the core's port 4 puts the centre of gravity 2 m off the axis.
    auto scenario = [&](bool burn) {
        std::string scn = Docked("1 1.0000", 0);
        scn = WithLine(scn, "V1", "VROT", "0 0 0");
        scn = WithLine(scn, "S1", "DOCKINFO", "0:0,V1 3:0,V2");
        const size_t end = scn.find("END_SHIPS");
        scn.insert(end,
                   "V2:Zor2Varga\n  STATUS Orbiting Earth\n  RPOS 0 6770950 30\n  RVEL 7547.1307668553945 0 "
                   "1381.8465885803628\n  AROT 0 0 0\n  PRPLEVEL 0:0\n  DOCKINFO 0:3,S1\n  TUGSTATE 2\n"
                   "  APSTATE 0\n  DEPCOUNTER 1e9\nEND\n");
        SetUp();
        LoadText(scn);
        if (burn) Boom()->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
        world->runFor(100);
        return Rot(Boom());
    };
    const MATRIX3 coasting = scenario(false);
    const MATRIX3 burning = scenario(true);
    StationBoomModule* b = Boom();
    EXPECT_LT(b->GetPropellantMass(b->Tank()), 50000 - 700);  // it did burn: 25 kN for 100 s
    VECTOR3 cg, r, dir;
    ASSERT_TRUE(b->GetSuperstructureCG(cg));
    b->GetThrusterRef(b->MainEngine(), r);
    b->GetThrusterDir(b->MainEngine(), dir);
    const VECTOR3 toCg{cg.x - r.x, cg.y - r.y, cg.z - r.z};
    const double off = std::hypot(toCg.x, toCg.y) / std::fabs(toCg.z);
    EXPECT_GT(off, 0.2 * OneDegree);  // the centre is off the axis
    EXPECT_LT(off, 1 * OneDegree);    // within the gimbal's reach
    // The thrust points through the centre, and the burn turns the stack by less than a degree.
    const double n = std::hypot(toCg.x, toCg.y, toCg.z);
    EXPECT_NEAR(dir.x, toCg.x / n, 2e-4);
    EXPECT_NEAR(dir.y, toCg.y / n, 2e-4);
    EXPECT_LT(AngleBetween(coasting, burning), 1 * OneDegree);
    EXPECT_LE(std::fabs(b->GimbalX() - 0.5), 0.5);
    EXPECT_LE(std::fabs(b->GimbalY() - 0.5), 0.5);
}

TEST_F(StationFlight, TheBoomEndPortCarriesWhatIsDockedThere) {
    std::string scn = Docked("3 0.9000", 0);
    scn = WithLine(scn, "V1", "DOCKINFO", "0:0,S1 1:0,V3");
    const size_t end = scn.find("END_SHIPS");
    scn.insert(end,
               "V3:Zor2Varga\n  STATUS Orbiting Earth\n  RPOS 0 6771100 0\n  RVEL 7547.1307668553945 0 "
               "1381.8465885803628\n  AROT 0 0 0\n  DOCKINFO 0:1,V1\n  TUGSTATE 2\n  APSTATE 0\n"
               "  DEPCOUNTER 1e9\nEND\n");
    LoadText(scn);
    StationBoomModule* b = Boom();
    StationBoomModule* v3 = Boom("V3");
    ASSERT_EQ(v3->GetDockStatus(v3->ForwardDock()), world->vessel("V1"));
    const size_t records = world->eventsOf("dock").size() + world->eventsOf("undock").size();
    VECTOR3 start, before, local;
    v3->GetGlobalPos(start);
    b->Global2Local(start, before);
    for (int i = 0; i < 500; ++i) {
        world->step();
        ASSERT_LT(Distance(PortPoint(v3, v3->ForwardDock()), PortPoint(b, b->BoomDock())), 1e-4) << i;
    }
    // 50 s at 0.001 per second: 15 m further out along the boom (-z of the module).
    VECTOR3 now;
    v3->GetGlobalPos(now);
    b->Global2Local(now, local);
    EXPECT_NEAR(local.z - before.z, -15, 0.05);
    EXPECT_EQ(world->eventsOf("dock").size() + world->eventsOf("undock").size(), records);
    EXPECT_TRUE(world->phys("V3").docked);
}

}  // namespace

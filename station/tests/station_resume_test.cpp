// The station stack saved in the middle of what it does: loaded again, it flies on to the same events at the
// same steps as the flight that was not interrupted.
#include <cmath>
#include <functional>

#include "station_fixture.h"
#include "toolkit/line_values.h"

using namespace stationtest;

namespace {

// The state codes of the stack at one step, and what they were at the step before.
struct Codes {
    int coreRelease = -1, corePanel = -1, module = -1, boom = -1, autopilot = -1, firing = -1;
    bool operator==(const Codes&) const = default;
};

Codes Read(hl::HostWorld& w) {
    Codes c;
    if (auto* s = w.vesselAs<StationCoreModule>("S1")) {
        c.coreRelease = s->releaseStateCode();
        c.corePanel = s->panelStateCode();
    }
    if (auto* b = w.vesselAs<StationBoomModule>("V1")) {
        c.module = b->moduleStateCode();
        c.boom = b->boomStateCode();
        c.autopilot = b->AutopilotOn();
        c.firing = b->ThrustersFiring() ? 1 : 0;
    }
    return c;
}

// Steps over which the thrusters' firing is compared step by step. The host's own state comes back from a
// save to the last bit or two of its numbers; the attitude control, with its deadbands, spreads that into a
// step of its own after some 40 s of turning, but not within 20 s.
constexpr int FiringSteps = 200;

// Every change of a code, with the step (counted from the start of the recording) at which it came; the
// firing of the autopilot's thrusters over the first FiringSteps.
std::vector<std::string> Events(hl::HostWorld& w, int steps) {
    std::vector<std::string> out;
    Codes before = Read(w);
    for (int i = 1; i <= steps; ++i) {
        w.step();
        const Codes now = Read(w);
        auto note = [&](const char* what, int a, int b) {
            if (a != b) out.push_back(std::to_string(i) + " " + what + " " + std::to_string(b));
        };
        note("core release", before.coreRelease, now.coreRelease);
        note("core panels", before.corePanel, now.corePanel);
        note("module", before.module, now.module);
        note("boom", before.boom, now.boom);
        note("autopilot", before.autopilot, now.autopilot);
        if (i <= FiringSteps) note("firing", before.firing, now.firing);
        // The states that only move the meshes and the engine, as the first step leaves them (the gimbal's
        // target follows the stack's centre of gravity, which the host gives back to some 1e-12).
        if (auto* b = w.vesselAs<StationBoomModule>("V1"); b && i == 1) {
            out.push_back("1 roller " + ExactText(b->RollerPosition()) +
                          LineText(" gimbal %.9f %.9f", b->GimbalX(), b->GimbalY()));
            // The autopilot's first levels: a controller that starts afresh estimates the inertia anew.
            std::string levels = "1 levels";
            for (int g = THGROUP_ATT_PITCHUP; g <= THGROUP_ATT_BANKRIGHT; ++g)
                levels += LineText(" %.6f", b->GetThrusterGroupLevel(static_cast<THGROUP_TYPE>(g)));
            out.push_back(levels);
        }
        before = now;
    }
    return out;
}

// What the events leave behind at the end, each the module's own state.
struct End {
    double corePosition, coreRotation, boomPosition, roller, gimbalX, gimbalY, counter;
    VECTOR3 attitude;  // the module's z axis in the horizon frame
};

End EndOf(hl::HostWorld& w) {
    auto* s = w.vesselAs<StationCoreModule>("S1");
    auto* b = w.vesselAs<StationBoomModule>("V1");
    End e{};
    if (s) {
        e.corePosition = s->PanelPosition();
        e.coreRotation = s->PanelRotation();
    }
    if (b) {
        e.boomPosition = b->BoomPosition();
        e.roller = b->RollerPosition();
        e.gimbalX = b->GimbalX();
        e.gimbalY = b->GimbalY();
        e.counter = b->DeployCounter();
        b->HorizonRot({0, 0, 1}, e.attitude);
    } else if (s) {
        e.counter = s->DeployCounter();
        s->HorizonRot({0, 0, 1}, e.attitude);
    }
    return e;
}

struct ResumeCase {
    const char* what;
    std::function<std::string()> scenario;
    double saveAt;  // s of flight before the save
    int steps;      // flown on after it
};

class StationResume : public StationWorld {
protected:
    void Check(const ResumeCase& c) {
        SCOPED_TRACE(c.what);
        SetUp();
        LoadText(c.scenario());
        world->runFor(c.saveAt);
        const std::string saved = world->saveScenario();
        const std::vector<std::string> straight = Events(*world, c.steps);
        const End a = EndOf(*world);
        EXPECT_TRUE(world->faults().empty());

        SetUp();
        LoadText(saved);
        EXPECT_EQ(world->saveScenario(), saved);  // the save loads back to the same text
        const std::vector<std::string> resumed = Events(*world, c.steps);
        const End b = EndOf(*world);
        EXPECT_EQ(resumed, straight);
        // The module's own numbers come back to the bit; the attitude follows the host's own state.
        EXPECT_EQ(b.corePosition, a.corePosition);
        EXPECT_EQ(b.boomPosition, a.boomPosition);
        EXPECT_EQ(b.roller, a.roller);
        EXPECT_EQ(b.counter, a.counter);
        EXPECT_NEAR(b.gimbalX, a.gimbalX, 1e-9);
        EXPECT_NEAR(b.gimbalY, a.gimbalY, 1e-9);
        // Where the attitude control may have gone its own way by a step, both hold the same attitude within
        // its 1 degree deadband, and the wings follow the Sun within that.
        const VECTOR3& za = a.attitude;
        const VECTOR3& zb = b.attitude;
        EXPECT_LT(std::acos(std::min(1.0, za.x * zb.x + za.y * zb.y + za.z * zb.z)), station::OneDegree);
        const double turn = b.coreRotation - a.coreRotation;
        EXPECT_LT(std::fabs(turn - std::round(turn)), 1.0 / 360.0);
        EXPECT_TRUE(world->faults().empty());
    }
};

TEST_F(StationResume, SavedInTheMiddleOfEachProcessItResumesToTheSameEventsAtTheSameSteps) {
    auto docked = [this] { return ScenarioFile("DockingDocked.scn"); };
    // The stack banked 60 degrees off the Sun: the autopilot turns it with its thrusters firing on and off.
    auto banked = [this] {
        std::string scn = WithLine(ScenarioFile("DockingDocked.scn"), "V1", "DEPLOY", "3 0.9");
        scn = WithLine(scn, "V1", "APSTATE", "1");
        return AsSaved(WithLine(scn, "V1", "AROT", "90 0 130.37568019723722"));
    };
    // A core module released without a carrier: its countdown, then the panels unfolding.
    auto countdown = [] {
        return Scenario(Orbiting("S1", "Zor2", "  TUGSTATE 1\n  DEPCOUNTER 5\n", "-90 0 0"), "S1");
    };
    // A second, empty extension module on the core's port 4: the centre of gravity 2 m off the engine axis,
    // so that the gimbal turns out from the centre over its first steps.
    auto offAxis = [this] {
        std::string scn = WithLine(ScenarioFile("DockingDocked.scn"), "V1", "DEPLOY", "1 1.0000");
        scn = WithLine(scn, "S1", "DOCKINFO", "0:0,V1 3:0,V2");
        scn.insert(scn.find("END_SHIPS"),
                   "V2:Zor2Varga\n  STATUS Orbiting Earth\n  RPOS 0 6770950 30\n  RVEL 7547.1307668553945 0 "
                   "1381.8465885803628\n  AROT 0 0 0\n  PRPLEVEL 0:0\n  DOCKINFO 0:3,S1\n  TUGSTATE 2\n"
                   "  APSTATE 0\n  DEPCOUNTER 1e9\nEND\n");
        return AsSaved(scn);
    };
    auto holding = [this] {
        return WithLine(WithLine(ScenarioFile("DockingDocked.scn"), "V1", "DEPLOY", "1 1.0000"), "V1",
                        "APSTATE", "1");
    };
    const ResumeCase cases[] = {
        {"holding the vertical, boom out", holding, 300.05, 2000},
        {"holding the vertical, boom out, later", holding, 1200.05, 2000},
        {"gimbal turning toward the centre of gravity", offAxis, 0.25, 100},
        {"boom countdown", docked, 12.35, 400},
        {"boom extending with the autopilot on, flown on part of the way", docked, 300.05, 2000},
        {"boom extending with the autopilot on, to its end stop", docked, 300.05, 7500},
        {"turning about the long axis, the boom near its end stop", banked, 20.05, 1200},
        {"core countdown near a whole step, then unfolding", countdown, 2.05, 600},
        {"core panels unfolding, flown on part of the way", countdown, 20.05, 100},
    };
    for (const ResumeCase& c : cases) Check(c);
}

}  // namespace

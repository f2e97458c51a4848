// The container flown in the stand-in: countdown, shutters, release of the tugs, re-attachment, scenario
// lines and saving in every state.
#include "container_fixture.h"

namespace containertest {
namespace {

double Speed(const VECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Follows the whole timeline: countdown to 40 s, shutters for 10 s, Q2 away just after 50 s and Q1
// one 5 s interval later. Checks stand a little before and after each moment, which leaves room
// for the few steps spent on state changes.
TEST_F(ContainerTest, ReleasedTugsLeaveOneIntervalApartFromTheHighestSlotAfterCountdownAndShutters) {
    LoadRelease();
    world->runUntil(0.1);
    EXPECT_EQ(Container()->GetReleaseState(), static_cast<int>(ReleaseState::Countdown));
    EXPECT_EQ(Tug("Q1")->GetTugState(), TugOnVehicle);
    EXPECT_EQ(Tug("Q2")->GetTugState(), TugOnVehicle);
    world->runUntil(20.0);
    EXPECT_TRUE(Has(Hud(), "Countdown to deploy 20 s"));
    EXPECT_TRUE(Has(Hud(), "Container status: free flight"));
    world->runUntil(39.9);
    ASSERT_NE(world->vessel("K1"), nullptr);
    EXPECT_EQ(Container()->GetReleaseState(), static_cast<int>(ReleaseState::Countdown));
    EXPECT_EQ(Container()->GetShutterPosition(), 0.0);
    world->runUntil(40.1);
    EXPECT_EQ(Container()->GetReleaseState(), static_cast<int>(ReleaseState::Deployed));
    EXPECT_EQ(Container()->GetShutterState(), ShutterOpening);
    EXPECT_TRUE(Has(Hud(), "deploying..."));
    world->runUntil(49.9);
    // About 9.9 s of opening at 0.1 per second gives 0.99. The tolerance covers the step or so by
    // which the motion starts late.
    EXPECT_NEAR(Container()->GetShutterPosition(), 0.99, 0.011);
    EXPECT_TRUE(Attached("Q1") && Attached("Q2"));
    world->runUntil(50.3);
    EXPECT_EQ(Container()->GetShutterState(), ShutterOpen);
    EXPECT_TRUE(Has(Hud(), "deployed"));
    EXPECT_FALSE(Attached("Q2")) << "the highest slot leaves first";
    EXPECT_TRUE(Attached("Q1"));
    EXPECT_EQ(Tug("Q2")->GetTugState(), TugFreeFlight);
    EXPECT_EQ(world->eventsOf("focus").back().text.find("Q2") != std::string::npos, true)
        << "focus to the tug";
    const auto k = world->phys("K1"), q = world->phys("Q2");
    // The speed is taken relative to the container, since both share the orbital velocity; 1 is
    // the default jettison speed.
    EXPECT_NEAR(Speed({q.vel.x - k.vel.x, q.vel.y - k.vel.y, q.vel.z - k.vel.z}), 1.0, 1e-3);
    world->runUntil(54.9);
    EXPECT_TRUE(Attached("Q1"));
    world->runUntil(55.4);
    EXPECT_FALSE(Attached("Q1"));
    EXPECT_EQ(Tug("Q1")->GetTugState(), TugFreeFlight);
    EXPECT_EQ(world->eventsOf("detach").size(), 2u);
    world->runFor(5);
    EXPECT_EQ(Container()->GetReleaseState(), static_cast<int>(ReleaseState::Deployed));
    EXPECT_FALSE(Container()->GetStowmaster()->IsJettisonActive());
    EXPECT_EQ(Faults(), "");
}

// Saves at four moments, before the first step, in the countdown, with the shutters moving and
// between the two releases, and checks that the tugs leave at the same overall times after the
// reload.
TEST_F(ContainerTest, ContainerAndTugsSaveAndReloadInEveryState) {
    struct Case {
        double saveAt;
        int state;
        double q2FreeBy, q1FreeBy;  // seconds after the reload
    };
    // The times after the reload are the straight flight's 50.3 and 55.4 less the time of saving:
    // saved at 20 they are 30.3 and 35.4. In the save at 52 Q2 has already left, hence 0.
    const Case cases[] = {
        {0.0, 0, 50.3, 55.4}, {20.0, 1, 30.3, 35.4}, {45.0, 2, 5.3, 10.4}, {52.0, 2, 0.0, 3.4}};
    for (const Case& c : cases) {
        NewWorld();
        LoadRelease();
        world->runUntil(c.saveAt);
        const std::string saved = world->saveScenario();
        EXPECT_EQ(BlockLine(saved, "K1", "TUGSTATE"), "TUGSTATE " + std::to_string(c.state)) << c.saveAt;
        NewWorld();
        ASSERT_TRUE(world->loadScenario(saved)) << world->lastError();
        world->step();
        // One step has been flown since the reload, so a save at 20 s expects 20 less one step.
        // Once deployed the counter is written as 0, hence the max.
        EXPECT_NEAR(Container()->GetDeployCounter(), std::max(0.0, 40 - c.saveAt - Step), 1e-9) << c.saveAt;
        // The guard skips the case where Q2 is free from the start, for which the run time would
        // be negative.
        if (c.q2FreeBy > 0.5) {
            world->runFor(c.q2FreeBy - 0.5);
            EXPECT_TRUE(Attached("Q2")) << c.saveAt;
            world->runFor(0.5);
        }
        EXPECT_FALSE(Attached("Q2")) << c.saveAt;
        // Runs to half a second before Q1 is due, counted from the time already flown. Saved at 20
        // that is 35.4 - 30.3 - 0.5 = 4.6 s more; saved at 52 the one step flown stands in for
        // Q2's time. The 0.6 s that follow cross the release.
        world->runUntil(world->simTime() + (c.q1FreeBy - std::max(c.q2FreeBy, Step)) - 0.5);
        EXPECT_TRUE(Attached("Q1")) << c.saveAt;
        world->runFor(0.6);
        EXPECT_FALSE(Attached("Q1")) << c.saveAt;
        EXPECT_EQ(Tug("Q1")->GetTugState(), TugFreeFlight);
        EXPECT_EQ(Faults(), "") << c.saveAt;
        // A save after the release keeps the tugs free and the container deployed and open.
        const std::string after = world->saveScenario();
        EXPECT_EQ(BlockLine(after, "K1", "SHUTTER"), "SHUTTER 1 1.0000");
        // The tugs use the key TUGSTATE as well, with codes of their own: 1 is free flight here
        // but the countdown in the container's block.
        EXPECT_EQ(BlockLine(after, "Q1", "TUGSTATE"), "TUGSTATE 1");
        EXPECT_EQ(BlockLine(after, "K1", "PL_DESCRIPTION"), "");
    }
}

// Hangs K1 on carrier C, with tug Q1 aboard K1. The KT in the carrier's line is the id the
// container gives its parent attachment. The step at the end of SetUp lets the release logic see
// that the container is carried.
class ReattachTest : public ContainerTest {
protected:
    void SetUp() override {
        ContainerTest::SetUp();
        Load({{"C", "StowTestCarrier", With(InOrbit, {"PL_DESCRIPTION_1 K1 KT"})},
              {"K1", "Haulcraft\\KoraT",
               With(InOrbit, {"TUGTYPE 2", "PL_DESCRIPTION Q1 0 0 -10 0 0 -1 0 1 0"})},
              {"Q1", "Haulcraft\\QV", InOrbit}});
        world->step();
    }
    VESSEL* Carrier() const { return world->iface("C"); }
    ATTACHMENTHANDLE CarrierPoint() const { return Carrier()->GetAttachmentHandle(false, 0); }
    void Release() { ASSERT_TRUE(Carrier()->DetachChild(CarrierPoint(), 0.0)); }
    void Reattach() {
        // True selects attachments to a parent. The container creates one such point, so its index
        // is 0.
        ATTACHMENTHANDLE kt = Container()->GetAttachmentHandle(true, 0);
        ASSERT_TRUE(Carrier()->AttachChild(world->vessel("K1"), CarrierPoint(), kt));
    }
};

// The counter stands at 40 while carried, falls to 30 after 10 s of free flight and returns to 40
// on re-attachment.
TEST_F(ReattachTest, ReattachedDuringTheCountdownTheContainerStartsTheFullCountdownAgain) {
    EXPECT_EQ(Container()->GetReleaseState(), static_cast<int>(ReleaseState::OnVehicle));
    EXPECT_TRUE(Has(Hud(), "Container status: on vehicle"));
    world->runFor(5);
    EXPECT_DOUBLE_EQ(Container()->GetDeployCounter(), 40.0) << "held while carried";
    Release();
    world->runFor(10);
    EXPECT_EQ(Container()->GetReleaseState(), static_cast<int>(ReleaseState::Countdown));
    EXPECT_NEAR(Container()->GetDeployCounter(), 30.0, 1e-9);
    Reattach();
    world->step();
    EXPECT_EQ(Container()->GetReleaseState(), static_cast<int>(ReleaseState::OnVehicle));
    EXPECT_DOUBLE_EQ(Container()->GetDeployCounter(), 40.0);
    const double released = world->simTime();
    Release();
    // If the old countdown went on, 30 s would be enough to deploy; still counting at 39.9 s shows
    // that it began anew.
    world->runUntil(released + 39.9);
    EXPECT_EQ(Container()->GetReleaseState(), static_cast<int>(ReleaseState::Countdown));
    world->runUntil(released + 40.1);
    EXPECT_EQ(Container()->GetReleaseState(), static_cast<int>(ReleaseState::Deployed));
    EXPECT_EQ(Faults(), "");
}

// Opens the shutters by hand on the carrier. The release state stays OnVehicle, so clbkPostStep
// does not reach the jettison even with shutters open and a payload aboard for 20 s.
TEST_F(ReattachTest, AContainerOnItsCarrierKeepsItsShuttersAndReleasesNothing) {
    Container()->SetShuttersClosed(false);
    world->runFor(20);
    EXPECT_EQ(Container()->GetShutterState(), ShutterOpen);
    EXPECT_TRUE(Attached("Q1"));
    EXPECT_FALSE(Container()->GetStowmaster()->IsJettisonActive());
}

struct LoadCase {
    std::vector<std::string> lines;
    double speed, interval, attachZ;
};

TEST_F(ContainerTest, LoadedValuesAreBoundedAndTheAdapterSetsTheAttachHeight) {
    // Speeds are held to 1..10 and intervals to 5..30; nan is refused and leaves the default speed
    // of 1. In the last two cases the height of type 2 remains, because neither type 0 nor the
    // refused 9 replaces it.
    const LoadCase cases[] = {
        {{"JETTISONSPEED 0.5", "JETTISONINT 60"}, 1, 30, -14.682},
        {{"JETTISONSPEED 12", "JETTISONINT 2.5"}, 10, 5, -14.682},
        {{"JETTISONSPEED nan", "JETTISONINT 7.5"}, 1, 7.5, -14.682},
        {{"TUGTYPE 1"}, 1, 5, -16.542},
        {{"TUGTYPE 2", "TUGTYPE 0"}, 1, 5, -15.852},
        {{"TUGTYPE 2", "TUGTYPE 9"}, 1, 5, -15.852},
    };
    for (const LoadCase& c : cases) {
        NewWorld();
        LoadContainer(c.lines);
        EXPECT_DOUBLE_EQ(Container()->GetJettisonSpeed(), c.speed) << c.lines[0];
        EXPECT_DOUBLE_EQ(Container()->GetJettisonInterval(), c.interval) << c.lines[0];
        // Read from the stowmaster too, to show that the bounded value was passed on and not only
        // stored.
        EXPECT_DOUBLE_EQ(Container()->GetStowmaster()->GetJettisonInterval(), c.interval) << c.lines[0];
        EXPECT_DOUBLE_EQ(Container()->GetPayloadAttachZ(), c.attachZ) << c.lines[0];
    }
    // Records read after TUGTYPE are created at the adapter's attach point.
    NewWorld();
    Load({{"K1", "Haulcraft\\KoraT", With(InOrbit, {"TUGTYPE 1", "PL_DESCRIPTION_1 Q1 QV"})},
          {"Q1", "Haulcraft\\QV", InOrbit}});
    VECTOR3 pos, dir, rot;
    Container()->GetAttachmentParams(Container()->GetAttachmentHandle(false, 0), pos, dir, rot);
    EXPECT_DOUBLE_EQ(pos.z, -16.542);
    const auto* vis = world->visuals("K1");
    // Mesh 0 is the hull, so 1 and 2 are the adapters: type 1 shows the first and hides the
    // second.
    EXPECT_EQ(vis->meshes[1].visibility, MESHVIS_EXTERNAL);
    EXPECT_EQ(vis->meshes[2].visibility, MESHVIS_VC);
}

TEST_F(ContainerTest, DeploymentEdgeCases) {
    // A zero counter in a free container deploys in the first post-step.
    LoadContainer({"TUGSTATE 1", "DEPCOUNTER 0"});
    world->step();
    EXPECT_EQ(Container()->GetReleaseState(), static_cast<int>(ReleaseState::Deployed));
    EXPECT_EQ(Container()->GetShutterState(), ShutterOpening);
    // Open with no payload: no jettison, still deployed.
    world->runFor(11);
    EXPECT_EQ(Container()->GetShutterState(), ShutterOpen);
    EXPECT_FALSE(Container()->GetStowmaster()->IsJettisonActive());
    EXPECT_EQ(Container()->GetReleaseState(), static_cast<int>(ReleaseState::Deployed));

    // Closing from a scenario line runs to the closed end; an unknown code counts as missing and the
    // shutters stay closed where the line put them.
    NewWorld();
    // From 0.5 the shutters need 5 s to close: at 4.9 s they are still moving, and at 5.2 s the
    // extra step that turns the state to Closed has passed as well.
    LoadContainer({"SHUTTER 2 0.5"});
    world->runFor(4.9);
    EXPECT_EQ(Container()->GetShutterState(), ShutterClosing);
    world->runFor(0.3);
    EXPECT_EQ(Container()->GetShutterState(), ShutterClosed);
    EXPECT_EQ(Container()->GetShutterPosition(), 0.0);
    NewWorld();
    LoadContainer({"SHUTTER 5 0.25"});
    world->runFor(2);
    EXPECT_EQ(Container()->GetShutterState(), ShutterClosed);
    EXPECT_EQ(Container()->GetShutterPosition(), 0.25);
    // The animation has to show the loaded position even though no motion follows to set it.
    EXPECT_DOUBLE_EQ(world->visuals("K1")->animations[0].state, 0.25);
}

// Starts out deployed, open and empty, so the 30 s on the ground run from the first step. The host
// refuses the first deletion, and the container must ask again within the next 3 s.
TEST_F(ContainerTest, ADeployedEmptyContainerOnTheGroundRemovesItselfAndRetries) {
    Load({{"K1",
           "Haulcraft\\KoraT",
           {"STATUS Landed Earth", "POS 10 20", "HEADING 0", "TUGSTATE 2", "SHUTTER 1 1",
            "ALLOW_AUTO_DELETE 1"}},
          {"P0", "Payload", {"STATUS Landed Earth", "POS 10.01 20", "HEADING 0"}}});
    world->refuseDelete("K1", 1);
    world->runFor(29.9);
    EXPECT_EQ(world->deleteAttempts("K1"), 0);
    world->runFor(0.2);
    EXPECT_EQ(world->deleteAttempts("K1"), 1);
    world->runFor(3.0);
    EXPECT_EQ(world->vessel("K1"), nullptr);
    EXPECT_EQ(Faults(), "");
}

}  // namespace
}  // namespace containertest

namespace containertest {
namespace {

// A landed empty container counts its ground time for removal only once deployed: 40 s of countdown, then
// 30 s on the ground.
TEST_F(ContainerTest, AutomaticRemovalStartsOnlyOnceDeployed) {
    Load(
        {{"K1", "Haulcraft\\KoraT", {"STATUS Landed Earth", "POS 10 20", "HEADING 0", "ALLOW_AUTO_DELETE 1"}},
         {"P0", "Payload", {"STATUS Landed Earth", "POS 10.01 20", "HEADING 0"}}});
    world->runUntil(39.9);
    ASSERT_NE(world->vessel("K1"), nullptr);
    EXPECT_EQ(Container()->GetReleaseState(), static_cast<int>(ReleaseState::Countdown));
    // The timer is still full after 39.9 s on the ground, because the removal is stepped only in
    // the deployed state. Deletion is therefore due near 70 s, not 30 s.
    EXPECT_EQ(Container()->GetAutoDeleteTimer(), 30.0);
    world->runUntil(40.0 + 29.9);
    EXPECT_NE(world->vessel("K1"), nullptr);
    EXPECT_EQ(world->deleteAttempts("K1"), 0);
    world->runUntil(40.0 + 30.2);
    EXPECT_EQ(world->vessel("K1"), nullptr);
}

// The shutters turn Open in the step after their position reached 1; that step starts the jettison, and the
// first tug leaves in the step after it.
TEST_F(ContainerTest, TheShuttersTurnOpenTheStepAfterReachingTheEndAndTheReleaseFollows) {
    // One step of travel is 0.1 * Step, twice the distance left, so the first step overshoots and
    // is clamped to exactly 1.
    const double start = 1 - 0.1 * Step / 2;  // half a step of travel short of open
    Load({{"K1", "Haulcraft\\KoraT",
           With(InOrbit, {"TUGSTATE 2", "SHUTTER 3 " + DecimalsOrExact(start, 4),
                          "PL_DESCRIPTION Q1 0 0 -10 0 0 -1 0 1 0"})},
          {"Q1", "Haulcraft\\QV", InOrbit}});
    world->step();
    EXPECT_EQ(Container()->GetShutterPosition(), 1.0);
    EXPECT_EQ(Container()->GetShutterState(), ShutterOpening);
    EXPECT_TRUE(Has(Hud(), "deploying..."));
    // The state turns Open and the jettison starts in this post-step, but JettisonStep has already
    // run in it, so Q1 is still attached until the next one.
    world->step();
    EXPECT_EQ(Container()->GetShutterState(), ShutterOpen);
    EXPECT_TRUE(Container()->GetStowmaster()->IsJettisonActive());
    EXPECT_TRUE(Attached("Q1"));
    world->step();
    EXPECT_FALSE(Attached("Q1"));
}

}  // namespace
}  // namespace containertest

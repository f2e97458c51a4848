// The container's scenario state: every loaded value bounded, saves that load and save back to the same text,
// and a release saved at any moment that resumes as the straight flight goes on.
#include <functional>

#include "container_fixture.h"
#include "tests/support/refused_fields.h"

namespace containertest {
namespace {

struct BadLineCase {
    std::vector<std::string> lines;
    std::function<void(CargoContainer&)> check;  // after three steps
    std::vector<std::string> refused;            // each value the loading reports by its field, in order
};

// Each value refused is reported once by its field; one clamped into a finite range, or usable, is not.

TEST_F(ContainerTest, BadValuesOfEveryKeyAreRefusedOrClampedAndTheSaveIsAFixedPoint) {
    const int Countdown = static_cast<int>(ReleaseState::Countdown);
    const BadLineCase cases[] = {
        // Codes outside the lists count as missing.
        {{"TUGSTATE 2147483647"},
         [&](CargoContainer& c) { EXPECT_EQ(c.GetReleaseState(), Countdown); },
         {"release state"}},
        {{"TUGSTATE -1", "DEPCOUNTER 1"},
         [&](CargoContainer& c) { EXPECT_EQ(c.GetReleaseState(), Countdown); },
         {"release state"}},
        {{"TUGSTATE 2"},
         [](CargoContainer& c) { EXPECT_EQ(c.GetReleaseState(), static_cast<int>(ReleaseState::Deployed)); },
         {}},
        {{"TUGTYPE 3"},
         [](CargoContainer& c) {
             EXPECT_EQ(c.GetAdapterType(), NoAdapter);
             EXPECT_DOUBLE_EQ(c.GetPayloadAttachZ(), ContainerDefaultAttachZ);
         },
         {"adapter type"}},
        {{"TUGTYPE 2", "TUGTYPE -2147483648"},
         [](CargoContainer& c) { EXPECT_EQ(c.GetAdapterType(), ForQvTug); },
         {"adapter type"}},
        {{"SHUTTER 4 0.5"},
         [](CargoContainer& c) {
             EXPECT_EQ(c.GetShutterState(), ShutterClosed);
             EXPECT_EQ(c.GetShutterPosition(), 0.5);
         },
         {"shutter state"}},
        // Positions are clamped into the shutters' travel, and the motion goes on from the end.
        {{"SHUTTER 3 5"}, [](CargoContainer& c) { EXPECT_EQ(c.GetShutterState(), ShutterOpen); }, {}},
        {{"SHUTTER 2 -1e308"},
         [](CargoContainer& c) {
             EXPECT_EQ(c.GetShutterState(), ShutterClosed);
             EXPECT_EQ(c.GetShutterPosition(), 0.0);
         },
         {}},
        {{"SHUTTER 1 1e308"}, [](CargoContainer& c) { EXPECT_EQ(c.GetShutterPosition(), 1.0); }, {}},
        {{"SHUTTER 0 nan"},
         [](CargoContainer& c) { EXPECT_EQ(c.GetShutterPosition(), 0.0); },
         {"shutter position"}},
        {{"SHUTTER x 0.5"},
         [](CargoContainer& c) { EXPECT_EQ(c.GetShutterPosition(), 0.0); },
         {"shutter state", "shutter position"}},
        // A countdown beyond any clock counts as missing; one within it is clamped into its 40 s.
        {{"TUGSTATE 1", "DEPCOUNTER 1e308"},
         [](CargoContainer& c) { EXPECT_DOUBLE_EQ(c.GetDeployCounter(), 40 - 3 * Step); },
         {"countdown"}},
        {{"TUGSTATE 1", "DEPCOUNTER -1e308"},
         [](CargoContainer& c) { EXPECT_DOUBLE_EQ(c.GetDeployCounter(), 40 - 3 * Step); },
         {"countdown"}},
        {{"TUGSTATE 1", "DEPCOUNTER 1e12"},
         [](CargoContainer& c) { EXPECT_DOUBLE_EQ(c.GetDeployCounter(), 40 - 3 * Step); },
         {}},
        {{"TUGSTATE 1", "DEPCOUNTER 1.0000000000000002e12"},
         [](CargoContainer& c) { EXPECT_DOUBLE_EQ(c.GetDeployCounter(), 40 - 3 * Step); },
         {"countdown"}},
        {{"TUGSTATE 1", "DEPCOUNTER -1e12"},
         [](CargoContainer& c) {
             EXPECT_EQ(c.GetReleaseState(), static_cast<int>(ReleaseState::Deployed));
             EXPECT_EQ(c.GetShutterState(), ShutterOpening);
         },
         {}},
        {{"TUGSTATE 1", "DEPCOUNTER"},
         [](CargoContainer& c) { EXPECT_DOUBLE_EQ(c.GetDeployCounter(), 40 - 3 * Step); },
         {"countdown"}},
        // Jettison settings: any finite number is brought into their range after the block.
        {{"JETTISONSPEED -1e308", "JETTISONINT 1e308"},
         [](CargoContainer& c) {
             EXPECT_EQ(c.GetJettisonSpeed(), 1);
             EXPECT_EQ(c.GetJettisonInterval(), 30);
         },
         {}},
        {{"JETTISONSPEED 4", "JETTISONSPEED -inf", "JETTISONINT 9", "JETTISONINT nan"},
         [](CargoContainer& c) {
             EXPECT_EQ(c.GetJettisonSpeed(), 4);
             EXPECT_EQ(c.GetJettisonInterval(), 9);
         },
         {"jettison speed", "jettison interval"}},
        {{"DELETE_TIMER -1e308"}, [](CargoContainer& c) { EXPECT_EQ(c.GetAutoDeleteTimer(), 0); }, {}},
        {{"DELETE_TIMER nan"},
         [](CargoContainer& c) { EXPECT_EQ(c.GetAutoDeleteTimer(), 30); },
         {"removal timer"}},
        // A flag is true only for 1, and without a number; text that is no number reads as no number.
        {{"ALLOW_AUTO_DELETE on", "ALLOW_SEND_FOCUS 0"},
         [](CargoContainer& c) {
             EXPECT_TRUE(c.IsAutoDeleteAllowed());
             EXPECT_FALSE(c.GetSendFocus());
         },
         {"automatic removal"}},
        {{"ALLOW_AUTO_DELETE 4294967297", "ALLOW_SEND_FOCUS nan"},
         [](CargoContainer& c) {
             EXPECT_FALSE(c.IsAutoDeleteAllowed());
             EXPECT_TRUE(c.GetSendFocus());
         },
         {"focus to payload"}},
    };
    for (const BadLineCase& c : cases) {
        const std::string what = c.lines.back();
        NewWorld();
        LoadContainer(c.lines);
        EXPECT_EQ(scntest::RefusedFields(*world, "K1"), c.refused) << what;
        world->step(3);
        c.check(*Container());
        EXPECT_TRUE(std::isfinite(Container()->GetDeployCounter()) &&
                    std::isfinite(Container()->GetShutterPosition()))
            << what;
        EXPECT_EQ(Faults(), "") << what;
        const std::string saved = world->saveScenario();
        NewWorld();
        ASSERT_TRUE(world->loadScenario(saved)) << what << "\n" << world->lastError();
        EXPECT_EQ(scntest::RefusedFields(*world, "K1"), std::vector<std::string>()) << what;
        EXPECT_EQ(world->saveScenario(), saved) << what;
        world->step(3);
        EXPECT_EQ(Faults(), "") << what;
    }
}

// ---- resume ---------------------------------------------------------------------------------------------

struct Record {
    int release, shutter;
    bool q1, q2;  // tugs still aboard
    double counter, position, timer;
};

class ContainerResumeTest : public ContainerTest {
protected:
    static constexpr double Dt = 0.02;  // not exact in binary: the countdown carries rounding, as in flight

    void SetUp() override { Fresh(); }
    void Fresh() {
        NewWorld();
        world->setBaseStep(Dt);
        LoadRelease();
    }

    Record Take() {
        CargoContainer* c = Container();
        return {c->GetReleaseState(),
                c->GetShutterState(),
                Attached("Q1"),
                Attached("Q2"),
                c->GetDeployCounter(),
                c->GetShutterPosition(),
                c->GetStowmaster()->GetJettisonTimer()};
    }

    std::vector<Record> Fly(int steps) {
        std::vector<Record> out;
        for (int n = 0; n < steps; ++n) {
            world->step();
            out.push_back(Take());
        }
        return out;
    }
};

// The 40 s countdown ends at step 2000, the shutters open 500 steps later, the tugs leave 5 s apart.
TEST_F(ContainerResumeTest, SavedAnywhereInItsCountdownShuttersAndReleasesTheContainerResumesStepForStep) {
    constexpr int Steps = 2800;
    const std::vector<Record> straight = Fly(Steps);
    ASSERT_FALSE(straight.back().q1 || straight.back().q2) << "both tugs left";
    for (int save : {700, 1998, 1999, 2000, 2001, 2250, 2499, 2500, 2501, 2502, 2503, 2504, 2650}) {
        Fresh();
        Fly(save);
        const std::string saved = world->saveScenario();
        NewWorld();
        world->setBaseStep(Dt);
        ASSERT_TRUE(world->loadScenario(saved)) << world->lastError();
        const std::vector<Record> resumed = Fly(Steps - save);
        for (int n = save; n < Steps; ++n) {
            const Record &a = straight[static_cast<size_t>(n)], &b = resumed[static_cast<size_t>(n - save)];
            SCOPED_TRACE("saved after step " + std::to_string(save) + ", step " + std::to_string(n + 1));
            ASSERT_EQ(b.release, a.release);
            ASSERT_EQ(b.shutter, a.shutter);
            ASSERT_EQ(b.q1, a.q1);
            ASSERT_EQ(b.q2, a.q2);
            ASSERT_EQ(b.position, a.position);
            ASSERT_EQ(b.timer, a.timer);
            if (a.release == static_cast<int>(ReleaseState::Countdown)) {
                ASSERT_EQ(b.counter, a.counter);
            }
        }
        EXPECT_EQ(Faults(), "") << save;
    }
}

TEST_F(ContainerTest, ALandedContainerSavedOnItsRemovalCountdownIsRemovedAtTheSameTime) {
    Load({{"K1",
           "Haulcraft\\KoraT",
           {"STATUS Landed Earth", "POS 10 20", "HEADING 0", "TUGSTATE 2", "SHUTTER 1 1",
            "ALLOW_AUTO_DELETE 1"}},
          {"P0", "Payload", {"STATUS Landed Earth", "POS 10.01 20", "HEADING 0"}}});
    world->runFor(20.0);
    const std::string saved = world->saveScenario();
    NewWorld();
    ASSERT_TRUE(world->loadScenario(saved)) << world->lastError();
    world->runFor(9.9);
    EXPECT_NE(world->vessel("K1"), nullptr);
    world->runFor(0.2);
    EXPECT_EQ(world->vessel("K1"), nullptr) << "30 s of ground contact in all";
}

}  // namespace
}  // namespace containertest

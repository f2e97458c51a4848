// The tug's scenario state: every loaded value bounded, saves that load and save back to the same text, and a
// flight saved in the middle of what the tug does that resumes as the straight flight goes on.
#include <functional>

#include "tests/support/refused_fields.h"
#include "tug_fixture.h"

namespace tugtest {
namespace {

using scntest::BlockLine;
using scntest::BlockLines;

bool Finite(double v) { return std::isfinite(v); }

struct BadLineCase {
    std::vector<std::string> lines;
    std::function<void(TugVessel&)> check;
    std::vector<std::string> refused;  // each value the loading reports by its field, in the lines' order
};

// Each bad value is loaded, flown for a few steps and saved; the save loads and saves back to the same text.
// Each value refused is reported once by its field; one clamped into a finite range, or usable, is not.
TEST_F(TugTest, BadValuesOfEveryKeyAreRefusedOrClampedAndTheSaveIsAFixedPoint) {
    const BadLineCase cases[] = {
        // State codes outside the list count as missing: the free tug goes on from on-vehicle to free flight.
        {{"TUGSTATE 3"}, [](TugVessel& t) { EXPECT_EQ(t.GetTugState(), TugFreeFlight); }, {"tug state"}},
        {{"TUGSTATE -2147483649"},
         [](TugVessel& t) { EXPECT_EQ(t.GetTugState(), TugFreeFlight); },
         {"tug state"}},
        {{"TUGSTATE x"}, [](TugVessel& t) { EXPECT_EQ(t.GetTugState(), TugFreeFlight); }, {"tug state"}},
        {{"TUGSTATE 2"}, [](TugVessel& t) { EXPECT_EQ(t.GetTugState(), TugPassive); }, {}},
        // Start counts beyond the seven starts keep their values.
        {{"TUGSTATE 1", "STARTS 2147483647 2147483647 2147483647"},
         [](TugVessel& t) {
             EXPECT_EQ(t.GetStartLimit(), MaxEngineStarts);
             EXPECT_EQ(t.GetStartsUsed(), 0);
             EXPECT_FALSE(t.IsEngineBurning());
         },
         {"start limit", "starts used", "engine burning"}},
        {{"TUGSTATE 1", "STARTS -1 -2147483648 -1"},
         [](TugVessel& t) {
             EXPECT_EQ(t.GetStartLimit(), MaxEngineStarts);
             EXPECT_EQ(t.GetStartsRemaining(), MaxEngineStarts);
         },
         {"start limit", "starts used", "engine burning"}},
        {{"TUGSTATE 1", "STARTS 0 7 2"},
         [](TugVessel& t) {
             EXPECT_EQ(t.GetStartLimit(), 0);
             EXPECT_EQ(t.GetStartsUsed(), 7);
             EXPECT_FALSE(t.IsEngineBurning());
         },
         {"engine burning"}},
        {{"TUGSTATE 1", "STARTS 7 8 1"},
         [](TugVessel& t) { EXPECT_EQ(t.GetStartsUsed(), 0); },
         {"starts used"}},
        {{"TUGSTATE 1", "STARTS 7"},
         [](TugVessel& t) { EXPECT_EQ(t.GetStartLimit(), MaxEngineStarts); },
         {"starts used", "engine burning"}},
        {{"TUGSTATE 1", "STARTS 7 6 0"}, [](TugVessel& t) { EXPECT_EQ(t.GetStartsRemaining(), 1); }, {}},
        {{"ADAPTER_TYPE 4"},
         [](TugVessel& t) { EXPECT_EQ(t.GetAdapterType(), TugWidePayload); },
         {"adapter type"}},
        {{"ADAPTER_TYPE 3", "ADAPTER_TYPE -1"},
         [](TugVessel& t) { EXPECT_DOUBLE_EQ(t.GetPayloadAttachZ(), 4.613); },
         {"adapter type"}},
        // Jettison settings: any finite number is brought into their range after the block.
        {{"JETTISONSPEED 1e308", "JETTISONINT -1e308"},
         [](TugVessel& t) {
             EXPECT_EQ(t.GetJettisonSpeed(), 10);
             EXPECT_EQ(t.GetJettisonInterval(), 1);
         },
         {}},
        {{"JETTISONSPEED -1e308", "JETTISONINT 1e308"},
         [](TugVessel& t) {
             EXPECT_EQ(t.GetJettisonSpeed(), 10);
             EXPECT_EQ(t.GetJettisonInterval(), 30);
         },
         {}},
        {{"JETTISONSPEED 3", "JETTISONSPEED nan", "JETTISONINT 7", "JETTISONINT"},
         [](TugVessel& t) {
             EXPECT_EQ(t.GetJettisonSpeed(), 3);
             EXPECT_EQ(t.GetJettisonInterval(), 7);
         },
         {"jettison speed", "jettison interval"}},
        // A flag is true only for 1, and without a number; text that is no number reads as no number.
        {{"ALLOW_AUTO_DELETE yes", "ALLOW_SEND_FOCUS 2"},
         [](TugVessel& t) {
             EXPECT_TRUE(t.IsAutoDeleteAllowed());
             EXPECT_FALSE(t.GetSendFocus());
         },
         {"automatic removal"}},
        {{"ALLOW_AUTO_DELETE", "ALLOW_SEND_FOCUS -"},
         [](TugVessel& t) {
             EXPECT_TRUE(t.IsAutoDeleteAllowed());
             EXPECT_TRUE(t.GetSendFocus());
         },
         {"focus to payload"}},
        // Gimbal states are clamped into their travel; a landed tug's removal timer into its 30 s.
        {{"GIMBAL 5 -1e308"},
         [](TugVessel& t) {
             // Clamped to the ends, then two free steps toward the centre.
             EXPECT_EQ(t.GetPitchGimbal(), 1 - 2 * Step);
             EXPECT_EQ(t.GetYawGimbal(), 2 * Step);
         },
         {}},
        {{"GIMBAL nan"},
         [](TugVessel& t) { EXPECT_EQ(t.GetPitchGimbal(), 0.5); },
         {"pitch gimbal", "yaw gimbal"}},
        {{"DELETE_TIMER 1e308"}, [](TugVessel& t) { EXPECT_EQ(t.GetAutoDeleteTimer(), 30); }, {}},
        {{"DELETE_TIMER -inf"},
         [](TugVessel& t) { EXPECT_EQ(t.GetAutoDeleteTimer(), 30); },
         {"removal timer"}},
        // Masses beyond the tug's own: the balance is taken afresh.
        {{"TUGSTATE 1", "BALANCE -1 1e308"},
         [](TugVessel& t) { EXPECT_NEAR(t.GetCgOffset(), 2 * 3000.0 * 5 / TugFullMass, 1e-12); },
         {"balance check mass", "balance mass"}},
        // The second mass is one a line may lack.
        {{"TUGSTATE 1", "BALANCE 3000"},
         [](TugVessel& t) { EXPECT_NEAR(t.GetCgOffset(), 2 * 3000.0 * 5 / TugFullMass, 1e-12); },
         {}},
        // Payload places beyond any vessel keep the fresh record's; the timer never runs below 0.
        {{"PL_DESCRIPTION PX 1e308 0 9000 0 0 -1e308 0 1 0", "J_MARKER -1e308"},
         [](TugVessel& t) {
             const PayloadSlot& s = t.GetStowmaster()->GetSlot(0);
             EXPECT_EQ(s.position.x, 0);
             EXPECT_EQ(s.position.z, 9000);
             EXPECT_EQ(s.direction.z, -1);
             EXPECT_EQ(t.GetStowmaster()->GetJettisonTimer(), 0);
         },
         {"payload position x", "payload direction z", "jettison timer"}},
        {{"PL_DESCRIPTION PX 9000 9000 9000"},
         [](TugVessel& t) { EXPECT_DOUBLE_EQ(t.GetStowmaster()->GetSlot(0).position.z, TugDefaultAttachZ); },
         {"payload position"}},
        {{"IN_JETTISON 2147483648 -7", "J_MARKER 1e308"},
         [](TugVessel& t) { EXPECT_DOUBLE_EQ(t.GetStowmaster()->GetJettisonTimer(), 3 * Step); },
         {"jettison timer"}},
    };
    for (const BadLineCase& c : cases) {
        const std::string what = c.lines.back();
        NewWorld();
        LoadTug(c.lines, 3000, 5);
        EXPECT_EQ(scntest::RefusedFields(*world, "Q1"), c.refused) << what;
        world->step(3);
        c.check(*Tug());
        EXPECT_TRUE(Finite(Tug()->GetCgOffset()) && Finite(Tug()->GetPitchGimbal()) &&
                    Finite(Tug()->GetYawGimbal()))
            << what;
        EXPECT_EQ(Faults(), "") << what;
        const std::string saved = world->saveScenario();
        NewWorld();
        ASSERT_TRUE(world->loadScenario(saved)) << what << "\n" << world->lastError();
        EXPECT_EQ(scntest::RefusedFields(*world, "Q1"), std::vector<std::string>()) << what;
        EXPECT_EQ(world->saveScenario(), saved) << what;
        world->step(3);
        EXPECT_EQ(Faults(), "") << what;
    }
}

TEST_F(TugTest, AStartCountAtTheIntLimitsLeavesSevenStartsAndTheNextBurnCountsOne) {
    LoadTug({"TUGSTATE 1", "STARTS 7 2147483647 0"});
    world->step();
    EXPECT_EQ(Tug()->GetStartsRemaining(), 7);
    Burn(1.0);
    EXPECT_EQ(Tug()->GetStartsUsed(), 1);
    EXPECT_EQ(Tug()->GetTugState(), TugFreeFlight);
    EXPECT_EQ(BlockLine(world->saveScenario(), "Q1", "STARTS"), "STARTS 7 1 0");
}

TEST_F(TugTest, TheDisplayNamesOnlyTheStatesThereAre) {
    struct Case {
        const char* line;
        const char* shown;
    };
    const Case cases[] = {
        {"TUGSTATE 0", "Space tug status: on vehicle"},
        {"TUGSTATE 1", "Space tug status: free flight"},
        {"TUGSTATE 2", "Space tug status: passive"},
        {"TUGSTATE 3", "Space tug status: on vehicle"},
    };
    for (const Case& c : cases) {
        NewWorld();
        LoadTug({c.line});
        const auto texts = world->drawHud("Q1", 1024, 768).texts();
        EXPECT_TRUE(scntest::Has(texts, c.shown)) << c.line;
        if (std::string(c.shown) != "Space tug status: passive") {
            EXPECT_FALSE(scntest::Has(texts, "Space tug status: passive")) << c.line;
        }
    }
}

// ---- resume ---------------------------------------------------------------------------------------------

// One step of a flight: the tug's events and state after it.
struct Record {
    int startsUsed, burning, state;
    bool p1, p2;  // payloads still attached
    double pitch, yaw, cgOffset, timer, mainPropellant;
    VECTOR3 pos, vel;
};

class TugResumeTest : public TugTest {
protected:
    static constexpr double Dt = 0.02;  // not exact in binary: timers carry rounding, as in flight

    void SetUp() override { Fresh(); }
    void Fresh() {
        NewWorld();
        world->setBaseStep(Dt);
    }

    // Two payloads and a tenth of the main tank; the tug has the focus, five starts are used.
    std::string Start() {
        const std::vector<std::string> tug = {"TUGSTATE 1",
                                              "STARTS 7 5 0",
                                              "PRPLEVEL 0:0.1 1:0.8",
                                              "JETTISONINT 5.3",
                                              "PL_DESCRIPTION P1 0 0 5 0 0 -1 0 1 0",
                                              "PL_DESCRIPTION P2 0 0 9 0 0 -1 0 1 0"};
        std::vector<Ship> ships{{"Q1", "Haulcraft\\QV", With(InOrbit, tug)},
                                {"P1", "Payload", With(InOrbit, {"EMPTYMASS 1500"})},
                                {"P2", "Payload", With(InOrbit, {"EMPTYMASS 800"})}};
        return ScenarioText("Q1", ships);
    }

    // The pilot's inputs before step n: two burns with the stick held, J between them.
    void Drive(int n) {
        const double t = n * Dt;
        const bool burn = (t >= 0.5 && t < 3.3) || (t >= 4.1 && t < 9.7);
        world->setManualLevel(THGROUP_ATT_PITCHUP, t < 2.0 || t > 6.0 ? 1.0 : 0.0, true);
        world->setManualLevel(THGROUP_ATT_YAWRIGHT, t > 1.0 && t < 7.0 ? 0.7 : 0.0, true);
        if (Tug()->GetMainGroup()) Tug()->SetThrusterGroupLevel(THGROUP_MAIN, burn ? 1.0 : 0.0);
        if (n == 180) world->pressKey(OAPI_KEY_J);
    }

    Record Take() {
        TugVessel* t = Tug();
        const auto q = world->phys("Q1");
        return {t->GetStartsUsed(),
                t->IsEngineBurning() ? 1 : 0,
                t->GetTugState(),
                world->phys("P1").attached,
                world->phys("P2").attached,
                t->GetPitchGimbal(),
                t->GetYawGimbal(),
                t->GetCgOffset(),
                t->GetStowmaster()->GetJettisonTimer(),
                t->GetPropellantMass(t->GetPropellantHandleByIndex(0)),
                q.pos,
                q.vel};
    }

    std::vector<Record> Fly(int from, int to) {
        std::vector<Record> out;
        for (int n = from; n < to; ++n) {
            Drive(n);
            world->step();
            out.push_back(Take());
        }
        return out;
    }
};

TEST_F(TugResumeTest, SavedAnywhereInItsBurnsAndReleasesTheTugResumesToTheSameEventsAtTheSameSteps) {
    constexpr int Steps = 700;
    ASSERT_TRUE(world->loadScenario(Start())) << world->lastError();
    const std::vector<Record> straight = Fly(0, Steps);
    ASSERT_EQ(straight.back().state, TugPassive) << "the seventh burn ended";
    ASSERT_FALSE(straight.back().p1 || straight.back().p2) << "both payloads left";
    // Inside the first burn with the engine swung, just before and after J, waiting for the second release,
    // inside the last burn, and just before a release and a rebalance.
    for (int save : {60, 140, 179, 181, 230, 300, 444, 445, 446, 520}) {
        Fresh();
        ASSERT_TRUE(world->loadScenario(Start()));
        Fly(0, save);
        const std::string saved = world->saveScenario();
        Fresh();
        ASSERT_TRUE(world->loadScenario(saved)) << world->lastError();
        const std::vector<Record> resumed = Fly(save, Steps);
        for (int n = save; n < Steps; ++n) {
            const Record &a = straight[static_cast<size_t>(n)], &b = resumed[static_cast<size_t>(n - save)];
            SCOPED_TRACE("saved after step " + std::to_string(save) + ", step " + std::to_string(n + 1));
            ASSERT_EQ(b.startsUsed, a.startsUsed);
            ASSERT_EQ(b.burning, a.burning);
            ASSERT_EQ(b.state, a.state);
            ASSERT_EQ(b.p1, a.p1);
            ASSERT_EQ(b.p2, a.p2);
            ASSERT_EQ(b.pitch, a.pitch);
            ASSERT_EQ(b.yaw, a.yaw);
            ASSERT_EQ(b.cgOffset, a.cgOffset);
            ASSERT_EQ(b.timer, a.timer);
            ASSERT_NEAR(b.mainPropellant, a.mainPropellant, 1e-9);
        }
        // The stack's inertia is measured afresh from the payloads' poses at the load, a few parts in ten
        // million off the last periodic measurement: the flight ends within a centimetre.
        const Record &a = straight.back(), &b = resumed.back();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(b.pos[k], a.pos[k], 0.01) << save;
            EXPECT_NEAR(b.vel[k], a.vel[k], 0.001) << save;
        }
        EXPECT_EQ(Faults(), "") << save;
    }
}

TEST_F(TugTest, ALandedTugSavedOnItsRemovalCountdownIsRemovedAtTheSameTime) {
    const std::vector<Ship> ships = {
        {"Q1", "Haulcraft\\QV", {"STATUS Landed Earth", "POS 10 20", "HEADING 0", "ALLOW_AUTO_DELETE"}},
        {"P0", "Payload", {"STATUS Landed Earth", "POS 10.01 20", "HEADING 0"}}};
    Load(ships);
    world->runFor(20.0);
    const std::string saved = world->saveScenario();
    NewWorld();
    ASSERT_TRUE(world->loadScenario(saved)) << world->lastError();
    world->runFor(9.9);
    EXPECT_NE(world->vessel("Q1"), nullptr);
    world->runFor(0.2);
    EXPECT_EQ(world->vessel("Q1"), nullptr) << "30 s of ground contact in all";
}

}  // namespace
}  // namespace tugtest

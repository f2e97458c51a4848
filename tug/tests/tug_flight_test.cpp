// The tug flown in the stand-in: start limit, passive state, attitude thrusters and flames, gimbal,
// payload balance, J key, automatic removal and the scenario keys.
#include "tug_fixture.h"

namespace tugtest {
namespace {

// Radians in one degree; the gimbal test turns 7.5 degrees into about 0.1309 rad with it.
const double Deg = 0.017453292519943278;

// Checks the size of each attitude group. The index into the sizes relies on the six group
// constants being consecutive, from pitch up to bank right. The sizes add up to 16 while the tests
// count eight attitude thrusters, so a thruster serves in more than one group.
void ExpectAttitudeGroups(const TugVessel* tug) {
    const DWORD sizes[6] = {2, 2, 2, 2, 4, 4};
    for (int t = THGROUP_ATT_PITCHUP; t <= THGROUP_ATT_BANKRIGHT; ++t)
        EXPECT_EQ(tug->GetGroupThrusterCount(static_cast<THGROUP_TYPE>(t)), sizes[t - THGROUP_ATT_PITCHUP])
            << t;
}

TEST_F(TugTest, SevenBurnsWithAPayloadTurnThePassiveTugWithoutItsMainEngine) {
    // The three STARTS numbers are the start limit, the starts used and the burning flag. The tug
    // begins here with a limit of 7, none used and the engine off.
    LoadTug({"TUGSTATE 1", "STARTS 7 0 0"}, 3000);
    world->step();
    ASSERT_FALSE(Tug()->GetStowmaster()->IsEmpty());
    // Six whole burns leave one start. The seventh is run by hand below, so that the state can be
    // read while it still burns: the count is already 7, but the tug turns passive only at
    // shutdown.
    for (int burn = 1; burn <= 6; ++burn) Burn(2.0);
    EXPECT_EQ(Tug()->GetStartsUsed(), 6);
    EXPECT_EQ(Tug()->GetTugState(), TugFreeFlight);
    Tug()->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    world->runFor(1.0);
    EXPECT_EQ(Tug()->GetStartsUsed(), 7);
    EXPECT_EQ(Tug()->GetTugState(), TugFreeFlight) << "the seventh burn runs to its end";
    const auto texts = world->drawHud("Q1", 1024, 768).texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Engine's starts 7 of 7"), texts.end());
    // The mass changed by more than 2 % since the last balance, so the balance runs in the post-step of the
    // shutdown, right after the main engine went.
    PROPELLANT_HANDLE main = Tug()->GetPropellantHandleByIndex(0);
    // No step runs between this change and the cut of the throttle, so the step of the shutdown is
    // the first to see the lower mass. An extra step here would rebalance early and the case would
    // be lost.
    Tug()->SetPropellantMass(main, Tug()->GetPropellantMass(main) - 600);
    const double offsetBefore = Tug()->GetCgOffset();
    Tug()->SetThrusterGroupLevel(THGROUP_MAIN, 0.0);
    world->step();
    EXPECT_NE(Tug()->GetCgOffset(), offsetBefore) << "the balance ran in the shutdown step";

    EXPECT_EQ(Tug()->GetTugState(), TugPassive);
    EXPECT_EQ(Tug()->GetMainGroup(), nullptr);
    EXPECT_EQ(Tug()->GetMainThruster(), nullptr);
    EXPECT_EQ(Tug()->GetThrusterGroupHandle(THGROUP_MAIN), nullptr);
    // Eight thrusters and eight flames are the attitude set alone; with the main engine both
    // counts are nine.
    EXPECT_EQ(Tug()->GetThrusterCount(), 8u);
    EXPECT_EQ(LiveFlames(), 8);
    ExpectAttitudeGroups(Tug());
    EXPECT_EQ(Faults(), "");
    EXPECT_FALSE(world->exceptionEscaped());

    // J still releases the payload, and the release rebalances without a main engine.
    EXPECT_EQ(world->pressKey(OAPI_KEY_J), 1);
    world->step(3);
    EXPECT_TRUE(Tug()->GetStowmaster()->IsEmpty());
    EXPECT_FALSE(world->phys("P1").attached);
    EXPECT_EQ(LiveFlames(), 8);
    EXPECT_EQ(Faults(), "");
}

TEST_F(TugTest, APassiveTugReloadedWithAPayloadKeepsEightFlamesAndNoMainEngine) {
    LoadTug({"TUGSTATE 2", "STARTS 7 7 0"}, 3000);
    world->step(3);
    EXPECT_EQ(Tug()->GetTugState(), TugPassive);
    EXPECT_EQ(Tug()->GetThrusterGroupHandle(THGROUP_MAIN), nullptr);
    EXPECT_EQ(Tug()->GetThrusterCount(), 8u);
    EXPECT_EQ(LiveFlames(), 8);
    EXPECT_GT(Tug()->GetCgOffset(), 0.0) << "the payload was balanced";
    EXPECT_EQ(Faults(), "");
    // Limit off brings the engine back; a release then rebalances with nine flames.
    Tug()->SetLimitedStarts(false);
    // The call itself restores the engine but puts the tug in the on-vehicle state. Nothing
    // carries it, so the next step moves it on to free flight.
    EXPECT_EQ(Tug()->GetTugState(), TugOnVehicle);
    world->step();
    EXPECT_EQ(Tug()->GetTugState(), TugFreeFlight);
    EXPECT_EQ(Tug()->GetThrusterCount(), 9u);
    EXPECT_EQ(LiveFlames(), 9);
    EXPECT_EQ(Faults(), "");
}

TEST_F(TugTest, RepeatedRebalancesKeepEightAttitudeThrustersSixGroupsAndNineFlames) {
    LoadTug({"TUGSTATE 1"}, 3000);
    world->step();
    // Twenty runs with no step between them make leftovers add up: a rebalance that left one
    // thruster or flame behind each time would end at 29 instead of 9.
    for (int i = 0; i < 20; ++i) Tug()->UpdateMassBalance();
    world->step();
    EXPECT_EQ(Tug()->GetThrusterCount(), 9u);
    ExpectAttitudeGroups(Tug());
    EXPECT_NE(Tug()->GetMainGroup(), nullptr);
    EXPECT_EQ(Tug()->GetGroupThrusterCount(THGROUP_MAIN), 1u);
    EXPECT_EQ(LiveFlames(), 9);
    EXPECT_EQ(Faults(), "");
}

TEST_F(TugTest, NoStartsRemainingTurnsThePassiveStateAtOnceAndNewStartsBringTheEngineBack) {
    LoadTug({"TUGSTATE 1", "STARTS 7 2 0"});
    world->step();
    // Setting the remaining starts changes the used count and keeps the limit of 7. None remaining
    // means all 7 used, so the tug turns passive inside the call, without waiting for a step.
    EXPECT_TRUE(Tug()->SetStartsRemaining(0));
    EXPECT_EQ(Tug()->GetTugState(), TugPassive);
    EXPECT_EQ(Tug()->GetThrusterGroupHandle(THGROUP_MAIN), nullptr);
    world->step();
    EXPECT_EQ(Tug()->GetTugState(), TugPassive) << "nothing leaves Passive by itself";
    EXPECT_TRUE(Tug()->SetStartsRemaining(3));
    EXPECT_EQ(Tug()->GetTugState(), TugOnVehicle);
    EXPECT_NE(Tug()->GetThrusterGroupHandle(THGROUP_MAIN), nullptr);
    // Limit 7 less 3 remaining gives 4 used.
    EXPECT_EQ(Tug()->GetStartsUsed(), 4);
    world->step();
    EXPECT_EQ(Tug()->GetTugState(), TugFreeFlight);
    // Out of range: clamped, false.
    EXPECT_FALSE(Tug()->SetStartsRemaining(9));
    EXPECT_EQ(Tug()->GetStartsRemaining(), 7);
    EXPECT_EQ(Faults(), "");
}

TEST_F(TugTest, ALevelFlickeringAroundTheThresholdCountsOnlyRealStartsAndShutdowns) {
    LoadTug({"TUGSTATE 1", "STARTS 7 0 0"});
    world->step();
    const double levels[] = {2e-5, 2e-5, 1e-5, 2e-5, 0.5e-5, 2e-5, 0};
    // Expected starts after each level. The burn goes on at exactly 1e-5, so the following 2e-5 is
    // no new start; 0.5e-5 ends it, and the 2e-5 after that counts as the second. The closing 0 is
    // a shutdown and adds nothing.
    const int used[] = {1, 1, 1, 1, 1, 2, 2};
    for (size_t i = 0; i < std::size(levels); ++i) {
        Tug()->SetThrusterGroupLevel(THGROUP_MAIN, levels[i]);
        world->step();
        EXPECT_EQ(Tug()->GetStartsUsed(), used[i]) << i;
    }
}

TEST_F(TugTest, TheGimbalFollowsTheManualLevelsWhileBurningWithTheFocusAndReturnsToCentre) {
    Load(
        {{"Q1", "Haulcraft\\QV", With(InOrbit, {"TUGSTATE 1", "STARTS 0 0 0"})}, {"P0", "Payload", InOrbit}});
    world->step();
    world->setManualLevel(THGROUP_ATT_PITCHUP, 1.0);
    world->setManualLevel(THGROUP_ATT_YAWRIGHT, 1.0);
    world->runFor(1.0);
    // A gimbal state runs from 0 to 1 with 0.5 as the centre. One second of full stick has not
    // moved it, because the engine is off.
    EXPECT_DOUBLE_EQ(Tug()->GetPitchGimbal(), 0.5) << "the engine does not burn";
    Tug()->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    world->runFor(0.25);
    // From 0.5, a quarter of a second at one unit per second gives 0.75; the tolerance leaves room
    // for the length of the steps. Half a second more is enough to reach the stop at 1.
    EXPECT_NEAR(Tug()->GetPitchGimbal(), 0.75, 0.07) << "at most one unit of state per second";
    world->runFor(0.5);
    EXPECT_DOUBLE_EQ(Tug()->GetPitchGimbal(), 1.0);
    EXPECT_DOUBLE_EQ(Tug()->GetYawGimbal(), 0.0);
    VECTOR3 dir;
    Tug()->GetThrusterDir(Tug()->GetMainThruster(), dir);
    // Half a unit of state away from the centre is 7.5 degrees. With pitch at 1 and yaw at 0, x
    // and y are both about -0.1305 and z is about 0.9830.
    const double a = 7.5 * Deg;
    EXPECT_NEAR(dir.x, std::sin(-a), 1e-12);
    EXPECT_NEAR(dir.y, -std::sin(a), 1e-12);
    EXPECT_NEAR(dir.z, std::cos(a) * std::cos(a), 1e-12);
    const auto* vis = world->visuals("Q1");
    // Animation 0 shows the pitch state and animation 1 the yaw state, with the same numbers as
    // the getters.
    EXPECT_DOUBLE_EQ(vis->animations[0].state, 1.0);
    EXPECT_DOUBLE_EQ(vis->animations[1].state, 0.0);
    // Losing the focus returns it to the centre within half a second.
    world->setFocus("P0");
    world->setManualLevel(THGROUP_ATT_PITCHUP, 0.0);
    world->setManualLevel(THGROUP_ATT_YAWRIGHT, 0.0);
    // Either axis is half a unit from the centre, which takes 0.5 s at one unit per second; 0.6 s
    // leaves a margin.
    world->runFor(0.6);
    EXPECT_DOUBLE_EQ(Tug()->GetPitchGimbal(), 0.5);
    EXPECT_DOUBLE_EQ(Tug()->GetYawGimbal(), 0.5);
    Tug()->GetThrusterDir(Tug()->GetMainThruster(), dir);
    EXPECT_NEAR(dir.z, 1.0, 1e-12);
}

TEST_F(TugTest, APayloadMovesTheAttitudeThrustersByThePayloadBalance) {
    LoadTug({"TUGSTATE 1"}, 3000, 5);
    THRUSTER_HANDLE t1 = Tug()->GetGroupThruster(THGROUP_ATT_PITCHUP, 0);
    VECTOR3 ref;
    Tug()->GetThrusterRef(t1, ref);
    EXPECT_NEAR(ref.z, -2.357, 1e-12) << "no payload yet";
    world->step();
    // Twice the payload mass times its distance, over the tug's mass: 2 x 3000 x 5 / 19500, about
    // 1.538 m. The attitude thrusters therefore move from z -2.357 to about -3.895.
    const double offset = 2 * 3000.0 * 5 / 19500.0;
    EXPECT_NEAR(Tug()->GetCgOffset(), offset, 1e-9);
    for (int t = THGROUP_ATT_PITCHUP; t <= THGROUP_ATT_BANKRIGHT; ++t) {
        Tug()->GetThrusterRef(Tug()->GetGroupThruster(static_cast<THGROUP_TYPE>(t), 0), ref);
        EXPECT_NEAR(ref.z, -(2.357 + offset), 1e-9) << t;
    }
    // Flames stay at the nozzles.
    for (const auto& e : world->visuals("Q1")->exhausts)
        if (!e.deleted && e.explicitPos) {
            EXPECT_DOUBLE_EQ(e.pos.z, -2.357);
        }

    // A propellant change of 1.5 % leaves the balance; one above 2 % redoes it.
    PROPELLANT_HANDLE main = Tug()->GetPropellantHandleByIndex(0);
    Tug()->SetPropellantMass(main, 15000 - 0.015 * 19500);
    world->step();
    EXPECT_NEAR(Tug()->GetCgOffset(), offset, 1e-9);
    // The change is measured from the mass at the last balance, not from the previous step. This
    // is 487.5 kg below 19500, or 2.5 %, though only 195 kg, or 1 %, below the step before. The
    // new offset is 30000 / 19012.5, about 1.578.
    Tug()->SetPropellantMass(main, 15000 - 0.025 * 19500);
    world->step();
    EXPECT_NEAR(Tug()->GetCgOffset(), 30000.0 / (19500 - 0.025 * 19500), 1e-9);
}

TEST_F(TugTest, JReleasesPayloadsInFreeFlightOnlyAndIsConsumedUnlessModified) {
    LoadTug({"TUGSTATE 1", "JETTISONSPEED 2"}, 3000);
    world->step();
    EXPECT_EQ(world->pressKey(OAPI_KEY_J, true, false), 0);
    EXPECT_EQ(world->pressKey(OAPI_KEY_J, false, true), 0);
    // This step gives a release wrongly started by the modified keys time to show before the plain
    // J is pressed.
    world->step();
    EXPECT_TRUE(world->phys("P1").attached);
    EXPECT_EQ(world->pressKey(OAPI_KEY_J), 1);
    world->step();
    EXPECT_FALSE(world->phys("P1").attached);
    const auto t = world->phys("Q1"), p = world->phys("P1");
    // The jettison speed is the speed between payload and tug, so the difference of both
    // velocities is compared, not the payload's own change.
    const VECTOR3 dv{p.vel.x - t.vel.x, p.vel.y - t.vel.y, p.vel.z - t.vel.z};
    EXPECT_NEAR(std::sqrt(dv.x * dv.x + dv.y * dv.y + dv.z * dv.z), 2.0, 1e-4);
}

TEST_F(TugTest, JOnACarriedTugIsConsumedAndLeavesTheCarrierAndThePayloadAlone) {
    // K1 carries Q1, which carries P1. J is consumed, yet both attachments must hold: the key
    // neither frees the tug from its carrier nor drops the payload.
    Load({{"K1", "Haulcraft\\KoraT", With(InOrbit, {"TUGTYPE 2", "PL_DESCRIPTION Q1 0 0 -10 0 0 -1 0 1 0"})},
          {"Q1", "Haulcraft\\QV", With(InOrbit, {"PL_DESCRIPTION P1 0 0 5 0 0 -1 0 1 0"})},
          {"P1", "Payload", InOrbit}});
    world->step(2);
    EXPECT_EQ(Tug()->GetTugState(), TugOnVehicle);
    EXPECT_EQ(world->pressKey(OAPI_KEY_J), 1);
    world->step(3);
    EXPECT_TRUE(world->phys("P1").attached);
    EXPECT_TRUE(world->phys("Q1").attached);
    EXPECT_EQ(Faults(), "");
}

TEST_F(TugTest, ALandedEmptyFreeTugRemovesItselfAfterThirtySecondsAndRetriesEveryThree) {
    Load({{"Q1", "Haulcraft\\QV", {"STATUS Landed Earth", "POS 10 20", "HEADING 0", "ALLOW_AUTO_DELETE"}},
          {"P0", "Payload", {"STATUS Landed Earth", "POS 10.01 20", "HEADING 0"}}});
    // Two refusals make the retries visible. Attempts fall due at about 30, 33 and 36 s, and the
    // checks stand at 29.5, 30.5, 32.9, 33.15 and 36.15 s. Only the third attempt deletes, so
    // there is a single delete event.
    world->refuseDelete("Q1", 2);
    world->runFor(29.5);
    EXPECT_EQ(world->deleteAttempts("Q1"), 0);
    world->runFor(1.0);
    EXPECT_EQ(world->deleteAttempts("Q1"), 1);
    world->runFor(2.4);
    EXPECT_EQ(world->deleteAttempts("Q1"), 1);
    world->runFor(0.25);
    EXPECT_EQ(world->deleteAttempts("Q1"), 2);
    world->runFor(3.0);
    EXPECT_EQ(world->vessel("Q1"), nullptr);
    EXPECT_EQ(world->eventsOf("delete").size(), 1u);
    EXPECT_EQ(Faults(), "");
}

TEST_F(TugTest, ATugWithRemovalOffOrAPayloadStaysOnTheGround) {
    // Each tug has one reason to stay: Q1 has removal off, Q2 has it on but holds a payload. 40 s
    // is past the 30 s wait, and not even an attempt may be made.
    Load({{"Q1", "Haulcraft\\QV", {"STATUS Landed Earth", "POS 10 20", "HEADING 0", "ALLOW_AUTO_DELETE 0"}},
          {"Q2",
           "Haulcraft\\QV",
           {"STATUS Landed Earth", "POS 10.02 20", "HEADING 0", "ALLOW_AUTO_DELETE 1",
            "PL_DESCRIPTION P1 0 0 5 0 0 -1 0 1 0"}},
          {"P1", "Payload", {"STATUS Landed Earth", "POS 10.03 20", "HEADING 0"}}});
    world->runFor(40);
    EXPECT_NE(world->vessel("Q1"), nullptr);
    EXPECT_NE(world->vessel("Q2"), nullptr);
    EXPECT_EQ(world->deleteAttempts("Q1") + world->deleteAttempts("Q2"), 0);
}

struct AdapterCase {
    const char* line;
    int adapter;
    double attachZ;
};

TEST_F(TugTest, AdapterMeshLinesSelectByPrefix) {
    // QVTPLferm2 also begins with QVTPLferm, so the longer name has to be tried first or it would
    // select adapter 1. Text after the prefix does not matter, but letter case does: the
    // lower-case path gives 0, no adapter. A bare PLFERM gives 1.
    const AdapterCase cases[] = {
        {"PLFERM", 1, 2.96},
        {"PLFERM Haulcraft\\QVTQVferm 1.5", 3, 4.613},
        {"PLFERM Haulcraft\\QVTPLferm2 0", 2, 2.275},
        {"PLFERM Haulcraft\\QVTPLferm 0", 1, 2.96},
        {"PLFERM Haulcraft\\QVT", 1, 2.96},
        {"PLFERM haulcraft\\QVTPLferm2", 0, 2.96},
        {"PLFERM Other", 0, 2.96},
        {"ADAPTER_TYPE 2", 2, 2.275},
        // A code outside the list counts as missing: the adapter stays as it was.
        {"ADAPTER_TYPE 7", 1, 2.96},
        {"ADAPTER_TYPE 2147483648", 1, 2.96},
    };
    for (const AdapterCase& c : cases) {
        NewWorld();
        LoadTug({c.line});
        EXPECT_EQ(Tug()->GetAdapterType(), c.adapter) << c.line;
        EXPECT_DOUBLE_EQ(Tug()->GetPayloadAttachZ(), c.attachZ) << c.line;
        const auto* vis = world->visuals("Q1");
        // Meshes 1 to 3 are the adapters, and at most one is shown from outside. The others get
        // the virtual cockpit mode, which hides them in external views; for adapter 0 that is all
        // three.
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(vis->meshes[static_cast<size_t>(i)].visibility,
                      i == c.adapter ? MESHVIS_EXTERNAL : MESHVIS_VC)
                << c.line << " mesh " << i;
    }
}

struct LineCase {
    std::vector<std::string> lines;
    double speed, interval;
    bool autoDelete, sendFocus;
};

TEST_F(TugTest, LoadedValuesAreBoundedAndFlagsReadOnlyOne) {
    // Speed is kept within 0.1 to 10 and loses its sign, so -3 loads as 3; the interval is kept
    // within 1 to 30. Values that are not finite leave the defaults of 1 and 5. A flag with no
    // number is true, and a 2 is false.
    const LineCase cases[] = {
        {{"JETTISONSPEED -3", "JETTISONINT 0"}, 3, 1, false, true},
        {{"JETTISONSPEED 0.05", "JETTISONINT 2.5"}, 0.1, 2.5, false, true},
        {{"JETTISONSPEED nan", "JETTISONINT inf"}, 1, 5, false, true},
        {{"JETTISONSPEED 40", "JETTISONINT 60"}, 10, 30, false, true},
        {{"ALLOW_AUTO_DELETE", "ALLOW_SEND_FOCUS 2"}, 1, 5, true, false},
        {{"ALLOW_AUTO_DELETE 1", "ALLOW_SEND_FOCUS 0"}, 1, 5, true, false},
    };
    for (const LineCase& c : cases) {
        NewWorld();
        LoadTug(c.lines);
        EXPECT_DOUBLE_EQ(Tug()->GetJettisonSpeed(), c.speed) << c.lines[0];
        EXPECT_DOUBLE_EQ(Tug()->GetJettisonInterval(), c.interval) << c.lines[0];
        EXPECT_DOUBLE_EQ(Tug()->GetStowmaster()->GetJettisonSpeed(), c.speed) << c.lines[0];
        EXPECT_EQ(Tug()->IsAutoDeleteAllowed(), c.autoDelete) << c.lines[0];
        EXPECT_EQ(Tug()->GetSendFocus(), c.sendFocus) << c.lines[0];
    }
}

TEST_F(TugTest, EveryStateSavesAndReloads) {
    const std::vector<std::vector<std::string>> blocks = {
        {"TUGSTATE 0", "STARTS 7 0 0"},
        {"TUGSTATE 1", "STARTS 7 3 0", "ADAPTER_TYPE 3", "ALLOW_AUTO_DELETE 1"},
        {"TUGSTATE 2", "STARTS 7 7 0", "ADAPTER_TYPE 2", "ALLOW_SEND_FOCUS 0", "JETTISONINT 12"},
    };
    for (const auto& block : blocks) {
        NewWorld();
        LoadTug(block, 3000);
        // Saved before any step, so the first text holds the values as loaded. The second is saved
        // after a reload and one step, by which time state 0 has become free flight; TUGSTATE is
        // therefore not among the compared keys.
        const std::string first = world->saveScenario();
        NewWorld();
        ASSERT_TRUE(world->loadScenario(first)) << world->lastError();
        world->step();
        EXPECT_EQ(Tug()->GetTugState(), block[0] == "TUGSTATE 2" ? TugPassive : TugFreeFlight) << block[0];
        EXPECT_FALSE(Tug()->GetStowmaster()->IsEmpty()) << block[0];
        const std::string second = world->saveScenario();
        for (const char* key : {"STARTS", "ADAPTER_TYPE", "JETTISONINT", "ALLOW_AUTO_DELETE",
                                "ALLOW_SEND_FOCUS", "PL_DESCRIPTION"}) {
            const auto a = first.find(key), b = second.find(key);
            ASSERT_NE(a, std::string::npos) << key;
            EXPECT_EQ(first.substr(a, first.find('\n', a) - a), second.substr(b, second.find('\n', b) - b))
                << key;
        }
        EXPECT_EQ(Faults(), "") << block[0];
    }
}

}  // namespace
}  // namespace tugtest

namespace tugtest {
namespace {

// The balance runs when the tug's mass left the last balanced one by more than 2 %: at exactly 2 % not yet.
TEST_F(TugTest, ThePayloadBalanceTriggersJustAboveTwoPercent) {
    // The limit is 390 kg, tried at 389.99, 390 and 390.01. Only the last may rebalance, so the
    // comparison has to be strict.
    const struct {
        double drop;  // kg of main propellant gone since the balance at 19500 kg
        bool rebalanced;
    } cases[] = {{0.02 * 19500 - 0.01, false}, {0.02 * 19500, false}, {0.02 * 19500 + 0.01, true}};
    for (const auto& c : cases) {
        NewWorld();
        LoadTug({"TUGSTATE 1"}, 3000, 5);
        world->step();
        const double offset = Tug()->GetCgOffset();
        PROPELLANT_HANDLE main = Tug()->GetPropellantHandleByIndex(0);
        Tug()->SetPropellantMass(main, 15000 - c.drop);
        world->step();
        EXPECT_EQ(Tug()->GetCgOffset() != offset, c.rebalanced) << c.drop;
    }
}

// The balance check runs in the passive state too.
TEST_F(TugTest, APassiveTugRebalancesItsPayloadAsItsMassChanges) {
    LoadTug({"TUGSTATE 2", "STARTS 7 7 0"}, 3000, 5);
    world->step();
    ASSERT_EQ(Tug()->GetTugState(), TugPassive);
    PROPELLANT_HANDLE rcs = Tug()->GetPropellantHandleByIndex(1);
    // A passive tug has no main engine, so the mass is taken from the attitude propellant, tank 1.
    // Losing 585 kg, or 3 %, leaves 18915 kg and an offset of about 1.586.
    Tug()->SetPropellantMass(rcs, 1500 - 0.03 * 19500);
    world->step();
    EXPECT_NEAR(Tug()->GetCgOffset(), 30000.0 / (19500 - 0.03 * 19500), 1e-9);
}

// Turning the limit on with every start used leaves the tug passive without its main engine; one start left
// keeps it flying with the engine.
TEST_F(TugTest, TurningTheStartLimitOnWithEveryStartUsedTurnsTheTugPassive) {
    for (int used : {6, 7}) {
        NewWorld();
        // A limit of 0 means unlimited starts, but the used count is still kept. That is why seven
        // used starts leave the tug flying until the limit is turned on.
        LoadTug({"TUGSTATE 1", "STARTS 0 " + std::to_string(used) + " 0"});
        world->step();
        Tug()->SetLimitedStarts(true);
        EXPECT_EQ(Tug()->GetStartLimit(), MaxEngineStarts);
        EXPECT_EQ(Tug()->GetTugState(), used == 7 ? TugPassive : TugFreeFlight) << used;
        EXPECT_EQ(Tug()->GetThrusterGroupHandle(THGROUP_MAIN) == nullptr, used == 7) << used;
        world->step();
        EXPECT_EQ(Tug()->GetTugState(), used == 7 ? TugPassive : TugFreeFlight) << used;
        EXPECT_EQ(Faults(), "") << used;
    }
}

// A tug that gets the focus mid-burn swings its engine to the stick, and back to the centre when it loses it.
TEST_F(TugTest, TheGimbalFollowsTheStickOnlyWhileTheTugHasTheFocus) {
    Load({{"Q1", "Haulcraft\\QV", With(InOrbit, {"TUGSTATE 1", "STARTS 0 0 0"})}, {"P0", "Payload", InOrbit}},
         "P0");
    world->step();
    Tug()->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    world->setManualLevel(THGROUP_ATT_PITCHDOWN, 1.0);
    world->runFor(1.0);
    EXPECT_EQ(Tug()->GetPitchGimbal(), 0.5);
    world->setFocus("Q1");
    world->runFor(1.0);
    // Pitch down drives the state to 0, the opposite end from pitch up. The stick stays held to
    // the end of the test, so the later return to 0.5 comes from the loss of focus alone.
    EXPECT_EQ(Tug()->GetPitchGimbal(), 0.0);
    world->setFocus("P0");
    world->runFor(1.0);
    EXPECT_EQ(Tug()->GetPitchGimbal(), 0.5);
}

// The saved burning flag comes back: a burn saved as the seventh start ends as the seventh, one saved
// burning with the engine still on is not counted again.
TEST_F(TugTest, TheSavedBurningFlagIsReadBack) {
    // The burning flag is set but no throttle is saved, so the first step sees a burn that has
    // ended. With all seven starts used, that shutdown turns the tug passive.
    LoadTug({"TUGSTATE 1", "STARTS 7 7 1"});
    world->step();
    EXPECT_EQ(Tug()->GetTugState(), TugPassive) << "the seventh burn ended at the first step";
    NewWorld();
    // THLEVEL puts thruster 0 at full level. The saved flag says the burn is already counted;
    // without it the first step would take the level for a new start and count 7.
    LoadTug({"TUGSTATE 1", "STARTS 7 6 1", "THLEVEL 0:1"});
    world->step(3);
    EXPECT_EQ(Tug()->GetStartsUsed(), 6);
    EXPECT_TRUE(Tug()->IsEngineBurning());
}

}  // namespace
}  // namespace tugtest

// Loading order, steps, run-time creation, deferred deletion, stale handles and the end of a run.
#include <gtest/gtest.h>

#include "runtime_support.h"

using rt::RecorderLog;

namespace {

// Runs small scenarios in a HostWorld whose vessels come from recorder modules, and reads from the
// modules' logs which callbacks ran and in what order. SetUp writes the recorder classes first,
// because the ships in the scenarios name them. A test then loads its ships, usually marks the
// log, acts, and compares the entries made since the mark. The R_ lines in a ship's block make
// that vessel create, delete, hold or throw during the run.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        // With no log, entries() gives an empty list, so stop here rather than let every
        // comparison fail for an unclear reason.
        ASSERT_TRUE(log.ok());
        world = std::make_unique<hl::HostWorld>();
        rt::WriteRecorderClasses(*world);
        // The log outlives the worlds, so entries of earlier tests in this process must be cut
        // off.
        log.mark();
    }
    // Reports the world's own error on failure and also returns the result, so that a caller's
    // ASSERT_TRUE can end the test.
    bool load(const std::string& ships, const std::string& focus = "") {
        bool ok = world->loadScenario(rt::Scenario(ships, focus));
        EXPECT_TRUE(ok) << world->lastError();
        return ok;
    }
    // Declared before world and so destroyed after it: the module and its log stay loaded while
    // the world's vessels are destroyed.
    RecorderLog log;
    std::unique_ptr<hl::HostWorld> world;
};

// "Rec" and "\Rec" reach the same module, which is initialised once for both ships, yet
// GetClassName gives the name as the scenario wrote it.
TEST_F(Lifecycle, LoadRunsClassSetupsAndBlocksInFileOrderThenPostCreations) {
    ASSERT_TRUE(load("A:Rec\n" + rt::Orbiting() + "END\nB:\\Rec\n" + rt::Orbiting(6672010) + "END\n", "B"));
    std::vector<std::string> expected = {
        "module InitModule",     "A construct", "A setclasscaps size 7", "A loadstate",    "B construct",
        "B setclasscaps size 7", "B loadstate", "A postcreation",        "B postcreation", "B focus on"};
    EXPECT_EQ(log.entries(), expected);
    EXPECT_STREQ(world->iface("B")->GetClassName(), "\\Rec");
}

TEST_F(Lifecycle, EachStepRunsAllPreStepsThenAllPostStepsInStepOrder) {
    ASSERT_TRUE(load("A:Rec\n" + rt::Orbiting() + "END\nB:Rec\n" + rt::Orbiting(6672010) + "END\n"));
    log.mark();
    world->step();
    std::vector<std::string> expected = {"A prestep 0.02", "B prestep 0.02", "A poststep 0.02",
                                         "B poststep 0.02"};
    EXPECT_EQ(log.entries(), expected);
    log.mark();
    // The reversal holds for both passes of the step, but all pre-steps still come before the
    // first post-step.
    world->reverseStepOrder();
    world->step();
    expected = {"B prestep 0.04", "A prestep 0.04", "B poststep 0.04", "A poststep 0.04"};
    EXPECT_EQ(log.entries(), expected);
}

TEST_F(Lifecycle, CreationFromACallbackRunsSetupAndPostCreationBeforeItReturns) {
    ASSERT_TRUE(load("A:Rec\n" + rt::Orbiting() + "  R_CREATE D Rec\nEND\n"));
    std::vector<std::string> expected = {"A postcreation", "D construct", "D setclasscaps size 7",
                                         "D postcreation", "A created D ok"};
    auto all = log.entries();
    auto first = std::find(all.begin(), all.end(), "A postcreation");
    ASSERT_NE(first, all.end());
    EXPECT_EQ(std::vector<std::string>(first, first + 5), expected);
    // D has no block in the scenario, so there is no state to load.
    EXPECT_EQ(log.count("D loadstate"), 0);
    // D was created while the load was still running post-creations; that pass must not call it a
    // second time.
    EXPECT_EQ(log.count("D postcreation"), 1);
    // The new vessel joins the stepping at the next step, after the file's vessels.
    log.mark();
    world->step();
    EXPECT_EQ(log.entries().front(), "A prestep 0.02");
    EXPECT_EQ(log.entries()[1], "D prestep 0.02");
}

// Refused names are the taken one, the empty one, and those with a blank or a control character.
// Refused classes are the unknown one and a path that climbs with "..".
TEST_F(Lifecycle, CreationUnderATakenOrBadNameOrUnknownClassGivesNone) {
    ASSERT_TRUE(load("A:Rec\n" + rt::Orbiting() + "END\n"));
    VESSELSTATUS2 vs{};
    vs.version = 2;
    EXPECT_EQ(oapiCreateVesselEx("A", "Rec", &vs), nullptr);
    EXPECT_EQ(oapiCreateVesselEx("", "Rec", &vs), nullptr);
    EXPECT_EQ(oapiCreateVesselEx("two words", "Rec", &vs), nullptr);
    EXPECT_EQ(oapiCreateVesselEx("tab\vbed", "Rec", &vs), nullptr);
    EXPECT_EQ(oapiCreateVesselEx("del\x7f", "Rec", &vs), nullptr);
    EXPECT_EQ(oapiCreateVesselEx("X", "NoSuchClass", &vs), nullptr);
    EXPECT_EQ(oapiCreateVesselEx("X", "..\\..\\Rec", &vs), nullptr);
    // The failed attempts did not use up the name X, and the class is found although its file is
    // written Test/RecPlain.
    EXPECT_NE(oapiCreateVesselEx("X", "test\\recplain", &vs), nullptr);
    EXPECT_EQ(oapiGetVesselCount(), 2u);
}

TEST_F(Lifecycle, SelfDeletionInPostStepIsCarriedOutAfterTheStep) {
    ASSERT_TRUE(load("A:Rec\n" + rt::Orbiting() + "  R_HOLD B\nEND\nB:Rec\n" + rt::Orbiting(6672010) +
                     "  R_DELETE_AT 0.04\nEND\nC:Rec\n" + rt::Orbiting(6673010) + "END\n"));
    OBJHANDLE hB = world->vessel("B");
    world->step(2);
    // The callback returned normally; the object went after every post-step of that step.
    long deleted = log.indexOf("B deleted self");
    long still = log.indexOf("B still here B");
    long cPost = log.indexOf("C poststep 0.04");
    long gone = log.indexOf("B destruct");
    // indexOf gives -1 for a missing entry, and -1 + 1 would make the next check accept an
    // unrelated index 0.
    ASSERT_GE(deleted, 0);
    EXPECT_EQ(still, deleted + 1);
    EXPECT_GT(gone, cPost);
    EXPECT_EQ(world->vessel("B"), nullptr);
    EXPECT_EQ(world->eventsOf("delete").at(0).text, "B by B");
    // Its own object, which kept its record at an earlier call, reaches it no more.
    EXPECT_EQ(log.count("B mass gone"), 1);
    bool staleCall = false;
    for (const auto& f : world->faults())
        staleCall = staleCall || (f.kind == "stale-handle" && f.text == "GetMass B");
    EXPECT_TRUE(staleCall);
    // Stale handle: safe, and recorded.
    EXPECT_EQ(oapiGetVesselInterface(hB), nullptr);
    EXPECT_EQ(oapiGetMass(hB), 0.0);
    // Filled beforehand, so that the empty string below proves the failed call cleared the buffer.
    char name[16] = "x";
    EXPECT_FALSE(oapiGetObjectName(hB, name, sizeof name));
    EXPECT_STREQ(name, "");
    EXPECT_FALSE(world->faults().empty());
    log.mark();
    world->step();
    EXPECT_EQ(log.count("A held none"), 1);
    EXPECT_TRUE(log.of("B").empty());
    EXPECT_EQ(oapiGetVesselCount(), 2u);
    // The indices close up after a deletion: A and C remain, and C is at 1.
    EXPECT_EQ(oapiGetVesselByIndex(1), world->vessel("C"));
}

TEST_F(Lifecycle, RefusedDeletionLeavesTheVesselAndCountsTheAttempt) {
    ASSERT_TRUE(load("B:Rec\n" + rt::Orbiting() + "  R_DELETE_AT 0.02\nEND\n"));
    world->refuseDelete("B");
    // The first step, at 0.02, makes the attempt; the second shows that it is not repeated.
    world->step(2);
    EXPECT_EQ(log.count("B delete refused"), 1);
    EXPECT_EQ(log.count("B mass kept"), 1);
    EXPECT_NE(world->vessel("B"), nullptr);
    EXPECT_EQ(world->deleteAttempts("B"), 1);
    EXPECT_EQ(world->eventsOf("refuse-delete").size(), 1u);
}

TEST_F(Lifecycle, ExceptionsEscapingCallbacksAreCaughtAndRecorded) {
    ASSERT_TRUE(load("B:Rec\n" + rt::Orbiting() + "  R_DELETE_AT 0.02\nEND\nC:Rec\n" + rt::Orbiting(6672010) +
                     "  R_THROW_AT 0.04\nEND\n"));
    world->throwOnDelete("B");
    world->step(3);
    EXPECT_TRUE(world->exceptionEscaped());
    int exceptions = 0;
    for (const auto& f : world->faults()) exceptions += f.kind == "exception";
    // One from B's deletion at 0.02 and one from C at 0.04. B stays, since its deletion did not
    // complete.
    EXPECT_EQ(exceptions, 2);
    EXPECT_NE(world->vessel("B"), nullptr);
    EXPECT_EQ(log.count("C poststep 0.04"), 1);  // the run goes on
}

TEST_F(Lifecycle, EndOfRunDestroysInReverseCreationOrderThenExitsEachModuleOnce) {
    // These hold the other two modules loaded past world.reset(), so their logs can still be read
    // afterwards.
    RecorderLog plain("HostTestPlain"), opc("HostTestOpc");
    ASSERT_TRUE(load("A:Rec\n" + rt::Orbiting() + "END\nB:Test\\RecPlain\n" + rt::Orbiting(6672010) +
                     "END\nC:RecOpc\n" + rt::Orbiting(6673010) + "END\nD:Rec\n" + rt::Orbiting(6674010) +
                     "END\n"));
    log.mark();
    plain.mark();
    opc.mark();
    world.reset();
    // Creation order was A, B, C, D. Each module logs only its own vessels, so this log shows D
    // before A, and the module's exit only after both.
    std::vector<std::string> expected = {"D destruct", "A destruct", "module ExitModule"};
    EXPECT_EQ(log.entries(), expected);
    EXPECT_EQ(plain.entries(), (std::vector<std::string>{"B destruct", "module ExitModule"}));
    EXPECT_EQ(opc.entries(), (std::vector<std::string>{"C destruct", "module opcDLLExit"}));
}

TEST_F(Lifecycle, TimeAccelerationActsFromTheNextStepAndPauseStopsSteps) {
    ASSERT_TRUE(load("A:Rec\n" + rt::Orbiting() + "END\n"));
    world->step();
    world->setTimeAcceleration(10);
    EXPECT_EQ(oapiGetTimeAcceleration(), 10.0);
    world->step();
    // One step of 0.02 at normal speed, then one of 0.02 x 10: 0.02 + 0.2 = 0.22.
    EXPECT_NEAR(world->simTime(), 0.22, 1e-12);
    world->setPause(true);
    world->step(5);
    EXPECT_NEAR(world->simTime(), 0.22, 1e-12);
    world->setTimeAcceleration(1e9);
    // The request is cut to the upper limit of 100000, even while paused.
    EXPECT_EQ(oapiGetTimeAcceleration(), 100000.0);
}

TEST_F(Lifecycle, KeysReachTheFocusVesselDownThenUp) {
    ASSERT_TRUE(load("A:Rec\n" + rt::Orbiting() + "END\nB:Rec\n" + rt::Orbiting(6672010) + "END\n", "B"));
    log.mark();
    // Key codes are logged in decimal: S is 31 and J is 36. Both presses send down and up, whether
    // the result is 1 or 0.
    EXPECT_EQ(world->pressKey(OAPI_KEY_S, true), 1);
    EXPECT_EQ(world->pressKey(OAPI_KEY_J), 0);
    std::vector<std::string> expected = {"B key 31 down shift", "B key 31 up shift", "B key 36 down",
                                         "B key 36 up"};
    EXPECT_EQ(log.entries(), expected);
    // Moving the focus tells the old vessel as well as the new one.
    world->setFocus("A");
    EXPECT_EQ(oapiGetFocusObject(), world->vessel("A"));
    EXPECT_EQ(log.count("B focus off"), 1);
    EXPECT_EQ(log.count("A focus on"), 1);
}

}  // namespace

// Stowmaster flown in the host stand-in: attaching, stack, thrust, jettison and scenario lines.
#include "flight_fixture.h"

#include <cstdio>
#include <cstring>

using namespace stowtest;

namespace {

// Three payloads in three ways: own attachment at a point, turned a quarter about y, and by the payload's
// own "PAYLOAD" attachment at the carrier's attach point (0, 0, 5).
std::string ThreeSlots(const std::string& world = "empty") {
    return ScenarioText(world, "C",
                        {{"C",
                          "StowTestCarrier",
                          {FreeAt(0, 0, 0), "PL_DESCRIPTION P1 0 4 0 0 0 -1 0 1 0",
                           "PL_DESCRIPTION P2 3 0 0 -1 0 0 0 1 0", "PL_DESCRIPTION_1 P3 PAYLOAD"}},
                         {"P1", "Payload", {FreeAt(50, 0, 0)}},
                         {"P2", "Payload", {FreeAt(60, 0, 0)}},
                         {"P3", "Payload", {FreeAt(70, 0, 0)}}});
}

}  // namespace

TEST_F(FlightTest, FirstPreStepAttachesAtThePosesAndKeepsTheStack) {
    Load(ThreeSlots());
    world->step();
    TestCarrier* c = Carrier();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->stow.CountPayloads(), 3);

    ExpectNear(PositionIn("C", "P1"), _V(0, 4, 0), 1e-9, "P1");
    ExpectNear(AxesIn("C", "P1"), identity3(), 1e-9, "P1");
    ExpectNear(PositionIn("C", "P2"), _V(3, 0, 0), 1e-9, "P2");
    ExpectNear(AxesIn("C", "P2"), RotationFromAngles(_V(0, 90, 0) * RAD), 1e-9, "P2");
    // The payload's own attachment point (0, 0, -2) sits on the carrier's point (0, 0, 5).
    ExpectNear(PositionIn("C", "P3"), _V(0, 0, 7), 1e-9, "P3");
    ExpectNear(AxesIn("C", "P3"), identity3(), 1e-9, "P3");

    EXPECT_DOUBLE_EQ(c->GetEmptyMass(), 5000 + 3 * 22000);
    EXPECT_DOUBLE_EQ(c->stow.GetPayloadMassTotal(), 3 * 22000);
    // Six unit masses per payload of PMI (4, 4, 4): 6 d^2 + 4 per axis on top of the base (4, 5, 6).
    VECTOR3 pmi, cs;
    c->GetPMI(pmi);
    ExpectNear(pmi, _V(406, 365, 168), 1e-9, "PMI");
    c->GetCrossSections(cs);
    ExpectNear(cs, _V(70, 70, 70), 1e-12, "cross sections");
    EXPECT_EQ(c->stow.changeNotices, 1);
    EXPECT_EQ(c->stow.payloadStatus, TestPayloadStatus::Aboard);

    // The next pre-step turns the record held by the payload's attachment into one at a measured point,
    // without moving the payload.
    world->step();
    ExpectNear(PositionIn("C", "P3"), _V(0, 0, 7), 1e-9, "P3 after resync");
    EXPECT_EQ(c->stow.GetSlot(2).mode, OwnAttachment);
    ExpectNear(c->stow.GetSlot(2).position, _V(0, 0, 7), 1e-9);
    ExpectNear(c->stow.GetPayloadPosition(2), _V(0, 0, 7), 1e-9);
    EXPECT_DOUBLE_EQ(c->stow.GetPayloadMass(1), 22000);
}

TEST_F(FlightTest, MissingLastPayloadStillCountsTheFirstAsAboard) {
    Load(ScenarioText(
        "empty", "C",
        {{"C",
          "StowTestCarrier",
          {FreeAt(0, 0, 0), "PL_DESCRIPTION P1 0 4 0 0 0 -1 0 1 0", "PL_DESCRIPTION Ghost 0 -4 0"}},
         {"P1", "Payload", {FreeAt(50, 0, 0)}}}));
    world->step();
    TestCarrier* c = Carrier();
    EXPECT_EQ(c->stow.CountPayloads(), 1);
    EXPECT_EQ(c->stow.changeNotices, 1);
    EXPECT_EQ(c->stow.payloadStatus, TestPayloadStatus::Aboard);
}

TEST_F(FlightTest, PayloadThrustActsOnTheFreeStack) {
    Load(ScenarioText("empty", "C",
                      {{"C", "StowTestCarrier", {FreeAt(0, 0, 0), "PL_DESCRIPTION E 3 0 0 0 0 -1 0 1 0"}},
                       {"E", "PayloadEngine", {FreeAt(50, 0, 0)}}}));
    world->step();
    TestCarrier* c = Carrier();
    VESSEL* e = world->iface("E");
    ASSERT_EQ(c->stow.CountPayloads(), 1);
    e->SetThrusterLevel(e->GetThrusterHandleByIndex(0), 1.0);

    VECTOR3 v0, w0;
    c->GetGlobalVel(v0);
    c->GetAngularVel(w0);
    const double mass = c->GetMass();
    EXPECT_DOUBLE_EQ(mass, 5000 + 22000 + 1000);
    VECTOR3 pmi;
    c->GetPMI(pmi);
    world->step();

    // 10 kN along +z at (3, 0, -2) of the carrier: torque F x r = (0, 30000, 0).
    ExpectNear(c->stow.GetThrustTorque(), _V(0, 30000, 0), 1e-6, "torque term");
    VECTOR3 v1, w1;
    c->GetGlobalVel(v1);
    c->GetAngularVel(w1);
    ExpectNear(v1 - v0, _V(0, 0, 10000 / mass * Step), 1e-9, "velocity");
    EXPECT_NEAR(w1.y - w0.y, 30000 / (mass * pmi.y) * Step, 1e-9);
    EXPECT_NEAR(w1.x - w0.x, 0, 1e-12);
    EXPECT_NEAR(w1.z - w0.z, 0, 1e-12);
}

TEST_F(FlightTest, CarrierOnAParentForwardsNoThrustButKeepsItsMass) {
    Load(ScenarioText("empty", "C",
                      {{"Big", "StowTestCarrier", {FreeAt(0, 0, 0), "PL_DESCRIPTION C 0 0 20 0 0 -1 0 1 0"}},
                       {"C", "StowTestCarrier", {FreeAt(40, 0, 0), "PL_DESCRIPTION E 3 0 0 0 0 -1 0 1 0"}},
                       {"E", "PayloadEngine", {FreeAt(50, 0, 0)}}}));
    world->step();
    VESSEL* e = world->iface("E");
    e->SetThrusterLevel(e->GetThrusterHandleByIndex(0), 1.0);
    world->step();
    // The payload burns its propellant; the carrier's empty mass follows it at each pre-step.
    const double burning = e->GetMass();
    EXPECT_LT(burning, 23000);
    world->step();
    TestCarrier* c = Carrier();
    ExpectNear(c->stow.GetThrustTorque(), _V(0, 0, 0), 0);
    EXPECT_DOUBLE_EQ(c->GetEmptyMass(), 5000 + burning);
}

TEST_F(FlightTest, JettisonReleasesOnePerIntervalAtTheJettisonSpeed) {
    Load(ScenarioText("empty", "C",
                      {{"C",
                        "StowTestCarrier",
                        {FreeAt(0, 0, 0), "CARRIER_CFG 2 5 1", "PL_DESCRIPTION P1 0 4 0 0 0 -1 0 1 0",
                         "PL_DESCRIPTION P2 3 0 0 -1 0 0 0 1 0", "PL_DESCRIPTION P3 0 0 5"}},
                       {"P1", "Payload", {FreeAt(50, 0, 0)}},
                       {"P2", "Payload", {FreeAt(60, 0, 0)}},
                       {"P3", "PayloadNoFocus", {FreeAt(70, 0, 0)}}}));
    world->step();
    TestCarrier* c = Carrier();
    ASSERT_EQ(c->stow.CountPayloads(), 3);
    ASSERT_EQ(FocusName(), "C");
    EXPECT_EQ(world->pressKey(OAPI_KEY_J), 1);
    EXPECT_TRUE(c->stow.IsJettisonActive());

    const double start = world->simTime();
    struct Release {
        std::string name;
        double time;
        VECTOR3 relVel;
        std::string focus;
        double carrierMass;
    };
    std::vector<Release> releases;
    std::vector<std::string> aboard = {"P1", "P2", "P3"};
    while (world->simTime() < start + 20 && c->stow.IsJettisonActive()) {
        const int before = c->stow.CountPayloads();
        world->step();
        if (c->stow.CountPayloads() == before) continue;
        ASSERT_EQ(c->stow.CountPayloads(), before - 1);
        // Highest record first.
        const std::string name = aboard.back();
        aboard.pop_back();
        releases.push_back(
            {name, world->simTime() - start, RelativeVelocity(name, "C"), FocusName(), c->GetEmptyMass()});
    }
    ASSERT_EQ(releases.size(), 3u);
    EXPECT_FALSE(c->stow.IsJettisonActive());
    const double times[3] = {Step, Step + 5, Step + 10};
    // The payload without focus leaves the focus on the carrier; the next one takes it; the last finds the
    // carrier without focus and leaves it where it is.
    const char* focus[3] = {"C", "P2", "P2"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(releases[i].name);
        EXPECT_DOUBLE_EQ(releases[i].time, times[i]);
        ExpectNear(releases[i].relVel, _V(0, 0, 2), 1e-9);
        EXPECT_EQ(releases[i].focus, focus[i]);
        EXPECT_DOUBLE_EQ(releases[i].carrierMass, 5000 + (2 - i) * 22000);
    }
    world->step();
    EXPECT_EQ(c->stow.payloadStatus, TestPayloadStatus::Released);
}

TEST_F(FlightTest, IntervalZeroReleasesAllInOneStep) {
    Load(ScenarioText(
        "empty", "C",
        {{"C",
          "StowTestCarrier",
          {FreeAt(0, 0, 0), "CARRIER_CFG 1 0 1", "PL_DESCRIPTION P1 0 4 0", "PL_DESCRIPTION P2 0 -4 0"}},
         {"P1", "Payload", {FreeAt(50, 0, 0)}},
         {"P2", "Payload", {FreeAt(60, 0, 0)}}}));
    world->step();
    TestCarrier* c = Carrier();
    c->stow.StartJettison();
    world->step();
    EXPECT_EQ(c->stow.CountPayloads(), 0);
    EXPECT_FALSE(c->stow.IsJettisonActive());
    // The carrier had the focus only for the first one released (the highest record).
    EXPECT_EQ(FocusName(), "P2");
}

TEST_F(FlightTest, SavedMidJettisonResumesAfterTheRestOfTheInterval) {
    Load(ScenarioText("empty", "C",
                      {{"C",
                        "StowTestCarrier",
                        {FreeAt(0, 0, 0), "CARRIER_CFG 2 5 0", "PL_DESCRIPTION P1 0 4 0",
                         "PL_DESCRIPTION P2 3 0 0 -1 0 0 0 1 0", "PL_DESCRIPTION P3 0 0 5"}},
                       {"P1", "Payload", {FreeAt(50, 0, 0)}},
                       {"P2", "Payload", {FreeAt(60, 0, 0)}},
                       {"P3", "Payload", {FreeAt(70, 0, 0)}}}));
    world->step();
    Carrier()->stow.StartJettison();
    world->step();
    ASSERT_EQ(Carrier()->stow.CountPayloads(), 2);
    world->step(48);  // 3 s of the 5 s interval
    const std::string saved = world->saveScenario();
    const std::vector<std::string> lines = BlockLines(saved, "C", StowKeys);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "PL_DESCRIPTION P1 0.000 4.000 0.000 0.000 0.000 -1.000 0.000 1.000 0.000",
                         "PL_DESCRIPTION P2 3.000 0.000 0.000 -1.000 0.000 0.000 0.000 1.000 0.000",
                         "IN_JETTISON 1 1", "J_MARKER 3.000000"}));

    NewWorld();
    Load(saved);
    TestCarrier* c = Carrier();
    EXPECT_TRUE(c->stow.IsJettisonActive());
    world->step(31);
    EXPECT_EQ(c->stow.CountPayloads(), 2);
    ExpectNear(PositionIn("C", "P2"), _V(3, 0, 0), 1e-9, "P2 re-attached in place");
    world->step();
    EXPECT_EQ(c->stow.CountPayloads(), 1);
    EXPECT_EQ(c->stow.GetSlot(1).vessel, nullptr);
    ExpectNear(RelativeVelocity("P2", "C"), _V(0, 0, 2), 1e-9);
}

TEST_F(FlightTest, SaveLoadSaveGivesTheSameLines) {
    Load(ThreeSlots());
    // Before the first step the records are written as they were read.
    EXPECT_EQ(
        BlockLines(world->saveScenario(), "C", StowKeys),
        (std::vector<std::string>{"PL_DESCRIPTION P1 0.000 4.000 0.000 0.000 0.000 -1.000 0.000 1.000 0.000",
                                  "PL_DESCRIPTION P2 3.000 0.000 0.000 -1.000 0.000 0.000 0.000 1.000 0.000",
                                  "PL_DESCRIPTION_1 P3 PAYLOAD", "IN_JETTISON 0 0", "J_MARKER 0.000000"}));

    world->step();
    const std::string first = world->saveScenario();
    const std::vector<std::string> firstLines = BlockLines(first, "C", StowKeys);
    // The record held by the payload's attachment is written with its measured position.
    ASSERT_EQ(firstLines.size(), 5u);
    char name[64] = {};
    double v[9] = {};
    ASSERT_EQ(std::sscanf(firstLines[2].c_str(), "PL_DESCRIPTION %63s %lf %lf %lf %lf %lf %lf %lf %lf %lf",
                          name, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]),
              10);
    EXPECT_STREQ(name, "P3");
    const double expected[9] = {0, 0, 7, 0, 0, -1, 0, 1, 0};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(v[i], expected[i], 1e-9) << i;

    NewWorld();
    Load(first);
    EXPECT_EQ(BlockLines(world->saveScenario(), "C", StowKeys), firstLines);
    world->step(3);
    EXPECT_EQ(BlockLines(world->saveScenario(), "C", StowKeys), firstLines);
    ExpectNear(PositionIn("C", "P3"), _V(0, 0, 7), 1e-9);
}

TEST_F(FlightTest, BadSlotLinesAreHandled) {
    const std::string longName(300, 'x');
    Load(ScenarioText("empty", "C",
                      {{"C",
                        "StowTestCarrier",
                        {FreeAt(0, 0, 0), "PL_DESCRIPTION", "PL_DESCRIPTION " + longName + " 1 2 3",
                         "PL_DESCRIPTION Ghost 1 2 3", "PL_DESCRIPTION_9 P1", "pl_description P2 0 -4 0",
                         "PL_DESCRIPTION P1 0 4 0"}},
                       {"P1", "Payload", {FreeAt(50, 0, 0)}},
                       {"P2", "Payload", {FreeAt(60, 0, 0)}}}));
    TestCarrier* c = Carrier();
    EXPECT_EQ(c->stow.GetRecordsInUse(), 5);
    EXPECT_EQ(std::strlen(c->stow.GetSlot(1).name), 256u);
    world->step(2);
    // Only the fifth record names a vessel that exists; the sixth line was dropped.
    EXPECT_EQ(c->stow.CountPayloads(), 1);
    EXPECT_EQ(c->stow.GetSlot(4).vessel, world->vessel("P2"));
    EXPECT_EQ(BlockLines(world->saveScenario(), "C", {"PL_DESCRIPTION"}),
              (std::vector<std::string>{
                  "PL_DESCRIPTION P2 0.000 -4.000 0.000 0.000 0.000 -1.000 0.000 1.000 0.000"}));
}

TEST_F(FlightTest, QuarterTurnsAboutYReadBackAsNinetyDegrees) {
    Load(ScenarioText(
        "empty", "C",
        {{"C",
          "StowTestCarrier",
          {FreeAt(0, 0, 0), "PL_DESCRIPTION P1 0 4 0 -1 0 0 0 1 0", "PL_DESCRIPTION P2 0 -4 0 1 0 0 0 1 0"}},
         {"P1", "Payload", {FreeAt(50, 0, 0)}},
         {"P2", "Payload", {FreeAt(60, 0, 0)}}}));
    world->step();
    TestCarrier* c = Carrier();
    const VECTOR3 plus = c->stow.GetPayloadOrientation(0);
    const VECTOR3 minus = c->stow.GetPayloadOrientation(1);
    EXPECT_EQ(plus.y, 90);
    EXPECT_EQ(minus.y, -90);
    for (const VECTOR3& a : {plus, minus}) {
        EXPECT_LE(std::fabs(a.x), 180);
        EXPECT_LE(std::fabs(a.z), 180);
    }
    ExpectNear(c->stow.GetPayloadOrientation(5), _V(0, 0, 0), 0);
}

TEST_F(FlightTest, AssignTakesAPayloadOffAnotherParentFirst) {
    Load(ScenarioText("empty", "C",
                      {{"C", "StowTestCarrier", {FreeAt(0, 0, 0)}},
                       {"D", "StowTestCarrier", {FreeAt(100, 0, 0), "PL_DESCRIPTION Q 0 4 0"}},
                       {"Q", "Payload", {FreeAt(50, 0, 0)}}}));
    world->step();
    ASSERT_EQ(Carrier("D")->stow.CountPayloads(), 1);
    TestCarrier* c = Carrier();
    c->stow.EditSlot(0);
    ASSERT_TRUE(c->stow.AssignVessel("Q", 0));
    ExpectNear(PositionIn("C", "Q"), _V(0, 0, 5), 1e-9);
    EXPECT_DOUBLE_EQ(c->GetEmptyMass(), 5000 + 22000);
    // D let go of it without being asked.
    VESSEL* d = world->iface("D");
    EXPECT_EQ(d->GetAttachmentStatus(d->GetAttachmentHandle(false, 0)), nullptr);
    // The same vessel again is refused; an unknown one too.
    EXPECT_FALSE(c->stow.AssignVessel("Q", 0));
    EXPECT_FALSE(c->stow.AssignVessel("Nobody", 1));
}

// Two carriers naming the same payload: the one that attaches it last holds it; the other's record is emptied
// at its next pre-step with a change notice, so it neither counts, forwards nor saves the payload.
TEST_F(FlightTest, APayloadTakenByAnotherCarrierLeavesTheOldRecord) {
    Load(ScenarioText("empty", "C",
                      {{"C", "StowTestCarrier", {FreeAt(0, 0, 0), "PL_DESCRIPTION Q 0 4 0"}},
                       {"D", "StowTestCarrier", {FreeAt(100, 0, 0), "PL_DESCRIPTION Q 0 4 0"}},
                       {"Q", "Payload", {FreeAt(50, 0, 0)}}}));
    world->step(3);
    TestCarrier* c = Carrier("C");
    TestCarrier* d = Carrier("D");
    ASSERT_EQ(c->stow.CountPayloads() + d->stow.CountPayloads(), 1);
    TestCarrier* holder = c->stow.CountPayloads() == 1 ? c : d;
    TestCarrier* old = holder == c ? d : c;
    EXPECT_TRUE(old->stow.IsEmpty());
    EXPECT_EQ(old->stow.GetSlot(0).vessel, nullptr);
    EXPECT_GE(old->stow.changeNotices, 2);  // the attach, then the loss
    EXPECT_EQ(old->stow.payloadStatus, TestPayloadStatus::Released);
    EXPECT_DOUBLE_EQ(old->GetEmptyMass(), 5000);
    EXPECT_DOUBLE_EQ(holder->GetEmptyMass(), 5000 + 22000);

    const std::string saved = world->saveScenario();
    const std::string oldName = old == c ? "C" : "D";
    const std::string holderName = old == c ? "D" : "C";
    EXPECT_TRUE(BlockLines(saved, oldName, {"PL_DESCRIPTION"}).empty());
    EXPECT_EQ(BlockLines(saved, holderName, {"PL_DESCRIPTION"}).size(), 1u);
    NewWorld();
    Load(saved);
    world->step(3);
    EXPECT_EQ(Carrier(holderName)->stow.CountPayloads(), 1);
    EXPECT_TRUE(Carrier(oldName)->stow.IsEmpty());
}

TEST_F(FlightTest, ThrustOfAPayloadBelowAPayloadReachesTheCarrier) {
    Load(ScenarioText("empty", "C",
                      {{"C", "StowTestCarrier", {FreeAt(0, 0, 0), "PL_DESCRIPTION D 0 0 5 0 0 -1 0 1 0"}},
                       {"D", "StowTestCarrier", {FreeAt(50, 0, 0), "PL_DESCRIPTION E 3 0 0 0 0 -1 0 1 0"}},
                       {"E", "PayloadEngine", {FreeAt(80, 0, 0)}}}));
    world->step();
    VESSEL* e = world->iface("E");
    e->SetThrusterLevel(e->GetThrusterHandleByIndex(0), 1.0);
    world->step();
    // E's engine at (0, 0, -2) of E lies at (3, 0, 3) of C.
    ExpectNear(Carrier()->stow.GetThrustTorque(), ThrustTorque(_V(0, 0, 10000), _V(3, 0, 3)), 1e-6);
    ExpectNear(Carrier("D")->stow.GetThrustTorque(), _V(0, 0, 0), 0);
}

TEST_F(FlightTest, PayloadInertiaUsesTheMagnitudeUnderTheRoots) {
    Load(ScenarioText("empty", "C",
                      {{"C", "StowTestCarrier", {FreeAt(0, 0, 0), "PL_DESCRIPTION F 0 0 0 0 0 -1 0 1 0"}},
                       {"F", "PayloadFlat", {FreeAt(50, 0, 0)}}}));
    world->step();
    // PMI (1, 1, 10): the root of 1 + 1 - 10 is taken of 8; base (4, 5, 6).
    VECTOR3 pmi, cs;
    Carrier()->GetPMI(pmi);
    ExpectNear(pmi, _V(4 + 9, 5 + 9, 6 + 10), 1e-9);
    Carrier()->GetCrossSections(cs);
    ExpectNear(cs, _V(15, 16, 17), 1e-12);
}

TEST_F(FlightTest, ReleaseToOrbitWithoutAnyBodyLetsGoInPlace) {
    Load(ScenarioText("empty", "C",
                      {{"C", "StowTestCarrier", {FreeAt(0, 0, 0), "PL_DESCRIPTION P1 0 4 0"}},
                       {"P1", "Payload", {FreeAt(50, 0, 0)}}}));
    world->step();
    TestCarrier* c = Carrier();
    EXPECT_EQ(c->stow.GetReferenceBody(), nullptr);
    EXPECT_TRUE(c->stow.ReleaseToOrbit(0));
    EXPECT_FALSE(c->stow.ReleaseToOrbit(0));
    EXPECT_EQ(c->stow.CountPayloads(), 0);
    ExpectNear(PositionIn("C", "P1"), _V(0, 4, 0), 1e-9);
    world->step();
    ExpectNear(PositionIn("C", "P1"), _V(0, 4, 0), 1e-9);
    EXPECT_EQ(c->stow.changeNotices, 2);
}

namespace {

// A chain below the carrier C: D1 at (3, 0, 0) of C, each Dk carrying D(k+1), and an engine vessel E below
// the last one, `depth` attachments below D1.
std::string ChainScenario(int depth) {
    std::vector<Ship> ships;
    ships.push_back({"C", "StowTestCarrier", {FreeAt(0, 0, 0), "PL_DESCRIPTION D1 3 0 0 0 0 -1 0 1 0"}});
    for (int k = 1; k <= depth; ++k) {
        const std::string next = k == depth ? "E" : "D" + std::to_string(k + 1);
        ships.push_back({"D" + std::to_string(k),
                         "StowTestCarrier",
                         {FreeAt(20.0 * k, 0, 0), "PL_DESCRIPTION " + next + " 0 0 5 0 0 -1 0 1 0"}});
    }
    ships.push_back({"E", "PayloadEngine", {FreeAt(20.0 * depth + 20, 0, 0)}});
    return ScenarioText("empty", "C", ships);
}

}  // namespace

// The thrust of vessels below a payload reaches the carrier down to the 50th forwarding call per payload: an
// engine 50 attachments below the payload pushes the carrier, one 51 below does not.
TEST_F(FlightTest, ThrustForwardingStopsAfterFiftyCallsPerPayload) {
    for (int depth : {50, 51}) {
        SCOPED_TRACE(depth);
        NewWorld();
        Load(ChainScenario(depth));
        world->step(2);
        ASSERT_EQ(Carrier("D" + std::to_string(depth))->stow.CountPayloads(), 1);
        VESSEL* e = world->iface("E");
        e->SetThrusterLevel(e->GetThrusterHandleByIndex(0), 1.0);
        world->step();
        const VECTOR3 torque = Carrier()->stow.GetThrustTorque();
        if (depth == 50) {
            EXPECT_NEAR(torque.y, 3 * 10000.0, 1e-6);
        } else {
            ExpectNear(torque, _V(0, 0, 0), 0);
        }
    }
}

// The periodic recomputation of inertia and cross sections: at the eleventh pre-step, then every 201 steps;
// a change of the payload set recomputes at once and restarts the count.
TEST_F(FlightTest, PeriodicRecomputationAtTheEleventhPreStepThenEvery201) {
    Load(ScenarioText("empty", "C", {{"C", "StowTestCarrier", {FreeAt(0, 0, 0)}}}));
    TestCarrier* c = Carrier();
    auto sections = [&] {
        VECTOR3 cs;
        c->GetCrossSections(cs);
        return cs.x;
    };
    world->step();
    c->stow.SetBaseCrossSections(_V(20, 20, 20), _V(0, 0, 0));
    world->step(9);
    EXPECT_EQ(sections(), 10.0) << "ten pre-steps";
    world->step();
    EXPECT_EQ(sections(), 20.0) << "the eleventh";
    c->stow.SetBaseCrossSections(_V(30, 30, 30), _V(0, 0, 0));
    world->step(200);
    EXPECT_EQ(sections(), 20.0);
    world->step();
    EXPECT_EQ(sections(), 30.0) << "201 steps later";
}

// Overlap factors other than 0: each payload adds its cross section less the part the stack hides, the lesser
// of the factor times its own and times the stack's so far.
TEST_F(FlightTest, OverlapFactorsHidePartOfEachPayload) {
    Load(ScenarioText(
        "empty", "C",
        {{"C",
          "StowTestCarrier",
          {FreeAt(0, 0, 0), "PL_DESCRIPTION P1 0 4 0 0 0 -1 0 1 0", "PL_DESCRIPTION P2 0 -4 0 0 0 -1 0 1 0"}},
         {"P1", "Payload", {FreeAt(50, 0, 0)}},
         {"P2", "Payload", {FreeAt(60, 0, 0)}}}));
    TestCarrier* c = Carrier();
    c->stow.SetBaseCrossSections(_V(10, 10, 10), _V(0.5, 1, 0.25));
    world->step();
    ASSERT_EQ(c->stow.CountPayloads(), 2);
    // Payloads of 20 each. x: 10 + 20 - min(10, 5) = 25, then 25 + 20 - min(10, 12.5) = 35;
    // y: 30 - min(20, 10) = 20, then 40 - min(20, 20) = 20; z: 30 - min(5, 2.5) = 27.5, then 47.5 -
    // min(5, 6.875).
    VECTOR3 cs;
    c->GetCrossSections(cs);
    ExpectNear(cs, _V(35, 20, 42.5), 1e-12);
}

// A record by the payload's attachment identifier with no such attachment: the payload gets a new attachment
// at the record's payload point (its origin) and hangs at the carrier's attach point. A record by an explicit
// payload point hangs the payload by that point; both become records at a measured point, saved and reloaded
// to the same pose.
TEST_F(FlightTest, AttachmentByIdWithoutAMatchAndByAnExplicitPoint) {
    Load(ScenarioText(
        "empty", "C",
        {{"C",
          "StowTestCarrier",
          {FreeAt(0, 0, 0), "PL_DESCRIPTION_1 P1 NOSUCH", "PL_DESCRIPTION_2 P2 0 0 -2 0 0 -1 0 1 0"}},
         {"P1", "PayloadFlat", {FreeAt(50, 0, 0)}},
         {"P2", "Payload", {FreeAt(60, 0, 0)}}}));
    world->step();
    TestCarrier* c = Carrier();
    ASSERT_EQ(c->stow.CountPayloads(), 2);
    ExpectNear(PositionIn("C", "P1"), _V(0, 0, 5), 1e-9, "P1");
    ExpectNear(AxesIn("C", "P1"), identity3(), 1e-9, "P1");
    ExpectNear(PositionIn("C", "P2"), _V(0, 0, 7), 1e-9, "P2");
    ExpectNear(AxesIn("C", "P2"), identity3(), 1e-9, "P2");
    world->step();
    EXPECT_EQ(c->stow.GetSlot(0).mode, OwnAttachment);
    EXPECT_EQ(c->stow.GetSlot(1).mode, OwnAttachment);
    ExpectNear(c->stow.GetSlot(1).position, _V(0, 0, 7), 1e-9);

    const std::string saved = world->saveScenario();
    EXPECT_EQ(BlockLines(saved, "C", {"PL_DESCRIPTION_"}).size(), 0u);
    NewWorld();
    Load(saved);
    world->step(2);
    ExpectNear(PositionIn("C", "P1"), _V(0, 0, 5), 1e-3, "P1 reloaded");
    ExpectNear(PositionIn("C", "P2"), _V(0, 0, 7), 1e-3, "P2 reloaded");
    ExpectNear(AxesIn("C", "P2"), identity3(), 1e-6, "P2 reloaded");
}

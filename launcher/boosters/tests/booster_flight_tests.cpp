// The booster in flight: engines and gimbal while attached, separation, pair flight, split, the recovery
// descent under the attitude autopilot, and the fall and removal without recovery.
#include <algorithm>
#include <cmath>
#include <string>

#include "booster_test_support.h"
#include "host/src/runtime/visuals.h"

using namespace booster_test;

namespace {

constexpr int C(ElementCommand c) { return static_cast<int>(c); }
constexpr int P(ElementParam p) { return static_cast<int>(p); }

std::string Name(int type, const std::string& core = "L1") {
    return "TalvekA" + std::to_string(type) + "_" + core;
}

// Angle between the nose and the ship's airspeed vector.
double NoseAirflowAngle(const StrapOnBooster* b) {
    VECTOR3 v;
    if (!b->GetShipAirspeedVector(v) || length(v) == 0) return -1;
    return std::acos(std::clamp(v.z / length(v), -1.0, 1.0));
}

double Rate(const StrapOnBooster* b) {
    VECTOR3 w;
    b->GetAngularVel(w);
    return length(w);
}

class BoosterFlight : public BoosterWorld {
protected:
    // The four boosters of core "core" in free flight after the core's lift-off, released in the core's
    // order.
    void LoadStack(double altitude, double climb, const std::vector<std::string>& extra,
                   const std::string& core = "L1", double step = 0.02) {
        std::vector<Block> blocks;
        for (int t = 1; t <= 4; ++t) {
            std::vector<std::string> keys = {"MAINSTATUS 1", "PRPLEVEL 0:0.02"};
            keys.insert(keys.end(), extra.begin(), extra.end());
            blocks.push_back(BoosterBlock(t, core, Free(altitude, climb), keys));
        }
        Load(blocks, step);
        for (int t = 1; t <= 4; ++t) ASSERT_NE(Booster(Name(t, core)), nullptr);
    }
    void Separate(const std::string& core = "L1") {
        for (int t = 1; t <= 4; ++t) Element(Booster(Name(t, core))).Command(C(ElementCommand::Separated));
    }
    OBJHANDLE CarriedBy(int outer, const std::string& core = "L1") {
        StrapOnBooster* b = Booster(Name(outer, core));
        return b->GetAttachmentStatus(b->hPartnerAttach);
    }
};

// While attached the booster runs its chambers at the core's level and gimbals them toward the commanded
// direction at one state unit per second.
TEST_F(BoosterFlight, ThrottleAndGimbalWhileAttached) {
    Load({BoosterBlock(1, "L1", Landed(), {})});
    StrapOnBooster* b = Booster(Name(1));
    ASSERT_NE(b, nullptr);
    const double r = BoosterConstants::GimbalRange;
    Element(b).SetValue(P(ElementParam::Throttle), 0.25);
    Element(b).SetVector(P(ElementParam::ThrustDirection), _V(std::sin(r), 0, std::cos(r)));
    world->step();
    EXPECT_DOUBLE_EQ(b->GetThrusterLevel(b->chambers[3]), 0.25);
    EXPECT_NEAR(b->gimbalState[1], 0.52, 1e-12);
    EXPECT_NEAR(b->gimbalState[0], 0.5, 1e-12);
    world->step(30);
    EXPECT_DOUBLE_EQ(b->gimbalState[1], 1.0);
    VECTOR3 d;
    b->GetThrusterDir(b->chambers[0], d);
    EXPECT_NEAR(d.x, std::sin(r), 1e-9);
    EXPECT_NEAR(d.y, 0, 1e-9);
    EXPECT_NEAR(d.z, std::cos(r), 1e-9);
    EXPECT_DOUBLE_EQ(b->GetAnimation(b->gimbalAnimYaw), 1.0);

    // A downward command pitches the chambers: the pitch state falls toward 0.
    Element(b).SetVector(P(ElementParam::ThrustDirection), _V(0, std::sin(r / 2), std::cos(r / 2)));
    world->step(40);
    EXPECT_NEAR(b->gimbalState[0], 0.25, 1e-9);
    EXPECT_NEAR(b->gimbalState[1], 0.5, 1e-9);
    b->GetThrusterDir(b->chambers[2], d);
    EXPECT_NEAR(d.y, std::sin(r / 2), 1e-9);
}

TEST_F(BoosterFlight, DumpValveDrainsTheMainTank) {
    Load({BoosterBlock(2, "L1", Landed(), {})});
    StrapOnBooster* b = Booster(Name(2));
    ASSERT_NE(b, nullptr);
    Element(b).Command(C(ElementCommand::DumpOn));
    world->step();
    EXPECT_NEAR(b->GetPropellantFlowrate(b->mainTank), 1665.5, 0.1);
    EXPECT_NEAR(b->GetPropellantMass(b->mainTank), 310000 - 1665.5008 * 0.02, 0.01);
}

// Separated lasts until the phase timer reaches 0.4 s; the outer boosters then fire their auxiliary motors.
TEST_F(BoosterFlight, SeparatedUntilFourTenths) {
    LoadStack(60000, 600, {}, "L1", 0.1);
    Separate();
    StrapOnBooster* b3 = Booster(Name(3));
    StrapOnBooster* b1 = Booster(Name(1));
    world->step(3);
    EXPECT_EQ(b3->mainStatus, BoosterMainStatus::Separated);
    // The main flames are gone.
    for (const auto& e : world->visuals(Name(3))->exhausts)
        if (e.length == 80) {
            EXPECT_TRUE(e.deleted) << e.id;
        }
    EXPECT_DOUBLE_EQ(b3->GetThrusterLevel(b3->chambers[0]), 0.05);
    EXPECT_DOUBLE_EQ(b3->GetThrusterGroupLevel(b3->auxSeparationGroup), 0.0);
    world->step();
    EXPECT_EQ(b3->mainStatus, BoosterMainStatus::PairFlight);
    EXPECT_EQ(b1->mainStatus, BoosterMainStatus::PairFlight);
    EXPECT_DOUBLE_EQ(b3->phaseTimer, 0);
    EXPECT_DOUBLE_EQ(b3->GetThrusterGroupLevel(b3->auxSeparationGroup), 1.0);
    EXPECT_TRUE(b3->propellantTrimPending);
}

// Tail-off during pair flight and the trim just after 5 s.
TEST_F(BoosterFlight, PairFlightTailOffAndTrim) {
    Load({BoosterBlock(3, "L1", Free(60000, 600), {"MAINSTATUS 3", "T_MARKER 2.9", "PRPLEVEL 0:0.5"}),
          BoosterBlock(4, "L1", Free(60000, 600), {"MAINSTATUS 3", "T_MARKER 4.9", "PRPLEVEL 0:0.5"})},
         0.1);
    StrapOnBooster* at3 = Booster(Name(3));
    StrapOnBooster* at5 = Booster(Name(4));
    ASSERT_NE(at3, nullptr);
    ASSERT_NE(at5, nullptr);
    const double full = at5->GetPropellantMass(at5->mainTank);
    world->step();
    EXPECT_NEAR(at3->phaseTimer, 3.0, 1e-12);
    EXPECT_NEAR(at3->GetThrusterLevel(at3->chambers[0]), 0.02, 1e-12);
    // At 5 s exactly the level is 0 and the trim still pending.
    EXPECT_DOUBLE_EQ(at5->phaseTimer, 5.0);
    EXPECT_DOUBLE_EQ(at5->GetThrusterLevel(at5->chambers[0]), 0.0);
    EXPECT_TRUE(at5->propellantTrimPending);
    EXPECT_NEAR(at5->GetPropellantMass(at5->mainTank), full, 50.0);
    const double before = at5->GetPropellantMass(at5->mainTank);
    world->step();
    EXPECT_NEAR(at5->GetPropellantMass(at5->mainTank), before - 6200, 1e-6);
    EXPECT_FALSE(at5->propellantTrimPending);
    world->step(5);
    EXPECT_NEAR(at5->GetPropellantMass(at5->mainTank), before - 6200, 1e-6);
}

// The full flight: two pairs for 30 s, the split, then each booster's own descent under the recovery
// autopilot down to the parachute stages.
TEST_F(BoosterFlight, PairsSplitAndDescendUnderTheAutopilot) {
    LoadStack(60000, 600, {"VROT 1 -2 3"});
    Separate();
    for (int outer : {3, 4}) {
        StrapOnBooster* b = Booster(Name(outer));
        EXPECT_EQ(b->hPartner, world->vessel(Name(outer - 2))) << outer;
        EXPECT_EQ(CarriedBy(outer), world->vessel(Name(outer - 2))) << outer;
    }

    world->runFor(10);
    StrapOnBooster* b3 = Booster(Name(3));
    StrapOnBooster* b1 = Booster(Name(1));
    EXPECT_EQ(b3->mainStatus, BoosterMainStatus::PairFlight);
    EXPECT_NEAR(b3->GetEmptyMass(), b1->GetMass() + 57410, 1e-6);
    EXPECT_EQ(CarriedBy(3), world->vessel(Name(1)));

    // The split comes at 30 s of pair flight; every booster then flies alone with rate damping.
    world->runUntil(30.38);
    EXPECT_EQ(b3->mainStatus, BoosterMainStatus::PairFlight);
    world->runUntil(30.42);
    for (int t = 1; t <= 4; ++t) {
        StrapOnBooster* b = Booster(Name(t));
        EXPECT_EQ(b->mainStatus, BoosterMainStatus::SingleFlight) << t;
        EXPECT_EQ(b->autopilotMode, BoosterAutopilotMode::RateDamping) << t;
        EXPECT_DOUBLE_EQ(b->GetThrusterLevel(b->pairSeparationMotor), 1.0) << t;
        EXPECT_DOUBLE_EQ(b->controller.maxLevel(), 1.0) << t;
    }
    EXPECT_EQ(CarriedBy(3), nullptr);
    EXPECT_EQ(CarriedBy(4), nullptr);
    EXPECT_DOUBLE_EQ(b3->GetEmptyMass(), 57410);
    EXPECT_EQ(b3->pairTruss, TrussState::Moving);
    const double splitTime = world->simTime();

    // Rate damping: the rotation is gone before the autopilot turns the nose into the airflow.
    world->runUntil(splitTime + 9.9);
    for (int t = 1; t <= 4; ++t) {
        EXPECT_EQ(Booster(Name(t))->autopilotMode, BoosterAutopilotMode::RateDamping) << t;
        EXPECT_LT(Rate(Booster(Name(t))), 0.002) << t;
    }
    world->runUntil(splitTime + 10.2);
    for (int t = 1; t <= 4; ++t)
        EXPECT_EQ(Booster(Name(t))->autopilotMode, BoosterAutopilotMode::NoseIntoAirflow);

    // Nose into the airflow, held until the nose thrusters' propellant is down to half; then roll damping
    // and, below 65 km, the parachute stages.
    double nosedAt[5] = {0, 0, 0, 0, 0};
    double worstAngle[5] = {0, 0, 0, 0, 0};
    bool chutes[5] = {false, false, false, false, false};
    while (world->simTime() < 400) {
        world->step();
        bool all = true;
        for (int t = 1; t <= 4; ++t) {
            StrapOnBooster* b = Booster(Name(t));
            if (b->mainStatus == BoosterMainStatus::SingleFlight &&
                b->autopilotMode == BoosterAutopilotMode::NoseIntoAirflow) {
                if (nosedAt[t] == 0) nosedAt[t] = world->simTime();
                if (world->simTime() - nosedAt[t] > 10)
                    worstAngle[t] = std::max(worstAngle[t], NoseAirflowAngle(b));
            }
            if (b->mainStatus == BoosterMainStatus::Chutes && !chutes[t]) {
                chutes[t] = true;
                EXPECT_LT(b->heightAboveGround, 65000) << t;
                EXPECT_EQ(b->autopilotMode, BoosterAutopilotMode::RollDamping) << t;
            }
            all = all && chutes[t];
        }
        if (all) break;
    }
    for (const auto& f : world->faults()) ADD_FAILURE() << f.kind << ": " << f.text;
    for (int t = 1; t <= 4; ++t) {
        StrapOnBooster* b = Booster(Name(t));
        EXPECT_TRUE(chutes[t]) << t;
        EXPECT_GT(nosedAt[t], 0) << t;
        // The nose trails the turning airflow by the controller's rate law; it started some 25 degrees off.
        EXPECT_LT(worstAngle[t], 0.1) << t;
        VECTOR3 w;
        b->GetAngularVel(w);
        EXPECT_LT(std::fabs(w.z), 0.002) << t;
    }
}

// A whole ascent of the core with a payload and the tower: the core creates, configures and flies the
// boosters, releases them in turn, and they pair, split and descend to the parachute stages.
TEST_F(BoosterFlight, BoostersOfALaunchPairSplitAndDescend) {
    const std::string landed = "  STATUS Landed Earth\n  HEADING 0\n";
    ASSERT_TRUE(world->loadScenario(
        "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship L1\nEND_FOCUS\nBEGIN_SHIPS\n"
        "L1:Talvek\\TalvekC\n" +
        landed +
        "  POS 63.3 45.6\n  TOWER_NAME T1\n  PL_DESCRIPTION P1 0 0 10\nEND\n"
        "P1:Payload\n" +
        landed +
        "  POS 63.31 45.6\n  EMPTYMASS 30000\nEND\n"
        "T1:Talvek Tower (TALVEK project)\n" +
        landed + "  POS 63.32 45.6\nEND\nEND_SHIPS\n"))
        << world->lastError();
    for (int t = 1; t <= 4; ++t) {
        StrapOnBooster* b = Booster(Name(t));
        ASSERT_NE(b, nullptr) << t;
        EXPECT_EQ(b->boosterType, t);
        EXPECT_STREQ(b->coreName, "L1");
        EXPECT_EQ(b->GetAttachmentStatus(b->hCoreAttach), world->vessel("L1")) << t;
    }
    world->step(2);
    ASSERT_EQ(world->pressKey(OAPI_KEY_S), 1);

    auto all = [&](int status) {
        for (int t = 1; t <= 4; ++t)
            if (Booster(Name(t))->mainStatus != status) return false;
        return true;
    };
    while (!all(BoosterMainStatus::Separated) && world->simTime() < 400) world->step();
    ASSERT_TRUE(all(BoosterMainStatus::Separated));
    for (int outer : {3, 4}) {
        EXPECT_EQ(Booster(Name(outer))->GetAttachmentStatus(Booster(Name(outer))->hCoreAttach), nullptr);
        EXPECT_EQ(CarriedBy(outer), world->vessel(Name(outer - 2))) << outer;
    }
    while (!all(BoosterMainStatus::SingleFlight) && world->simTime() < 450) world->step();
    ASSERT_TRUE(all(BoosterMainStatus::SingleFlight));
    EXPECT_EQ(CarriedBy(3), nullptr);
    EXPECT_EQ(CarriedBy(4), nullptr);
    const double split = world->simTime();
    world->runUntil(split + 9.9);
    for (int t = 1; t <= 4; ++t) {
        EXPECT_EQ(Booster(Name(t))->autopilotMode, BoosterAutopilotMode::RateDamping) << t;
        EXPECT_LT(Rate(Booster(Name(t))), 0.002) << t;
    }
    while (!all(BoosterMainStatus::Chutes) && world->simTime() < split + 400) world->step();
    EXPECT_TRUE(all(BoosterMainStatus::Chutes));
    for (const auto& f : world->faults()) ADD_FAILURE() << f.kind << ": " << f.text;
}

// A save during pair flight reloads to the same pairs: the outer booster re-attaches its partner where it is.
TEST_F(BoosterFlight, PairFlightSurvivesSaveAndLoad) {
    LoadStack(60000, 600, {});
    Separate();
    world->runFor(12);
    VECTOR3 before;
    Booster(Name(1))->GetGlobalPos(before);
    const std::string saved = world->saveScenario();
    Restart();
    ASSERT_TRUE(world->loadScenario(saved)) << world->lastError();
    for (int outer : {3, 4}) {
        EXPECT_EQ(Booster(Name(outer))->mainStatus, BoosterMainStatus::PairFlight) << outer;
        EXPECT_EQ(CarriedBy(outer), world->vessel(Name(outer - 2))) << outer;
    }
    VECTOR3 after;
    Booster(Name(1))->GetGlobalPos(after);
    EXPECT_LT(length(after - before), 1e-3);
    world->runUntil(19);
    for (int t = 1; t <= 4; ++t)
        EXPECT_EQ(Booster(Name(t))->mainStatus, BoosterMainStatus::SingleFlight) << t;
    EXPECT_EQ(CarriedBy(3), nullptr);
}

// Attachments are not saved: a load couples the pairs the flight had, whatever the order of the file. Each
// case loads its boosters in the order given (each block with the type it states), separates them in the
// core's order and saves in pair flight; the load of that save carries the same partners where they were.
TEST_F(BoosterFlight, LoadedPairsAreTheFlightsOwn) {
    struct Member {
        std::string name;
        int type;
    };
    struct Case {
        const char* what;
        std::vector<Member> file;
        // Outer booster and the partner it carries ("" for none).
        std::vector<std::pair<std::string, std::string>> carried;
    };
    const Case cases[] = {
        {"inner boosters after their outer ones",
         {{Name(3), 3}, {Name(4), 4}, {Name(1), 1}, {Name(2), 2}},
         {{Name(3), Name(1)}, {Name(4), Name(2)}}},
        // The first to be let go takes the partner; the other carries none and flies on its own mass.
        {"two outer boosters of one type, the later one first in the file",
         {{Name(1), 1}, {Name(4), 3}, {Name(3), 3}},
         {{Name(3), Name(1)}, {Name(4), ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        std::vector<Block> blocks;
        for (const Member& m : c.file) {
            blocks.push_back(BoosterBlock(m.type, "L1", Free(60000, 600), {"MAINSTATUS 1"}));
            blocks.back().name = m.name;
        }
        Load(blocks);
        for (int t = 1; t <= 4; ++t)
            if (StrapOnBooster* b = Booster(Name(t))) Element(b).Command(C(ElementCommand::Separated));
        auto check = [&](const char* when) {
            for (const auto& [outer, inner] : c.carried) {
                StrapOnBooster* b = Booster(outer);
                ASSERT_NE(b, nullptr) << outer;
                EXPECT_EQ(b->GetAttachmentStatus(b->hPartnerAttach),
                          inner.empty() ? nullptr : world->vessel(inner))
                    << when << " " << outer;
                EXPECT_EQ(b->hPartner, inner.empty() ? nullptr : world->vessel(inner))
                    << when << " " << outer;
            }
        };
        check("in flight");
        world->runFor(1);
        for (const auto& [outer, inner] : c.carried) {
            const double partner = inner.empty() ? 0.0 : oapiGetMass(world->vessel(inner));
            EXPECT_DOUBLE_EQ(Booster(outer)->GetEmptyMass(), partner + 57410) << outer;
        }
        std::vector<VECTOR3> before;
        for (const Member& m : c.file) {
            before.emplace_back();
            Booster(m.name)->GetGlobalPos(before.back());
        }
        const std::string saved = world->saveScenario();
        Restart();
        ASSERT_TRUE(world->loadScenario(saved)) << world->lastError();
        check("loaded");
        for (size_t i = 0; i < c.file.size(); ++i) {
            VECTOR3 after;
            Booster(c.file[i].name)->GetGlobalPos(after);
            EXPECT_LT(length(after - before[i]), 1e-3) << c.file[i].name;
        }
    }
}

// Recovery holds the time acceleration at 1 during the descent.
TEST_F(BoosterFlight, RecoveryLimitsTimeAcceleration) {
    Load({BoosterBlock(2, "L1", Free(70000, 100), {"MAINSTATUS 4"})});
    StrapOnBooster* b = Booster(Name(2));
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 3; ++i) {
        world->setTimeAcceleration(10);
        world->step();
        EXPECT_DOUBLE_EQ(oapiGetTimeAcceleration(), 1.0);
    }
}

// Without recovery the boosters fall after the split, rest on the ground and remove themselves 30 s after
// touching it when automatic removal is on.
TEST_F(BoosterFlight, WithoutRecoveryTheyFallRestAndAreRemoved) {
    LoadStack(9000, 0, {"REUSABLE_BOOSTERS 0", "ALLOW_AUTO_DELETE 1"});
    Separate();
    world->setTimeAcceleration(10);
    world->runUntil(31);
    EXPECT_DOUBLE_EQ(oapiGetTimeAcceleration(), 10.0);
    world->setTimeAcceleration(1);
    double contact[5] = {0, 0, 0, 0, 0};
    while (world->simTime() < 400) {
        world->step();
        bool gone = true;
        for (int t = 1; t <= 4; ++t) {
            StrapOnBooster* b = Booster(Name(t));
            if (!b) {
                EXPECT_GT(contact[t], 0) << t;
                continue;
            }
            gone = false;
            EXPECT_EQ(b->mainStatus, BoosterMainStatus::Landed) << t;
            if (b->GroundContact()) {
                if (contact[t] == 0) contact[t] = world->simTime();
                if (world->simTime() - contact[t] > 1) {
                    EXPECT_LT(b->GetGroundspeed(), 0.01) << t;
                }
            }
        }
        if (gone) break;
    }
    for (int t = 1; t <= 4; ++t) {
        EXPECT_EQ(Booster(Name(t)), nullptr) << t;
        ASSERT_GT(contact[t], 0) << t;
    }
    for (const auto& f : world->faults()) ADD_FAILURE() << f.kind << ": " << f.text;
    const auto deletions = world->eventsOf("delete");
    EXPECT_EQ(deletions.size(), 4u);
    for (const auto& d : deletions) {
        bool matched = false;
        for (int t = 1; t <= 4; ++t)
            if (d.text.find(Name(t)) != std::string::npos) {
                matched = true;
                EXPECT_NEAR(d.time, contact[t] + 30, 0.05) << d.text;
            }
        EXPECT_TRUE(matched) << d.text;
    }
}

// Boosters created at run time as the core creates them, with a core name of 40 characters: the outer
// boosters couple their partners at separation.
TEST_F(BoosterFlight, LongCoreNameCouplesThePairs) {
    const std::string core(40, 'K');
    Load({});
    for (int t = 1; t <= 4; ++t) {
        StrapOnBooster* b = Create(Name(t, core));
        ASSERT_NE(b, nullptr);
        LauncherElement& e = Element(b);
        e.SetVector(P(ElementParam::Configure), _V(0, t, 0));
        e.SetText(P(ElementParam::CoreName), core.c_str());
        e.SetInt(P(ElementParam::TankFill), 1);
        e.SetFlag(P(ElementParam::Reusable), true);
    }
    Separate(core);
    for (int outer : {3, 4}) {
        EXPECT_EQ(Booster(Name(outer, core))->hPartner, world->vessel(Name(outer - 2, core))) << outer;
        EXPECT_EQ(CarriedBy(outer, core), world->vessel(Name(outer - 2, core))) << outer;
    }

    // The name survives a save, and the pairs couple again at loading.
    world->runFor(1);
    const std::string saved = world->saveScenario();
    Restart();
    ASSERT_TRUE(world->loadScenario(saved)) << world->lastError();
    for (int outer : {3, 4}) {
        EXPECT_EQ(std::string(Booster(Name(outer, core))->coreName), core) << outer;
        EXPECT_EQ(CarriedBy(outer, core), world->vessel(Name(outer - 2, core))) << outer;
    }
}

// A vessel of another class under the partner's name is no partner: it is not attached, its mass is not
// carried and the split sends it nothing.
TEST_F(BoosterFlight, PartnerOfAnotherClassIsLeftAlone) {
    std::vector<Block> blocks;
    const bool tower = !world->readFile("Config/Vessels/Talvek Tower (TALVEK project).cfg").empty();
    blocks.push_back({Name(1), tower ? "Talvek Tower (TALVEK project)" : "Payload", Free(60000, 600)});
    blocks.push_back(BoosterBlock(3, "L1", Free(60000, 600), {"MAINSTATUS 1"}));
    Load(blocks);
    StrapOnBooster* b3 = Booster(Name(3));
    ASSERT_NE(b3, nullptr);
    Element(b3).Command(C(ElementCommand::Separated));
    EXPECT_EQ(b3->hPartner, nullptr);
    EXPECT_EQ(CarriedBy(3), nullptr);
    world->runFor(31);
    EXPECT_EQ(b3->mainStatus, BoosterMainStatus::SingleFlight);
    EXPECT_DOUBLE_EQ(b3->GetEmptyMass(), 57410);
    EXPECT_TRUE(world->eventsOf("element-command").empty());
}

// In the third chute stage below 3500 m for more than 10 s the booster shows its gear and enters Landing in
// the same step.
TEST_F(BoosterFlight, FourthChuteStageStartsTheLanding) {
    Load({BoosterBlock(1, "L1", Free(3400, -20), {"MAINSTATUS 5", "CHUTESTATUS 3", "T_MARKER 9.99"})});
    StrapOnBooster* b = Booster(Name(1));
    ASSERT_NE(b, nullptr);
    world->step();
    EXPECT_EQ(b->mainStatus, BoosterMainStatus::Landing);
    EXPECT_EQ(b->chuteStage, ChuteStage::Stage4);
    EXPECT_DOUBLE_EQ(b->phaseTimer, 0);
}

}  // namespace

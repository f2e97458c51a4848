// The station modules' scenario keys given values that no use of them can take: each counts as missing or is
// clamped, nothing faults, and a save loads and saves back to the same text.
#include <cmath>

#include "station_fixture.h"
#include "toolkit/line_values.h"

using namespace stationtest;

namespace {

// Every test here follows one pattern: take the docked scenario, put one or two lines in it
// through WithLine, load it, then look at the modules either at once or after time has run. Tests
// that go through several values call SetUp again before each load, because gtest itself calls it
// once per test and not once per loop round.
class StationValues : public StationWorld {
protected:
    std::string Docked() { return ScenarioFile("DockingDocked.scn"); }
    // The modules' own lines of both blocks (the host's lines of a docked stack are the host's).
    std::string Blocks(const std::string& scn) {
        // Each kept line gets its vessel's name in front, since S1 and V1 share keys such as
        // DEPLOY, and a value that moved from one block to the other would otherwise compare
        // equal.
        std::string out;
        for (const char* v : {"S1", "V1"})
            for (const std::string& l : BlockLines(scn, v))
                for (const char* k : {"DEPLOY ", "TUGSTATE ", "SPROTATE ", "DEPCOUNTER ", "APSTATE ",
                                      "ROLLER ", "GIMBAL ", "APCONTROL ", "PAGECMD "})
                    if (l.rfind(k, 0) == 0) out += std::string(v) + " " + l + "\n";
        return out;
    }
};

// Each row replaces one value in an otherwise good scenario, so a failure points at that key
// alone. The checks ask for a state inside its range, not for a particular one; the tests below
// pin down which state a refused value gives.
TEST_F(StationValues, BadValuesOfEveryKeyLeaveSoundStatesAndASaveThatIsAFixedPoint) {
    // One case per kind of key and of bad value; the state codes and positions are what a use can take.
    struct Case {
        const char* vessel;
        const char* key;
        const char* value;
    } cases[] = {
        {"S1", "DEPLOY", "7 0.5"},
        {"S1", "DEPLOY", "-1 1"},
        {"S1", "DEPLOY", "2147483648 1"},
        {"S1", "DEPLOY", "1 1e308"},
        {"S1", "DEPLOY", "3 -1e308"},
        {"S1", "DEPLOY", "1 inf"},
        {"S1", "DEPLOY", "x"},
        {"S1", "DEPLOY", ""},
        {"S1", "TUGSTATE", "3"},
        {"S1", "TUGSTATE", "-2147483649"},
        {"S1", "TUGSTATE", "nan"},
        {"S1", "SPROTATE", "1e308"},
        {"S1", "SPROTATE", "-inf"},
        {"S1", "SPROTATE", "0.99999999"},
        {"S1", "DEPCOUNTER", "1e308"},
        {"S1", "DEPCOUNTER", "-1e308"},
        {"S1", "DEPCOUNTER", "text"},
        {"V1", "DEPLOY", "-5 0.5"},
        {"V1", "DEPLOY", "4 0.5"},
        {"V1", "DEPLOY", "3 1e308"},
        {"V1", "DEPLOY", "1 nan"},
        {"V1", "TUGSTATE", "9"},
        {"V1", "TUGSTATE", "2147483647"},
        {"V1", "APSTATE", "2"},
        {"V1", "APSTATE", "-2147483648"},
        {"V1", "APSTATE", "1e308"},
        {"V1", "DEPCOUNTER", "1e308"},
        {"S1", "PAGECMD", "3 0"},
        {"S1", "PAGECMD", "2 7"},
        {"V1", "ROLLER", "5"},
        {"V1", "ROLLER", "-1e308"},
        {"V1", "GIMBAL", "nan 2"},
        {"V1", "APCONTROL", "2 0 0 0 0 0 0 0 0 0 0 0 0"},
        {"V1", "APCONTROL", "0 0 0 1e308"},
        {"V1", "APCONTROL", "0 0 0 0 0 0 0 0 0 0 0 0 7"},
        {"V1", "DEPCOUNTER", "-inf"},
        {"V1", "DEPCOUNTER", "0.30000000000000004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vessel) + " " + c.key + " " + c.value);
        SetUp();
        LoadText(WithLine(Docked(), c.vessel, c.key, c.value));
        // Time has to run before the checks: a bad number may load quietly and do its harm when a
        // step first calculates with it.
        world->runFor(1);
        EXPECT_TRUE(world->faults().empty());
        StationCoreModule* s = Core();
        StationBoomModule* b = Boom();
        EXPECT_GE(s->releaseStateCode(), 0);
        EXPECT_LE(s->releaseStateCode(), 2);
        EXPECT_GE(s->panelStateCode(), 0);
        EXPECT_LE(s->panelStateCode(), 3);
        EXPECT_GE(s->PanelPosition(), 0.0);
        EXPECT_LE(s->PanelPosition(), 1.0);
        EXPECT_GE(s->PanelRotation(), 0.0);
        // The upper bound is strict here, unlike that of the positions: a full turn is the same
        // angle as none, so 1 has to appear as 0.
        EXPECT_LT(s->PanelRotation(), 1.0);
        // The counter has no range to hold to, so being finite is the whole demand; 1e308 may stay
        // as it is.
        EXPECT_TRUE(std::isfinite(s->DeployCounter()));
        EXPECT_GE(b->moduleStateCode(), 0);
        EXPECT_LE(b->moduleStateCode(), 2);
        EXPECT_GE(b->boomStateCode(), 0);
        EXPECT_LE(b->boomStateCode(), 3);
        EXPECT_GE(b->BoomPosition(), 0.0);
        EXPECT_LE(b->BoomPosition(), 1.0);
        EXPECT_TRUE(b->AutopilotOn() == 0 || b->AutopilotOn() == 1);
        EXPECT_GE(b->RollerPosition(), 0.0);
        EXPECT_LE(b->RollerPosition(), 1.0);
        for (double g : {b->GimbalX(), b->GimbalY()}) {
            EXPECT_GE(g, 0.0);
            EXPECT_LE(g, 1.0);
        }
        for (double l : b->Controller().levels()) {
            EXPECT_GE(l, 0.0);
            EXPECT_LE(l, 1.0);
        }
        EXPECT_TRUE(std::isfinite(b->DeployCounter()));
        const std::string saved = world->saveScenario();
        // The search covers the whole saved text, the host's lines included, because a non-number
        // in a module can spread into what the host writes.
        EXPECT_EQ(saved.find("nan"), std::string::npos);
        EXPECT_EQ(saved.find("inf"), std::string::npos);
        SetUp();
        LoadText(saved);
        // The two saves are compared with each other and not with the edited input, whose bad
        // value is meant to be gone. Equality shows that the first save already holds what the
        // reader makes of it.
        EXPECT_EQ(Blocks(world->saveScenario()), Blocks(saved));
    }
}

TEST_F(StationValues, AValueThatCannotBeUsedIsReportedByName) {
    LoadText(WithLine(WithLine(Docked(), "V1", "APSTATE", "2"), "S1", "DEPLOY", "9 0.5"));
    const auto refused = world->eventsOf("scenario-refused");
    // Exactly two events: one for each bad line, and none for the good lines around them.
    ASSERT_EQ(refused.size(), 2u);
    // The texts are joined so that the checks do not depend on which module reports first, and a
    // failure prints them together.
    std::string all;
    for (const auto& e : refused) all += e.text + "\n";
    EXPECT_NE(all.find("V1: autopilot state in scenario line \"APSTATE 2\" not usable"), std::string::npos)
        << all;
    EXPECT_NE(all.find("S1: state in scenario line \"DEPLOY 9 0.5\" not usable"), std::string::npos) << all;
}

TEST_F(StationValues, AnAutopilotCodeOutsideItsTwoStillLetsTheAutopilotOn) {
    // Docked, boom closed: the countdown's end switches it on; before that V does.
    for (bool key : {false, true}) {
        SCOPED_TRACE(key ? "V" : "countdown");
        SetUp();
        LoadText(WithLine(WithLine(Docked(), "V1", "APSTATE", "2"), "V1", "DEPCOUNTER", "0.25"));
        StationBoomModule* b = Boom();
        // Checked before any time runs: the code 2 has to load as off, or the later check for 1
        // would prove nothing.
        EXPECT_EQ(b->AutopilotOn(), 0);
        if (key) {
            EXPECT_EQ(world->pressKey(OAPI_KEY_V), 1);
        }
        // The run of 0.5 outlasts the countdown of 0.25 in both rounds. In the V round this also
        // shows that the countdown's end does not switch the autopilot off again.
        world->runFor(0.5);
        EXPECT_EQ(b->AutopilotOn(), 1);
        EXPECT_EQ(b->boomStateCode(), static_cast<int>(BoomState::Extending));
    }
}

TEST_F(StationValues, ABoomCodeOutsideItsListLeavesTheBoomClosedSoItExtendsAfterTheCountdown) {
    LoadText(WithLine(WithLine(Docked(), "V1", "DEPLOY", "-1 0.0000"), "V1", "DEPCOUNTER", "0.25"));
    StationBoomModule* b = Boom();
    // The closed state comes from the load itself, as no time has run yet. The extension seen
    // below therefore starts from Closed.
    EXPECT_EQ(b->boomStateCode(), static_cast<int>(BoomState::Closed));
    world->runFor(1);
    EXPECT_EQ(b->boomStateCode(), static_cast<int>(BoomState::Extending));
    EXPECT_GT(b->BoomPosition(), 0.0);
}

TEST_F(StationValues, APanelCodeOutsideItsListLeavesThePanelsClosedAndDStillMovesThem) {
    LoadText(WithLine(Docked(), "S1", "DEPLOY", "5 0.0000"));
    // S1 needs the focus before the key press and the HUD reads that follow.
    world->setFocus("S1");
    StationCoreModule* s = Core();
    EXPECT_EQ(s->panelStateCode(), static_cast<int>(PanelState::Closed));
    world->step();
    auto texts = HudTexts();
    // An assert, not an expect, because the next line indexes the third text.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[2].text, "Status: CLOSED");
    EXPECT_EQ(world->pressKey(OAPI_KEY_D), 1);
    // Long enough for the panels to travel from closed to fully deployed, so the end state is
    // checked and not the movement.
    world->runFor(51);
    EXPECT_EQ(s->panelStateCode(), static_cast<int>(PanelState::Deployed));
    EXPECT_EQ(HudTexts()[2].text, "Status: DEPLOYED");
}

TEST_F(StationValues, DeployedWithoutAUsablePositionStandsWhereDeployedHasIt) {
    struct Case {
        const char* vessel;
        const char* deploy;
        double position;
    } cases[] = {{"S1", "1 nan", 1.0},  {"S1", "1 inf", 1.0}, {"S1", "1", 1.0},
                 {"S1", "0 -inf", 0.0}, {"S1", "3 nan", 0.0},  // moving: the position it had
                 {"V1", "1 nan", 1.0},  {"V1", "0 x", 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vessel) + " " + c.deploy);
        SetUp();
        LoadText(WithLine(Docked(), c.vessel, "DEPLOY", c.deploy));
        const double p = std::string(c.vessel) == "S1" ? Core()->PanelPosition() : Boom()->BoomPosition();
        // Exact comparison is right: the expected positions are the plain end values 0 and 1, not
        // results of arithmetic.
        EXPECT_EQ(p, c.position);
        const int anim = std::string(c.vessel) == "S1" ? Core()->PanelAnimation() : Boom()->BoomAnimation();
        // The animation is checked with no step in between, so loading must already have set it;
        // otherwise the drawn part and the stored position would disagree.
        EXPECT_EQ(world->iface(c.vessel)->GetAnimation(static_cast<UINT>(anim)), c.position);
    }
}

TEST_F(StationValues, APanelTurnNearAFullTurnIsSavedAsTheReaderKeepsIt) {
    // 0.9999999 in six decimals reads back as 1, which the reader wraps to 0.
    for (double r : {0.9999999, std::nextafter(1.0, 0.0), 0.25, 1e-7}) {
        SCOPED_TRACE(r);
        SetUp();
        LoadText(WithLine(Docked(), "S1", "SPROTATE", ExactText(r)));
        // Asserted before the save, so that a value changed while loading is not mistaken for one
        // changed while saving.
        ASSERT_EQ(Core()->PanelRotation(), r);
        const std::string saved = world->saveScenario();
        SetUp();
        LoadText(saved);
        EXPECT_EQ(Core()->PanelRotation(), r);
        EXPECT_EQ(Blocks(world->saveScenario()), Blocks(saved));
    }
    // This relies on 1e-7 being the last value of the loop, as the world still holds it. Six
    // decimals would write it as 0.000000 and lose it, so a longer form is saved.
    EXPECT_EQ(KeyValue(Saved("S1"), "SPROTATE"), "1e-07");
    SetUp();
    LoadText(Docked());
    EXPECT_EQ(KeyValue(Saved("S1"), "SPROTATE"), "0.000000");  // six decimals where they read back the same
}

}  // namespace

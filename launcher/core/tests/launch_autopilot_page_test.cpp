// The launch autopilot's scenario-editor page, driven as a person would.
#include <gtest/gtest.h>

#include <string>

#include "hl/hostworld.h"
#include "launcher/core/core_stage.h"

namespace {

enum : int {
    Refresh = 1007,
    LaunchPoint = 1008,
    Azimuth = 1009,
    InclinationBox = 1010,
    Altitude = 1025,
    AltitudeSpin = 1026,
    AltitudeTallSpin = 1027,
    Inclination = 1028,
    InclinationSpin = 1029,
    InclinationTallSpin = 1030,
};

class AutopilotPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world_.loadScenarioFile("CorePad.scn")) << world_.lastError();
        world_.step();
        core_ = world_.vesselAs<CoreStage>("L1");
        ASSERT_NE(core_, nullptr);
        // The controls dialog opens at the first step with focus, and its azimuth prediction sets the
        // inclination (as any prediction does); these cases start from a core without one.
        core_->SetInclinationEnabled(false);
        ASSERT_TRUE(world_.openEditor("L1"));
        page_ = world_.openEditorPage("Launch autopilot");
        ASSERT_NE(page_, nullptr);
    }

    std::string Text(int id) const { return world_.control(page_, id).text; }
    bool Enabled(int id) const { return world_.control(page_, id).enabled; }
    bool Checked(int id) const { return world_.control(page_, id).check != 0; }
    size_t Beeps() const { return world_.beeps().size(); }

    hl::HostWorld world_{HL_BUILD_ROOT};
    CoreStage* core_ = nullptr;
    HWND page_ = nullptr;
};

TEST_F(AutopilotPage, OpensFilledFromTheCore) {
    EXPECT_EQ(world_.editorPages().size(), 3u);
    EXPECT_EQ(world_.editorPages().at(1), "Launch autopilot");
    EXPECT_EQ(Text(1004), "ver. 3.2.1.1");
    EXPECT_EQ(Text(1005), "Launch autopilot settings");
    EXPECT_EQ(Text(Altitude), "200");
    EXPECT_EQ(world_.control(page_, Altitude).limit, 3u);
    EXPECT_EQ(world_.control(page_, Inclination).limit, 7u);
    // Not set: the box is clear and the field and its spins are disabled ...
    EXPECT_FALSE(Checked(InclinationBox));
    EXPECT_FALSE(Enabled(Inclination));
    EXPECT_FALSE(Enabled(InclinationSpin));
    EXPECT_FALSE(Enabled(InclinationTallSpin));
    for (int id : {Altitude, AltitudeSpin, AltitudeTallSpin, InclinationBox}) EXPECT_TRUE(Enabled(id)) << id;
    // ... and the prediction flies due east at the minimum inclination of the pad's latitude.
    EXPECT_EQ(Text(Azimuth), "90.00 deg");
    EXPECT_EQ(Text(LaunchPoint),
              "Latitude: 45.60000 deg (northern)\r\nLongitude: 63.30000 deg (eastern)\r\n"
              "Minimum inclination (prograde orbit): 45.61 deg\r\n"
              "Maximum inclination (retrograde orbit): 134.39 deg");
    EXPECT_EQ(Beeps(), 0u);
}

TEST_F(AutopilotPage, RefreshShowsTheInclinationThePredictionSet) {
    ASSERT_TRUE(world_.click(page_, Refresh));
    EXPECT_TRUE(Checked(InclinationBox));
    EXPECT_EQ(Text(Inclination), "45.60");
    EXPECT_TRUE(Enabled(Inclination));
    EXPECT_TRUE(Enabled(InclinationTallSpin));
}

TEST_F(AutopilotPage, AltitudeTypedAndClamped) {
    struct Case {
        const char* typed;
        const char* shown;
        int stored;
        bool beep;
    };
    const Case cases[] = {
        {"250", "250", 250, false},
        {"3", "150", 150, true},  // the first digit of a new value
        {"400", "300", 300, true},
        {"1000", "100", 150, true},  // cut at three characters, then clamped ... and rewritten
        {"", "", 150, false},        // an emptied field changes nothing
    };
    for (const Case& c : cases) {
        const size_t before = Beeps();
        ASSERT_TRUE(world_.typeText(page_, Altitude, c.typed)) << c.typed;
        EXPECT_EQ(core_->GetTargetAltitudeKm(), c.stored) << c.typed;
        if (c.beep) {
            EXPECT_EQ(Beeps(), before + 1) << c.typed;
            EXPECT_EQ(Text(Altitude), std::to_string(c.stored)) << c.typed;
        } else {
            EXPECT_EQ(Beeps(), before) << c.typed;
            EXPECT_EQ(Text(Altitude), c.shown) << c.typed;
        }
    }
}

TEST_F(AutopilotPage, AltitudeSpins) {
    struct Case {
        const char* start;
        int spin;
        bool up;
        int stored;
        bool beep;
    };
    const Case cases[] = {
        {"200", AltitudeSpin, true, 201, false},
        {"200", AltitudeSpin, false, 199, false},
        {"200", AltitudeTallSpin, true, 210, false},
        {"295", AltitudeTallSpin, true, 300, true},  // shows 305, then clamped
        {"155", AltitudeTallSpin, false, 150, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(world_.typeText(page_, Altitude, c.start));
        const size_t before = Beeps();
        ASSERT_TRUE(world_.spin(page_, c.spin, c.up));
        EXPECT_EQ(core_->GetTargetAltitudeKm(), c.stored) << c.start;
        EXPECT_EQ(Text(Altitude), std::to_string(c.stored)) << c.start;
        EXPECT_EQ(Beeps(), before + (c.beep ? 1 : 0)) << c.start;
    }
}

TEST_F(AutopilotPage, InclinationTickedTypedClampedAndStepped) {
    ASSERT_TRUE(world_.click(page_, InclinationBox));
    EXPECT_TRUE(Checked(InclinationBox));
    EXPECT_EQ(Text(Inclination), "90.00");
    EXPECT_TRUE(Enabled(InclinationSpin));

    ASSERT_TRUE(world_.typeText(page_, Inclination, "51.6"));
    EXPECT_NEAR(core_->GetTargetInclinationDeg(), 51.6, 1e-9);
    // Before the first arming the prediction uses the equatorial surface speed.
    EXPECT_EQ(Text(Azimuth), "61.09 deg");
    EXPECT_EQ(Beeps(), 0u);

    // Within 0.01 degree of the stored value: not passed on.
    ASSERT_TRUE(world_.typeText(page_, Inclination, "51.605"));
    EXPECT_NEAR(core_->GetTargetInclinationDeg(), 51.6, 1e-9);
    EXPECT_EQ(Beeps(), 0u);

    ASSERT_TRUE(world_.typeText(page_, Inclination, "30"));
    EXPECT_EQ(Text(Inclination), "45.61");
    EXPECT_EQ(Beeps(), 1u);

    ASSERT_TRUE(world_.typeText(page_, Inclination, "51.60"));
    ASSERT_TRUE(world_.spin(page_, InclinationTallSpin, true));
    EXPECT_EQ(Text(Inclination), "61.60");
    EXPECT_NEAR(core_->GetTargetInclinationDeg(), 61.6, 1e-9);
    ASSERT_TRUE(world_.spin(page_, InclinationSpin, false));
    EXPECT_NEAR(core_->GetTargetInclinationDeg(), 60.6, 1e-9);
    ASSERT_TRUE(world_.typeText(page_, Inclination, "134.00"));
    ASSERT_TRUE(world_.spin(page_, InclinationTallSpin, true));
    EXPECT_EQ(Text(Inclination), "134.39");
    EXPECT_EQ(Beeps(), 2u);
}

TEST_F(AutopilotPage, ClearingTheBoxDisablesTheField) {
    ASSERT_TRUE(world_.click(page_, InclinationBox));
    ASSERT_TRUE(world_.click(page_, InclinationBox));
    EXPECT_FALSE(Checked(InclinationBox));
    EXPECT_FALSE(Enabled(Inclination));
    EXPECT_FALSE(Enabled(InclinationTallSpin));
    // The prediction set the minimum inclination again: the next fill shows it ticked.
    EXPECT_TRUE(core_->IsInclinationSet());
    ASSERT_TRUE(world_.click(page_, Refresh));
    EXPECT_TRUE(Checked(InclinationBox));
    EXPECT_EQ(Text(Inclination), "45.60");
}

// The core on its pad with a 120 t payload: a launch order arms with the payload factor 0.900.
const char kHeavyPayloadScenario[] =
    "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\nEND_ENVIRONMENT\n"
    "BEGIN_FOCUS\n  Ship L1\nEND_FOCUS\n"
    "BEGIN_SHIPS\n"
    "L1:Talvek\\TalvekC\n  STATUS Landed Earth\n  POS 63.3 45.6\n  HEADING 0\n  PL_DESCRIPTION P1 0 0 10\nEND\n"
    "P1:Payload\n  STATUS Landed Earth\n  POS 63.4 45.6\n  HEADING 0\n  EMPTYMASS 120000\nEND\n"
    "END_SHIPS\n";

TEST(AutopilotPageCountdown, FieldsDisabledAndArmedTargetsKept) {
    hl::HostWorld world(HL_BUILD_ROOT);
    ASSERT_TRUE(world.loadScenario(kHeavyPayloadScenario)) << world.lastError();
    world.step(2);
    CoreStage* core = world.vesselAs<CoreStage>("L1");
    ASSERT_NE(core, nullptr);
    // The controls dialog opens at the first step with focus, and its azimuth prediction sets the inclination
    // (as any prediction does); these cases start from a core without one.
    core->SetInclinationEnabled(false);
    ASSERT_TRUE(world.openEditor("L1"));
    HWND page = world.openEditorPage("Launch autopilot");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(world.click(page, InclinationBox));
    ASSERT_TRUE(world.typeText(page, Inclination, "51.6"));

    world.setFocus("L1");
    world.pressKey(OAPI_KEY_S);
    world.step();
    ASSERT_FALSE(core->IsIdle());
    const double ratio = core->autopilot.speedRatio;
    const double inclination = core->autopilot.targetInclination;
    ASSERT_LT(ratio, 0.99) << "armed with the payload factor";

    // Reopen the controls dialog and refresh the page during the countdown.
    world.pressKey(OAPI_KEY_SPACE, false, true);
    world.step();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(world.click(page, Refresh));
    EXPECT_EQ(core->autopilot.speedRatio, ratio);
    EXPECT_EQ(core->autopilot.targetInclination, inclination);
    EXPECT_NE(world.control(page, Azimuth).text, "Not available");

    for (int id : {Altitude, AltitudeSpin, AltitudeTallSpin, InclinationBox, Inclination, InclinationSpin,
                   InclinationTallSpin})
        EXPECT_FALSE(world.control(page, id).enabled) << id;
    EXPECT_FALSE(world.typeText(page, Altitude, "250"));
    EXPECT_EQ(core->GetTargetAltitudeKm(), 200);
}

// A page left open across the launch order and not refilled: its fields still take text, but no edit changes
// a target; the edited field shows the stored value again, and the launch flies as ordered.
TEST(AutopilotPageLaunchOrder, EditsAfterTheLaunchOrderChangeNoTarget) {
    struct Case {
        const char* name;
        int control;
        const char* typed;  // null: a press on the control (arrow up or click)
        int field;          // the field that must show the stored value
        const char* shown;
    };
    const Case cases[] = {
        {"altitude typed", Altitude, "300", Altitude, "200"},
        {"altitude arrow", AltitudeTallSpin, nullptr, Altitude, "200"},
        {"inclination typed", Inclination, "98", Inclination, "51.60"},
        {"inclination arrow", InclinationTallSpin, nullptr, Inclination, "51.60"},
        {"inclination box", InclinationBox, nullptr, Inclination, "51.60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hl::HostWorld world(HL_BUILD_ROOT);
        ASSERT_TRUE(world.loadScenarioFile("CorePad.scn")) << world.lastError();
        world.step();
        CoreStage* core = world.vesselAs<CoreStage>("L1");
        ASSERT_NE(core, nullptr);
        ASSERT_TRUE(world.openEditor("L1"));
        HWND page = world.openEditorPage("Launch autopilot");
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(world.typeText(page, Inclination, "51.6"));
        world.setFocus("L1");
        ASSERT_EQ(world.pressKey(OAPI_KEY_S), 1);
        ASSERT_FALSE(core->IsIdle());
        const double altitude = core->autopilot.targetAltitude;
        const double inclination = core->autopilot.targetInclination;
        const double azimuth = core->autopilot.launchAzimuth;
        ASSERT_NEAR(inclination, 51.6 * 0.017453292519943278, 1e-9);

        if (c.typed) {
            ASSERT_TRUE(world.typeText(page, c.control, c.typed));
        } else if (c.control == InclinationBox) {
            ASSERT_TRUE(world.click(page, c.control));
        } else {
            ASSERT_TRUE(world.spin(page, c.control, true));
        }
        EXPECT_EQ(world.control(page, c.field).text, c.shown);
        EXPECT_EQ(core->autopilot.targetAltitude, altitude);
        EXPECT_EQ(core->autopilot.targetInclination, inclination);
        // The refill notifies the page again and must not feed itself.
        EXPECT_TRUE(world.faults().empty());

        if (c.control != InclinationBox) continue;
        // Flown past lift-off: the targets and the heading stand.
        for (int i = 0; i < 4000 && !(core->mainStatus >= CoreMainStatus::LiftOff && core->missionClock > 15);
             ++i)
            world.step();
        ASSERT_GT(core->missionClock, 15);
        EXPECT_TRUE(core->autopilot.IsOk()) << core->autopilot.GetStatusText();
        EXPECT_EQ(core->autopilot.targetAltitude, altitude);
        EXPECT_EQ(core->autopilot.targetInclination, inclination);
        EXPECT_EQ(core->autopilot.launchAzimuth, azimuth);
    }
}

TEST_F(AutopilotPage, HelpOpensThePageTopic) {
    ASSERT_TRUE(world_.editorHelp());
    const auto help = world_.helpRequests();
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].file, "html/vessels/TALVEKproject.chm");
    EXPECT_EQ(help[0].topic, "TP_cfg2.htm");
}

}  // namespace

// The page's fill of a target loaded outside the range is no typing: it is shown and kept, also when the
// page fills itself while the core is not idle.
TEST_F(AutopilotPage, FillsDoNotFeedBackIntoTheTargets) {
    ASSERT_TRUE(core_->autopilot.ParseLine("LAUNCHAP_DATA 0 1000000.00 500.0000"));
    ASSERT_TRUE(world_.click(page_, Refresh));
    EXPECT_EQ(Text(Altitude), "1000");
    EXPECT_EQ(core_->autopilot.targetAltitude, 1000000.0);
    EXPECT_EQ(Beeps(), 0u);

    core_->StartOrAbort();
    ASSERT_FALSE(core_->IsIdle());
    ASSERT_TRUE(world_.click(page_, Refresh));
    EXPECT_EQ(core_->autopilot.targetAltitude, 1000000.0);
    EXPECT_EQ(Beeps(), 0u);
    EXPECT_TRUE(world_.faults().empty()) << world_.faults()[0].text;
}

// The core's settings page in the scenario editor, driven as a person would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/core/core_stage.h"
#include "launcher/core/tests/ui_fixture.h"

namespace {

// Control ids of the page's dialog. The enum is unscoped over int so that the names pass straight
// to helpers and case tables that take an int id. Where a field has two spins, the plain one steps
// it by 0.1 and the Tall one by 1.
enum : int {
    Tower = 305,
    AutoDelete = 201,
    AdapterBox = 202,
    Recovery = 203,
    SendFocus = 206,
    Speed = 1010,
    SpeedSpin = 1011,
    Interval = 1014,
    IntervalSpin = 1015,
    Elevation = 1016,
    ElevationSpin = 1017,
    ElevationTallSpin = 1018,
    Adapter = 1023,
    AdapterSpin = 1024,
    Nose = 1025,
    NoseSpin = 1026,
    NoseTallSpin = 1027,
    Tail = 1028,
    TailSpin = 1029,
    TailTallSpin = 1030,
};

// Holds the opened page for the tests. Open must run first in each test, because the readers below
// look controls up through page, which is null until then.
class SettingsPage : public uitest::PadWorld {
protected:
    // Loads the launch set-up, steps once, then opens the editor on the core and its settings
    // page. It returns void because the ASSERT macros need that.
    void Open(const uitest::PadSetup& setup = {}) {
        Load(setup);
        world->step();
        ASSERT_TRUE(world->openEditor("L1"));
        page = world->openEditorPage("Talvek settings");
        ASSERT_NE(page, nullptr);
    }
    std::string Text(int id) const { return world->control(page, id).text; }
    bool Enabled(int id) const { return world->control(page, id).enabled; }
    bool Checked(int id) const { return world->control(page, id).check == BST_CHECKED; }

    HWND page = nullptr;
};

TEST_F(SettingsPage, RegisteredWithTheOtherPagesInOrder) {
    Open();
    EXPECT_EQ(world->editorPages(),
              (std::vector<std::string>{"Talvek settings", "Launch autopilot", "Stowmaster"}));
    EXPECT_NE(world->openEditorPage("Launch autopilot"), nullptr);
    EXPECT_NE(world->openEditorPage("Stowmaster"), nullptr);
}

// Expected texts are the stored values rounded for display: a ground elevation of 5.68 reads "5.7"
// and a nose position of -0.514 reads "-0.51".
TEST_F(SettingsPage, OpensFilledFromTheCore) {
    Open();
    EXPECT_EQ(Text(1004), "ver. 3.2.1.1");
    EXPECT_EQ(Text(1005), "Talvek settings");
    EXPECT_EQ(Text(Elevation), "5.7");
    EXPECT_EQ(world->control(page, Elevation).limit, 5u);
    EXPECT_EQ(Text(Speed), "1.0");
    EXPECT_EQ(Text(Interval), "5");
    EXPECT_FALSE(Checked(AutoDelete));
    EXPECT_TRUE(Checked(Recovery));
    EXPECT_TRUE(Checked(SendFocus));
    EXPECT_EQ(Text(Adapter), "1");
    EXPECT_TRUE(Checked(AdapterBox));
    EXPECT_EQ(Text(Nose), "-0.51");
    EXPECT_EQ(Text(Tail), "-21.13");
    const auto tower = world->control(page, Tower);
    EXPECT_EQ(tower.items, (std::vector<std::string>{"no tower", "T1"}));
    // Entry 0 is "no tower", so the core's own tower T1 sits at index 1.
    EXPECT_EQ(tower.selection, 1);
    // The tail shows as "-21.13", just below the lowest accepted -21.128, so a fill that came back
    // as typed input would be clamped and beep.
    EXPECT_EQ(Beeps(), 0u);
}

// Filling the page formats values for display; reading those texts back must not change what is stored.
TEST_F(SettingsPage, OpeningChangesNoStoredValue) {
    // Both values lose digits on display. Read back, 5.68 would turn into 5.7, and the interval
    // shown as "2" would fall below the minimum of 5 and be raised to it with a beep. The loaded
    // 2.5 also shows that this minimum isn't applied to the scenario line.
    Open(uitest::WithCoreLines("  G_ELEVATION 5.68\n  JETTISONINT 2.5\n"));
    EXPECT_EQ(Core()->GetGroundElevation(), 5.68);
    EXPECT_EQ(Core()->GetJettisonInterval(), 2.5);
    EXPECT_EQ(Text(Elevation), "5.7");
    EXPECT_EQ(Text(Interval), "2");
    EXPECT_EQ(Beeps(), 0u);
    // A spin still applies: 5.7 + 0.1.
    ASSERT_TRUE(world->spin(page, ElevationSpin, true));
    EXPECT_EQ(Text(Elevation), "5.8");
    // The spin starts from the shown text, not the stored number: 5.68 + 0.1 would have given
    // 5.78.
    EXPECT_DOUBLE_EQ(Core()->GetGroundElevation(), 5.8);
    EXPECT_EQ(Beeps(), 0u);
}

TEST_F(SettingsPage, TypedValuesAreClampedWithABeep) {
    Open();
    struct Case {
        int field;
        const char* typed;
        const char* shown;
        // Pointer to the getter of the value behind the field, so one loop can check fields of
        // different kinds.
        double (CoreStage::*get)() const;
        double stored;
        bool beep;
    };
    // The rows share one page and run in order. The empty elevation text expects 12.5 because the
    // row before it stored that; emptying a field keeps the stored value and stays silent. The
    // rows pin the limits 0.1 to 52 for elevation, 5 to 30 for the interval and 10 as the top
    // speed.
    const Case cases[] = {
        {Elevation, "60", "52.0", &CoreStage::GetGroundElevation, 52.0, true},
        {Elevation, "0", "0.1", &CoreStage::GetGroundElevation, 0.1, true},
        {Elevation, "12.5", "12.5", &CoreStage::GetGroundElevation, 12.5, false},
        {Elevation, "", "", &CoreStage::GetGroundElevation, 12.5, false},
        {Interval, "3", "5", &CoreStage::GetJettisonInterval, 5.0, true},
        {Interval, "99", "30", &CoreStage::GetJettisonInterval, 30.0, true},
        {Interval, "12", "12", &CoreStage::GetJettisonInterval, 12.0, false},
        {Speed, "12", "10.0", &CoreStage::GetJettisonSpeed, 10.0, true},
        {Speed, "2.5", "2.5", &CoreStage::GetJettisonSpeed, 2.5, false},
        // Too large for a double: refused like any value out of range.
        {Elevation, "1e999", "52.0", &CoreStage::GetGroundElevation, 52.0, true},
        {Speed, "9e999", "10.0", &CoreStage::GetJettisonSpeed, 10.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " " + c.typed);
        // The beep count runs on through the whole test, so each row checks only its own increase.
        const size_t before = Beeps();
        ASSERT_TRUE(world->typeText(page, c.field, c.typed));
        EXPECT_EQ(Text(c.field), c.shown);
        EXPECT_DOUBLE_EQ((Core()->*c.get)(), c.stored);
        EXPECT_EQ(Beeps() - before, c.beep ? 1u : 0u);
    }
}

TEST_F(SettingsPage, SpinArrowsStepTheirFields) {
    Open();
    struct Case {
        int spin;
        int field;
        const char* before;
        bool up;
        const char* after;
    };
    // Speed steps by 0.5, interval and adapter number by 1. The nose and tail rows come before the
    // adapter row so that they run with adapter 1 selected.
    const Case cases[] = {
        {SpeedSpin, Speed, "1.0", true, "1.5"},
        {SpeedSpin, Speed, "1.0", false, "0.5"},
        {IntervalSpin, Interval, "5", true, "6"},
        {ElevationTallSpin, Elevation, "5.7", true, "6.7"},
        {ElevationSpin, Elevation, "6.7", false, "6.6"},
        {NoseSpin, Nose, "-0.51", true, "-0.41"},
        {NoseTallSpin, Nose, "-0.41", false, "-1.41"},
        {TailSpin, Tail, "-21.13", true, "-21.03"},
        {TailTallSpin, Tail, "-21.03", true, "-20.03"},
        {AdapterSpin, Adapter, "1", true, "2"},
        {SpeedSpin, Speed, "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.spin) + " " + c.before);
        // Each row puts its own starting text in the field, so it doesn't depend on what the
        // previous row left there. With an empty text the spin has no number to step from and
        // leaves the field empty.
        ASSERT_TRUE(world->setText(page, c.field, c.before));
        ASSERT_TRUE(world->spin(page, c.spin, c.up));
        EXPECT_EQ(Text(c.field), c.after);
    }
    EXPECT_DOUBLE_EQ(Core()->GetJettisonSpeed(),
                     0.5);  // stored by the field after its last spin, not by the empty one
}

// The boxes start in different states, AutoDelete clear and the other two checked, so the clicks
// cover both switching on and switching off.
TEST_F(SettingsPage, CheckBoxesSetTheCore) {
    Open();
    ASSERT_TRUE(world->click(page, AutoDelete));
    EXPECT_TRUE(Core()->GetAutoDelete());
    ASSERT_TRUE(world->click(page, Recovery));
    EXPECT_FALSE(Core()->GetReusableBoosters());
    ASSERT_TRUE(world->click(page, SendFocus));
    EXPECT_FALSE(Core()->GetSendFocus());
}

TEST_F(SettingsPage, Adapters) {
    Open();
    // Adapter 1 stays enabled.
    ASSERT_TRUE(world->click(page, AdapterBox));
    EXPECT_TRUE(Checked(AdapterBox));
    EXPECT_TRUE(Enabled(Nose));
    // The page numbers adapters from 1 and GetAdapter counts from 0, so adapter 3 on the page is
    // GetAdapter(2) further down.
    EXPECT_TRUE(Core()->GetAdapter(0).enabled);

    // An emptied number becomes 1 with a beep; a number above 5 becomes 5.
    ASSERT_TRUE(world->typeText(page, Adapter, ""));
    EXPECT_EQ(Text(Adapter), "1");
    EXPECT_EQ(Beeps(), 1u);
    ASSERT_TRUE(world->typeText(page, Adapter, "7"));
    EXPECT_EQ(Text(Adapter), "5");
    EXPECT_EQ(Beeps(), 2u);

    // Adapter 3 starts disabled, which also greys out its position fields and their spins until
    // the box is ticked. The number is in range, so the beep total stays at 2.
    ASSERT_TRUE(world->typeText(page, Adapter, "3"));
    EXPECT_FALSE(Checked(AdapterBox));
    for (int id : {Nose, NoseSpin, NoseTallSpin, Tail, TailSpin, TailTallSpin})
        EXPECT_FALSE(Enabled(id)) << id;
    ASSERT_TRUE(world->click(page, AdapterBox));
    EXPECT_TRUE(Core()->GetAdapter(2).enabled);
    EXPECT_TRUE(Enabled(Tail));

    ASSERT_TRUE(world->typeText(page, Nose, "5"));
    EXPECT_DOUBLE_EQ(Core()->GetAdapter(2).nose, 5.0);
    // An accepted position is written back with two decimals, so the typed "5" becomes "5.00".
    EXPECT_EQ(Text(Nose), "5.00");
    ASSERT_TRUE(world->typeText(page, Tail, "-30"));
    // -30 is below the lower limit, so -21.128 is stored and the third beep sounds.
    EXPECT_DOUBLE_EQ(Core()->GetAdapter(2).tail, -21.128);
    EXPECT_EQ(Text(Tail), "-21.13");
    EXPECT_EQ(Beeps(), 3u);
    // Typed as 5 with 5.00 stored: set again, no change and no beep.
    ASSERT_TRUE(world->typeText(page, Nose, "5"));
    EXPECT_EQ(Beeps(), 3u);
    EXPECT_DOUBLE_EQ(Core()->GetAdapter(2).nose, 5.0);
    // Adapter 1 keeps its nose position, which shows that the edits went to the selected adapter
    // alone.
    EXPECT_DOUBLE_EQ(Core()->GetAdapter(0).nose, -0.514);
}

TEST_F(SettingsPage, TowerChoice) {
    uitest::PadSetup setup;
    // T2 is a second tower to choose from. X1 stands just as near but is of the Payload class, so
    // it must not appear in the list.
    setup.extraShips = seqtest::LandedBlock("T2", "Talvek Tower (TALVEK project)", "63.301 45.6") +
                       seqtest::LandedBlock("X1", "Payload", "63.302 45.6");
    Open(setup);
    EXPECT_EQ(world->control(page, Tower).items, (std::vector<std::string>{"no tower", "T1", "T2"}));
    ASSERT_TRUE(world->selectItem(page, Tower, 2));
    // A choice has to change the stored name and the vessel handle together; going back to "no
    // tower" clears both.
    EXPECT_STREQ(Core()->towerName, "T2");
    EXPECT_EQ(Core()->hTower, world->vessel("T2"));
    EXPECT_EQ(world->control(page, Tower).selection, 2);
    ASSERT_TRUE(world->selectItem(page, Tower, 0));
    EXPECT_STREQ(Core()->towerName, "");
    EXPECT_EQ(Core()->hTower, nullptr);
    EXPECT_EQ(world->control(page, Tower).selection, 0);
    EXPECT_EQ(Beeps(), 0u);
}

// "no tower" is listed even when there is nothing else to choose, so the selection is still a
// valid index.
TEST_F(SettingsPage, WithoutAnyTowerOnlyNoTower) {
    uitest::PadSetup setup;
    setup.tower = false;
    Open(setup);
    const auto tower = world->control(page, Tower);
    EXPECT_EQ(tower.items, (std::vector<std::string>{"no tower"}));
    EXPECT_EQ(tower.selection, 0);
}

TEST_F(SettingsPage, HelpAndAnUnansweredEditor) {
    Open();
    ASSERT_TRUE(world->editorHelp());
    ASSERT_EQ(world->helpRequests().size(), 1u);
    EXPECT_EQ(world->helpRequests()[0].topic, "TP_cfg2.htm");
    // A page that cannot learn its vessel leaves the core alone.
    world->setEditorAnswersGetVessel(false);
    ASSERT_TRUE(world->typeText(page, Elevation, "30"));
    EXPECT_DOUBLE_EQ(Core()->GetGroundElevation(), 5.68);
}

}  // namespace

// An adapter loaded outside the setter's range is clamped at load; showing it fills its fields without the
// fill coming back as a typed position (no beep, nothing set).
TEST_F(SettingsPage, AdapterLoadedOutOfRangeShowsWithoutFeedback) {
    // The PL_ARMS lines fill the adapters in order, nose before tail. The second one asks for -100
    // and 30 and is held to -21.128 and 20.
    Open(uitest::WithCoreLines("  PL_ARMS 1.5 -10.25\n  PL_ARMS -100 30\n"));
    ASSERT_TRUE(world->typeText(page, Adapter, "2"));
    EXPECT_EQ(Text(Nose), "-21.13");
    EXPECT_EQ(Text(Tail), "20.00");
    // Compared exactly, because a read-back of the shown text would itself be out of range: -21.13
    // lies below -21.128 and would cause a beep.
    EXPECT_EQ(Core()->GetAdapter(1).nose, -21.128);
    EXPECT_EQ(Core()->GetAdapter(1).tail, 20.0);
    EXPECT_EQ(Beeps(), 0u);
    // Going back to adapter 1 refills the same fields, and its 1.5 must survive both switches.
    ASSERT_TRUE(world->typeText(page, Adapter, "1"));
    EXPECT_EQ(Core()->GetAdapter(0).nose, 1.5);
    EXPECT_EQ(Beeps(), 0u);
}

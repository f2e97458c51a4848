// The test module's scenario-editor page, driven as a person would: typed
// values round-trip and clamp with a beep, spin arrows move by the step, the
// check box and the list pass their state, and the help request is recorded.
#include <gtest/gtest.h>

#include "win_support.h"

namespace {

// Puts the module's page in the scenario editor for vessel T1 and feeds it input as a person
// would. An input travels from the control through the page to the vessel, and a value out of
// range comes back clamped into the field with a beep. The tests therefore check both ends, the
// control's state and the vessel's, along with the world's record of beeps and events. SetUp opens
// the editor before the page, and each test starts from the vessel's initial value of 100.
class WinPage : public ::testing::Test {
protected:
    void SetUp() override {
        world = wt::MakeWorld();
        ASSERT_TRUE(world);
        ASSERT_TRUE(world->openEditor("T1"));
        page = world->openEditorPage("Test page");
        ASSERT_TRUE(page);
    }
    std::string field() const { return world->control(page, IDC_VALUE).text; }
    // Counts from the creation of the world, so a test with several inputs has to compare before
    // and after.
    size_t beeps() const { return world->beeps().size(); }

    std::unique_ptr<hl::HostWorld> world;
    HWND page = nullptr;
};

TEST_F(WinPage, EditorOffersTheModulePageAndFillsItFromTheVessel) {
    EXPECT_EQ(world->editorPages(), std::vector<std::string>{"Test page"});
    EXPECT_EQ(world->findPage("Test page"), page);
    EXPECT_EQ(world->control(page, IDC_VERSION).text, "ver. 1.2.3.4");
    EXPECT_EQ(field(), "100");
    EXPECT_EQ(world->control(page, IDC_VALUE).limit, 4u);
    const auto mode = world->control(page, IDC_MODE);
    EXPECT_EQ(mode.items, (std::vector<std::string>{"Low", "Medium", "High"}));
    // Selections count from zero, so 1 is "Medium".
    EXPECT_EQ(mode.selection, 1);
    EXPECT_EQ(world->control(page, IDC_ENABLE).check, 0);
    // Filling the fields on opening must not pass for a faulty entry.
    EXPECT_EQ(beeps(), 0u);
}

TEST_F(WinPage, TypedValuesAreStoredOrClampedWithABeep) {
    struct Case {
        const char* typed;
        int stored;
        const char* shown;
        bool beep;
    };
    // The rows share one vessel and depend on their order: the empty entry expects 10 because the
    // row before it was clamped to that. "12345" is cut to "1234", which is still above 500.
    const Case cases[] = {
        {"250", 250, "250", false},  {"9999", 500, "500", true},  // above the range
        {"12345", 500, "500", true},                              // cut at the limit of 4, then clamped
        {"5", 10, "10", true},                                    // below the range
        {"", 10, "", false},                                      // emptied: nothing changes
        {"10", 10, "10", false},                                  // the stored value again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const size_t before = beeps();
        ASSERT_TRUE(world->typeText(page, IDC_VALUE, c.typed));
        EXPECT_EQ(wt::StateOf(*world, "T1").value, c.stored);
        EXPECT_EQ(field(), c.shown);
        EXPECT_EQ(beeps() - before, c.beep ? 1u : 0u);
    }
    ASSERT_FALSE(world->beeps().empty());
    EXPECT_EQ(world->beeps().back().type, 0xFFFFFFFFu);
    EXPECT_EQ(world->beeps().back().dialog, "Test page");
    EXPECT_EQ(world->eventsOf("beep").size(), beeps());
}

TEST_F(WinPage, SpinArrowsMoveTheFieldByTheStepAndTheFieldChecksIt) {
    // The step is 5: up from 100 to 105, then twice down through 100 to 95.
    ASSERT_TRUE(world->spin(page, IDC_VALUESPIN, true));
    EXPECT_EQ(field(), "105");
    EXPECT_EQ(wt::StateOf(*world, "T1").value, 105);
    world->spin(page, IDC_VALUESPIN, false);
    world->spin(page, IDC_VALUESPIN, false);
    EXPECT_EQ(wt::StateOf(*world, "T1").value, 95);

    world->typeText(page, IDC_VALUE, "500");
    world->spin(page, IDC_VALUESPIN, true);  // 505 is refused by the setter
    EXPECT_EQ(field(), "500");
    // The one beep comes from the refused 505; typing 500, the top of the range, is silent.
    EXPECT_EQ(beeps(), 1u);

    world->typeText(page, IDC_VALUE, "");
    world->spin(page, IDC_VALUESPIN, true);  // an empty field stays empty
    EXPECT_EQ(field(), "");
    // Neither emptying the field nor the arrow changed the vessel, which keeps the last accepted
    // value.
    EXPECT_EQ(wt::StateOf(*world, "T1").value, 500);
}

TEST_F(WinPage, CheckBoxAndDropDownListPassTheirStateToTheVessel) {
    ASSERT_TRUE(world->click(page, IDC_ENABLE));
    EXPECT_EQ(world->control(page, IDC_ENABLE).check, 1);
    EXPECT_EQ(wt::StateOf(*world, "T1").enabled, 1);
    world->click(page, IDC_ENABLE);
    EXPECT_EQ(wt::StateOf(*world, "T1").enabled, 0);

    // Unlike CB_SETCURSEL sent by a program, a person's selection notifies the page, so the mode
    // reaches the vessel.
    ASSERT_TRUE(world->selectItem(page, IDC_MODE, 2));
    EXPECT_EQ(wt::StateOf(*world, "T1").mode, 2);
    // Items run from 0 to 2. A refused choice leaves the selection as it was.
    EXPECT_FALSE(world->selectItem(page, IDC_MODE, 3));  // no such item
    EXPECT_EQ(world->control(page, IDC_MODE).selection, 2);
}

TEST_F(WinPage, HelpRequestFromTheEditorIsRecorded) {
    ASSERT_TRUE(world->editorHelp());
    const auto requests = world->helpRequests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& h = requests[0];
    EXPECT_EQ(h.file, "html/vessels/WinTest.chm");
    EXPECT_EQ(h.topic, "WT_page.htm");
    // The contents entry is the help file's path, then "::/" and the name of the .hhc file inside
    // it.
    EXPECT_EQ(h.toc, "html/vessels/WinTest.chm::/WinTest.hhc");
    EXPECT_EQ(world->eventsOf("help").size(), 1u);
}

TEST_F(WinPage, DoneClosesThePageAndLaterMessagesToItAreIgnored) {
    ASSERT_TRUE(world->editorDone());
    EXPECT_EQ(world->findPage("Test page"), nullptr);
    // The variable still holds the old handle; a message to the closed window returns 0 and
    // reaches nothing.
    EXPECT_EQ(SendMessageA(page, WM_USER, 4, 0), 0);
    EXPECT_FALSE(world->typeText(page, IDC_VALUE, "200"));
    EXPECT_EQ(wt::StateOf(*world, "T1").value, 100);
}

TEST_F(WinPage, WithoutTheEditorsAnswerThePageLeavesTheVesselAlone) {
    // The page asks the editor for its vessel. Without an answer the typed 300 has nowhere to go,
    // and the vessel keeps 100.
    world->setEditorAnswersGetVessel(false);
    world->typeText(page, IDC_VALUE, "300");
    EXPECT_EQ(wt::StateOf(*world, "T1").value, 100);
    world->setEditorAnswersGetVessel(true);
    // Typing the same text again still takes effect, so the value arrives once the editor answers.
    world->typeText(page, IDC_VALUE, "300");
    EXPECT_EQ(wt::StateOf(*world, "T1").value, 300);
}

TEST_F(WinPage, DisabledOrHiddenControlsRefuseInput) {
    EnableWindow(GetDlgItem(page, IDC_VALUE), FALSE);
    EXPECT_FALSE(world->typeText(page, IDC_VALUE, "200"));
    // Enabled again, so that the next refusal can only come from the hidden spin control.
    EnableWindow(GetDlgItem(page, IDC_VALUE), TRUE);
    ShowWindow(GetDlgItem(page, IDC_VALUESPIN), SW_HIDE);
    EXPECT_FALSE(world->spin(page, IDC_VALUESPIN, true));
    EXPECT_FALSE(world->control(page, IDC_VALUESPIN).visible);
    EXPECT_EQ(wt::StateOf(*world, "T1").value, 100);
    // One refusal for the typed text and one for the arrow.
    EXPECT_EQ(world->eventsOf("input-refused").size(), 2u);
}

}  // namespace

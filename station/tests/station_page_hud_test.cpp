// The station core module's settings page and head-up display.
#include <climits>

#include "station_fixture.h"

using namespace stationtest;

namespace {

// The extra lines go in unchanged between the AROT line and END, so each one has to bring its own
// indent and line break.
std::string CoreBlock(const std::string& lines) { return Orbiting("S1", "Zor2", lines, "-90 0 0"); }

class CorePage : public StationWorld {
protected:
    // Checks that the settings page is the only one the editor offers for S1, then opens it. The
    // checks are EXPECTs because gtest's ASSERT macros need a void function; a failure therefore
    // still returns, possibly with a null handle, and the caller goes on.
    HWND OpenPage() {
        EXPECT_TRUE(world->openEditor("S1"));
        EXPECT_EQ(world->editorPages(), std::vector<std::string>{"Zor-2 core settings"});
        HWND page = world->openEditorPage("Zor-2 core settings");
        EXPECT_NE(page, nullptr);
        return page;
    }
};

TEST_F(CorePage, TitleVersionAndControls) {
    Load(CoreBlock(""), "S1");
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(world->control(page, 1005).text, "S1 settings");
    EXPECT_EQ(world->control(page, 1004).text, "ver. 1.0.0.0");
    EXPECT_EQ(world->control(page, 1001).text, "Deploy");
    EXPECT_EQ(world->control(page, 1002).text, "Close");
    EXPECT_EQ(world->control(page, 1003).text, "<< Done");
    // These two are searched for by text among all controls, so the check depends on neither their
    // ids nor their order.
    bool group = false, note = false;
    for (const auto& c : world->controls(page)) {
        if (c.kind == "group" && c.text == "Solar panels and aerial") group = true;
        if (c.text ==
            "Does not work in a pause mode! \n\nIf the simulator is paused switch pause off, please.")
            note = true;
    }
    EXPECT_TRUE(group);
    EXPECT_TRUE(note);
    EXPECT_TRUE(world->editorHelp());
    auto help = world->helpRequests();
    // A fatal check, since the lines below index the first request.
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].file, "html/vessels/Zor2.chm");
    EXPECT_EQ(help[0].topic, "Zor2_core_conf.htm");
    EXPECT_EQ(help[0].toc, "html/vessels/Zor2.chm::/Zor2.hhc");
    EXPECT_EQ(help[0].index, "");
}

TEST_F(CorePage, DeployAndCloseActAtTheNextPostStepsWhateverTheReleaseState) {
    // Still counting down: the buttons do not look at the release state.
    Load(CoreBlock("  TUGSTATE 1\n  DEPCOUNTER 50\n"), "S1");
    StationCoreModule* s = Core();
    HWND page = OpenPage();
    // Paused, so that what the click sets by itself can be told apart from what the following step
    // does.
    world->setPause(true);
    ASSERT_TRUE(world->click(page, 1001));
    EXPECT_EQ(s->panelStateCode(), static_cast<int>(PanelState::Opening));
    EXPECT_EQ(s->PendingCommand(), static_cast<int>(PanelCommand::DeployNow));
    EXPECT_EQ(s->PanelPosition(), 0.0);  // nothing before the next step
    world->setPause(false);
    world->step();
    // One step takes the panels from 0 straight to 1: the button's command skips the gradual
    // unfolding.
    EXPECT_EQ(s->PanelPosition(), 1.0);
    EXPECT_EQ(s->GetAnimation(s->PanelAnimation()), 1.0);
    EXPECT_EQ(s->panelStateCode(), static_cast<int>(PanelState::Deployed));
    EXPECT_EQ(s->PendingCommand(), 0);
    EXPECT_TRUE(s->BeaconsOn());
    // The countdown of 50 s is still running: the button moved the panels without ending it.
    EXPECT_EQ(s->releaseStateCode(), 1);

    // Close takes two steps: the wings back to 0 first, the panels folded on the next.
    SetUp();
    Load(CoreBlock("  TUGSTATE 2\n  DEPLOY 1 1.0\n  SPROTATE 0.4\n"), "S1");
    // SetUp replaced the world, so the pointer from the first half is stale and has to be fetched
    // again.
    s = Core();
    world->runFor(1);
    // The wings must be away from 0 here, or finding them at 0 after the close would prove
    // nothing.
    ASSERT_NE(s->PanelRotation(), 0.0);
    page = OpenPage();
    ASSERT_TRUE(world->click(page, 1002));
    EXPECT_EQ(s->panelStateCode(), static_cast<int>(PanelState::Closing));
    world->step();
    EXPECT_EQ(s->PanelRotation(), 0.0);
    EXPECT_EQ(s->GetAnimation(s->RotationAnimation()), 0.0);
    // Shows that the first of the two steps is done; the panels are still fully out and fold only
    // on the next one.
    EXPECT_EQ(s->CloseStep(), 1);
    EXPECT_EQ(s->PanelPosition(), 1.0);
    world->step();
    EXPECT_EQ(s->PanelPosition(), 0.0);
    EXPECT_EQ(s->panelStateCode(), static_cast<int>(PanelState::Closed));
    EXPECT_EQ(s->PendingCommand(), 0);
    EXPECT_FALSE(s->BeaconsOn());
}

TEST_F(CorePage, ACommandNotCarriedOutYetIsSavedAndCarriedOutAfterTheLoad) {
    // In the third case the wings' step is taken before the save, so the single step after the
    // load must fold the panels. If the save lost that progress, the load would begin with the
    // wings again and the position would still be 1.
    struct Case {
        int button;
        int stepsBefore;  // steps between the click and the save
        double position;  // after one more step
        PanelState state;
    } cases[] = {{1001, 0, 1.0, PanelState::Deployed},
                 {1002, 0, 1.0, PanelState::Closing},  // the wings back to 0 first
                 {1002, 1, 0.0, PanelState::Closed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + " after " + std::to_string(c.stepsBefore));
        SetUp();
        // Each button starts from the opposite end position, so that its command has something to
        // change.
        Load(CoreBlock(c.button == 1001 ? "  TUGSTATE 2\n  DEPLOY 0 0\n" : "  TUGSTATE 2\n  DEPLOY 1 1\n"),
             "S1");
        HWND page = OpenPage();
        world->setPause(true);
        ASSERT_TRUE(world->click(page, c.button));
        world->editorDone();
        world->setPause(false);
        world->step(c.stepsBefore);
        const std::string saved = world->saveScenario();
        // A new world, so that the pending command can come only from the saved text.
        SetUp();
        LoadText(saved);
        world->step();
        StationCoreModule* s = Core();
        EXPECT_EQ(s->PanelPosition(), c.position);
        EXPECT_EQ(s->panelStateCode(), static_cast<int>(c.state));
    }
}

TEST_F(CorePage, WithoutAVesselTheButtonsChangeNothing) {
    Load(CoreBlock("  TUGSTATE 2\n  DEPLOY 0 0\n"), "S1");
    HWND page = OpenPage();
    // The click then finds no vessel to act on. The step after it gives a command that was stored
    // all the same the chance to show in the codes.
    world->setEditorAnswersGetVessel(false);
    world->click(page, 1001);
    world->step();
    EXPECT_EQ(Core()->panelStateCode(), 0);
    EXPECT_EQ(Core()->PendingCommand(), 0);
}

// ---- head-up display -------------------------------------------------------------------------------------

struct Line {
    std::string text;
    // With y = 163 and g = 10, a line with dy 17 is expected at 163 + 170 = 333.
    int dy;  // below y = top + g, in lines of g
    bool dimmed;
};

// Compares the texts in drawing order, so the expected lines must be listed in that order. The
// size check is fatal because the loop indexes both lists; it leaves only this helper, and the
// calling test goes on with its next case.
void ExpectLines(const std::vector<hl::HostWorld::DrawCall>& texts, const std::vector<Line>& lines, int x,
                 int y, int g) {
    ASSERT_EQ(texts.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].text);
        EXPECT_EQ(texts[i].text, lines[i].text);
        EXPECT_EQ(texts[i].x, x);
        EXPECT_EQ(texts[i].y, y + lines[i].dy * g);
        EXPECT_EQ(texts[i].colour, lines[i].dimmed ? RGB(0, 150, 0) : RGB(0, 255, 0));
    }
}

TEST_F(CorePage, DisplayLinesOfEachReleaseState) {
    // The counter loses its fraction, it is not rounded: 42.9 shows as 42. A value beyond the int
    // range, such as 1e12, shows as the largest int.
    struct Case {
        const char* lines;
        std::vector<Line> expected;
    } cases[] = {
        {"  TUGSTATE 0\n", {{"Zor-2 status: on vehicle", 0, false}}},
        {"  TUGSTATE 1\n  DEPCOUNTER 42.9\n",
         {{"Zor-2 status: free flight", 0, false}, {"Countdown to deploy 42 s", 2, false}}},
        // The counter is shown through the bounded conversion.
        {"  TUGSTATE 1\n  DEPCOUNTER 1e12\n",
         {{"Zor-2 status: free flight", 0, false}, {"Countdown to deploy 2147483647 s", 2, false}}},
        {"  TUGSTATE 2\n  DEPLOY 0 0\n",
         {{"Zor-2 status: free flight", 0, false},
          {"Solar panels and aerials", 4, false},
          {"Status: CLOSED", 6, false},
          {"To deploy/retract solar panels", 17, true},
          {"and aerials press D-key", 19, true}}},
        {"  TUGSTATE 2\n  DEPLOY 1 1\n",
         {{"Zor-2 status: free flight", 0, false},
          {"Solar panels and aerials", 4, false},
          {"Status: DEPLOYED", 6, false},
          {"To deploy/retract solar panels", 17, true},
          {"and aerials press D-key", 19, true}}},
        {"  TUGSTATE 2\n  DEPLOY 2 0.5\n",
         {{"Zor-2 status: free flight", 0, false},
          {"Solar panels and aerials", 4, false},
          {"Status: MOVING...", 6, false},
          {"To deploy/retract solar panels", 17, true},
          {"and aerials press D-key", 19, true}}},
        // A code outside the three counts as missing: the module stays on its vehicle.
        {"  TUGSTATE 7\n", {{"Zor-2 status: on vehicle", 0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // A fresh world for each case, so that nothing carries over from the state loaded before.
        SetUp();
        Load(CoreBlock(c.lines), "S1");
        hl::HostWorld::Image img = world->drawHud(1024, 768);
        EXPECT_TRUE(img.result);
        // The box: left W / 120, top H / 5, 0.303 of the width and of the height.
        int rects = 0;
        for (const auto& call : img.calls)
            if (call.op == "rect") {
                ++rects;
                // At 1024 x 768 the left edge is 8.53 and the top 153.6, cut to 8 and 153. The
                // size, 310.27 by 232.7, is cut to 310 by 232 before it is added: the bottom is
                // 385, where cutting the sum 386.3 would give 386.
                EXPECT_EQ(call.dst.left, 8);
                EXPECT_EQ(call.dst.top, 153);
                EXPECT_EQ(call.dst.right, 8 + 310);
                EXPECT_EQ(call.dst.bottom, 153 + 232);
            }
        // Also catches a display without a box, for which the checks in the loop would never run.
        EXPECT_EQ(rects, 1);
        std::vector<hl::HostWorld::DrawCall> texts;
        for (const auto& call : img.calls)
            if (call.op == "text") texts.push_back(call);
        // The text starts one line height of 10 in from the box's corner at 8, 153, both across
        // and down.
        ExpectLines(texts, c.expected, 18, 163, 10);
        // The counts taken before and after the drawing must agree, so an object left behind by
        // the display would show here.
        EXPECT_EQ(img.objectsBefore, img.objectsAfter);
    }
}

}  // namespace

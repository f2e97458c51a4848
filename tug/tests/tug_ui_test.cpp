// The tug's head-up display and its scenario-editor pages.
#include "tug_fixture.h"

namespace tugtest {
namespace {

// Checks what the pilot and the scenario editor see of a tug. The display tests load Q1 from
// scenario lines, step the world so that the state machine settles, and then search the recorded
// drawing calls. The page tests open the settings dialog on the same tug, act on controls by their
// numeric ids, and compare both the control texts and the tug's getters, so a value must be right
// on the screen and in the vessel.
std::vector<std::string> Texts(hl::HostWorld& world) { return world.drawHud("Q1", 1200, 900).texts(); }

using scntest::Has;

// The hint needs both a tug off its carrier and a payload aboard, while the starts line needs a
// non-zero limit, so this set-up meets all three conditions.
TEST_F(TugTest, TheDisplayShowsTheStateStartsPayloadHintAndTanks) {
    LoadTug({"TUGSTATE 1", "STARTS 7 2 0"}, 3000);
    world->step();
    const auto image = world->drawHud("Q1", 1200, 900);
    const auto texts = image.texts();
    EXPECT_TRUE(Has(texts, "Space tug status: free flight"));
    EXPECT_TRUE(Has(texts, "Engine's starts 2 of 7"));
    EXPECT_TRUE(Has(texts, "Fuel tanks status"));
    EXPECT_TRUE(Has(texts, "RCS: 1500.0 kg"));
    EXPECT_TRUE(Has(texts, "Main: 15000.0 kg"));
    // The payload hint in the dimmed colour, the rest in the display's own.
    COLORREF normal = 0, hint = 0;
    int rects = 0;
    for (const auto& c : image.calls) {
        if (c.op == "text" && c.text == "Space tug status: free flight") normal = c.colour;
        if (c.op == "text" && c.text == "press J-key") hint = c.colour;
        if (c.op == "rect") ++rects;
    }
    EXPECT_GE(rects, 2);
    // Each channel is scaled and then cut to an integer, not rounded: 100 would give 58.
    EXPECT_EQ(GetRValue(hint), static_cast<int>(GetRValue(normal) * 0.5882352941176471));
    EXPECT_EQ(GetGValue(hint), static_cast<int>(GetGValue(normal) * 0.5882352941176471));
    // Drawing must leave as many objects as it found, or they would pile up frame by frame.
    EXPECT_EQ(image.objectsBefore, image.objectsAfter);

    NewWorld();
    // A first value of 0 in STARTS means no limit, and this tug carries nothing, so both optional
    // parts of the display must be absent.
    LoadTug({"TUGSTATE 1", "STARTS 0 0 0"});
    world->step();
    const auto free = Texts(*world);
    EXPECT_FALSE(Has(free, "Engine's starts 0 of 0")) << "no limit, no line";
    EXPECT_FALSE(Has(free, "To jettison payload(s)"));
}

TEST_F(TugTest, TheDisplayOnTheCarrierAndWhenPassive) {
    // Q1 is itself a payload of K1 here, so its attachment to a parent is occupied.
    Load({{"K1", "Haulcraft\\KoraT", With(InOrbit, {"PL_DESCRIPTION Q1 0 0 -10 0 0 -1 0 1 0"})},
          {"Q1", "Haulcraft\\QV", InOrbit}});
    world->step(2);
    auto texts = Texts(*world);
    EXPECT_TRUE(Has(texts, "Space tug status: on vehicle"));
    // The default limit of 7 applies, but the count is drawn only off the carrier.
    EXPECT_FALSE(Has(texts, "Engine's starts 0 of 7"));
    NewWorld();
    LoadTug({"TUGSTATE 2", "STARTS 7 7 0"});
    // The step must not turn a loaded passive tug back to free flight: that state is not
    // recomputed from the attachment.
    world->step();
    texts = Texts(*world);
    EXPECT_TRUE(Has(texts, "Space tug status: passive"));
    EXPECT_TRUE(Has(texts, "Engine's starts 7 of 7"));
}

class TugPageTest : public TugTest {
protected:
    // Loads the tug and opens its page after checking that the editor offers both pages. The
    // handle may be null, so callers assert on it before they use any control.
    HWND OpenSettings(const std::vector<std::string>& lines) {
        LoadTug(lines);
        EXPECT_TRUE(world->openEditor("Q1"));
        const auto pages = world->editorPages();
        EXPECT_NE(std::find(pages.begin(), pages.end(), "Space Tug settings"), pages.end());
        EXPECT_NE(std::find(pages.begin(), pages.end(), "Stowmaster"), pages.end());
        return world->openEditorPage("Space Tug settings");
    }
};

TEST_F(TugPageTest, FillsEveryControlFromTheTug) {
    // Most of these values differ from the tug's defaults, so a control left unfilled would show.
    HWND page = OpenSettings({"TUGSTATE 1", "STARTS 7 3 0", "ALLOW_AUTO_DELETE 1", "ALLOW_SEND_FOCUS 0",
                              "ADAPTER_TYPE 2", "JETTISONSPEED 2.5", "JETTISONINT 12"});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(world->control(page, 1005).text, "Q1 settings");
    EXPECT_EQ(world->control(page, 1004).text.rfind("ver. ", 0), 0u);
    EXPECT_EQ(world->control(page, 201).check, BST_CHECKED);
    EXPECT_EQ(world->control(page, 1001).check, BST_CHECKED);
    EXPECT_TRUE(world->control(page, 1013).enabled);
    // The field shows starts remaining, not used: 7 - 3 = 4.
    EXPECT_EQ(world->control(page, 1013).text, "4");
    EXPECT_EQ(world->control(page, 206).check, BST_UNCHECKED);
    const auto list = world->control(page, 203);
    EXPECT_EQ(list.items,
              (std::vector<std::string>{"no adapter", "adapter for wide payload",
                                        "adapter for narrow payload", "adapter for another VO-2 space tug"}));
    EXPECT_EQ(list.selection, 2);
    EXPECT_EQ(world->control(page, 1010).text, "2.5");
    EXPECT_EQ(world->control(page, 1014).text, "12");
    // Filling the fields raises the same notifications as typing, and none of them may be taken
    // for a clamped entry.
    EXPECT_TRUE(world->beeps().empty());
}

TEST_F(TugPageTest, AFractionalLoadedIntervalIsShownAndKeptAsItIs) {
    // 2.5 is below the page's minimum of 5 but within the loader's 1 to 30. If opening the page
    // sent it through the setter, it would become 5.
    HWND page = OpenSettings({"JETTISONINT 2.5"});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(world->control(page, 1014).text, "2.5");
    EXPECT_DOUBLE_EQ(Tug()->GetJettisonInterval(), 2.5);
    EXPECT_TRUE(world->beeps().empty());
}

TEST_F(TugPageTest, TypedValuesAreClampedWrittenBackAndSignalled) {
    HWND page = OpenSettings({"TUGSTATE 1"});
    ASSERT_NE(page, nullptr);
    struct Case {
        int field;
        const char* typed;
        const char* shown;
        bool beep;
    };
    // Speeds are held to 1 to 10, intervals to 5 to 30 and starts to 0 to 7. A beep is expected
    // exactly where the shown value differs from the typed one.
    const Case cases[] = {
        {1010, "20", "10.0", true}, {1010, "0.5", "1.0", true}, {1010, "4.5", "4.5", false},
        {1014, "2", "5", true},     {1014, "45", "30", true},   {1014, "12", "12", false},
        {1013, "9", "7", true},     {1013, "3", "3", false},
    };
    size_t beeps = 0;
    for (const Case& c : cases) {
        // Clearing the field first must not beep either, since the total is compared after every
        // case.
        world->setText(page, c.field, "");
        ASSERT_TRUE(world->typeText(page, c.field, c.typed));
        EXPECT_EQ(world->control(page, c.field).text, c.shown) << c.field << " " << c.typed;
        if (c.beep) ++beeps;
        EXPECT_EQ(world->beeps().size(), beeps) << c.field << " " << c.typed;
    }
    // The last case for each field leaves its value in the tug, and the speed must have reached
    // the stowmaster too.
    EXPECT_DOUBLE_EQ(Tug()->GetJettisonSpeed(), 4.5);
    EXPECT_DOUBLE_EQ(Tug()->GetStowmaster()->GetJettisonSpeed(), 4.5);
    EXPECT_DOUBLE_EQ(Tug()->GetJettisonInterval(), 12);
    EXPECT_EQ(Tug()->GetStartsRemaining(), 3);
    // Arrows.
    ASSERT_TRUE(world->spin(page, 1011, true));
    // One arrow step is 0.5 for the speed and 1 for the interval and the starts.
    EXPECT_EQ(world->control(page, 1010).text, "5.0");
    ASSERT_TRUE(world->spin(page, 1015, false));
    EXPECT_EQ(world->control(page, 1014).text, "11");
    ASSERT_TRUE(world->spin(page, 1016, true));
    EXPECT_EQ(world->control(page, 1013).text, "4");
    EXPECT_EQ(Tug()->GetStartsRemaining(), 4);
}

TEST_F(TugPageTest, TheLimitBoxAndTheChecksAndTheAdapterList) {
    HWND page = OpenSettings({"TUGSTATE 1", "STARTS 7 5 0"});
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(world->click(page, 1001));
    EXPECT_FALSE(Tug()->IsStartLimited());
    // Lifting the limit parks the state at on vehicle; the next step finds no carrier and sets
    // free flight.
    EXPECT_EQ(Tug()->GetTugState(), TugOnVehicle);
    EXPECT_FALSE(world->control(page, 1013).enabled);
    EXPECT_FALSE(world->control(page, 1016).enabled);
    world->step();
    EXPECT_EQ(Tug()->GetTugState(), TugFreeFlight);
    // Switched on again, the field's text is applied.
    Tug()->SetStartsRemaining(7);
    // The tug now has 7 starts left while the disabled field still reads 2, so the click has to
    // carry the field's value back into the tug.
    ASSERT_TRUE(world->click(page, 1001));
    EXPECT_TRUE(Tug()->IsStartLimited());
    EXPECT_TRUE(world->control(page, 1013).enabled);
    EXPECT_EQ(Tug()->GetStartsRemaining(), 2) << "the field still says 2";

    ASSERT_TRUE(world->click(page, 201));
    EXPECT_TRUE(Tug()->IsAutoDeleteAllowed());
    ASSERT_TRUE(world->click(page, 206));
    EXPECT_FALSE(Tug()->GetSendFocus());
    ASSERT_TRUE(world->selectItem(page, 203, 3));
    EXPECT_EQ(Tug()->GetAdapterType(), TugSecondTug);
    // The list index is the adapter type, and choosing it moves the payload attachment point at
    // once.
    EXPECT_DOUBLE_EQ(Tug()->GetPayloadAttachZ(), 4.613);
    ASSERT_TRUE(world->pressHelp(page) || world->editorHelp());
    ASSERT_FALSE(world->helpRequests().empty());
    EXPECT_EQ(world->helpRequests().back().file, "html/vessels/Haulcraft.chm");
    EXPECT_EQ(world->helpRequests().back().topic, "HC_conf.htm");
}

TEST_F(TugPageTest, TheStowmasterPageReachesTheTugsPayloads) {
    LoadTug({"TUGSTATE 1"}, 3000);
    world->step();
    ASSERT_TRUE(world->openEditor("Q1"));
    // This page comes from the stowmaster code and finds the tug through the module's carrier
    // lookup, so listing P1 proves that link.
    HWND page = world->openEditorPage("Stowmaster");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(scntest::PageListsItem(*world, page, "P1"));
}

}  // namespace
}  // namespace tugtest

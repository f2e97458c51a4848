// The toolkit in the host stand-in: a page on the protocol driven as a person would, and the fuel gauge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tk_test_ids.h"
#include "tk_test_vessel.h"
#include "toolkit/page_protocol.h"
#include "toolkit_world.h"

namespace {

using namespace tkworld;

// ---------------------------------------------------------------------------------------------------
// A page on the protocol, driven as a person would.

class PageTest : public ToolkitWorld {
protected:
    // Gives nullptr when the editor does not open, so callers check the page before using it. The
    // vessel must already be loaded.
    HWND Open(const std::string& vesselName = "T1") {
        if (!world.openEditor(vesselName)) return nullptr;
        return world.openEditorPage(TkPageLabel);
    }
    std::string Text(HWND page, int id) { return world.control(page, id).text; }
    // A running total, so tests take it before an action and compare the difference.
    size_t Beeps() { return world.beeps().size(); }
};

// The value appears with one decimal, and the field accepts six characters, enough for "100.0" and
// one more.
TEST_F(PageTest, FillsVersionTitleAndFields) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    ASSERT_TRUE(world.openEditor("T1"));
    const auto pages = world.editorPages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], TkPageLabel);
    HWND page = world.openEditorPage(TkPageLabel);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, PageVersionText), "ver. 3.2.1.1");
    EXPECT_EQ(Text(page, PageTitleText), "T1 settings");
    EXPECT_EQ(Text(page, IDC_TK_VALUE), "50.0");
    EXPECT_EQ(world.control(page, IDC_TK_VALUE).limit, 6u);
}

// The rows run in order on one page and one vessel, so each starts from the value the previous row
// stored. The empty and the "100.03" rows expect 100 because "150" was clamped just before them;
// reordering the table changes what they check.
TEST_F(PageTest, TypedValuesAreStoredOrClampedWithABeep) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    TkTestVessel* v = Test();
    struct Case {
        const char* typed;
        double stored;
        const char* field;  // nullptr: as typed
        bool beep;
    } cases[] = {
        {"75", 75.0, nullptr, false},      {"150", 100.0, "100.0", true},
        {"", 100.0, nullptr, false},        // emptied: nothing
        {"100.03", 100.0, nullptr, false},  // within the tolerance: not passed on
        {"-4", 0.0, "0.0", true},          {" 12.5k", 12.5, nullptr, false},
        {"1234567", 100.0, "100.0", true},  // cut at the limit of 6, then clamped
    };
    for (const auto& k : cases) {
        const size_t before = Beeps();
        ASSERT_TRUE(world.typeText(page, IDC_TK_VALUE, k.typed)) << k.typed;
        EXPECT_DOUBLE_EQ(v->GetValue(), k.stored) << k.typed;
        // A clamped entry is rewritten in the field's own format, while an accepted one keeps the
        // typed text: "75" does not become "75.0".
        EXPECT_EQ(Text(page, IDC_TK_VALUE), k.field ? k.field : k.typed) << k.typed;
        EXPECT_EQ(Beeps() - before, k.beep ? 1u : 0u) << k.typed;
        if (k.beep) {
            EXPECT_EQ(world.beeps().back().type, 0xFFFFFFFFu);
        }
    }
}

// The fine arrow moves by 1 and the coarse one by 10: 50 to 51, down to 41, then twice up to 61.
// The arrows change the field's text, and the value follows through the same check as typed input.
TEST_F(PageTest, SpinArrowsStepTheFieldAndTheFieldStores) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    TkTestVessel* v = Test();
    ASSERT_TRUE(world.spin(page, IDC_TK_FINE, true));
    EXPECT_EQ(Text(page, IDC_TK_VALUE), "51.0");
    EXPECT_DOUBLE_EQ(v->GetValue(), 51.0);
    ASSERT_TRUE(world.spin(page, IDC_TK_COARSE, false));
    EXPECT_DOUBLE_EQ(v->GetValue(), 41.0);
    ASSERT_TRUE(world.spin(page, IDC_TK_COARSE, true));
    ASSERT_TRUE(world.spin(page, IDC_TK_COARSE, true));
    EXPECT_DOUBLE_EQ(v->GetValue(), 61.0);
    // Stepped past the range: the field's own check clamps and beeps.
    const size_t before = Beeps();
    world.setText(page, IDC_TK_VALUE, "95.0");
    // 95 + 10 = 105 is past the range, so it is clamped to 100 with one beep. The count was taken
    // before the text was set, so 95 itself must not beep.
    ASSERT_TRUE(world.spin(page, IDC_TK_COARSE, true));
    EXPECT_DOUBLE_EQ(v->GetValue(), 100.0);
    EXPECT_EQ(Text(page, IDC_TK_VALUE), "100.0");
    EXPECT_EQ(Beeps() - before, 1u);
    // An empty field: nothing.
    ASSERT_TRUE(world.typeText(page, IDC_TK_VALUE, ""));
    // With no number to step from, the arrow must neither fill the field nor touch the stored 100.
    ASSERT_TRUE(world.spin(page, IDC_TK_FINE, true));
    EXPECT_EQ(Text(page, IDC_TK_VALUE), "");
    EXPECT_DOUBLE_EQ(v->GetValue(), 100.0);
}

TEST_F(PageTest, CheckBoxPassesItsState) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(world.click(page, IDC_TK_ARMED));
    EXPECT_TRUE(Test()->GetArmed());
    ASSERT_TRUE(world.click(page, IDC_TK_ARMED));
    EXPECT_FALSE(Test()->GetArmed());
}

// The contents entry is built from the help file's name: TkTest.chm leads to TkTest.hhc inside it.
TEST_F(PageTest, HelpRequestNamesTheFileAndTopic) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(world.editorHelp());
    const auto help = world.helpRequests();
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].file, TkHelpFile);
    EXPECT_EQ(help[0].topic, TkHelpTopic);
    EXPECT_EQ(help[0].toc, "html/vessels/TkTest.chm::/TkTest.hhc");
    EXPECT_EQ(help[0].index, "");
}

// The page gets its vessel by asking the editor, so it must cope with no reply at a time when it
// is already open. 150 would normally clamp and beep; here it does neither, and the vessel keeps
// its starting 50.
TEST_F(PageTest, WithoutAnAnswerThePageHasNoVesselAndIgnoresInput) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    world.setEditorAnswersGetVessel(false);
    EXPECT_EQ(RequestPageVesselHandle(page), nullptr);
    const size_t before = Beeps();
    world.typeText(page, IDC_TK_VALUE, "150");
    world.click(page, IDC_TK_ARMED);
    EXPECT_DOUBLE_EQ(Test()->GetValue(), 50.0);
    EXPECT_FALSE(Test()->GetArmed());
    EXPECT_EQ(Beeps(), before);
    // Once the editor replies again, the same open page finds its vessel, so the failed request
    // left no lasting mark.
    world.setEditorAnswersGetVessel(true);
    EXPECT_EQ(RequestPageVesselHandle(page), world.vessel("T1"));
}

TEST_F(PageTest, AnotherModulesVesselChangesNothing) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel") + FreeVessel("O1", "TkOtherVessel")));
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    // Leaves "33" rather than "33.0" in the field, so even a refill from T1's own value would show
    // up below.
    world.typeText(page, IDC_TK_VALUE, "33");
    // Sends the page its start message again, now with a vessel of another module. The procedure
    // must return 0 and leave title, field and value as they were.
    EXPECT_EQ(TkTestPageProc(page, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(world.vessel("O1"))), 0);
    EXPECT_EQ(Text(page, PageTitleText), "T1 settings");
    EXPECT_EQ(Text(page, IDC_TK_VALUE), "33");
    EXPECT_DOUBLE_EQ(Test()->GetValue(), 33.0);
    EXPECT_TRUE(world.faults().empty());
}

// The title is limited to 127 characters, so a 255-character name fills it and the " settings"
// ending is lost. The version text is checked afterwards to show that the long name did not
// disturb it.
TEST_F(PageTest, LongVesselNameIsCutInTheTitle) {
    const std::string name(255, 'N');
    // The name is passed as the focus too, because the default focus T1 is not in this scenario.
    Load(Scenario("empty", FreeVessel(name, "TkTestVessel"), name));
    HWND page = Open(name);
    ASSERT_NE(page, nullptr);
    const std::string title = Text(page, PageTitleText);
    EXPECT_EQ(title.size(), 127u);
    EXPECT_EQ(title, std::string(127, 'N'));
    EXPECT_EQ(Text(page, PageVersionText), "ver. 3.2.1.1");
}

// ---------------------------------------------------------------------------------------------------
// Fuel gauge on the recorded calls and on the image.

class GaugeTest : public ToolkitWorld {
protected:
    // Replaces the gauge of T1, then draws one display 400 by 300 pixels in size.
    hl::HostWorld::Image Draw(const TkTestVessel::Gauge& g) {
        Test()->SetGauge(g);
        return world.drawHud("T1", 400, 300);
    }
    static const hl::HostWorld::DrawCall* Find(const hl::HostWorld::Image& img, const std::string& op,
                                               int nth = 0) {
        // The counter drops only on a matching call, because && stops at a mismatch. Asking for
        // "text" with nth 1 thus skips the label and gives the percentage. The result points into
        // img and is valid only while that image lives.
        for (const auto& c : img.calls)
            if (c.op == op && nth-- == 0) return &c;
        return nullptr;
    }
};

// With x = 10, the frame's 140..170 becomes 150..180. The bar sits 2 pixels inside it and is 21
// high when full. At 0.5 its top is 2 + 10.5, cut to 12; at 0 it is 23, which meets the bottom at
// 43 and leaves no height. The percentage is cut as well, so 0.999 reads 99%.
TEST_F(GaugeTest, DrawsTextFrameBarAndPercentage) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    struct Case {
        int width, height;
        double fraction;
        const char* percent;
        int barTop;  // relative to y
    } cases[] = {
        // u = 20, v = 10: frame 140..170 x 20..45 (H = 25), bar 142..168 x (22 + (1 - f) * 21)..43
        {200, 100, 1.0, "100%", 2},
        {200, 100, 0.0, "0%", 23},
        {200, 100, 0.999, "99%", 2},
        {200, 100, 0.5, "50%", 12},
    };
    for (const auto& k : cases) {
        TkTestVessel::Gauge g;
        g.width = k.width;
        g.height = k.height;
        g.fraction = k.fraction;
        const auto img = Draw(g);
        const auto* text = Find(img, "text", 0);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text, "Main: 1234.6 kg");
        EXPECT_EQ(text->x, 10);
        EXPECT_EQ(text->y, 20);
        const auto* frame = Find(img, "rect");
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->dst.left, 150);
        EXPECT_EQ(frame->dst.right, 180);
        EXPECT_EQ(frame->dst.top, 20);
        EXPECT_EQ(frame->dst.bottom, 45);
        // A fill call is expected even for an empty gauge, where its top equals its bottom.
        const auto* bar = Find(img, "fill");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->dst.left, 152);
        EXPECT_EQ(bar->dst.right, 178);
        EXPECT_EQ(bar->dst.top, 20 + k.barTop) << k.fraction;
        EXPECT_EQ(bar->dst.bottom, 43);
        EXPECT_EQ(bar->colour, RGB(0, 127, 0));  // the default green text colour, halved
        const auto* pct = Find(img, "text", 1);
        ASSERT_NE(pct, nullptr);
        EXPECT_EQ(pct->text, k.percent);
        EXPECT_EQ(pct->x, 150 + 6);
        EXPECT_EQ(pct->y, 20);
        // Equal counts before and after mean that drawing left no extra graphics objects behind.
        EXPECT_EQ(img.objectsBefore, img.objectsAfter);
        // Inside the bar, below the percentage text, the fill colour shows when the bar covers it.
        if (k.fraction == 1.0) {
            // The point lies between the bar's sides, 152 and 178, and just above its bottom at
            // 43.
            EXPECT_EQ(img.pixel(160, 41), RGB(0, 127, 0));
        }
        if (k.fraction == 0.0) {
            EXPECT_EQ(img.pixel(160, 41), RGB(0, 0, 0));
        }
    }
}

// White halves to 127 in each channel, so the fill follows the text colour and is not a fixed
// green.
TEST_F(GaugeTest, FillIsTheTextColourHalved) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    TkTestVessel::Gauge g;
    g.whiteText = true;
    g.fraction = 1.0;
    const auto img = Draw(g);
    const auto* bar = Find(img, "fill");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->colour, RGB(127, 127, 127));
    EXPECT_EQ(img.pixel(160, 41), RGB(127, 127, 127));
    EXPECT_EQ(img.objectsBefore, img.objectsAfter);
}

// The layout works in tenths of the width, and 9 / 10 is 0 in whole numbers. Both frame edges
// therefore fall on x, and the percentage's inset, 6 at width 200, shrinks to 0.
TEST_F(GaugeTest, NarrowBoxGivesAZeroWidthFrameAtX) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    TkTestVessel::Gauge g;
    g.width = 9;
    const auto img = Draw(g);
    const auto* frame = Find(img, "rect");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->dst.left, 10);
    EXPECT_EQ(frame->dst.right, 10);
    const auto* pct = Find(img, "text", 1);
    ASSERT_NE(pct, nullptr);
    EXPECT_EQ(pct->x, 10);
}

// The mass part takes 11 characters, so a 255-character label gives 266 and fits. A label of 400
// is cut at 287, which drops the mass entirely, while the percentage is still drawn intact.
TEST_F(GaugeTest, LongLabelIsCutNothingOverwritten) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    TkTestVessel::Gauge g;
    g.label = std::string(255, 'L');
    const auto img = Draw(g);
    const auto* text = Find(img, "text", 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, std::string(255, 'L') + ": 1234.6 kg");
    g.label = std::string(400, 'L');
    const auto img2 = Draw(g);
    EXPECT_EQ(Find(img2, "text", 0)->text.size(), 287u);
    EXPECT_EQ(Find(img2, "text", 1)->text, "50%");
}

}  // namespace

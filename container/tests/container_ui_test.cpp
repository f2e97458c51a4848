// The container's head-up display, its settings page and the Stowmaster page reached from it.
#include "container_fixture.h"

namespace containertest {
namespace {

// A refused countdown must not spoil the rest of the load, so each case also checks the release
// state that the line before it set. Clamping comes before display: 1e12 is cut to 40 and -1e12 to
// 0, while -1e300 is not clamped to 0 but leaves the 40 in place. 12.9 shows as 12, so the display
// drops the fraction rather than rounding.
TEST_F(ContainerTest, TheDisplayDrawsTheLoadedCountdownWithinItsForty) {
    struct Case {
        const char* line;
        const char* shown;
    };
    // A countdown is clamped into its 40 s, and one that is not a number or beyond any clock keeps its 40.
    const Case cases[] = {
        {"DEPCOUNTER 1e12", "Countdown to deploy 40 s"},   {"DEPCOUNTER -1e12", "Countdown to deploy 0 s"},
        {"DEPCOUNTER -1e300", "Countdown to deploy 40 s"}, {"DEPCOUNTER nan", "Countdown to deploy 40 s"},
        {"DEPCOUNTER 12.9", "Countdown to deploy 12 s"},
    };
    for (const Case& c : cases) {
        // A world per case, so that a countdown kept from the case before cannot pass for the
        // default.
        NewWorld();
        LoadContainer({"TUGSTATE 1", c.line});
        const auto image = world->drawHud("K1", 1200, 900);
        EXPECT_TRUE(image.result) << c.line;
        EXPECT_TRUE(Has(image.texts(), "Container status: free flight")) << c.line;
        EXPECT_TRUE(Has(image.texts(), c.shown)) << c.line;
    }
    // A state code of none of the three counts as missing: the container is on its vehicle until the first
    // step finds it free.
    for (const char* line : {"TUGSTATE 3", "TUGSTATE 2147483647", "TUGSTATE -1"}) {
        NewWorld();
        LoadContainer({line});
        EXPECT_EQ(Container()->GetReleaseState(), static_cast<int>(ReleaseState::OnVehicle)) << line;
        EXPECT_TRUE(Has(world->drawHud("K1", 1200, 900).texts(), "Container status: on vehicle")) << line;
    }
}

// The tests address controls by number: 201 is the auto-delete box, 202 transparency, 206 send
// focus, 203 the adapter list, 1010 and 1014 the jettison speed and interval with their spin
// buttons 1011 and 1015, and 1006 and 1007 open and close the shutter.
class ContainerPageTest : public ContainerTest {
protected:
    // The checks here are EXPECT because ASSERT cannot be used in a function that returns a value.
    // A failure therefore still returns a handle, perhaps null, and each caller asserts on it
    // before touching a control.
    HWND OpenSettings() {
        EXPECT_TRUE(world->openEditor("K1"));
        const auto pages = world->editorPages();
        EXPECT_NE(std::find(pages.begin(), pages.end(), "Kora-T settings"), pages.end());
        EXPECT_NE(std::find(pages.begin(), pages.end(), "Stowmaster"), pages.end());
        return world->openEditorPage("Kora-T settings");
    }
};

TEST_F(ContainerPageTest, FillsEveryControlAndKeepsAFractionalInterval) {
    LoadContainer(
        {"ALLOW_AUTO_DELETE 1", "ALLOW_SEND_FOCUS 0", "TUGTYPE 2", "JETTISONSPEED 3", "JETTISONINT 7.5"});
    HWND page = OpenSettings();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(world->control(page, 1005).text, "Kora-T settings");
    // rfind with position 0 matches only at the start of the text, so any version number after the
    // prefix passes.
    EXPECT_EQ(world->control(page, 1004).text.rfind("ver. ", 0), 0u);
    EXPECT_EQ(world->control(page, 201).check, BST_CHECKED);
    // No scenario line above sets transparency, so this box shows its default.
    EXPECT_EQ(world->control(page, 202).check, BST_UNCHECKED);
    EXPECT_EQ(world->control(page, 206).check, BST_UNCHECKED);
    EXPECT_EQ(world->control(page, 1010).text, "3.0");
    EXPECT_EQ(world->control(page, 1014).text, "7.5");
    const auto list = world->control(page, 203);
    EXPECT_EQ(list.items, (std::vector<std::string>{"no adapter", "adapter for Vortel space tug",
                                                    "adapter for VO-2 space tug"}));
    // TUGTYPE serves directly as the list index: 2 is the third item.
    EXPECT_EQ(list.selection, 2);
    EXPECT_DOUBLE_EQ(Container()->GetJettisonInterval(), 7.5);
    // Filling the fields from code must not sound the beep that out-of-range typing gives.
    EXPECT_TRUE(world->beeps().empty());
}

TEST_F(ContainerPageTest, TypedValuesAreClampedAndTheButtonsAndChecksAct) {
    LoadContainer({});
    HWND page = OpenSettings();
    ASSERT_NE(page, nullptr);
    struct Case {
        int field;
        const char* typed;
        const char* shown;
        bool beep;
    };
    // Speed is held to 1 to 10 and interval to 5 to 30. Order matters: the last row of each field
    // is in range, and its 2.5 or 9 is what the checks after the loop start from.
    const Case cases[] = {
        {1010, "20", "10.0", true}, {1010, "0.2", "1.0", true}, {1010, "2.5", "2.5", false},
        {1014, "3", "5", true},     {1014, "50", "30", true},   {1014, "9", "9", false},
    };
    // The world's list of beeps grows over the whole test, so it is compared with a running total,
    // which ends at 4.
    size_t beeps = 0;
    for (const Case& c : cases) {
        world->setText(page, c.field, "");
        ASSERT_TRUE(world->typeText(page, c.field, c.typed));
        EXPECT_EQ(world->control(page, c.field).text, c.shown) << c.field << " " << c.typed;
        beeps += c.beep ? 1 : 0;
        EXPECT_EQ(world->beeps().size(), beeps) << c.field << " " << c.typed;
    }
    EXPECT_DOUBLE_EQ(Container()->GetStowmaster()->GetJettisonSpeed(), 2.5);
    EXPECT_DOUBLE_EQ(Container()->GetStowmaster()->GetJettisonInterval(), 9);
    // One press up takes the speed from 2.5 to 3.0, and the one below takes the interval from 9 to
    // 10.
    ASSERT_TRUE(world->spin(page, 1011, true));
    EXPECT_EQ(world->control(page, 1010).text, "3.0");
    ASSERT_TRUE(world->spin(page, 1015, true));
    EXPECT_EQ(world->control(page, 1014).text, "10");

    ASSERT_TRUE(world->click(page, 1006));
    EXPECT_EQ(Container()->GetShutterState(), ShutterOpen);
    // No step is run after the click, so the animation has to reach its end state at once.
    EXPECT_DOUBLE_EQ(world->visuals("K1")->animations[0].state, 1.0);
    ASSERT_TRUE(world->click(page, 1007));
    EXPECT_EQ(Container()->GetShutterState(), ShutterClosed);
    EXPECT_DOUBLE_EQ(world->visuals("K1")->animations[0].state, 0.0);
    ASSERT_TRUE(world->click(page, 201));
    EXPECT_TRUE(Container()->IsAutoDeleteAllowed());
    ASSERT_TRUE(world->click(page, 206));
    EXPECT_FALSE(Container()->GetSendFocus());
    // The editor's own help is tried only when the page does not take the request; either way the
    // same topic must come out.
    ASSERT_TRUE(world->pressHelp(page) || world->editorHelp());
    ASSERT_FALSE(world->helpRequests().empty());
    EXPECT_EQ(world->helpRequests().back().topic, "HC_conf.htm");
}

TEST_F(ContainerPageTest, TheChosenAdapterMovesTheAttachPointForPayloadsAddedAfterwards) {
    // Q1 is attached while the scenario loads, with no adapter chosen, and Q2 floats free until
    // the adapter has changed.
    Load({{"K1", "Haulcraft\\KoraT", With(InOrbit, {"PL_DESCRIPTION_1 Q1 QV"})},
          {"Q1", "Haulcraft\\QV", InOrbit},
          {"Q2", "Haulcraft\\QV", InOrbit}});
    world->step();
    HWND page = OpenSettings();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(world->selectItem(page, 203, 1));
    EXPECT_EQ(Container()->GetAdapterType(), ForVortelTug);
    EXPECT_DOUBLE_EQ(Container()->GetPayloadAttachZ(), -16.542);
    const auto* vis = world->visuals("K1");
    // Only the chosen adapter's mesh is drawn from outside; MESHVIS_VC keeps the other out of
    // external views.
    EXPECT_EQ(vis->meshes[1].visibility, MESHVIS_EXTERNAL);
    EXPECT_EQ(vis->meshes[2].visibility, MESHVIS_VC);
    // Feeding the line to the running Stowmaster adds a second payload record after the change,
    // which is the case under test.
    ASSERT_TRUE(Container()->GetStowmaster()->ParseScenarioLine("PL_DESCRIPTION_1 Q2 QV"));
    VECTOR3 first, second, dir, rot;
    Container()->GetAttachmentParams(Container()->GetAttachmentHandle(false, 0), first, dir, rot);
    Container()->GetAttachmentParams(Container()->GetAttachmentHandle(false, 1), second, dir, rot);
    EXPECT_DOUBLE_EQ(first.z, -14.682) << "an existing record keeps its attachment";
    EXPECT_DOUBLE_EQ(second.z, -16.542);
    ASSERT_TRUE(world->selectItem(page, 203, 0));
    EXPECT_DOUBLE_EQ(Container()->GetPayloadAttachZ(), -14.682);
    EXPECT_EQ(vis->meshes[1].visibility, MESHVIS_VC);
}

// Each click flips the flag, so the four clicks give on, off, on, off. The first comes before any
// view exists and may change only the flag; the last two must take the alpha of the view's
// materials to 0.5 and back to 1.
TEST_F(ContainerPageTest, TransparencyActsOnTheHullMaterialsOfAnOpenView) {
    LoadContainer({});
    HWND page = OpenSettings();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(world->click(page, 202)) << "without a view nothing changes";
    EXPECT_TRUE(Container()->GetTransparency());
    world->openView("K1", 3);
    ASSERT_TRUE(world->click(page, 202));
    EXPECT_FALSE(Container()->GetTransparency());
    ASSERT_TRUE(world->click(page, 202));
    const auto& materials = world->visuals("K1")->viewMaterials;
    ASSERT_EQ(materials.size(), 3u);
    for (const MATERIAL& m : materials) {
        EXPECT_FLOAT_EQ(m.diffuse.a, 0.5f);
        EXPECT_FLOAT_EQ(m.ambient.a, 0.5f);
        EXPECT_FLOAT_EQ(m.specular.a, 0.5f);
        EXPECT_FLOAT_EQ(m.emissive.a, 0.5f);
    }
    ASSERT_TRUE(world->click(page, 202));
    for (const MATERIAL& m : world->visuals("K1")->viewMaterials) EXPECT_FLOAT_EQ(m.diffuse.a, 1.0f);
    EXPECT_EQ(Faults(), "");
}

TEST_F(ContainerPageTest, TheStowmasterPageReachesTheContainersTugs) {
    LoadRelease();
    world->step();
    ASSERT_TRUE(world->openEditor("K1"));
    HWND page = world->openEditorPage("Stowmaster");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(scntest::PageListsItem(*world, page, "Q1"));
}

}  // namespace
}  // namespace containertest

// Post-creation coupling: the core finds or creates its pad block and boosters, configures the new ones,
// attaches them and finds its tower; a vessel of another class under an element's name gets no call.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "launcher/core/core_module.h"

using coretest::BlockLines;
using coretest::CoreBlock;
using coretest::CoreWorld;
using coretest::Landed;

namespace {

// Reduces log entries to their texts, in order, so that a test can compare a whole log with one
// list.
std::vector<std::string> Texts(const std::vector<hl::LogEntry>& entries) {
    std::vector<std::string> out;
    for (const hl::LogEntry& e : entries) out.push_back(e.text);
    return out;
}

}  // namespace

// The recorder children log the calls they receive, so the test can check both the vessels created
// and the exact configuration sent to them.
TEST_F(CoreWorld, NewChildrenAreCreatedConfiguredAndAttached) {
    UseRecorderChildren();
    Load(CoreBlock("  G_ELEVATION 7.5\n  ALLOW_AUTO_DELETE 1\n  REUSABLE_BOOSTERS 0\n"));
    CoreStage* core = Core();
    const std::vector<std::string> names = {"L1",          "TalvekZ_L1",  "TalvekA1_L1",
                                            "TalvekA2_L1", "TalvekA3_L1", "TalvekA4_L1"};
    EXPECT_EQ(world->vesselNames(), names);
    EXPECT_EQ(core->hPadBlock, world->vessel("TalvekZ_L1"));
    // Comparing the whole list also proves that the pad block got no second call; 7.5 is the
    // G_ELEVATION of the loaded block.
    EXPECT_EQ(Calls("TalvekZ_L1"), (std::vector<std::string>{"TalvekZ_L1 SetValue 0 7.5"}));
    for (int i = 1; i <= 4; ++i) {
        const std::string b = "TalvekA" + std::to_string(i) + "_L1";
        EXPECT_EQ(core->hBoosters[i - 1], world->vessel(b));
        // The order of the four calls is part of the check. The booster's number appears in the
        // SetVector call, the core's name in SetText, and SetFlag 8 0 carries REUSABLE_BOOSTERS 0.
        EXPECT_EQ(Calls(b),
                  (std::vector<std::string>{b + " SetVector 1 0 " + std::to_string(i) + " 1",
                                            b + " SetText 4 L1", b + " SetInt 7 1", b + " SetFlag 8 0"}))
            << b;
    }
    EXPECT_EQ(core->GetAttachmentStatus(core->padBlockAttachment), world->vessel("TalvekZ_L1"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(core->GetAttachmentStatus(core->boosterAttachments[i]),
                  world->vessel("TalvekA" + std::to_string(i + 1) + "_L1"));
}

TEST_F(CoreWorld, FoundChildrenAreAttachedWithoutConfiguration) {
    UseRecorderChildren();
    Load(CoreBlock());
    const std::string saved = Reload(true);
    // The saved scenario must contain the pad block, or the reloaded core would have none to find
    // and the test would prove nothing.
    EXPECT_EQ(BlockLines(saved, "TalvekZ_L1").empty(), false);
    CoreStage* core = Core();
    // The core, its pad block and four boosters make six; a child created again beside a found one
    // would raise the count.
    EXPECT_EQ(world->vesselNames().size(), 6u);
    EXPECT_TRUE(Calls("TalvekZ_L1").empty());
    for (int i = 1; i <= 4; ++i) {
        const std::string b = "TalvekA" + std::to_string(i) + "_L1";
        // The boosters may receive other calls after a reload, so this rules out just the
        // SetVector 1 call that belongs to the configuration of a new booster. The pad block, by
        // contrast, must have no calls.
        for (const std::string& c : Calls(b)) EXPECT_EQ(c.find(" SetVector 1 "), std::string::npos) << c;
        EXPECT_EQ(core->GetAttachmentStatus(core->boosterAttachments[i - 1]), world->vessel(b));
    }
    EXPECT_EQ(core->GetAttachmentStatus(core->padBlockAttachment), world->vessel("TalvekZ_L1"));
}

TEST_F(CoreWorld, StageStatusDecidesWhichChildrenAreCoupled) {
    struct Case {
        int stage;
        bool padBlock, boosters;
    };
    // Stages 0 and 1 couple everything, stage 2 leaves out the pad block, and stage 3 leaves out
    // the boosters as well.
    const Case cases[] = {{0, true, true}, {1, true, true}, {2, false, true}, {3, false, false}};
    for (const Case& c : cases) {
        // Each case needs a fresh world, as children left from the case before would satisfy the
        // lookups. The recorder children then have to be set up again for the new world.
        world = std::make_unique<hl::HostWorld>();
        UseRecorderChildren();
        Load(CoreBlock("  STAGESTATUS " + std::to_string(c.stage) + "\n"));
        EXPECT_EQ(world->vessel("TalvekZ_L1") != nullptr, c.padBlock) << c.stage;
        EXPECT_EQ(world->vessel("TalvekA1_L1") != nullptr, c.boosters) << c.stage;
        EXPECT_EQ(world->vessel("TalvekA4_L1") != nullptr, c.boosters) << c.stage;
    }
}

// Attachments are not saved, so a load couples each booster as its own state says: the core takes back only
// boosters it has not let go (a booster in its own flight stays where it is), and an outer booster in pair
// flight takes no inner one the core still holds, whatever the order of the file.
TEST_F(CoreWorld, LoadedBoostersGoToTheParentTheirStateNames) {
    auto name = [](int number) { return "TalvekA" + std::to_string(number) + "_L1"; };
    // Builds the scenario block of a booster in orbit, with the given number and main status, that
    // names L1 as its core. The position is 6431 km from the Earth's centre, about 60 km above the
    // surface.
    auto booster = [&](int number, int status) {
        return name(number) +
               ":\\Talvek\\TalvekA\n  STATUS Orbiting Earth\n  RPOS 6431000 0 0\n  RVEL 0 0 7870\n  BOOSTER " +
               std::to_string(number) + "\n  MAINSTATUS " + std::to_string(status) +
               "\n  CORE_NAME L1\nEND\n";
    };
    // The boosters first: their post-creation comes before the core's.
    Load(booster(1, 1) + booster(2, 4) + booster(3, 3) + CoreBlock());
    CoreStage* core = Core();
    ASSERT_NE(core, nullptr);
    auto iface = [&](int number) { return oapiGetVesselInterface(world->vessel(name(number))); };
    auto parent = [&](int number) {
        VESSEL* v = iface(number);
        // Passing true asks for the booster's attachment towards a parent, and its status is the
        // vessel holding it, or null when it is free. A missing vessel gives null too, so the
        // checks for null below also look at the vessel's altitude.
        return v ? v->GetAttachmentStatus(v->GetAttachmentHandle(true, 0)) : nullptr;
    };
    EXPECT_EQ(core->hBoosters[0], world->vessel(name(1)));
    EXPECT_EQ(parent(1), core->GetHandle());
    // Boosters 2 and 3 load with statuses 4 and 3, which count as let go: the core keeps neither a
    // handle nor an attachment for them, and they remain at the height the file gave them. Booster
    // 1, with status 1, is taken back.
    for (int number : {2, 3}) {
        EXPECT_EQ(core->hBoosters[number - 1], nullptr) << number;
        EXPECT_EQ(core->GetAttachmentStatus(core->boosterAttachments[number - 1]), nullptr) << number;
        EXPECT_EQ(parent(number), nullptr) << number;
        EXPECT_GT(iface(number)->GetAltitude(), 59000) << number;
    }
    VESSEL* outer = iface(3);
    // Passing false asks for the attachment towards a child, so this shows that booster 3 has
    // taken nobody. Booster 4 has no block in the file; the core creates it and must still be its
    // parent.
    EXPECT_EQ(outer->GetAttachmentStatus(outer->GetAttachmentHandle(false, 0)), nullptr);
    EXPECT_EQ(parent(4), core->GetHandle());
}

TEST_F(CoreWorld, VesselsOfAnotherClassUnderElementNamesGetNoCall) {
    UseRecorderChildren();
    // The impostor uses the recorder module under another class name, so a call made to it by
    // mistake would show up in the log.
    world->writeFile("Config/Vessels/Impostor.cfg", "Module = CoreTestRecorder\n");
    Load(CoreBlock("  TOWER_NAME P1\n") + Landed("TalvekA2_L1", "Impostor") + Landed("P1", "Payload") +
         Landed("TalvekZ_L1", "Payload"));
    CoreStage* core = Core();
    EXPECT_EQ(core->hBoosters[1], nullptr);
    EXPECT_EQ(core->hPadBlock, nullptr);
    EXPECT_EQ(core->hTower, nullptr);
    EXPECT_EQ(core->TowerElement(), nullptr);
    EXPECT_EQ(core->GetAttachmentStatus(core->boosterAttachments[1]), nullptr);
    EXPECT_EQ(core->GetAttachmentStatus(core->padBlockAttachment), nullptr);
    // Seven are the core, the three vessels under taken names and the new boosters 1, 3 and 4.
    EXPECT_EQ(world->vesselNames().size(), 7u);  // the taken names get no new vessel
    // These three send settings on to the children, so they would reach the impostor if the core
    // relied on the name alone. Booster 1 serves as the counter-check: its log is not empty.
    core->SetAutoDelete(1);
    core->SetReusableBoosters(1);
    core->ApplyGroundElevation();
    EXPECT_TRUE(Calls("TalvekA2_L1").empty());
    EXPECT_NE(core->hBoosters[0], nullptr);
    EXPECT_FALSE(Calls("TalvekA1_L1").empty());
    EXPECT_TRUE(world->faults().empty());
}

TEST_F(CoreWorld, TowerIsFoundByItsName) {
    // Stage 3 keeps the pad block and boosters out of the world, which leaves the tower as the
    // element under test.
    Load(CoreBlock("  STAGESTATUS 3\n  TOWER_NAME T1\n") + Landed("T1", "Talvek Tower (TALVEK project)"));
    CoreStage* core = Core();
    EXPECT_EQ(core->hTower, world->vessel("T1"));
    ASSERT_NE(core->TowerElement(), nullptr);
    core->TowerElement()->Command(ElementCode(ElementCommand::TowerPrestartEnd));
    // The event text is the vessel's name followed by the command code, so this also shows that
    // the command arrived at T1.
    EXPECT_EQ(Texts(world->eventsOf("element-command")), (std::vector<std::string>{"T1 7"}));

    world = std::make_unique<hl::HostWorld>();
    // A name that no vessel bears leaves the tower handle null.
    Load(CoreBlock("  STAGESTATUS 3\n  TOWER_NAME Nobody\n"));
    EXPECT_EQ(Core()->hTower, nullptr);
}

TEST_F(CoreWorld, SettingsReachTheChildren) {
    UseRecorderChildren();
    Load(CoreBlock("  G_ELEVATION 6\n"));
    CoreStage* core = Core();
    // Creation has already logged configuration calls, so the counts are taken here and the checks
    // below look at what the setters add.
    const size_t padCalls = Calls("TalvekZ_L1").size();
    const size_t boosterCalls = Calls("TalvekA3_L1").size();
    core->SetAutoDelete(1);
    core->SetReusableBoosters(0);
    EXPECT_TRUE(core->SetGroundElevation(9.0));
    auto pad = Calls("TalvekZ_L1");
    // Of the three settings the pad block receives just the elevation, one more call, while a
    // booster receives the two flags and no elevation. The sizes are asserted first because the
    // indexing below would otherwise run past the end.
    ASSERT_EQ(pad.size(), padCalls + 1);
    EXPECT_EQ(pad.back(), "TalvekZ_L1 SetValue 0 9");
    auto b3 = Calls("TalvekA3_L1");
    ASSERT_EQ(b3.size(), boosterCalls + 2);
    EXPECT_EQ(b3[boosterCalls], "TalvekA3_L1 SetFlag 9 1");
    EXPECT_EQ(b3[boosterCalls + 1], "TalvekA3_L1 SetFlag 8 0");
}

TEST_F(CoreWorld, RealChildrenStandOnThePad) {
    // No recorder children are set up here, so the elements are the real ones, and the core must
    // still stand at its height within a millimetre after a second of simulation.
    Load(CoreBlock());
    CoreStage* core = Core();
    ASSERT_NE(core->PadBlockElement(), nullptr);
    for (int i = 0; i < 4; ++i) ASSERT_NE(core->BoosterElement(i), nullptr) << i;
    world->runFor(1.0);
    EXPECT_NEAR(core->GetAltitude(), 33.68, 1e-3);
    EXPECT_EQ(core->PadBlockElement()->GetValue(ElementCode(ElementParam::MaxThrust)), 0.0);
}

// ---- module entry points ---------------------------------------------------------------------------------

TEST_F(CoreWorld, ModuleKeepsItsBitmapsAndVessels) {
    // Two cores share the module's one set of bitmaps, and both must be in its vessel list.
    Load(CoreBlock("  STAGESTATUS 3\n") + CoreBlock("  STAGESTATUS 3\n", "L2"));
    EXPECT_EQ(CoreVessels().size(), 2u);
    struct Size {
        LONG w, h;
    };
    // Sizes are listed by bitmap slot, so a change in the order of the slots has to be made here
    // too.
    const Size sizes[CoreBitmapCount] = {{2040, 255}, {2040, 255}, {41, 41}, {41, 41}, {41, 41}, {41, 41},
                                         {41, 18},    {41, 18},    {41, 18}, {41, 18}, {41, 18}, {41, 18}};
    for (int i = 0; i < CoreBitmapCount; ++i) {
        ASSERT_NE(CoreBitmaps[i], nullptr) << "slot " << i;
        BITMAP bm{};
        ASSERT_NE(GetObjectA(CoreBitmaps[i], sizeof bm, &bm), 0) << "slot " << i;
        EXPECT_EQ(bm.bmWidth, sizes[i].w) << "slot " << i;
        EXPECT_EQ(bm.bmHeight, sizes[i].h) << "slot " << i;
    }
    // Destroying the world must empty the vessel list and set every bitmap slot back to null; a
    // handle left behind would be stale.
    world.reset();
    EXPECT_EQ(CoreVessels().size(), 0u);
    for (int i = 0; i < CoreBitmapCount; ++i) EXPECT_EQ(CoreBitmaps[i], nullptr) << "slot " << i;
}

TEST_F(CoreWorld, ShippedScenariosHoldALauncherOnItsPad) {
    const std::vector<std::string> stack = {"L1",          "TalvekZ_L1",  "TalvekA1_L1",
                                            "TalvekA2_L1", "TalvekA3_L1", "TalvekA4_L1"};
    for (const char* file : {"CorePad.scn", "CorePadSaved.scn"}) {
        world = std::make_unique<hl::HostWorld>();
        ASSERT_TRUE(world->loadScenarioFile(file)) << file << ": " << world->lastError();
        // The comparison includes the order of the vessels, so a shipped file that lists the stack
        // differently fails here.
        EXPECT_EQ(world->vesselNames(), stack) << file;
        CoreStage* core = Core();
        EXPECT_EQ(core->GetAttachmentStatus(core->padBlockAttachment), world->vessel("TalvekZ_L1")) << file;
        world->runFor(1.0);
        EXPECT_NEAR(core->GetAltitude(), 33.68, 1e-3) << file;
    }
}

// The core's head-up display on the recorded drawing calls, its stage picture, the sensed acceleration and
// the picture's blinking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "launcher/core/core_stage.h"
#include "launcher/core/tests/ui_fixture.h"

namespace {

using uitest::PadWorld;
using Image = hl::HostWorld::Image;
using DrawCall = hl::HostWorld::DrawCall;

const DrawCall* FindText(const Image& image, const std::string& prefix) {
    for (const DrawCall& c : image.calls)
        if (c.op == "text" && c.text.rfind(prefix, 0) == 0) return &c;
    return nullptr;
}

std::vector<const DrawCall*> Ops(const Image& image, const std::string& op) {
    std::vector<const DrawCall*> out;
    for (const DrawCall& c : image.calls)
        if (c.op == op) out.push_back(&c);
    return out;
}

class Hud : public PadWorld {};

TEST_F(Hud, IdleCoreOnTheStandardDisplay) {
    Load();
    world->step();
    if (Dialog()) {
        ASSERT_TRUE(world->pressClose(Dialog()));
    }
    const Image image = world->drawHud(1024, 768);
    // x0 8, y0 142, line height 18; no status lines while idle.
    EXPECT_EQ(FindText(image, "G-factor"), nullptr);
    EXPECT_EQ(FindText(image, "AUTOPILOT"), nullptr);
    const DrawCall* core = FindText(image, "CORE:");
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->x, 8);
    EXPECT_EQ(core->y, 250);
    EXPECT_EQ(core->font, "Arial");
    EXPECT_EQ(core->fontHeight, 18);
    EXPECT_EQ(core->fontWeight, 700);
    const DrawCall* boosters = FindText(image, "BOOSTERS:");
    ASSERT_NE(boosters, nullptr);
    EXPECT_EQ(boosters->y, 142 + 9 * 18 + 16);

    // Four gauges w3 = 341 wide and L + 4 high.
    const auto rects = Ops(image, "rect");
    ASSERT_EQ(rects.size(), 4u);
    const int tops[] = {142 + 7 * 18, 142 + 8 * 18 + 6, 142 + 10 * 18 + 16, 142 + 11 * 18 + 22};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rects[i]->dst.left, 8);
        EXPECT_EQ(rects[i]->dst.top, tops[i]);
        EXPECT_EQ(rects[i]->dst.right, 8 + 341);
        EXPECT_EQ(rects[i]->dst.bottom, tops[i] + 22);
    }
    const DrawCall* fuel = FindText(image, "FUEL");
    ASSERT_NE(fuel, nullptr);
    EXPECT_EQ(fuel->fontWeight, 400);
    EXPECT_EQ(fuel->colour, RGB(0, 255, 0));

    // The hint, centred, in the text colour times 150/255.
    const DrawCall* hint = FindText(image, "[Ctrl+space] - open control dialog");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->x, 512);
    EXPECT_EQ(hint->y, 768 - 4 * 18);
    EXPECT_EQ(hint->colour, RGB(0, 150, 0));
    EXPECT_EQ(hint->align, static_cast<UINT>(TA_CENTER | TA_TOP));

    // Nothing left behind: fonts, brushes and bitmaps freed.
    EXPECT_EQ(image.objectsBefore, image.objectsAfter);
    EXPECT_TRUE(world->faults().empty());
}

TEST_F(Hud, StagePictureThroughItsMaskKeepingFourToThree) {
    struct Case {
        int width, height;
        RECT box;  // the drawn area
    };
    // 4:3: the box 675..1016 x 142..416 is narrower than 4:3, so the height is cut to 255.
    // 16:9: s = 1.3832 x 9 / 16; the box is wider than 4:3, so the width is 4/3 of its height at its left
    // edge.
    const Case cases[] = {{1024, 768, {675, 142, 675 + 341, 142 + 255}},
                          {1280, 720, {1280 - 426 - 10, 103, 1280 - 426 - 10 + 266, 103 + 200}}};
    Load();
    world->step();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const Image image = world->drawHud(c.width, c.height);
        const auto stretches = Ops(image, "stretch");
        ASSERT_EQ(stretches.size(), 3u);
        const int ids[] = {115, 117, 115};
        const DWORD rops[] = {SRCINVERT, SRCAND, SRCINVERT};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(stretches[i]->bitmapModule, "TalvekC");
            EXPECT_EQ(stretches[i]->bitmapId, ids[i]);
            EXPECT_EQ(stretches[i]->rop, rops[i]);
            EXPECT_EQ(stretches[i]->src.left, 0);  // frame 0: on the pad with a payload
            EXPECT_EQ(stretches[i]->src.right - stretches[i]->src.left, 340);
            EXPECT_EQ(stretches[i]->dst.right - stretches[i]->dst.left, c.box.right - c.box.left);
            EXPECT_EQ(stretches[i]->dst.bottom - stretches[i]->dst.top, c.box.bottom - c.box.top);
        }
        const auto blts = Ops(image, "blt");
        ASSERT_EQ(blts.size(), 2u);
        EXPECT_EQ(blts[1]->dst.left, c.box.left);
        EXPECT_EQ(blts[1]->dst.top, c.box.top);
        EXPECT_EQ(blts[1]->dst.right, c.box.right);
        EXPECT_EQ(blts[1]->dst.bottom, c.box.bottom);
        // Where the mask is white the black display stays black; the launcher itself is drawn.
        EXPECT_EQ(image.pixel(c.box.left + 1, c.box.top + 1), RGB(0, 0, 0));
        int lit = 0;
        for (int y = c.box.top; y < c.box.bottom; ++y)
            for (int x = c.box.left; x < c.box.right; ++x) lit += image.pixel(x, y) != RGB(0, 0, 0);
        EXPECT_GT(lit, 500);
        EXPECT_EQ(image.objectsBefore, image.objectsAfter);
    }
}

TEST_F(Hud, GaugesFillAndPercent) {
    Load();
    world->step();
    CoreStage* core = Core();
    core->coreFuelFraction = 1.0;
    core->serviceData.coreLevelA = 0.999;
    const Image image = world->drawHud(1024, 768);
    const auto fills = Ops(image, "fill");
    ASSERT_GE(fills.size(), 2u);
    // Fraction 1 fills to 2 px from the right edge, in the halved text colour.
    EXPECT_EQ(fills[0]->dst.left, 10);
    EXPECT_EQ(fills[0]->dst.right, 8 + 341 - 2);
    EXPECT_EQ(fills[0]->dst.bottom, 142 + 7 * 18 + 22 - 2);
    EXPECT_EQ(fills[0]->colour, RGB(0, 127, 0));
    EXPECT_EQ(fills[1]->dst.right, 10 + static_cast<int>(337 * 0.999));
    std::vector<std::string> texts = image.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "100%"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "99%"), texts.end());
}

TEST_F(Hud, LaunchErrorAndMessageDuringTheAbortWait) {
    Load(uitest::WithoutPayload());
    world->step();
    ASSERT_EQ(world->pressKey(OAPI_KEY_S), 1);
    world->step();
    ASSERT_EQ(Core()->prestartStatus, PrestartStatus::AbortWait);
    const Image image = world->drawHud(1024, 768);
    const DrawCall* error = FindText(image, "ERROR: NO PAYLOAD PRESENT");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->x, 13);
    EXPECT_EQ(error->y, 142 + 18);
    EXPECT_EQ(error->colour, RGB(255, 0, 0));
    // The message line holds the message alone, at the picture's left above it.
    const DrawCall* message = FindText(image, "ABORT LAUNCH");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text, "ABORT LAUNCH");
    EXPECT_EQ(message->x, 675 + 5);
    EXPECT_EQ(message->y, 142 - 18);
    const DrawCall* autopilot = FindText(image, "AUTOPILOT");
    ASSERT_NE(autopilot, nullptr);
    EXPECT_EQ(autopilot->colour, RGB(0, 255, 0));
}

// A refused arming shows the autopilot's reason during the wait after the abort, and the save keeps it.
TEST_F(Hud, RefusedArmingShowsTheAutopilotsReason) {
    struct Case {
        const char* line;
        const char* reason;
    };
    const Case cases[] = {
        {"  LAUNCHAP_DATA 0 200000.00 40.0000\n", "Invalid desired equatorial inclination"},
        {"  LAUNCHAP_DATA 0 400000.00 51.6000\n", "Invalid desired orbit altitude"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        world = std::make_unique<hl::HostWorld>();
        Load(uitest::WithCoreLines(c.line));
        world->step(2);
        ASSERT_EQ(world->pressKey(OAPI_KEY_S), 1);
        world->step(2);
        ASSERT_EQ(Core()->prestartStatus, PrestartStatus::AbortWait);
        const std::string expected = std::string("AUTOPILOT: off, ERROR: ") + c.reason;
        const Image image = world->drawHud(1024, 768);
        const DrawCall* autopilot = FindText(image, "AUTOPILOT");
        ASSERT_NE(autopilot, nullptr);
        EXPECT_EQ(autopilot->text, expected);
        EXPECT_EQ(std::string(Core()->statusLines[2]), expected);
        EXPECT_NE(world->saveScenario().find(std::string("CUR_AP_MSG ") + c.reason), std::string::npos);
    }
}

TEST_F(Hud, LinesOfALaunchUnderWay) {
    Load(uitest::WithCoreLines("  LAUNCHAP_DATA 0 200000.00 51.6000\n"));
    world->step(2);
    ASSERT_EQ(world->pressKey(OAPI_KEY_S), 1);
    world->step(2);
    const Image image = world->drawHud(1024, 768);
    const DrawCall* autopilot = FindText(image, "AUTOPILOT");
    ASSERT_NE(autopilot, nullptr);
    EXPECT_EQ(autopilot->text, "AUTOPILOT:  alt. 200 km, eq. incl. 51.60 deg");
    EXPECT_EQ(autopilot->y, 142 + 2 * 18);
    const DrawCall* g = FindText(image, "G-factor: ");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->y, 142 + 3 * 18);
    const DrawCall* message = FindText(image, "T-");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text, "T-29 s   PRESTART PROCEDURES");
}

TEST_F(Hud, NoHintWithTheDialogOpenAndNothingAfterGroundImpact) {
    Load();
    world->step();
    Core()->OpenControls();
    ASSERT_NE(Dialog(), nullptr);
    Image image = world->drawHud(1024, 768);
    EXPECT_EQ(FindText(image, "[Ctrl+space]"), nullptr);
    EXPECT_NE(FindText(image, "CORE:"), nullptr);

    Core()->mainStatus = CoreMainStatus::GroundImpact;
    image = world->drawHud(1024, 768);
    EXPECT_TRUE(image.texts().empty());
    EXPECT_TRUE(Ops(image, "stretch").empty());
}

// A core loaded in flight and drawn before its first step shows no acceleration yet.
TEST_F(Hud, AccelerationIsZeroBeforeAnyMeasurement) {
    Load(uitest::WithCoreLines("  MAINSTATUS 4\n  PRESTARTSTATUS 8\n  STAGESTATUS 3\n"));
    const Image image = world->drawHud(1024, 768);
    const DrawCall* g = FindText(image, "G-factor: ");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->text, "G-factor: 0.00");
}

TEST_F(Hud, SensedAccelerationOnThePadAndInFreeFall) {
    Load();
    CoreStage* core = Core();
    AccelerationMeter meter;           // measured here at every step, apart from the core's own
    EXPECT_EQ(meter.GetG(core), 0.0);  // nothing measured
    for (int i = 0; i < 3; ++i) {
        world->step();
        meter.Update(0.02, core);
    }
    // Standing on the pad the stack feels about one g (less the centripetal part of the Earth's turn).
    EXPECT_NEAR(meter.GetG(core), 1.0, 0.01);
    const VECTOR3 local = meter.ComputeAcceleration(core);
    EXPECT_GT(local.z, 9.0);  // along the stack's axis, up from the pad

    // Free on a circular orbit 400 km up: free fall, nothing sensed.
    const double r = 6371010.0 + 400000.0;
    const double v = std::sqrt(3.986004418e14 / r);
    const MATRIX3 identity = _M(1, 0, 0, 0, 1, 0, 0, 0, 1);
    world->recordForces(false);
    ASSERT_TRUE(world->placeFree("L1", _V(r, 0, 0), _V(0, 0, v), identity));
    meter = AccelerationMeter{};
    for (int i = 0; i < 3; ++i) {
        world->step();
        meter.Update(0.02, core);
    }
    EXPECT_LT(meter.GetG(core), 0.01);
}

// The per-step bookkeeping advances the meter and the blinker.
TEST_F(Hud, StepsAdvanceTheMeterAndTheBlinker) {
    Load();
    CoreStage* core = Core();
    world->step(3);
    EXPECT_NEAR(core->accelerationMeter.GetG(core), 1.0, 0.01);
    core->payloadStatus = PayloadStatus::None;
    core->BlinkStagePicture();
    world->runFor(2.1);
    EXPECT_FALSE(core->pictureBlinker.blinking);
    EXPECT_EQ(core->pictureBlinker.VisibleFrame(), 5);
}

TEST(HudPictureBlinker, Laws) {
    HudPictureBlinker b;
    b.ShowNow(0);
    b.Blink(1);
    // Each 0.3 s period: the old frame for its first 0.09 s, the new one for the rest.
    struct Sample {
        double step;
        int frame;
    };
    const Sample samples[] = {{0.05, 0}, {0.05, 1}, {0.15, 1}, {0.06, 0}, {0.05, 0}, {0.05, 1}};
    for (const Sample& s : samples) {
        b.Update(s.step);
        EXPECT_EQ(b.VisibleFrame(), s.frame) << b.phaseTimer;
    }
    // The timed blink ends after 2 s by committing the new frame.
    for (int i = 0; i < 40; ++i) b.Update(0.05);
    EXPECT_FALSE(b.blinking);
    EXPECT_EQ(b.VisibleFrame(), 1);
    EXPECT_EQ(b.restFrame, 1);
}

TEST(HudPictureBlinker, NewBlinkReplacesThePendingOne) {
    HudPictureBlinker b;
    b.ShowNow(0);
    b.Blink(1);
    for (int i = 0; i < 10; ++i) b.Update(0.05);
    b.Blink(2);
    EXPECT_EQ(b.totalTimer, 0.0);
    for (int i = 0; i < 39; ++i) b.Update(0.05);
    EXPECT_TRUE(b.blinking);
    b.Update(0.06);
    EXPECT_FALSE(b.blinking);
    EXPECT_EQ(b.VisibleFrame(), 2);
}

TEST(HudPictureBlinker, ContinuousThenTimedEndsTwoSecondsAfterTheBlink) {
    HudPictureBlinker b;
    b.ShowNow(2);
    b.BlinkContinuous(3);
    for (int i = 0; i < 200; ++i) b.Update(0.05);
    EXPECT_TRUE(b.blinking);
    EXPECT_EQ(b.totalTimer, 0.0);
    b.Blink(4);
    EXPECT_TRUE(b.blinking);
    EXPECT_FALSE(b.continuous);
    for (int i = 0; i < 39; ++i) b.Update(0.05);
    EXPECT_TRUE(b.blinking);
    b.Update(0.06);
    EXPECT_FALSE(b.blinking);
    EXPECT_EQ(b.VisibleFrame(), 4);
}

TEST(HudPictureBlinker, ShowNowDuringATimedBlinkStillCommitsTheNewFrame) {
    HudPictureBlinker b;
    b.Blink(1);
    b.Update(0.1);
    b.ShowNow(5);
    EXPECT_EQ(b.VisibleFrame(), 5);
    EXPECT_TRUE(b.blinking);
    for (int i = 0; i < 25; ++i) b.Update(0.1);
    EXPECT_EQ(b.VisibleFrame(), 1);
}

TEST_F(Hud, StagePictureFrameByStageAndPayload) {
    Load();
    CoreStage* core = Core();
    struct Case {
        int stage;
        PayloadStatus payload;
        int frame;
    };
    const Case cases[] = {
        {1, PayloadStatus::Aboard, 0}, {2, PayloadStatus::Aboard, 1}, {3, PayloadStatus::Separating, 2},
        {3, PayloadStatus::None, 3},   {2, PayloadStatus::None, 4},   {1, PayloadStatus::None, 5},
        {0, PayloadStatus::Unset, 0},  {4, PayloadStatus::None, 0},  // above CoreOnly: unchanged
    };
    for (const Case& c : cases) {
        core->pictureBlinker = HudPictureBlinker{};
        core->stageStatus = static_cast<StageStatus>(c.stage);
        core->payloadStatus = c.payload;
        core->ShowStagePicture();
        EXPECT_EQ(core->pictureBlinker.VisibleFrame(), c.frame) << c.stage << " " << Code(c.payload);
    }
    // A release under way blinks without end toward the payload-less frame of the stage.
    core->pictureBlinker = HudPictureBlinker{};
    core->stageStatus = StageStatus::CoreOnly;
    core->payloadStatus = PayloadStatus::Separating;
    core->BlinkStagePicture();
    EXPECT_TRUE(core->pictureBlinker.continuous);
    EXPECT_EQ(core->pictureBlinker.newFrame, 3);
    core->payloadStatus = PayloadStatus::None;
    core->BlinkStagePicture();
    EXPECT_FALSE(core->pictureBlinker.continuous);
    EXPECT_EQ(core->pictureBlinker.newFrame, 3);
}

}  // namespace

// The default launch seen by its pilot: the display and the controls dialog at T-20 s, T+60 s and after the
// core's cut-off, written as PNG files beside the build's root for a person to look at.
TEST(DefaultLaunchPictures, CountdownAscentAndCutoff) {
    hl::HostWorld world;
    ASSERT_TRUE(world.loadScenarioFile("Launch.scn")) << world.lastError();
    CoreStage* core = world.vesselAs<CoreStage>("L1");
    ASSERT_NE(core, nullptr);
    world.step();
    if (!core->controlsDialog) core->OpenControls();
    ASSERT_EQ(world.pressKey(OAPI_KEY_S), 1);
    const std::string out = std::string(HL_BUILD_ROOT) + "/../core_ui_snapshots/";
    std::filesystem::create_directories(out);
    struct Moment {
        const char* name;
        std::function<bool()> reached;
        const char* clock;
    };
    bool liftedOff = false;
    const Moment moments[] = {
        {"t-20", [&] { return core->missionClock >= -20.5 && core->prestartStatus != PrestartStatus::Idle; },
         "T-20 s"},
        {"t+60",
         [&] {
             liftedOff = liftedOff || core->mainStatus == CoreMainStatus::LiftOff;
             return liftedOff && core->missionClock >= 60.0;
         },
         "T+60 s"},
        {"cutoff", [&] { return core->enginesStatus == EnginesStatus::Cutoff && core->stepTimer >= 2.0; },
         nullptr},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        bool reached = false;
        for (int i = 0; i < 40000 && !reached; ++i) {
            world.step();
            reached = m.reached();
        }
        ASSERT_TRUE(reached);
        const Image hud = world.drawHud(1024, 768);
        EXPECT_TRUE(hl::HostWorld::writePng(hud, out + "hud_" + m.name + ".png"));
        EXPECT_NE(FindText(hud, m.clock ? m.clock : "T+"), nullptr);
        EXPECT_NE(FindText(hud, "CORE:"), nullptr);
        HWND dlg = world.findDialog("TalvekC", 166);
        ASSERT_NE(dlg, nullptr);
        const Image panel = world.dialogSnapshot(dlg);
        EXPECT_GT(panel.width, 0);
        EXPECT_TRUE(hl::HostWorld::writePng(panel, out + "dialog_" + m.name + ".png"));
    }
    EXPECT_TRUE(world.faults().empty());
}

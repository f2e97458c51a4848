// The core's controls dialog, driven as a pilot would: opening, targets, buttons and layouts through a
// launch.
#include <gtest/gtest.h>

#include <string>

#include "launcher/core/core_stage.h"
#include "launcher/core/tests/ui_fixture.h"

namespace {

enum : int {
    Start = 1001,
    Manual = 1011,
    Status = 1012,
    Jettison = 1013,
    AltitudeLabel = 1016,
    Altitude = 1017,
    AltitudeSpin = 1018,
    AltitudeUnit = 1020,
    Inclination = 1021,
    InclinationSpin = 1022,
    InclinationUnit = 1023,
    Azimuth = 1024,
    InclinationBox = 1025,
    AzimuthGroup = 1026,
};

class ControlsDialog : public uitest::PadWorld {
protected:
    // The default launch set-up with its dialog open.
    void LoadOpen() {
        Load(uitest::WithCoreLines("  LAUNCHAP_DATA 0 200000.00 51.6000\n"));
        world->step();
        Core()->OpenControls();
        dlg = Dialog();
        ASSERT_NE(dlg, nullptr);
    }
    hl::HostWorld::ControlInfo Ctl(int id) const { return world->control(dlg, id); }
    int Image(int id) const { return Ctl(id).imageId; }
    bool Visible(int id) const { return Ctl(id).visible; }

    HWND dlg = nullptr;
};

TEST_F(ControlsDialog, OpensAtTheFirstStepWithFocusAndOnCtrlSpace) {
    Load(uitest::WithCoreLines("  LAUNCHAP_DATA 0 200000.00 51.6000\n"));
    EXPECT_EQ(Dialog(), nullptr);  // not before a step
    world->setFocus("P1");
    world->step(3);
    EXPECT_EQ(Dialog(), nullptr);  // not without the focus
    world->setFocus("L1");
    world->step();
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Core()->controlsDialog, Dialog());

    // Closed from its caption, it stays closed across focus changes until Ctrl+Space.
    ASSERT_TRUE(world->pressClose(Dialog()));
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(Core()->controlsDialog, nullptr);
    world->setFocus("P1");
    world->step();
    world->setFocus("L1");
    world->step(2);
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(world->pressKey(OAPI_KEY_SPACE, false, true), 1);
    EXPECT_EQ(Dialog(), nullptr);
    world->step();
    EXPECT_NE(Dialog(), nullptr);
    EXPECT_TRUE(world->faults().empty());
}

TEST_F(ControlsDialog, OpeningAgainKeepsTheOneDialog) {
    LoadOpen();
    Core()->OpenControls();
    EXPECT_EQ(Core()->controlsDialog, dlg);
    EXPECT_EQ(world->openDialogs().size(), 1u);
}

TEST_F(ControlsDialog, IdleLayoutFromTheCore) {
    LoadOpen();
    EXPECT_EQ(world->dialogCaption(dlg), "L1 controls");
    EXPECT_EQ(Ctl(Start).imageModule, "TalvekC");
    EXPECT_EQ(Image(Start), 101);  // lit START
    EXPECT_EQ(Image(Manual), 108);
    EXPECT_EQ(Image(Jettison), 106);
    EXPECT_EQ(Ctl(Altitude).text, "200");
    EXPECT_EQ(Ctl(Altitude).limit, 3u);
    EXPECT_EQ(Ctl(InclinationBox).check, BST_CHECKED);
    EXPECT_EQ(Ctl(Inclination).text, "51.60");
    EXPECT_EQ(Ctl(Inclination).limit, 7u);
    EXPECT_TRUE(Ctl(Inclination).enabled);
    EXPECT_FALSE(Ctl(Azimuth).text.empty());
    EXPECT_FALSE(Visible(Status));
    for (int id : {AltitudeLabel, Altitude, AltitudeSpin, AltitudeUnit, InclinationBox, Inclination,
                   InclinationSpin, InclinationUnit, AzimuthGroup, Azimuth})
        EXPECT_TRUE(Visible(id)) << id;
    EXPECT_EQ(Beeps(), 0u);
}

TEST_F(ControlsDialog, AltitudeTypedAndSpun) {
    LoadOpen();
    ASSERT_TRUE(world->typeText(dlg, Altitude, "400"));
    EXPECT_EQ(Core()->GetTargetAltitudeKm(), 300);
    EXPECT_EQ(Ctl(Altitude).text, "300");
    EXPECT_EQ(Beeps(), 1u);

    struct Case {
        const char* text;
        bool up;
        const char* shown;
        int stored;
        size_t beeps;
    };
    const Case cases[] = {
        {"", true, "", 300, 0},         // an empty field is left alone
        {"150", true, "155", 155, 0},   // up: a negative delta adds the step
        {"150", false, "150", 150, 1},  // 145 is refused: rewritten with the stored value and a beep
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(world->setText(dlg, Altitude, c.text));
        const size_t before = Beeps();
        ASSERT_TRUE(world->spin(dlg, AltitudeSpin, c.up));
        EXPECT_EQ(Ctl(Altitude).text, c.shown);
        EXPECT_EQ(Core()->GetTargetAltitudeKm(), c.stored);
        EXPECT_EQ(Beeps() - before, c.beeps);
    }
}

TEST_F(ControlsDialog, InclinationBoxAndField) {
    LoadOpen();
    ASSERT_TRUE(world->click(dlg, InclinationBox));
    EXPECT_EQ(Ctl(InclinationBox).check, BST_UNCHECKED);
    EXPECT_FALSE(Ctl(Inclination).enabled);
    EXPECT_FALSE(Ctl(InclinationSpin).enabled);
    EXPECT_EQ(Ctl(Inclination).text, "51.60");  // not emptied
    ASSERT_TRUE(world->click(dlg, InclinationBox));
    EXPECT_TRUE(Core()->IsInclinationSet());
    EXPECT_EQ(Ctl(Inclination).text, "90.00");
    EXPECT_TRUE(Ctl(Inclination).enabled);

    ASSERT_TRUE(world->typeText(dlg, Inclination, "60"));
    EXPECT_NEAR(Core()->GetTargetInclinationDeg(), 60.0, 1e-9);
    ASSERT_TRUE(world->spin(dlg, InclinationSpin, true));
    EXPECT_EQ(Ctl(Inclination).text, "65.00");
    EXPECT_NEAR(Core()->GetTargetInclinationDeg(), 65.0, 1e-9);
    // Below the launch latitude the autopilot moves it into reach: rewritten, with a beep.
    ASSERT_TRUE(world->typeText(dlg, Inclination, "10"));
    EXPECT_GT(Core()->GetTargetInclinationDeg(), 45.0);
    EXPECT_NE(Ctl(Inclination).text, "10");
    EXPECT_EQ(Beeps(), 1u);
}

TEST_F(ControlsDialog, HelpAndCancel) {
    LoadOpen();
    ASSERT_TRUE(world->pressHelp(dlg));
    ASSERT_EQ(world->helpRequests().size(), 1u);
    EXPECT_EQ(world->helpRequests()[0].file, "html/vessels/TALVEKproject.chm");
    EXPECT_EQ(world->helpRequests()[0].topic, "TP_cd.htm");
    ASSERT_TRUE(world->pressClose(dlg));
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(Core()->controlsDialog, nullptr);
}

TEST_F(ControlsDialog, ButtonStatesFollowTheCore) {
    Load();
    CoreStage* core = Core();
    struct Case {
        CoreMainStatus main;
        PrestartStatus prestart;
        EnginesStatus engines;
        CoreAutopilotMode mode;
        PayloadStatus payload;
        double abortTimer;
        int start, manual, jettison;
    };
    using M = CoreMainStatus;
    using P = PrestartStatus;
    using E = EnginesStatus;
    const auto A = CoreAutopilotMode::Auto, Mn = CoreAutopilotMode::Manual;
    const auto Ab = PayloadStatus::Aboard, Sep = PayloadStatus::Separating, No = PayloadStatus::None;
    const Case cases[] = {
        {M::OnPad, P::Idle, E::Off, Mn, Ab, 0.0, 1, 0, 0},
        {M::OnPad, P::Idle, E::Off, Mn, Ab, -3.0, 0, 0, 0},
        {M::OnPad, P::Countdown, E::Off, A, Ab, 0.0, 3, 0, 0},
        {M::OnPad, P::Abort, E::Off, Mn, Ab, -15.0, 3, 0, 0},
        {M::OnPad, P::AbortWait, E::Off, Mn, Ab, -10.0, 2, 0, 0},
        {M::Ignition, P::GimbalYawLeft, E::Ignition, A, Ab, 0.0, 2, 0, 0},
        {M::LiftOff, P::Ready, E::FullThrust, A, Ab, 0.0, 2, 0, 0},
        {M::PadClear, P::Ready, E::FullThrust, A, Ab, 0.0, 3, 1, 0},
        {M::Flight, P::Ready, E::Reduced, Mn, Ab, 0.0, 3, 2, 1},
        {M::Flight, P::Ready, E::FinalBurn, A, Sep, 0.0, 3, 1, 2},
        {M::Flight, P::Ready, E::Cutoff, A, No, 0.0, 2, 0, 0},
        {M::GroundImpact, P::Ready, E::Cutoff, Mn, Ab, 0.0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        core->mainStatus = c.main;
        core->prestartStatus = c.prestart;
        core->enginesStatus = c.engines;
        core->autopilotMode = c.mode;
        core->payloadStatus = c.payload;
        core->abortTimer = c.abortTimer;
        SCOPED_TRACE(::testing::Message()
                     << Code(c.main) << " " << Code(c.prestart) << " " << Code(c.engines));
        EXPECT_EQ(core->StartButtonState(), c.start);
        EXPECT_EQ(core->ManualButtonState(), c.manual);
        EXPECT_EQ(core->JettisonButtonState(), c.jettison);
        EXPECT_EQ(core->IsIdle(), c.main == M::OnPad && c.prestart == P::Idle);
    }
}

// From the launch order on the hidden target fields change nothing, whatever reaches them: they show the
// stored targets again.
TEST_F(ControlsDialog, TargetEditsAfterTheLaunchOrderChangeNothing) {
    LoadOpen();
    ASSERT_TRUE(world->typeText(dlg, Inclination, "52"));
    ASSERT_TRUE(world->click(dlg, Start));
    CoreStage* core = Core();
    ASSERT_FALSE(core->IsIdle());
    const double altitude = core->autopilot.targetAltitude;
    const double inclination = core->autopilot.targetInclination;
    const size_t beeps = Beeps();
    auto command = [&](int id, int code) {
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
    };
    ASSERT_TRUE(world->setText(dlg, Altitude, "300"));
    command(Altitude, EN_UPDATE);
    EXPECT_EQ(Ctl(Altitude).text, "200");
    ASSERT_TRUE(world->setText(dlg, Inclination, "98"));
    command(Inclination, EN_UPDATE);
    EXPECT_EQ(Ctl(Inclination).text, "52.00");
    CheckDlgButton(dlg, InclinationBox, BST_UNCHECKED);
    command(InclinationBox, BN_CLICKED);
    EXPECT_EQ(Ctl(InclinationBox).check, BST_CHECKED);
    EXPECT_EQ(core->autopilot.targetAltitude, altitude);
    EXPECT_EQ(core->autopilot.targetInclination, inclination);
    EXPECT_EQ(Beeps(), beeps);
    // Refilling a field notifies the dialog again; the refill must not feed itself.
    EXPECT_TRUE(world->faults().empty());
}

// A flight failure of the autopilot switches the core to manual at the next feed, and the dialog's buttons
// show it at once; the autopilot then steps inactive, its phase and failure standing.
TEST_F(ControlsDialog, AutopilotFailureSwitchesToManual) {
    LoadOpen();
    ASSERT_TRUE(world->click(dlg, Start));
    CoreStage* core = Core();
    LaunchAutopilot& ap = core->autopilot;
    ASSERT_TRUE(StepUntil([&] { return ap.phase == static_cast<int>(AutopilotPhase::TurnToHeading); }, 60));
    ASSERT_EQ(core->mainStatus, CoreMainStatus::PadClear);
    EXPECT_EQ(Image(Manual), 102);  // dark green: automatic
    ap.turnFailAltitude = core->GetAltitude() + 10;
    ASSERT_TRUE(StepUntil([&] { return !ap.IsOk(); }, 10));
    EXPECT_EQ(core->autopilotMode, CoreAutopilotMode::Auto);  // the core sees it at its next feed
    world->step();
    EXPECT_EQ(core->autopilotMode, CoreAutopilotMode::Manual);
    EXPECT_EQ(Image(Manual), 109);  // bright green: manual, refreshed in the same step
    world->step();
    EXPECT_EQ(std::string(core->statusLines[2]), "AUTOPILOT: off, ERROR: Turn to launch heading failure");
    world->step(50);
    EXPECT_EQ(ap.phase, static_cast<int>(AutopilotPhase::TurnToHeading));
    EXPECT_EQ(ap.status, static_cast<int>(AutopilotStatus::TurnFailure));
    EXPECT_EQ(core->autopilotMode, CoreAutopilotMode::Manual);
}

// A launch set up in the dialog, started, switched to manual and its payload released from it.
TEST_F(ControlsDialog, LaunchDrivenFromTheDialog) {
    LoadOpen();
    ASSERT_TRUE(world->typeText(dlg, Altitude, "250"));
    ASSERT_TRUE(world->typeText(dlg, Inclination, "52"));
    world->step();
    ASSERT_TRUE(world->click(dlg, Start));
    CoreStage* core = Core();
    EXPECT_EQ(core->prestartStatus, PrestartStatus::Procedures);
    EXPECT_EQ(core->targetAltitudeKm, 250);
    EXPECT_EQ(Image(Start), 110);  // lit ABORT during the countdown
    EXPECT_TRUE(Visible(Status));
    EXPECT_FALSE(Visible(Altitude));
    world->step();
    EXPECT_EQ(Ctl(Status).text.rfind("T-29 s   altitude = ", 0), 0u) << Ctl(Status).text;
    EXPECT_NE(Ctl(Status).text.find(
                  "\r\nAUTOPILOT: desired orbit altitude 250 km, equatorial inclination 52.00 deg"),
              std::string::npos);

    ASSERT_TRUE(StepUntil([&] { return core->mainStatus == CoreMainStatus::Ignition; }, 30));
    EXPECT_EQ(core->StartButtonState(), 2);  // dim ABORT from ignition until the pad is clear
    EXPECT_EQ(Image(Start), 111);            // refreshed after the countdown's change of state
    EXPECT_EQ(Image(Manual), 108);
    // Lift-off refreshes the buttons too: an image put out of step before it is set right again.
    SendDlgItemMessageA(dlg, Start, BM_SETIMAGE, IMAGE_BITMAP, 0);
    ASSERT_TRUE(StepUntil([&] { return core->mainStatus == CoreMainStatus::LiftOff; }, 30));
    EXPECT_EQ(Image(Start), 111);
    ASSERT_TRUE(StepUntil([&] { return core->mainStatus == CoreMainStatus::PadClear; }, 60));
    EXPECT_EQ(Image(Start), 110);
    EXPECT_EQ(Image(Manual), 102);
    ASSERT_TRUE(StepUntil([&] { return core->mainStatus == CoreMainStatus::Flight; }, 120));
    EXPECT_EQ(Image(Jettison), 103);

    ASSERT_TRUE(world->click(dlg, Manual));
    EXPECT_EQ(core->autopilotMode, CoreAutopilotMode::Manual);
    EXPECT_EQ(Image(Manual), 109);
    ASSERT_TRUE(world->click(dlg, Jettison));
    EXPECT_EQ(core->payloadStatus, PayloadStatus::Separating);
    EXPECT_EQ(Image(Jettison), 107);
    ASSERT_TRUE(StepUntil([&] { return core->payloadStatus == PayloadStatus::None; }, 30));
    EXPECT_EQ(Image(Jettison), 106);
    EXPECT_FALSE(world->exceptionEscaped());
}

// The status control shows the core's status text at every step, whether or not it changed, and a dialog
// opened again is given it at its first step.
TEST_F(ControlsDialog, StatusShownIsTheCoresAtEveryStep) {
    LoadOpen();
    ASSERT_TRUE(world->click(dlg, Start));
    CoreStage* core = Core();
    auto shown = [&] {
        char text[256];
        core->GetStatusText(text);
        return Ctl(Status).text == text;
    };
    for (int i = 0; i < 120; ++i) {
        world->step();
        ASSERT_TRUE(shown()) << i << ": " << Ctl(Status).text;
    }
    ASSERT_TRUE(world->pressClose(dlg));
    world->step();
    Core()->OpenControls();
    dlg = Dialog();
    ASSERT_NE(dlg, nullptr);
    world->step();
    EXPECT_TRUE(shown()) << Ctl(Status).text;
    // A change of target between two steps of the same clock second reaches the dialog.
    core->targetInclinationDeg = 53.0;
    world->step();
    EXPECT_TRUE(shown());
    EXPECT_NE(Ctl(Status).text.find("inclination 53.00 deg"), std::string::npos) << Ctl(Status).text;
}

// Whatever else wrote the status control in between, the next step shows the core's status there again,
// also in steps whose status reads as the one before (the countdown's clock moves once a second).
TEST_F(ControlsDialog, StatusWrittenElsewhereIsReplacedAtTheNextStep) {
    LoadOpen();
    ASSERT_TRUE(world->click(dlg, Start));
    CoreStage* core = Core();
    struct Case {
        const char* name;
        bool (*write)(hl::HostWorld&, HWND);
        bool accepted;
    };
    const Case cases[] = {
        {"set by a program", [](hl::HostWorld& w, HWND d) { return w.setText(d, Status, "elsewhere"); },
         true},
        {"typed (read-only)", [](hl::HostWorld& w, HWND d) { return w.typeText(d, Status, "typed"); }, false},
        {"the layout message",
         [](hl::HostWorld&, HWND d) { return SendMessageA(d, WM_CONTROLS_LAYOUT, 0, 0) == 0; }, true},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 60; ++i) {
            EXPECT_EQ(c.write(*world, dlg), c.accepted) << c.name;
            world->step();
            char text[256];
            core->GetStatusText(text);
            ASSERT_EQ(Ctl(Status).text, text) << c.name << " at step " << i;
        }
    }
}

// A refused launch: the status lines carry the abort and its reason until the wait is over, then the idle
// layout returns.
TEST_F(ControlsDialog, RefusedLaunchAndTheWaitAfterIt) {
    Load(uitest::WithoutPayload());
    world->step();
    Core()->OpenControls();
    dlg = Dialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(world->click(dlg, Start));
    EXPECT_EQ(Image(Start), 110);
    world->step(2);
    EXPECT_EQ(Core()->prestartStatus, PrestartStatus::AbortWait);
    EXPECT_TRUE(Visible(Status));
    EXPECT_EQ(Ctl(Status).text.rfind("ABORT LAUNCH\r\nERROR: NO PAYLOAD PRESENT\r\n", 0), 0u)
        << Ctl(Status).text;
    ASSERT_TRUE(StepUntil([&] { return Core()->prestartStatus == PrestartStatus::Idle; }, 16));
    EXPECT_FALSE(Visible(Status));
    EXPECT_TRUE(Visible(Altitude));
    EXPECT_EQ(Image(Start), 101);
}

// The autopilot page's target changes reach the open dialog.
TEST_F(ControlsDialog, AutopilotPageRefreshesTheDialog) {
    LoadOpen();
    ASSERT_TRUE(world->openEditor("L1"));
    HWND page = world->openEditorPage("Launch autopilot");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(world->typeText(page, 1025, "260"));
    EXPECT_EQ(Ctl(Altitude).text, "260");
}

// A core deleted by the host while its dialog is open takes the dialog with it.
TEST_F(ControlsDialog, DeletedCoreClosesItsDialog) {
    LoadOpen();
    ASSERT_TRUE(oapiDeleteVessel(world->vessel("L1")));
    world->step();
    EXPECT_EQ(world->vessel("L1"), nullptr);
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_FALSE(world->click(dlg, Start));
    world->step();
    EXPECT_FALSE(world->exceptionEscaped());
}

}  // namespace

// A target altitude outside the autopilot's range, loaded from a scenario: the dialog that opens by itself
// shows it and changes nothing (its own fill is no typing), and the launch order refuses it with the
// autopilot's text, with an inclination set or not.
TEST_F(ControlsDialog, LoadedTargetOutsideTheRangeIsKeptAndRefusedAtTheLaunchOrder) {
    struct Case {
        const char* line;
        double altitude;
        const char* shown;
    };
    const Case cases[] = {
        {"  LAUNCHAP_DATA 0 1000000.00 51.6000\n", 1000000.0, "1000"},
        {"  LAUNCHAP_DATA 0 1000000.00 500.0000\n", 1000000.0, "1000"},
        {"  LAUNCHAP_DATA 0 100000.00 51.6000\n", 100000.0, "100"},
        {"  LAUNCHAP_DATA 0 300000.01 500.0000\n", 300000.01, "300"},
        {"  LAUNCHAP_DATA 0 1e9 51.6000\n", 1e9, "1000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        world = std::make_unique<hl::HostWorld>();
        Load(uitest::WithCoreLines(c.line));
        world->step(2);
        dlg = Dialog();
        ASSERT_NE(dlg, nullptr);
        CoreStage* core = Core();
        EXPECT_EQ(core->autopilot.targetAltitude, c.altitude);
        EXPECT_EQ(Ctl(Altitude).text, c.shown);
        EXPECT_EQ(Beeps(), 0u);
        // A refresh fills the fields again, with the same result.
        core->RefreshControlsAll();
        EXPECT_EQ(core->autopilot.targetAltitude, c.altitude);
        EXPECT_EQ(Beeps(), 0u);

        ASSERT_TRUE(world->click(dlg, Start));
        EXPECT_STREQ(core->autopilot.GetStatusText(), "Invalid desired orbit altitude");
        EXPECT_EQ(core->prestartStatus, PrestartStatus::Abort);
        EXPECT_EQ(core->autopilotMode, CoreAutopilotMode::Manual);
        EXPECT_EQ(core->autopilot.targetAltitude, c.altitude);
        world->step(20);
        EXPECT_EQ(core->mainStatus, CoreMainStatus::OnPad);
        EXPECT_TRUE(world->faults().empty()) << world->faults()[0].text;
    }
}

// The toolkit in the host stand-in: closed-loop turns, the controller's host interplay,
// the version resource of a module, a page driven as a person would, and the fuel gauge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "hl/hostworld.h"
#include "tk_test_ids.h"
#include "tk_test_vessel.h"
#include "toolkit/attitude_controller.h"
#include "toolkit/module_version.h"
#include "toolkit/page_protocol.h"

// Runs the toolkit from end to end in a simulated host: turns flown by the vessel's controller,
// single controller updates, module version data, the vessel set, the settings page and the fuel
// gauge. The fixture writes the vessel class files, a test loads scenario text, and the loaded
// vessel is then reached by name through the host world. Turns step the host and watch the motion
// that results, while the controller tests call Update directly and compare its outputs. Page
// tests act on controls and then read back field, vessel value and beeps. Gauge tests set the
// gauge, draw one display, and inspect the recorded calls and pixels.
extern "C" const WORD* TkOtherModuleVersion();
// Belongs to the second test module, whose vessels share a scenario with ours in the tests of
// separation.
extern "C" HINSTANCE TkOtherModuleInstance();

namespace {

constexpr double Deg = AttitudeController::Degree;

// Gives a ship entry in orbit with zero position, velocity and attitude, so vrot is the one part
// of its motion a test chooses. The entry ends with a newline, which lets several be joined with
// +.
std::string FreeVessel(const std::string& name, const std::string& cls, const std::string& vrot = "0 0 0") {
    return name + ":" + cls + "\n  STATUS Orbiting\n  RPOS 0 0 0\n  RVEL 0 0 0\n  AROT 0 0 0\n  VROT " + vrot +
           "\nEND\n";
}

// Wraps ship entries into a complete scenario. The closing END_SHIPS is added straight after
// ships, so that text must end with a newline. A test whose vessel is not called T1 passes the
// focus as well.
std::string Scenario(const std::string& world, const std::string& ships, const std::string& focus = "T1") {
    return "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\n  WORLD " + world +
           "\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship " + focus + "\nEND_FOCUS\nBEGIN_SHIPS\n" + ships + "END_SHIPS\n";
}

class ToolkitWorld : public ::testing::Test {
protected:
    // Ties each vessel class to the module that implements it. It runs before the test body, so
    // the files are there when a scenario first names a class.
    void SetUp() override {
        world.writeFile("Config/Vessels/TkTestVessel.cfg", "Module = TkTestVessel\n");
        world.writeFile("Config/Vessels/TkOtherVessel.cfg", "Module = TkOtherVessel\n");
    }
    // The assertion returns from this helper only, so after a failed load the calling test still
    // goes on to its next line. The host's error text is added to the failure message.
    void Load(const std::string& text) { ASSERT_TRUE(world.loadScenario(text)) << world.lastError(); }
    TkTestVessel* Test(const std::string& name = "T1") { return world.vesselAs<TkTestVessel>(name); }

    // The test framework makes a new fixture object per test, so modes, events, beeps and faults
    // do not carry over from one test to the next.
    hl::HostWorld world;
};

// ---------------------------------------------------------------------------------------------------
// Closed loop: a 90-degree error on each axis in turn.

struct TurnCase {
    // Used as an index into three-element vectors and into the names in TurnName: 0 pitch, 1 yaw,
    // 2 bank.
    int axis;
    double warp;
};

class ClosedLoopTurn : public ToolkitWorld, public ::testing::WithParamInterface<TurnCase> {};

// The loop counts simulated time, so runs at warp 1 and at warp 100 cover the same 120 s of
// flight. The rate is checked after every step, and the final attitude and rate once at the end. A
// 90-degree turn at 5 degrees per second needs at least 18 s, so there is ample time to come to
// rest.
TEST_P(ClosedLoopTurn, TurnsAtNoMoreThanTheRateLimitAndRestsInsideTheDeadband) {
    const TurnCase k = GetParam();
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    TkTestVessel* v = Test();
    ASSERT_NE(v, nullptr);
    const double maxRate = 5 * Deg;
    // Set before the controller is activated, so the limit holds from the first controlled step.
    v->Controller().SetMaxRate({maxRate, maxRate, maxRate});
    VECTOR3 target{0, 0, 0};
    target[k.axis] = 90 * Deg;
    v->SetTarget(target);
    v->SetActive(true);
    world.setTimeAcceleration(k.warp);

    const double duration = 120.0;
    double peak = 0;
    bool movedToward = false;
    while (world.simTime() < duration) {
        world.step();
        VECTOR3 w;
        v->GetAngularVel(w);
        // The peak serves the failure message below, to show how fast the vessel got if it never
        // moved as expected.
        peak = std::fmax(peak, std::fabs(w[k.axis]));
        // Compares the signed rate with 2.5 degrees per second, so turning backwards does not
        // satisfy it.
        if (w[k.axis] > 0.5 * maxRate) movedToward = true;
        // The margin allows up to 5.1 degrees per second. Being an ASSERT, it stops at the first
        // breach and reports the time.
        ASSERT_LE(std::fabs(w[k.axis]), maxRate * 1.02) << "t = " << world.simTime();
    }
    EXPECT_TRUE(movedToward) << "peak rate " << peak;
    const VECTOR3 angles = v->AttitudeAngles();
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(std::fabs(angles[i] - target[i]), v->Controller().angleDeadband()) << "axis " << i;
    VECTOR3 w;
    v->GetAngularVel(w);
    // The length covers three axes, so drift picked up across the commanded axis also counts.
    EXPECT_LT(length(w), 0.01 * Deg);
}

std::string TurnName(const ::testing::TestParamInfo<TurnCase>& info) {
    const char* const axes[] = {"Pitch", "Yaw", "Bank"};
    // The framework accepts letters, digits and underscores in test names, and to_string on a
    // double would add a decimal point. The cast gives names such as YawAtWarp100. Two warps that
    // differ only after the point would produce a duplicate name.
    return std::string(axes[info.param.axis]) + "AtWarp" + std::to_string(static_cast<int>(info.param.warp));
}

// Three axes at two warps give six runs of the turn, each reported under its own name.
INSTANTIATE_TEST_SUITE_P(AxesAndWarps, ClosedLoopTurn,
                         ::testing::Values(TurnCase{0, 1}, TurnCase{1, 1}, TurnCase{2, 1}, TurnCase{0, 100},
                                           TurnCase{1, 100}, TurnCase{2, 100}),
                         TurnName);

// ---------------------------------------------------------------------------------------------------
// The controller's host queries and navigation modes, with a controller of the test's own.

class ControllerOnVessel : public ToolkitWorld {
protected:
    // Makes a controller apart from the one inside the vessel, which stays inactive in these
    // tests. Load must come first because the handle of T1 is looked up here. The limits repeat
    // the vessel's constants: 2 * 100 N * 2 m = 400 N m on each axis.
    AttitudeController Make() {
        AttitudeController c(world.vessel("T1"));
        c.SetPMI({TkTestVessel::Pmi, TkTestVessel::Pmi, TkTestVessel::Pmi});
        c.SetMaxTorque({TkTestVessel::MaxTorque, TkTestVessel::MaxTorque, TkTestVessel::MaxTorque});
        return c;
    }
    // Asks the host and not the controller, so it shows what really happened to the mode.
    bool Mode(int m) { return world.iface("T1")->GetNavmodeState(m); }
};

TEST_F(ControllerOnVessel, ActiveSwitchesEveryModeOffAutomaticModesFirst) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    world.setNavmode("T1", 3, true);
    world.setNavmode("T1", 1, true);
    AttitudeController c = Make();
    c.Update(0.02, true);
    EXPECT_FALSE(Mode(3));
    EXPECT_FALSE(Mode(1));
    // When the host records mode changes, mode 3 goes before mode 1.
    std::vector<std::string> changes;
    for (const auto& e : world.events())
        if (e.kind.find("navmode") != std::string::npos) changes.push_back(e.text);
    if (changes.size() >= 4) {
        const auto off3 = std::find_if(changes.begin(), changes.end(),
                                       [](const std::string& t) { return t.find('3') != std::string::npos && t.find("off") != std::string::npos; });
        const auto off1 = std::find_if(changes.begin(), changes.end(),
                                       [](const std::string& t) { return t.find('1') != std::string::npos && t.find("off") != std::string::npos; });
        EXPECT_LT(off3 - changes.begin(), off1 - changes.begin());
    }
}

// Spin and errors are present on three axes, so zero levels can be put down to the inactive flag
// and not to a lack of work. When suppression is asked for, modes 2 to 7 go off even though the
// controller is inactive, and mode 1 is spared.
TEST_F(ControllerOnVessel, InactiveTouchesNoModeUnlessAsked) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel", "1 2 3")));
    for (int m = 1; m <= 7; ++m) world.setNavmode("T1", m, true);
    AttitudeController c = Make();
    c.SetErrors({1, 1, 1});
    c.Update(0.02, false);
    for (int m = 1; m <= 7; ++m) EXPECT_TRUE(Mode(m)) << m;
    for (double l : c.levels()) EXPECT_EQ(l, 0.0);

    c.SetSuppressNavmodes(true);
    c.Update(0.02, false);
    EXPECT_TRUE(Mode(1));
    for (int m = 2; m <= 7; ++m) EXPECT_FALSE(Mode(m)) << m;
}

// The vessel starts with a positive pitch rate and mode 1 on. The assist takes over the damping
// while the controller is otherwise inactive, with a target rate of zero, and leaves the mode on
// for as long as there is rotation.
TEST_F(ControllerOnVessel, KillRotationAssistDampsAtFullLevelThenSwitchesTheModeOff) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel", "2 0 0")));
    world.setNavmode("T1", 1, true);
    AttitudeController c = Make();
    c.SetKillrotAssist(true);
    c.Update(0.02, false);
    EXPECT_TRUE(Mode(1));
    EXPECT_EQ(c.levelCap(), 1.0);
    EXPECT_EQ(c.targetRate().x, 0.0);
    // Group 1 turns the pitch down and group 0 up, so against a positive rate the first must fire
    // and the second stay silent.
    EXPECT_GT(c.levels()[1], 0.0);  // pitch down against the rate
    EXPECT_EQ(c.levels()[0], 0.0);

    // Stops the rotation directly instead of stepping the host, so the next Update finds the
    // damping finished.
    world.iface("T1")->SetAngularVel({0, 0, 0});
    c.Update(0.02, false);
    EXPECT_FALSE(Mode(1));
    for (double l : c.levels()) EXPECT_EQ(l, 0.0);
    EXPECT_EQ(c.levelCap(), 1.0);  // stays until the next active step
    c.Update(0.02, true);
    // An active Update puts the cap back to the controller's own maximum, so the raised cap does
    // not leak into normal control.
    EXPECT_EQ(c.levelCap(), c.maxLevel());
}

// The error stays set for both updates while the offset counts for the first alone. It lowers that
// torque by 30, so the second comes out 30 higher. A caller that wants a lasting offset has to set
// it before each Update.
TEST_F(ControllerOnVessel, TorqueOffsetActsOnOneUpdateOnly) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    AttitudeController c = Make();
    c.SetErrors({1, 0, 0});
    c.SetTorqueOffset({30, 0, 0});
    c.Update(0.02, true);
    const double first = c.torque().x;
    c.Update(0.02, true);
    EXPECT_NEAR(c.torque().x - first, 30.0, 1e-9);
}

// The limit itself still belongs to the ordinary law: warp 20.0 uses TargetRate and 20.0001 uses
// AcceleratedTargetRate. The expected numbers come from the controller's own public functions, so
// the test pins which law is chosen and how its result becomes torque.
TEST_F(ControllerOnVessel, AcceleratedLawStartsJustAboveTwenty) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel", "0.5 0 0")));
    struct Case {
        double warp;
        bool accelerated;
    } cases[] = {{20.0, false}, {20.0001, true}};
    for (const auto& k : cases) {
        world.setTimeAcceleration(k.warp);
        AttitudeController c = Make();
        // Keeps the inertia from being adjusted, so the torque formula below rests on a fixed
        // value.
        c.SetAdaptiveInertia(false);
        c.SetErrors({0.5, 0, 0});
        c.Update(0.02, true);
        EXPECT_EQ(c.timeAcceleration(), k.warp);
        const double w = c.angularVelocity().x;
        const double e = 0.5;
        const double target = k.accelerated ? c.AcceleratedTargetRate(e, 0, w, 0.04, c.rateLimit().x)
                                            : c.TargetRate(e, 0, c.rateLimit().x);
        // Time over which the rate gap is to be closed. The accelerated law takes 0.04 s, double
        // the 0.02 s step, and the ordinary law the response time.
        const double T = k.accelerated ? 0.04 : c.responseTime();
        EXPECT_DOUBLE_EQ(c.targetRate().x, target) << k.warp;
        // Torque is inertia times the needed change in rate, divided by that time. It equals the
        // controller's figure only while the torque limit and other corrections do not step in.
        EXPECT_DOUBLE_EQ(c.torque().x, c.inertia().x * (target - w) / T) << k.warp;
    }
}

// A landed vessel does not turn freely under its thrusters, so its motion says nothing about its
// inertia. The estimate must stay at mass times 4, even after an update that commanded thrust.
TEST_F(ControllerOnVessel, AdaptiveInertiaOnALandedVesselKeepsMassTimesPmi) {
    Load(Scenario("earth", "T1:TkTestVessel\n  STATUS Landed Earth\n  POS 10 20\n  HEADING 0\nEND\n"));
    AttitudeController c = Make();
    c.SetErrors({1, 0, 0});
    c.Update(0.02, true);
    // Without thrust from the first Update, the second would have nothing to adapt to and the
    // final check would pass for the wrong reason.
    ASSERT_GT(c.levels()[1], 0.0);
    c.Update(0.02, true);
    const double mass = world.iface("T1")->GetMass();
    EXPECT_DOUBLE_EQ(c.inertia().x, mass * TkTestVessel::Pmi);
}

// ---------------------------------------------------------------------------------------------------
// Version resource of a module.

TEST_F(ToolkitWorld, ModuleVersionComesFromTheModulesOwnResource) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel") + FreeVessel("O1", "TkOtherVessel")));
    const WORD* own = TkTestModuleVersion();
    EXPECT_EQ(own[0], 3);
    EXPECT_EQ(own[1], 2);
    EXPECT_EQ(own[2], 1);
    EXPECT_EQ(own[3], 1);
    // The second module has no version data, and its four numbers must read zero instead of
    // showing ours.
    const WORD* other = TkOtherModuleVersion();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(other[i], 0) << i;

    ModuleVersionInfo info;
    EXPECT_TRUE(info.Load(TkTestModuleInstance()));
    EXPECT_EQ(info.language(), 0x0419);
    EXPECT_EQ(info.codePage(), 0x04B0);
    char description[64];
    // The size goes along with the buffer; the expected text of 19 characters and its terminator
    // fit easily in 64.
    EXPECT_TRUE(info.QueryString("FileDescription", description, sizeof description));
    EXPECT_STREQ(description, "Toolkit test vessel");

    ModuleVersionInfo none;
    // A failed Load must leave the object in a state where queries answer false.
    EXPECT_FALSE(none.Load(TkOtherModuleInstance()));
    WORD v[4] = {7, 7, 7, 7};
    EXPECT_FALSE(none.GetProductVersion(&v[0], &v[1], &v[2], &v[3]));
}

// ---------------------------------------------------------------------------------------------------
// Module vessel set: another module's vessel never passes as ours.

TEST_F(ToolkitWorld, ModuleVesselSetKnowsOnlyItsOwnObjects) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel") + FreeVessel("O1", "TkOtherVessel")));
    EXPECT_EQ(TkTestVesselCount(), 1u);
    ModuleVesselSet<TkTestVessel> set;
    TkTestVessel* t1 = Test();
    set.Add(t1);
    EXPECT_EQ(set.Find(world.iface("T1")), t1);
    EXPECT_EQ(set.Find(world.iface("O1")), nullptr);
    EXPECT_EQ(set.FindHandle(world.vessel("O1")), nullptr);
    EXPECT_EQ(set.FindHandle(nullptr), nullptr);
    // Removing a vessel that is not in the set gives nullptr and changes nothing, as the
    // successful removal on the next line confirms.
    EXPECT_EQ(set.Remove(world.iface("O1")), nullptr);
    EXPECT_EQ(set.Remove(world.iface("T1")), t1);
    EXPECT_TRUE(set.empty());
}

// ---------------------------------------------------------------------------------------------------
// A page on the protocol, driven as a person would.

class PageTest : public ToolkitWorld {
protected:
    // Opens the editor on the vessel and then the page with this module's label. An editor that
    // does not open yields nullptr, which the tests assert against before going on.
    HWND Open(const std::string& vesselName = "T1") {
        if (!world.openEditor(vesselName)) return nullptr;
        return world.openEditorPage(TkPageLabel);
    }
    std::string Text(HWND page, int id) { return world.control(page, id).text; }
    // Counts from the start of the test, so a check compares two readings.
    size_t Beeps() { return world.beeps().size(); }
};

// Opening the page must fill it from the vessel without any input: the version of this module, the
// vessel's name in the title, and the starting value 50 with one decimal.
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

// The rows share one vessel, so the stored value runs on from row to row. The empty entry and
// "100.03" both expect the 100 that the clamped "150" left behind, so the order of the table
// matters.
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
        {"75", 75.0, nullptr, false},
        {"150", 100.0, "100.0", true},
        {"", 100.0, nullptr, false},        // emptied: nothing
        {"100.03", 100.0, nullptr, false},  // within the tolerance: not passed on
        {"-4", 0.0, "0.0", true},
        {"  12.5kg", 12.5, nullptr, false},
    };
    for (const auto& k : cases) {
        const size_t before = Beeps();
        ASSERT_TRUE(world.typeText(page, IDC_TK_VALUE, k.typed)) << k.typed;
        EXPECT_DOUBLE_EQ(v->GetValue(), k.stored) << k.typed;
        // Accepted text stays exactly as typed; only a clamped value is written back, as "100.0"
        // or "0.0".
        EXPECT_EQ(Text(page, IDC_TK_VALUE), k.field ? k.field : k.typed) << k.typed;
        EXPECT_EQ(Beeps() - before, k.beep ? 1u : 0u) << k.typed;
        if (k.beep) {
            EXPECT_EQ(world.beeps().back().type, 0xFFFFFFFFu);
        }
    }
}

// Fine steps are 1 and coarse steps 10, so the value goes 50, 51, 41, 51, 61. A step edits the
// field, and the field's change then stores the value, so arrows and typing share one range check.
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
    // The step gives 105, which the field's check brings back to 100 and announces once.
    ASSERT_TRUE(world.spin(page, IDC_TK_COARSE, true));
    EXPECT_DOUBLE_EQ(v->GetValue(), 100.0);
    EXPECT_EQ(Text(page, IDC_TK_VALUE), "100.0");
    EXPECT_EQ(Beeps() - before, 1u);
    // An empty field: nothing.
    ASSERT_TRUE(world.typeText(page, IDC_TK_VALUE, ""));
    // An empty field gives the arrow no starting number, so the text stays empty and the vessel
    // keeps 100.
    ASSERT_TRUE(world.spin(page, IDC_TK_FINE, true));
    EXPECT_EQ(Text(page, IDC_TK_VALUE), "");
    EXPECT_DOUBLE_EQ(v->GetValue(), 100.0);
}

// Clicks twice, so that both switching on and switching off are seen to reach the vessel.
TEST_F(PageTest, CheckBoxPassesItsState) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(world.click(page, IDC_TK_ARMED));
    EXPECT_TRUE(Test()->GetArmed());
    ASSERT_TRUE(world.click(page, IDC_TK_ARMED));
    EXPECT_FALSE(Test()->GetArmed());
}

TEST_F(PageTest, HelpRequestNamesTheFileAndTopic) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel")));
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(world.editorHelp());
    const auto help = world.helpRequests();
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].file, TkHelpFile);
    EXPECT_EQ(help[0].topic, TkHelpTopic);
    // The contents path is derived from the help file: its base name with .hhc, placed inside the
    // .chm.
    EXPECT_EQ(help[0].toc, "html/vessels/TkTest.chm::/TkTest.hhc");
    EXPECT_EQ(help[0].index, "");
}

// The page is already open when the editor stops replying, so the vessel has to be requested
// afresh for each input. Without it, an entry of 150 is neither stored nor clamped with a beep,
// and the check box does not reach the vessel.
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
    world.setEditorAnswersGetVessel(true);
    // The page recovers as soon as the editor replies again; it does not have to be reopened.
    EXPECT_EQ(RequestPageVesselHandle(page), world.vessel("T1"));
}

// A start message that carries another module's vessel is refused with 0. The field still reads
// "33", not "33.0", which shows that the page was not filled again from either vessel.
TEST_F(PageTest, AnotherModulesVesselChangesNothing) {
    Load(Scenario("empty", FreeVessel("T1", "TkTestVessel") + FreeVessel("O1", "TkOtherVessel")));
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    world.typeText(page, IDC_TK_VALUE, "33");
    EXPECT_EQ(TkTestPageProc(page, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(world.vessel("O1"))), 0);
    EXPECT_EQ(Text(page, PageTitleText), "T1 settings");
    EXPECT_EQ(Text(page, IDC_TK_VALUE), "33");
    EXPECT_DOUBLE_EQ(Test()->GetValue(), 33.0);
    EXPECT_TRUE(world.faults().empty());
}

// The 255-character name alone exceeds the title's limit of 127, so " settings" does not appear at
// all. The intact version text shows that the cut title did not spill over.
TEST_F(PageTest, LongVesselNameIsCutInTheTitle) {
    const std::string name(255, 'N');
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
    // The gauge has to be set before the drawing, which reads it from the vessel. T1 must be
    // loaded.
    hl::HostWorld::Image Draw(const TkTestVessel::Gauge& g) {
        Test()->SetGauge(g);
        return world.drawHud("T1", 400, 300);
    }
    static const hl::HostWorld::DrawCall* Find(const hl::HostWorld::Image& img, const std::string& op, int nth = 0) {
        // Counts matching calls only, since nth is not touched when the operation differs. For
        // example, "text" with 1 passes over the label and returns the percentage. The pointer
        // refers to an entry of img, so the image must outlive it.
        for (const auto& c : img.calls)
            if (c.op == op && nth-- == 0) return &c;
        return nullptr;
    }
};

// The rows keep the box fixed and vary the fill. The inner height is 21, so at 0.5 the top lies 2
// + 10.5 = 12.5 below y, cut to 12. At 0 it lies 23 below, on the bottom edge at 43. Cutting also
// turns 0.999 into 99%, so 100% is kept for a full tank.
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
        // The frame starts seven tenths of the width to the right of x: 10 + 140 = 150.
        EXPECT_EQ(frame->dst.left, 150);
        EXPECT_EQ(frame->dst.right, 180);
        EXPECT_EQ(frame->dst.top, 20);
        EXPECT_EQ(frame->dst.bottom, 45);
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
        // Drawing must give back the graphics objects it creates, or the count would grow with
        // each frame drawn.
        EXPECT_EQ(img.objectsBefore, img.objectsAfter);
        // Inside the bar, below the percentage text, the fill colour shows when the bar covers it.
        if (k.fraction == 1.0) {
            EXPECT_EQ(img.pixel(160, 41), RGB(0, 127, 0));
        }
        if (k.fraction == 0.0) {
            // With no fill, the background has to show at a point the full bar would cover.
            EXPECT_EQ(img.pixel(160, 41), RGB(0, 0, 0));
        }
    }
}

// A width below 10 makes the layout's unit zero in whole-number division. The frame then closes up
// at x = 10 and the percentage lands there too, without negative sizes.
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

// The label may be longer than the text buffer takes. 255 characters plus 11 for the mass make
// 266, which is kept whole; 400 are cut to 287, so the mass is gone. The later percentage must
// still come out right.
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

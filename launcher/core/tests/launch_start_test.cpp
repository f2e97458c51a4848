// Launch order, its checks and the launch abort; the keys; the prestart countdown at its times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sequence_fixture.h"

using seqtest::LaunchSetup;
using seqtest::LaunchWorld;

namespace {

std::string Line(const CoreStage* core, int i) { return core->statusLines[i]; }

TEST_F(LaunchWorld, GoodPayloadStartsTheCountdown) {
    LoadAndStart();
    CoreStage* core = Core();
    EXPECT_EQ(core->prestartStatus, PrestartStatus::Procedures);
    EXPECT_EQ(core->autopilotMode, CoreAutopilotMode::Auto);
    EXPECT_EQ(core->missionClock, -30.0);
    EXPECT_EQ(core->flightStatus, FlightStatus::Nominal);
    EXPECT_STREQ(core->rocketError, "");
    EXPECT_NEAR(core->serviceData.padAltitude, 5.68 + 28.0, 0.01);
    EXPECT_EQ(core->targetAltitudeKm, 200);
    EXPECT_NEAR(core->targetInclinationDeg, 51.6, 1e-9);
    world->step();
    world->step();
    EXPECT_EQ(Line(core, 0), "T-29 s   altitude = 0.00 km   airspeed = 0 m/s   PRESTART PROCEDURES");
    EXPECT_EQ(Line(core, 2), "AUTOPILOT: desired orbit altitude 200 km, equatorial inclination 51.60 deg");
    EXPECT_EQ(core->dumpLevel, 1.0);
}

TEST_F(LaunchWorld, FailedChecksAbortTheLaunchWithTheirText) {
    struct Case {
        const char* name;
        double payloadMass;
        double inclinationDeg;  // 0: the reachable 51.6 set by the fixture
        double altitude;        // 0: 200 km
        const char* rocketError;
        const char* autopilotError;  // empty: the autopilot armed
    };
    const Case cases[] = {
        {"no payload", 0, 0, 0, "ERROR: NO PAYLOAD PRESENT", ""},
        {"1 kg too light", 21999, 0, 0, "ERROR: TOO LIGHT PAYLOAD", ""},
        {"too heavy", 1000000, 0, 0, "ERROR: TOO HEAVY PAYLOAD", ""},
        {"unreachable inclination", 30000, 40.0, 0, "", "Invalid desired equatorial inclination"},
        {"altitude out of range", 30000, 0, 400000, "", "Invalid desired orbit altitude"},
        {"both failures", 0, 40.0, 0, "ERROR: NO PAYLOAD PRESENT", "Invalid desired equatorial inclination"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world = std::make_unique<hl::HostWorld>();
        LaunchSetup s;
        s.payloadMass = c.payloadMass;
        Load(s);
        world->step(2);
        CoreStage* core = Core();
        core->SetTargetInclinationDeg(51.6);
        // Values the setters would not take, as a loaded autopilot line can hold them.
        if (c.inclinationDeg > 0) core->autopilot.targetInclination = c.inclinationDeg * 0.017453292519943278;
        if (c.altitude > 0) core->autopilot.targetAltitude = c.altitude;
        EXPECT_EQ(world->pressKey(OAPI_KEY_S), 1);
        EXPECT_EQ(core->prestartStatus, PrestartStatus::Abort);
        EXPECT_EQ(core->flightStatus, FlightStatus::Aborted);
        EXPECT_EQ(core->autopilotMode, CoreAutopilotMode::Manual);
        EXPECT_EQ(core->abortTimer, -15.0);
        EXPECT_EQ(core->missionClock, 0.0);
        EXPECT_STREQ(core->rocketError, c.rocketError);
        EXPECT_STREQ(core->messager.standingText, "ABORT LAUNCH");
        const bool apFailed = c.autopilotError[0] != '\0';
        EXPECT_EQ(core->autopilot.IsOk(), !apFailed);
        if (apFailed) {
            EXPECT_STREQ(core->autopilot.GetStatusText(), c.autopilotError);
        }
        world->step();
        EXPECT_EQ(core->prestartStatus, PrestartStatus::AbortWait);
        EXPECT_EQ(core->enginesStatus, EnginesStatus::Off);
        world->step();  // the lines of the wait from the step after
        EXPECT_EQ(Line(core, 0), "ABORT LAUNCH");
        EXPECT_EQ(Line(core, 1), c.rocketError);
        if (apFailed) {
            EXPECT_EQ(Line(core, 2), std::string("AUTOPILOT: off, ERROR: ") + c.autopilotError);
        }
    }
}

// A core saved on the pad reads back its inclination as it stood: not set (the marker, or no inclination at
// all), or the minimum that the display's prediction set. Each launch from the reloaded core is armed and
// lifts off.
TEST_F(LaunchWorld, PadSavedTargetsArmAfterReloading) {
    struct Case {
        const char* name;
        const char* line;  // the autopilot line of the loaded core; empty: none
        bool predict;      // the display predicts the azimuth before the save
    };
    const Case cases[] = {
        {"no inclination on the line", "  LAUNCHAP_DATA 0 200000.00\n", false},
        {"the marker", "  LAUNCHAP_DATA 0 200000.00 500.0000\n", false},
        {"saved before S, no inclination set", "", false},
        {"saved after the display's prediction", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world = std::make_unique<hl::HostWorld>();
        LaunchSetup s;
        s.coreLines = c.line;
        Load(s);
        world->step(2);
        if (c.predict) {
            char text[64];
            Core()->FormatLaunchAzimuth(text, sizeof text);
            ASSERT_STREQ(text, "90.00 deg");
        }
        Reload();
        world->step(2);
        ASSERT_EQ(world->pressKey(OAPI_KEY_S), 1);
        CoreStage* core = Core();
        EXPECT_EQ(core->prestartStatus, PrestartStatus::Procedures);
        EXPECT_TRUE(core->autopilot.IsOk()) << core->autopilot.GetStatusText();
        EXPECT_NEAR(core->autopilot.targetInclination, 45.6 * 0.017453292519943278, 1e-6);
        EXPECT_TRUE(StepUntil([core] { return core->mainStatus == CoreMainStatus::LiftOff; }, 40.0));
    }
}

TEST_F(LaunchWorld, ThrustToWeightOfExactly1Point25Passes) {
    Load();
    world->step(2);
    CoreStage* core = Core();
    VESSEL* booster = world->iface("TalvekA1_L1");
    ASSERT_NE(booster, nullptr);
    const double chamber = booster->GetThrusterMax(booster->GetThrusterHandleByIndex(0));
    const double thrust = 16.0 * chamber + 4.0 * core->GetThrusterMax(core->engines[0]);
    const double padMass = oapiGetMass(core->hPadBlock);
    // Payload mass that makes the ratio exactly 1.25, then 1 kg more.
    const double massNow = core->GetMass() - padMass;
    const double limitMass = thrust / (1.25 * 9.81);
    VESSEL* payload = world->iface("P1");
    const double atLimit = payload->GetEmptyMass() + (limitMass - massNow);
    payload->SetEmptyMass(atLimit);
    world->step();
    EXPECT_NEAR(core->GetMass() - padMass, limitMass, 1e-6);
    EXPECT_TRUE(core->HasLiftoffThrust());
    payload->SetEmptyMass(atLimit + 1.0);
    world->step();
    EXPECT_FALSE(core->HasLiftoffThrust());
    EXPECT_FALSE(core->CheckPayload());
    EXPECT_STREQ(core->rocketError, "ERROR: TOO HEAVY PAYLOAD");
}

TEST_F(LaunchWorld, WithoutBoosterOneTheLaunchIsTooHeavy) {
    LaunchSetup s;
    s.coreLines = "  STAGESTATUS 3\n";
    Load(s);
    world->step(2);
    EXPECT_EQ(world->pressKey(OAPI_KEY_S), 1);
    EXPECT_STREQ(Core()->rocketError, "ERROR: TOO HEAVY PAYLOAD");
    EXPECT_EQ(Core()->prestartStatus, PrestartStatus::Abort);
}

TEST_F(LaunchWorld, LaunchAbortWaitsFifteenSecondsAndReturnsToIdle) {
    LaunchSetup s;
    s.payloadMass = 0;
    Load(s);
    world->step(2);
    world->pressKey(OAPI_KEY_S);
    CoreStage* core = Core();
    world->step();
    EXPECT_EQ(TowerCodes(), (std::vector<int>{0, 1}));
    EXPECT_EQ(core->dumpLevel, 0.0);
    // Start during the wait does nothing but clear the texts.
    world->pressKey(OAPI_KEY_S);
    EXPECT_EQ(core->prestartStatus, PrestartStatus::AbortWait);
    EXPECT_STREQ(core->rocketError, "");
    ASSERT_TRUE(StepUntil([&] { return core->prestartStatus == PrestartStatus::Idle; }, 20.0));
    EXPECT_GT(core->abortTimer, 0.0);
    EXPECT_LT(core->abortTimer, 0.02 + 1e-9);
    EXPECT_EQ(core->flightStatus, FlightStatus::Nominal);
    EXPECT_EQ(core->autopilotMode, CoreAutopilotMode::Manual);
    EXPECT_EQ(core->autopilot.status, static_cast<int>(AutopilotStatus::Ready));
    EXPECT_EQ(TowerCodes(), (std::vector<int>{0, 1}));
}

TEST_F(LaunchWorld, KeysAreConsumedAsTheyShouldBe) {
    struct Case {
        DWORD key;
        bool shift, ctrl;
        int consumed;
        bool starts;
    };
    const Case cases[] = {
        {OAPI_KEY_S, true, false, 0, false},     {OAPI_KEY_S, false, true, 0, false},
        {OAPI_KEY_SPACE, false, true, 1, false}, {OAPI_KEY_SPACE, false, false, 0, false},
        {OAPI_KEY_J, false, false, 1, false},    {OAPI_KEY_V, false, false, 1, false},
        {OAPI_KEY_S, false, false, 1, true},
    };
    for (const Case& c : cases) {
        world = std::make_unique<hl::HostWorld>();
        Load();
        world->step(2);
        Core()->openDialogRequest = false;
        EXPECT_EQ(world->pressKey(c.key, c.shift, c.ctrl), c.consumed) << c.key << c.shift << c.ctrl;
        EXPECT_EQ(Core()->prestartStatus != PrestartStatus::Idle, c.starts) << c.key << c.shift << c.ctrl;
        EXPECT_EQ(Core()->openDialogRequest, c.key == OAPI_KEY_SPACE && c.ctrl) << c.key;
    }
}

// The countdown from the launch order to lift-off, with the times of each step read on the mission clock
// and the step timer.
TEST_F(LaunchWorld, CountdownRunsItsStepsAtTheirTimes) {
    LoadAndStart();
    CoreStage* core = Core();
    struct Change {
        PrestartStatus state;
        double clock;
    };
    std::vector<Change> changes;
    int readySteps = 0;
    PrestartStatus last = core->prestartStatus;
    double pitchTargetInCheck = 0;
    while (core->mainStatus == CoreMainStatus::OnPad || core->mainStatus == CoreMainStatus::Ignition) {
        world->step();
        ASSERT_LT(world->simTime(), 60.0);
        if (core->prestartStatus != last) {
            changes.push_back({core->prestartStatus, core->missionClock});
            last = core->prestartStatus;
        }
        if (core->prestartStatus == PrestartStatus::GimbalPitchUp)
            pitchTargetInCheck = core->nozzleTargets[0];
        if (core->prestartStatus == PrestartStatus::Ready && core->mainStatus == CoreMainStatus::Ignition)
            ++readySteps;
    }
    const PrestartStatus expected[] = {PrestartStatus::Countdown,     PrestartStatus::Ignition,
                                       PrestartStatus::GimbalPitchUp, PrestartStatus::GimbalPitchDown,
                                       PrestartStatus::GimbalYawLeft, PrestartStatus::GimbalYawRight,
                                       PrestartStatus::Ready};
    ASSERT_EQ(changes.size(), 7u);
    const double at[] = {-25.0, -8.0, -7.0, -6.5, -6.0, -5.5, -5.0};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(changes[i].state, expected[i]) << i;
        EXPECT_NEAR(changes[i].clock, at[i], 0.021) << i;
    }
    EXPECT_NEAR(pitchTargetInCheck, 0.3 * core::MaxGimbalAngle, 1e-12);
    // Tower: 7 once, then 8 at every step after the one that entered Ready, up to the lift-off step.
    const std::vector<int> codes = TowerCodes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes[0], 7);
    EXPECT_EQ(static_cast<int>(codes.size()) - 1, readySteps);
    for (size_t i = 1; i < codes.size(); ++i) EXPECT_EQ(codes[i], 8);
    // Lift-off about 8 s after ignition, when the boosters reach full thrust.
    EXPECT_EQ(core->mainStatus, CoreMainStatus::LiftOff);
    EXPECT_NEAR(world->simTime() - 2 * 0.02 - 22.0, 8.0, 0.5);
    EXPECT_EQ(core->prestartStatus, PrestartStatus::Ready);
}

TEST_F(LaunchWorld, StartDuringTheCountdown) {
    struct Case {
        double clock;
        PrestartStatus after;
    };
    // At T-10 s the launch is aborted; at T-4.5 s (after ignition) the command does nothing.
    const Case cases[] = {{-10.0, PrestartStatus::Abort}, {-4.5, PrestartStatus::Ready}};
    for (const Case& c : cases) {
        world = std::make_unique<hl::HostWorld>();
        LoadAndStart();
        CoreStage* core = Core();
        ASSERT_TRUE(StepUntil([&] { return core->missionClock >= c.clock; }, 40.0));
        const EnginesStatus engines = core->enginesStatus;
        world->pressKey(OAPI_KEY_S);
        EXPECT_EQ(core->prestartStatus, c.after) << c.clock;
        EXPECT_EQ(core->enginesStatus, engines) << c.clock;
        EXPECT_STREQ(core->messager.standingText, c.after == PrestartStatus::Abort ? "ABORT LAUNCH" : "");
        if (c.after == PrestartStatus::Abort) {
            world->step();
            EXPECT_EQ(TowerCodes(), (std::vector<int>{7, 0, 1}));
            EXPECT_EQ(core->enginesStatus, EnginesStatus::Off);
            EXPECT_EQ(core->mainStatus, CoreMainStatus::OnPad);
        }
    }
}

TEST_F(LaunchWorld, TargetDisplayRoundsToWholeKilometres) {
    Load();
    struct Case {
        double altitude;
        int km;
    };
    for (const Case& c : {Case{249600, 250}, Case{249400, 249}, Case{200500, 201}}) {
        Core()->autopilot.SetTargetAltitude(c.altitude);
        Core()->UpdateTargetDisplay();
        EXPECT_EQ(Core()->targetAltitudeKm, c.km) << c.altitude;
    }
}

TEST_F(LaunchWorld, PayloadFactorFallsAbove80Tonnes) {
    struct Case {
        double mass, factor, tolerance;
    };
    const Case cases[] = {
        {30000, 0.9923, 0}, {80000, 0.9923, 0}, {100000, 0.950, 0.001}, {120000, 0.900, 0.001}};
    for (const Case& c : cases) {
        world = std::make_unique<hl::HostWorld>();
        LaunchSetup s;
        s.payloadMass = c.mass;
        Load(s);
        world->step(2);
        EXPECT_NEAR(Core()->PayloadMassFactor(), c.factor, c.tolerance) << c.mass;
    }
}

TEST_F(LaunchWorld, ClockTextCountsInWholeSecondsTowardZero) {
    Load();
    CoreStage* core = Core();
    struct Case {
        double clock;
        const char* text;
    };
    // Beyond the range of int the clock shows the limit; not a number shows 0.
    for (const Case& c :
         {Case{-25.4, "T-25 s"}, Case{-0.5, "T+0 s"}, Case{12.7, "T+12 s"}, Case{0.0, "T+0 s"},
          Case{1e30, "T+2147483647 s"}, Case{-1e30, "T-2147483648 s"}, Case{std::nan(""), "T+0 s"}}) {
        core->missionClock = c.clock;
        core->FormatStatusLines();
        EXPECT_STREQ(core->timerText, c.text) << c.clock;
    }
}

// Values loaded far outside their range count as missing, or are clamped where their range is their own;
// values beyond every range show bounded numbers in the status lines.
TEST_F(LaunchWorld, StatusLinesShowBoundedNumbers) {
    LaunchSetup s;
    s.coreLines = "  T_COUNTER 1e30\n  SERVICEDATA 1e30 0 -1e30 0 0 0 0\n  LAUNCHAP_DATA 0 1e305\n";
    Load(s);
    CoreStage* core = Core();
    EXPECT_EQ(core->missionClock, 0.0);
    EXPECT_EQ(core->serviceData.boosterLevelA, 1.0);
    EXPECT_EQ(core->serviceData.coreLevelA, 0.0);
    EXPECT_EQ(core->GetTargetAltitudeKm(), 200);

    core->missionClock = 1e30;
    core->serviceData.boosterLevelA = 1e30;
    core->serviceData.coreLevelA = -1e30;
    core->autopilot.targetAltitude = 1e305;
    EXPECT_EQ(core->GetTargetAltitudeKm(), 2147483647);
    core->FormatStatusLines();
    EXPECT_EQ(Line(core, 0).rfind("T+2147483647 s   altitude = ", 0), 0u) << Line(core, 0);
    // The booster part is cut to its field of 35 characters.
    EXPECT_EQ(Line(core, 1), "CORE: fuel 0%, thrust -2147483648%   BOOSTERS: fuel 0%, thrust 214748364");
}

// The status lines are written again only when what they show changes: each input, changed alone between
// two writes, shows in the lines and in the joined text.
TEST_F(LaunchWorld, StatusTextFollowsEachOfItsInputs) {
    LoadAndStart();
    world->step(2);
    CoreStage* core = Core();
    struct Case {
        const char* name;
        void (*change)(CoreStage*, hl::HostWorld&);
        int line;
        const char* shows;
    };
    const Case cases[] = {
        {"clock", [](CoreStage* c, hl::HostWorld&) { c->missionClock = -12.2; }, 0, "T-12 s   altitude"},
        {"altitude", [](CoreStage* c, hl::HostWorld&) { c->altitude = c->serviceData.padAltitude + 1234.5; },
         0, "= 1.23 km"},
        {"altitude by 10 m", [](CoreStage* c, hl::HostWorld&) { c->altitude += 10.0; }, 0, "= 1.24 km"},
        {"airspeed",
         [](CoreStage*, hl::HostWorld& w) {
             const hl::HostWorld::PhysView v = w.phys("L1");
             ASSERT_TRUE(w.placeFree("L1", v.pos, v.vel + _V(100.5, 0, 0), v.R));
         },
         0, "airspeed = 100 m/s"},
        {"message", [](CoreStage* c, hl::HostWorld&) { c->messager.ShowTimed("HELLO", 3.0); }, 0,
         "m/s   HELLO"},
        {"standing message", [](CoreStage* c, hl::HostWorld&) { c->messager.temporary = 0; }, 0, "m/s   "},
        {"core fuel", [](CoreStage* c, hl::HostWorld&) { c->coreFuelFraction = 0.42; }, 1, "CORE: fuel 42%"},
        {"core level", [](CoreStage* c, hl::HostWorld&) { c->serviceData.coreLevelA = 0.7; }, 1,
         "thrust 70%   BOOSTERS"},
        {"booster fuel", [](CoreStage* c, hl::HostWorld&) { c->boosterFuelFraction = 0.33; }, 1,
         "BOOSTERS: fuel 33%"},
        {"booster level", [](CoreStage* c, hl::HostWorld&) { c->serviceData.boosterLevelA = 0.5; }, 1,
         "thrust 50%"},
        {"core alone", [](CoreStage* c, hl::HostWorld&) { c->stageStatus = StageStatus::CoreOnly; }, 1,
         "thrust 70%   "},
        {"target altitude", [](CoreStage* c, hl::HostWorld&) { c->targetAltitudeKm = 250; }, 2,
         "altitude 250 km"},
        {"target inclination", [](CoreStage* c, hl::HostWorld&) { c->targetInclinationDeg = 52.0; }, 2,
         "inclination 52.00 deg"},
        {"manual", [](CoreStage* c, hl::HostWorld&) { c->autopilotMode = CoreAutopilotMode::Manual; }, 2,
         "AUTOPILOT: off"},
        {"cut-off", [](CoreStage* c, hl::HostWorld&) { c->enginesStatus = EnginesStatus::Cutoff; }, 2, ""},
    };
    for (const Case& c : cases) {
        c.change(core, *world);
        core->FormatStatusLines();
        const std::string line = Line(core, c.line);
        if (c.shows[0])
            EXPECT_NE(line.find(c.shows), std::string::npos) << c.name << ": " << line;
        else
            EXPECT_EQ(line, "") << c.name;
        char joined[256];
        core->GetStatusText(joined);
        EXPECT_EQ(std::string(joined), Line(core, 0) + "\r\n" + Line(core, 1) + "\r\n" + Line(core, 2))
            << c.name;
    }
    // The message line's end: nothing of the message that went.
    EXPECT_EQ(Line(core, 0).substr(Line(core, 0).size() - 6), "m/s   ");
}

// Through whole flights, the lines and the joined text kept from step to step are those written afresh from
// the same state: a flight to cut-off, and a launch aborted in the countdown through its wait back to idle.
TEST_F(LaunchWorld, StatusTextKeptFromStepToStepIsTheOneWrittenAfresh) {
    struct Case {
        const char* name;
        double abortAtClock;  // above 0: no abort
        double seconds;
    };
    const Case cases[] = {{"flight", 1.0, 560.0}, {"aborted launch", -10.0, 40.0}};
    for (const Case& c : cases) {
        world = std::make_unique<hl::HostWorld>();
        LoadAndStart();
        CoreStage* core = Core();
        bool aborted = false;
        int steps = 0;
        const double end = world->simTime() + c.seconds;
        while (world->simTime() < end) {
            if (!aborted && core->missionClock >= c.abortAtClock) {
                EXPECT_EQ(world->pressKey(OAPI_KEY_S), 1) << c.name;
                aborted = true;
            }
            world->step();
            ++steps;
            // The state left at the end of the step (its messages and codes moved on after the lines were
            // written) through the kept lines, then written afresh; the kept state is put back so that the
            // next step goes on from it.
            core->FormatStatusLines();
            const CoreStage::StatusCache kept = core->statusCache;
            char lines[3][sizeof core->statusLines[0]];
            std::memcpy(lines, core->statusLines, sizeof lines);
            char joined[256];
            core->GetStatusText(joined);
            core->statusCache = CoreStage::StatusCache{};
            core->FormatStatusLines();
            char fresh[256];
            core->GetStatusText(fresh);
            for (int i = 0; i < 3; ++i)
                ASSERT_STREQ(lines[i], core->statusLines[i])
                    << c.name << " line " << i << " at " << world->simTime();
            ASSERT_STREQ(joined, fresh) << c.name << " at " << world->simTime();
            core->statusCache = kept;
        }
        EXPECT_GT(steps, 1000) << c.name;
        if (c.abortAtClock > 0)
            EXPECT_EQ(core->enginesStatus, EnginesStatus::Cutoff) << c.name;
        else
            EXPECT_EQ(core->prestartStatus, PrestartStatus::Idle) << c.name;
    }
}

// The altitude's hundredths taken without the exact decimal expansion read as %.2f writes them, and the
// values where that is not certain are left to it.
TEST(StatusHundredths, ReadAsPrintfRoundsThem) {
    auto printed = [](double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        return std::string(buf);
    };
    auto fast = [](long long n) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%lld.%02lld", n / 100, n % 100);
        return std::string(buf);
    };
    std::vector<double> values = {0.0,   0.004, 0.005, 0.015,        0.125,   0.375,
                                  1.005, 2.675, 0.995, 99.995,       123.456, 999999.99,
                                  1e6,   -0.0,  -0.01, std::nan(""), INFINITY};
    // Values at and next to every half hundredth up to 400 km, and a spread of others.
    for (int k = 0; k < 40000; ++k) {
        const double half = (k + 0.5) / 100.0;
        values.push_back(half);
        values.push_back(std::nextafter(half, 0.0));
        values.push_back(std::nextafter(half, 1e9));
    }
    unsigned long long r = 88172645463325252ull;
    for (int k = 0; k < 200000; ++k) {
        r ^= r << 13, r ^= r >> 7, r ^= r << 17;
        values.push_back(static_cast<double>(r >> 11) * 0x1.0p-53 * std::pow(10.0, static_cast<int>(r % 7)));
    }
    int certain = 0;
    for (double v : values) {
        const long long n = CoreStage::StatusHundredths(v);
        if (n < 0) continue;
        ++certain;
        ASSERT_EQ(fast(n), printed(v)) << std::hexfloat << v;
    }
    EXPECT_GT(certain, 200000);
    EXPECT_EQ(CoreStage::StatusHundredths(-0.01), -1);
    EXPECT_EQ(CoreStage::StatusHundredths(-0.0), -1);
    EXPECT_EQ(CoreStage::StatusHundredths(std::nan("")), -1);
    EXPECT_EQ(CoreStage::StatusHundredths(0.125), -1);  // a tie, exactly
}

}  // namespace

namespace {

// A launch with no inclination aborted and saved keeps the site's lowest inclination, written to four
// decimals (45.600004 as 45.6000): loaded again, the launch order must still start the countdown.
TEST_F(LaunchWorld, LowestInclinationCutBySaveStillLaunches) {
    std::string text = seqtest::LaunchScenario({});
    const std::string pos = "POS 63.3 45.6\n";
    text.replace(text.find(pos), pos.size(), "POS 63.3 45.600004\n");
    LoadText(text);
    world->step(2);
    ASSERT_TRUE(Core()->autopilot.ParseLine("LAUNCHAP_DATA 0 200000.00 45.6000"));
    EXPECT_EQ(world->pressKey(OAPI_KEY_S), 1);
    world->step(2);
    EXPECT_EQ(Core()->prestartStatus, PrestartStatus::Procedures) << Core()->autopilot.GetStatusText();
    EXPECT_EQ(Core()->flightStatus, FlightStatus::Nominal);
}

// The status lines show speeds and clocks as whole numbers: one beyond the range of an int shows the limit
// (its conversion was undefined).
TEST_F(LaunchWorld, StatusLineBoundsAnAbsurdAirspeed) {
    LoadAndStart();
    world->step(2);
    const MATRIX3 unit{1, 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_TRUE(world->placeFree("L1", VECTOR3{7e6, 0, 0}, VECTOR3{0, 1e12, 0}, unit));
    world->step();
    EXPECT_NE(Line(Core(), 0).find("airspeed = 2147483647 m/s"), std::string::npos) << Line(Core(), 0);
}

// A booster class file without its module gives plain vessels of the booster's class: the core must not take
// them for its elements (a cast of such a vessel was undefined).
TEST_F(LaunchWorld, BoosterClassWithoutItsModuleIsNoElement) {
    world->writeFile("Config/Vessels/Talvek/TalvekA.cfg", "Size = 5\n");
    Load();
    world->step(2);
    EXPECT_EQ(world->pressKey(OAPI_KEY_S), 1);
    world->runFor(40);
    EXPECT_FALSE(world->exceptionEscaped());
    EXPECT_TRUE(world->faults().empty()) << world->faults().front().text;
}

}  // namespace

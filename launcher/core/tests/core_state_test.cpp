// The core stage's scenario block and settings operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "core_fixture.h"
#include "tests/support/refused_fields.h"

using coretest::BlockLines;
using coretest::CoreBlock;
using coretest::CoreWorld;
using coretest::CountKey;
using coretest::KeyValue;
using coretest::Landed;

namespace {

// A block in which every key of the core holds a value other than its default.
const char* FullBlock =
    "  HATCH 2 0.2500\n"
    "  MAINSTATUS 4\n"
    "  FLIGHTSTATUS 1\n"
    "  PLSTATUS 2\n"
    "  STAGESTATUS 3\n"
    "  APSTATUS 0\n"
    "  PRESTARTSTATUS 8\n"
    "  ENGINESSTATUS 3\n"
    "  BOOSTERSSTATUS 5\n"
    "  DUMPLEVEL 0.25\n"
    "  G_ELEVATION 12.5\n"
    "  T_COUNTER 123.5\n"
    "  T_MARKER 7.25 1.50\n"
    "  JETTISONSPEED 2.5\n"
    "  JETTISONINT 12\n"
    "  TOWER_NAME Tower7\n"
    "  CUR_ROCKET_ERR ERROR: TOO HEAVY PAYLOAD\n"
    "  CUR_AP_MSG Main phase\n"
    "  REUSABLE_BOOSTERS 0\n"
    "  ALLOW_AUTO_DELETE 1\n"
    "  ALLOW_SEND_FOCUS 0\n"
    "  PITCH_ANGLE 0.0100 -0.0200 0.0300 -0.0400\n"
    "  YAW_ANGLE 0.0500 -0.0600 0.0700 -0.0800\n"
    "  PITCH_PROC 0.1000 0.2000 0.3000 0.4000\n"
    "  YAW_PROC 0.6000 0.7000 0.8000 0.9000\n"
    "  SERVICEDATA 0.7000 0.6000 0.5000 0.4000 1234.5000 5678.2500 42.50\n"
    "  PL_ARMS 1.5000 -10.2500\n"
    "  PL_ARMS -3.0000 -20.0000\n";

// Holds the decoded counterpart of FullBlock, so the two must be edited together. It runs on a
// loaded core, on the same core after a save and reload, and after a repeated non-finite key, so
// it may test only values that FullBlock itself sets.
void ExpectFullState(const CoreStage* c) {
    EXPECT_EQ(c->hatchState, HatchState::Closing);
    EXPECT_DOUBLE_EQ(c->hatchPosition, 0.25);
    EXPECT_EQ(c->mainStatus, CoreMainStatus::Flight);
    EXPECT_EQ(c->flightStatus, FlightStatus::Aborted);
    EXPECT_EQ(c->payloadStatus, PayloadStatus::Separating);
    EXPECT_EQ(c->stageStatus, StageStatus::CoreOnly);
    // Code 0 stands for Auto here and is the non-default one: a refused APSTATUS leaves code 1 in
    // the table of out-of-range values further down.
    EXPECT_EQ(c->autopilotMode, CoreAutopilotMode::Auto);
    EXPECT_EQ(c->prestartStatus, PrestartStatus::Ready);
    EXPECT_EQ(c->enginesStatus, EnginesStatus::Reduced);
    EXPECT_EQ(c->boostersStatus, BoostersStatus::Separated);
    EXPECT_DOUBLE_EQ(c->dumpLevel, 0.25);
    EXPECT_DOUBLE_EQ(c->groundElevation, 12.5);
    EXPECT_DOUBLE_EQ(c->missionClock, 123.5);
    EXPECT_DOUBLE_EQ(c->stepTimer, 7.25);
    EXPECT_DOUBLE_EQ(c->abortTimer, 1.5);
    EXPECT_DOUBLE_EQ(c->jettisonSpeed, 2.5);
    EXPECT_DOUBLE_EQ(c->jettisonInterval, 12.0);
    EXPECT_STREQ(c->towerName, "Tower7");
    EXPECT_STREQ(c->rocketError, "ERROR: TOO HEAVY PAYLOAD");
    EXPECT_STREQ(c->autopilotMessage, "Main phase");
    EXPECT_FALSE(c->reusableBoosters);
    EXPECT_TRUE(c->autoDelete);
    EXPECT_FALSE(c->sendFocus);
    // One array of eight serves two keys: entries 0 to 3 come from PITCH_ANGLE and 4 to 7 from
    // YAW_ANGLE. The states split the same way between PITCH_PROC and YAW_PROC, so -0.06 at index
    // 5 is the second YAW_ANGLE number.
    const double targets[8] = {0.01, -0.02, 0.03, -0.04, 0.05, -0.06, 0.07, -0.08};
    const double states[8] = {0.1, 0.2, 0.3, 0.4, 0.6, 0.7, 0.8, 0.9};
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(c->nozzleTargets[i], targets[i]);
        EXPECT_DOUBLE_EQ(c->nozzleStates[i], states[i]);
    }
    const ServiceData& d = c->serviceData;
    EXPECT_DOUBLE_EQ(d.boosterLevelA, 0.7);
    EXPECT_DOUBLE_EQ(d.boosterLevelB, 0.6);
    EXPECT_DOUBLE_EQ(d.coreLevelA, 0.5);
    EXPECT_DOUBLE_EQ(d.coreLevelB, 0.4);
    EXPECT_DOUBLE_EQ(d.boosterReserve, 1234.5);
    EXPECT_DOUBLE_EQ(d.coreReserve, 5678.25);
    EXPECT_DOUBLE_EQ(d.padAltitude, 42.5);
    // FullBlock has two PL_ARMS lines. They fill records 0 and 1 in the order read, and the third
    // record must stay off because no line reached it.
    EXPECT_TRUE(c->adapters[0].enabled);
    EXPECT_TRUE(c->adapters[1].enabled);
    EXPECT_FALSE(c->adapters[2].enabled);
    // The first number of a PL_ARMS line is the nose position and the second the tail. Checking
    // the nose of one record and the tail of the other catches swapped numbers as well as swapped
    // records.
    EXPECT_DOUBLE_EQ(c->adapters[0].nose, 1.5);
    EXPECT_DOUBLE_EQ(c->adapters[1].tail, -20.0);
}

}  // namespace

// Loads the full block, checks the fields, sends them through a save into a fresh world and checks
// them again. The saved text is then examined by itself, because fields that survive do not show
// that the lines keep their order and number format.
TEST_F(CoreWorld, EveryKeyRoundTripsThroughSaveAndLoad) {
    Load(CoreBlock(FullBlock));
    // Checking before the save separates a reading error from a writing error: if this call fails,
    // the fault lies in the load and not in the saved text.
    ExpectFullState(Core());
    const std::string saved = Reload();
    // The core has to be looked up again, since Reload destroys the old world and a pointer taken
    // before it would dangle.
    ExpectFullState(Core());

    const auto lines = BlockLines(saved, "L1");
    // The order in which the core must write its keys. LAUNCHAP_DATA and MESSAGER_DATA are not in
    // FullBlock and are still expected, so the core writes these two from their defaults.
    const char* order[] = {"HATCH",
                           "MAINSTATUS",
                           "FLIGHTSTATUS",
                           "PLSTATUS",
                           "STAGESTATUS",
                           "APSTATUS",
                           "PRESTARTSTATUS",
                           "ENGINESSTATUS",
                           "BOOSTERSSTATUS",
                           "DUMPLEVEL",
                           "G_ELEVATION",
                           "T_COUNTER",
                           "T_MARKER",
                           "JETTISONSPEED",
                           "JETTISONINT",
                           "TOWER_NAME",
                           "CUR_ROCKET_ERR",
                           "CUR_AP_MSG",
                           "REUSABLE_BOOSTERS",
                           "ALLOW_AUTO_DELETE",
                           "ALLOW_SEND_FOCUS",
                           "PITCH_ANGLE",
                           "YAW_ANGLE",
                           "PITCH_PROC",
                           "YAW_PROC",
                           "SERVICEDATA",
                           "PL_ARMS",
                           "LAUNCHAP_DATA",
                           "MESSAGER_DATA"};
    // Index of the last line found. Each search starts there and not at the top, so a key written
    // before its predecessor is not found again and fails the test. Other lines may stand between
    // the listed ones.
    size_t at = 0;
    for (const char* key : order) {
        // The blank after the key makes this a match of the whole word, so a longer key that
        // begins with the same letters does not count.
        auto it = std::find_if(lines.begin() + at, lines.end(),
                               [&](const std::string& l) { return l.rfind(std::string(key) + " ", 0) == 0; });
        // This must stop the test: with no line found, the iterator is the end, and the keys after
        // it would be searched for in an empty range.
        ASSERT_NE(it, lines.end()) << key << " missing or out of order";
        at = it - lines.begin();
    }
    // These comparisons are on text and fix the number of decimals: four for the hatch, two for
    // the timers, and both kinds within SERVICEDATA. FullBlock gives its numbers with no more
    // decimals than the save writes, so nothing is lost by rounding.
    EXPECT_EQ(KeyValue(lines, "HATCH"), "2 0.2500");
    EXPECT_EQ(KeyValue(lines, "T_MARKER"), "7.25 1.50");
    EXPECT_EQ(KeyValue(lines, "SERVICEDATA"), "0.7000 0.6000 0.5000 0.4000 1234.5000 5678.2500 42.50");
    EXPECT_EQ(KeyValue(lines, "REUSABLE_BOOSTERS"), "0");
    // Only enabled adapters get a line, so the two that FullBlock enabled give two lines.
    EXPECT_EQ(CountKey(lines, "PL_ARMS"), 2);
    EXPECT_EQ(lines.front().rfind("STATUS ", 0), 0u) << "the host's default state comes first";
}

// The block sets none of the three text keys, so their fields are empty. The save must then leave
// the key out altogether, not write a key without a value.
TEST_F(CoreWorld, EmptyTextsAreNotWritten) {
    Load(CoreBlock());
    const auto lines = BlockLines(world->saveScenario(), "L1");
    EXPECT_EQ(CountKey(lines, "TOWER_NAME"), 0);
    EXPECT_EQ(CountKey(lines, "CUR_ROCKET_ERR"), 0);
    EXPECT_EQ(CountKey(lines, "CUR_AP_MSG"), 0);
    EXPECT_EQ(CountKey(lines, "PL_ARMS"), 1);  // adapter 1, enabled for a block without PL_ARMS
}

// A flag key with no number reads as true, 1 reads as true and another number such as 2, 5 or 0
// reads as false. Keys match in upper, lower or mixed case.
TEST_F(CoreWorld, FlagKeysReadOneAsTrueAndNoNumberAsOne) {
    struct Case {
        const char* line;
        bool reusable, autoDelete, sendFocus;
    };
    // Each row sets one flag, and its other two columns show the defaults: reusable true, auto
    // delete false, send focus true. The rows that move a flag off its default tell the most: a
    // bare ALLOW_AUTO_DELETE gives true, and reusable_boosters 2 gives false.
    const Case cases[] = {
        {"REUSABLE_BOOSTERS\n", true, false, true},    {"reusable_boosters 2\n", false, false, true},
        {"REUSABLE_BOOSTERS 0\n", false, false, true}, {"ALLOW_AUTO_DELETE\n", true, true, true},
        {"ALLOW_AUTO_DELETE 5\n", true, false, true},  {"ALLOW_SEND_FOCUS 0\n", true, false, false},
        {"Allow_Send_Focus 1\n", true, false, true},
    };
    for (const Case& c : cases) {
        // A new world for each row keeps a flag set by one row from reaching the next. It also
        // ends the previous core, which is why the pointer is fetched again after the load.
        world = std::make_unique<hl::HostWorld>();
        // Stage status 3 is CoreOnly, so the core loads as a stage without boosters and the case
        // stays small.
        Load(CoreBlock(std::string("  STAGESTATUS 3\n  ") + c.line));
        CoreStage* core = Core();
        EXPECT_EQ(core->reusableBoosters, c.reusable) << c.line;
        EXPECT_EQ(core->autoDelete, c.autoDelete) << c.line;
        EXPECT_EQ(core->sendFocus, c.sendFocus) << c.line;
    }
}

// Loading pulls numbers into 0.1 to 52 for the elevation, 0 to 10 for the speed and 0 to 30 for
// the interval. The interval's lower end differs from the setter's, which is 5: a loaded 2 stays
// 2, while SetJettisonInterval(2) stores 5.
TEST_F(CoreWorld, LoadedValuesClampWhereTheyShould) {
    struct Case {
        const char* lines;
        double elevation, speed, interval;
    };
    const Case cases[] = {
        {"G_ELEVATION 60\nJETTISONSPEED 11\nJETTISONINT 40\n", 52.0, 10.0, 30.0},
        {"G_ELEVATION 0\nJETTISONSPEED -1\nJETTISONINT -3\n", 0.1, 0.0, 0.0},
        {"G_ELEVATION 20\nJETTISONSPEED 3\nJETTISONINT 2\n", 20.0, 3.0, 2.0},  // an interval below 5 stays
    };
    for (const Case& c : cases) {
        world = std::make_unique<hl::HostWorld>();
        Load(CoreBlock(std::string("  STAGESTATUS 3\n") + c.lines));
        CoreStage* core = Core();
        EXPECT_DOUBLE_EQ(core->groundElevation, c.elevation) << c.lines;
        EXPECT_DOUBLE_EQ(core->jettisonSpeed, c.speed) << c.lines;
        EXPECT_DOUBLE_EQ(core->jettisonInterval, c.interval) << c.lines;
        // Stowmaster has its own value for the interval, so the load must hand on the clamped
        // number: for an input of 40 both sides have to show 30.
        EXPECT_DOUBLE_EQ(core->stowmaster.GetJettisonInterval(), c.interval) << c.lines;
    }
}

// A value that is not a number counts as missing: the field keeps what it held (here the full block's value
// or the default), nothing non-finite reaches the host, the pad block or Stowmaster.
TEST_F(CoreWorld, NonFiniteLoadedValuesCountAsMissing) {
    // Most of these lines repeat a key that FullBlock has already set, so "keeps what it held" can
    // be checked against known values: after DUMPLEVEL 0.25 and then DUMPLEVEL nan, the field is
    // still 0.25. MESSAGER_DATA has no earlier line and falls back to its defaults.
    const char* const lines[] = {
        "  G_ELEVATION nan\n",
        "  G_ELEVATION inf\n",
        "  JETTISONSPEED nan\n",
        "  JETTISONINT -inf\n",
        "  SERVICEDATA nan nan nan nan nan nan nan\n",
        "  T_COUNTER nan\n",
        "  T_MARKER nan inf\n",
        "  HATCH 2 nan\n",
        "  DUMPLEVEL nan\n",
        "  PITCH_ANGLE nan nan nan nan\n",
        "  YAW_PROC inf inf inf inf\n",
        "  MESSAGER_DATA 1 nan nan\n",
    };
    for (const char* line : lines) {
        // ExpectFullState reports only its own line numbers. The trace adds the scenario line
        // under test to a failure inside it.
        SCOPED_TRACE(line);
        world = std::make_unique<hl::HostWorld>();
        // The full block first, then the same key once more with a non-finite value.
        Load(CoreBlock(std::string(FullBlock) + line));
        CoreStage* core = Core();
        // ExpectFullState dereferences the pointer, so a null must end the test here.
        ASSERT_NE(core, nullptr);
        ExpectFullState(core);
        EXPECT_TRUE(std::isfinite(core->stowmaster.GetJettisonSpeed()));
        EXPECT_TRUE(std::isfinite(core->stowmaster.GetJettisonInterval()));
        EXPECT_TRUE(std::isfinite(core->messager.timer));
        EXPECT_TRUE(std::isfinite(core->messager.duration));
        // Two steps let the loaded values flow from the core's fields into its calls to the host,
        // where a non-finite argument would be logged as bad-input.
        world->step(2);
        // The first entry is read only when the check fails, since gtest evaluates the streamed
        // message on failure alone. With an empty list, index 0 is not touched.
        EXPECT_TRUE(world->eventsOf("bad-input").empty()) << world->eventsOf("bad-input")[0].text;
    }
    // An adapter line of non-numbers enables the adapter at its default positions.
    world = std::make_unique<hl::HostWorld>();
    // The first line takes record 0 with usable numbers, so the line of non-numbers lands on
    // record 1. That record must be enabled all the same, with the positions of a default
    // PayloadAdapter.
    Load(CoreBlock("  PL_ARMS 1.5 -10.25\n  PL_ARMS nan inf\n"));
    EXPECT_TRUE(Core()->adapters[1].enabled);
    EXPECT_EQ(Core()->adapters[1].nose, PayloadAdapter{}.nose);
    EXPECT_EQ(Core()->adapters[1].tail, PayloadAdapter{}.tail);
}

// A setter returns false when it had to change the value and still stores the nearest allowed one,
// so false does not mean that the old value remains. An elevation of 60 gives false and 52, and
// 7.5 gives true and 7.5.
TEST_F(CoreWorld, SettingsStoreTheClampedValueAndReturnFalse) {
    Load(CoreBlock("  STAGESTATUS 3\n"));
    CoreStage* core = Core();
    // Plain function pointers are enough, because the lambdas capture nothing. The getter reads
    // through the core's public method, so the stored value is checked and not merely the return
    // value.
    struct Case {
        const char* what;
        bool (*set)(CoreStage*, double);
        double (*get)(CoreStage*);
        double value, stored;
        bool ok;
    };
    // The last argument of SetAdapterPosition picks the end: 0 is the nose, with an upper limit of
    // 20, and 1 is the tail, with a lower limit of -21.128. The rows share one core, so their
    // order decides what is left at the end.
    const Case cases[] = {
        {"elevation", [](CoreStage* c, double v) { return c->SetGroundElevation(v); },
         [](CoreStage* c) { return c->GetGroundElevation(); }, 60, 52, false},
        {"elevation", [](CoreStage* c, double v) { return c->SetGroundElevation(v); },
         [](CoreStage* c) { return c->GetGroundElevation(); }, 0.05, 0.1, false},
        {"elevation", [](CoreStage* c, double v) { return c->SetGroundElevation(v); },
         [](CoreStage* c) { return c->GetGroundElevation(); }, 7.5, 7.5, true},
        {"speed", [](CoreStage* c, double v) { return c->SetJettisonSpeed(v); },
         [](CoreStage* c) { return c->GetJettisonSpeed(); }, 12, 10, false},
        {"speed", [](CoreStage* c, double v) { return c->SetJettisonSpeed(v); },
         [](CoreStage* c) { return c->GetJettisonSpeed(); }, -2, 0, false},
        {"interval", [](CoreStage* c, double v) { return c->SetJettisonInterval(v); },
         [](CoreStage* c) { return c->GetJettisonInterval(); }, 2, 5, false},
        {"interval", [](CoreStage* c, double v) { return c->SetJettisonInterval(v); },
         [](CoreStage* c) { return c->GetJettisonInterval(); }, 31, 30, false},
        {"interval", [](CoreStage* c, double v) { return c->SetJettisonInterval(v); },
         [](CoreStage* c) { return c->GetJettisonInterval(); }, 10, 10, true},
        {"nose", [](CoreStage* c, double v) { return c->SetAdapterPosition(2, v, 0); },
         [](CoreStage* c) { return c->GetAdapter(2).nose; }, 25, 20, false},
        {"tail", [](CoreStage* c, double v) { return c->SetAdapterPosition(2, v, 1); },
         [](CoreStage* c) { return c->GetAdapter(2).tail; }, -30, -21.128, false},
        {"tail", [](CoreStage* c, double v) { return c->SetAdapterPosition(2, v, 1); },
         [](CoreStage* c) { return c->GetAdapter(2).tail; }, -5, -5, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.set(core, c.value), c.ok) << c.what << " " << c.value;
        EXPECT_DOUBLE_EQ(c.get(core), c.stored) << c.what << " " << c.value;
    }
    // Stowmaster must hold what the last speed and interval rows left: -2 was clamped to 0, and 10
    // was taken as it was. This shows that the setters pass on the stored value and not the one
    // asked for.
    EXPECT_DOUBLE_EQ(core->stowmaster.GetJettisonSpeed(), 0.0);
    EXPECT_DOUBLE_EQ(core->stowmaster.GetJettisonInterval(), 10.0);
}

TEST_F(CoreWorld, AdaptersEnableAndIndexAtTheirBounds) {
    Load(CoreBlock("  STAGESTATUS 3\n"));
    CoreStage* core = Core();
    // Adapter 0 cannot be switched off: a request with 0 leaves it enabled. Adapter 2 below
    // follows both requests.
    core->EnableAdapter(0, 0);
    EXPECT_TRUE(core->GetAdapter(0).enabled);
    core->EnableAdapter(2, 1);
    EXPECT_TRUE(core->GetAdapter(2).enabled);
    core->EnableAdapter(2, 0);
    EXPECT_FALSE(core->GetAdapter(2).enabled);
    core->SetAdapterPosition(4, 3.0, 0);
    // Reading clamps the index while writing refuses it. Record 4 is the last, so index 9 reads
    // record 4 and finds the 3.0 just set, and index -1 reads record 0.
    EXPECT_DOUBLE_EQ(core->GetAdapter(9).nose, 3.0);
    EXPECT_DOUBLE_EQ(core->GetAdapter(-1).nose, core->GetAdapter(0).nose);
    // Out-of-range indices change nothing.
    core->EnableAdapter(5, 1);
    // A refused index returns false, the same result as a clamped position, so the caller cannot
    // tell the two apart by the return value.
    EXPECT_FALSE(core->SetAdapterPosition(-1, 1.0, 0));
}

TEST_F(CoreWorld, AdapterLinesFillTheRecordsInOrder) {
    Load(CoreBlock("  STAGESTATUS 3\n"));
    CoreStage* core = Core();
    // A block without a PL_ARMS line still leaves adapter 0 enabled and the other four off.
    EXPECT_TRUE(core->GetAdapter(0).enabled);
    for (int i = 1; i < 5; ++i) EXPECT_FALSE(core->GetAdapter(i).enabled);
    // Adapter 2 is enabled while adapter 1 stays off, which leaves a gap for the save to deal
    // with.
    core->EnableAdapter(2, 1);
    core->SetAdapterPosition(2, 4.0, 0);
    // PL_ARMS lines carry no index and disabled adapters are not written, so the gap closes:
    // records 0 and 2 become lines one and two and load as records 0 and 1. The nose of 4.0
    // therefore moves from adapter 2 to adapter 1.
    Reload();
    core = Core();
    EXPECT_TRUE(core->GetAdapter(0).enabled);
    EXPECT_TRUE(core->GetAdapter(1).enabled);
    EXPECT_FALSE(core->GetAdapter(2).enabled);
    EXPECT_DOUBLE_EQ(core->GetAdapter(1).nose, 4.0);

    world = std::make_unique<hl::HostWorld>();
    std::string six = "  STAGESTATUS 3\n";
    // One line more than there are records, with the line's number as its nose position.
    for (int i = 0; i < 6; ++i) six += "  PL_ARMS " + std::to_string(i) + " -21\n";
    Load(CoreBlock(six));
    core = Core();
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(core->GetAdapter(i).enabled);
        // Record i must hold nose i. Had the sixth line overwritten the last record, that one
        // would show 5 instead of 4.
        EXPECT_DOUBLE_EQ(core->GetAdapter(i).nose, i);
    }
    // Positions are clamped on load into the range of the setter.
    world = std::make_unique<hl::HostWorld>();
    // 30 and -40 lie beyond the two limits and become 20 and -21.128, the same values the setter
    // would store.
    Load(CoreBlock("  STAGESTATUS 3\n  PL_ARMS 30 -40\n"));
    EXPECT_DOUBLE_EQ(Core()->GetAdapter(0).nose, 20.0);
    EXPECT_DOUBLE_EQ(Core()->GetAdapter(0).tail, -21.128);
}

// The text keys are read in different ways. TOWER_NAME takes one word, so "Two Words" gives "Two";
// CUR_ROCKET_ERR takes the text with its blanks, up to 79 characters; CUR_AP_MSG without a value
// gives an empty text.
TEST_F(CoreWorld, TextKeysTakeTheirFieldsOnly) {
    const std::string longText(120, 'x');
    Load(CoreBlock("  STAGESTATUS 3\n  tower_name Two Words\n  CUR_ROCKET_ERR " + longText +
                   "\n  CUR_AP_MSG\n"));
    CoreStage* core = Core();
    EXPECT_STREQ(core->towerName, "Two");
    // 120 characters go in and the first 79 remain, so a long line is cut and does not run past
    // the field.
    EXPECT_EQ(std::string(core->rocketError), std::string(79, 'x'));
    EXPECT_STREQ(core->autopilotMessage, "");
}

// The core reads its own keys and has to pass on the rest: the MESSAGER lines to its message
// holder and PRPLEVEL to the host. A line swallowed on the way would leave a tank or a message at
// its default.
TEST_F(CoreWorld, OtherLinesReachTheMessageHolderAndTheHost) {
    Load(
        CoreBlock("  STAGESTATUS 3\n  PRPLEVEL 0:0.5\n  MESSAGER_DATA 1 0.50 3.00\n  MESSAGER_MSG1 HELLO\n"));
    CoreStage* core = Core();
    // Level 0.5 of tank 0 gives 355000, half of a full 710000, which also shows that coreTank is
    // the host's tank 0.
    EXPECT_NEAR(core->GetPropellantMass(core->coreTank), 355000.0, 1e-6);
    char text[Messager::TextSize];
    core->messager.CurrentText(text);
    EXPECT_STREQ(text, "HELLO");
    // No step has run since the load, so the timer still holds the number from the line.
    EXPECT_DOUBLE_EQ(core->messager.timer, 0.5);
}

// The altitude is kept in metres and shown in whole kilometres: 200499 m gives 200 and 200500 m
// gives 201. Setting 250 km must read back as 250, and 400 km is answered with false.
TEST_F(CoreWorld, TargetAltitudeRoundsHalvesUpward) {
    Load(CoreBlock("  STAGESTATUS 3\n"));
    CoreStage* core = Core();
    core->autopilot.targetAltitude = 200499.0;
    EXPECT_EQ(core->GetTargetAltitudeKm(), 200);
    core->autopilot.targetAltitude = 200500.0;
    EXPECT_EQ(core->GetTargetAltitudeKm(), 201);
    EXPECT_TRUE(core->SetTargetAltitudeKm(250));
    EXPECT_EQ(core->GetTargetAltitudeKm(), 250);
    EXPECT_FALSE(core->SetTargetAltitudeKm(400));
}

TEST_F(CoreWorld, TowerIsSelectedOnlyByItsClass) {
    Load(CoreBlock("  STAGESTATUS 3\n") + Landed("T1", "Talvek Tower (TALVEK project)") +
         Landed("P1", "Payload"));
    CoreStage* core = Core();
    // P1 exists but has another class, and Nobody does not exist at all. Both are refused and
    // leave the tower name empty.
    EXPECT_FALSE(core->SelectTower("P1"));
    EXPECT_FALSE(core->SelectTower("Nobody"));
    EXPECT_STREQ(core->towerName, "");
    EXPECT_TRUE(core->SelectTower("T1"));
    EXPECT_STREQ(core->towerName, "T1");
    // The name and the vessel handle must change together: a selection sets both, and ClearTower
    // empties both.
    EXPECT_EQ(core->hTower, world->vessel("T1"));
    // A refused choice leaves the earlier selection in place and does not clear it.
    EXPECT_FALSE(core->SelectTower("P1"));
    EXPECT_STREQ(core->towerName, "T1");
    core->ClearTower();
    EXPECT_STREQ(core->towerName, "");
    EXPECT_EQ(core->hTower, nullptr);
}

// One class check for the tower everywhere: without regard to case, one leading backslash ignored; the
// settings page lists what the core would select and couple.
TEST_F(CoreWorld, TowerClassCheckIsTheSameEverywhere) {
    // The class name is also the file name, so the world needs a configuration under each odd
    // spelling before a vessel of that class can load. In the source text "\\" is one backslash
    // and "\\\\" is two.
    world->writeFile("Config/Vessels/\\talvek tower (talvek PROJECT).cfg", "Module = TalvekTowerStub\n");
    world->writeFile("Config/Vessels/\\\\Talvek Tower (TALVEK project).cfg", "Module = TalvekTowerStub\n");
    // T1 has the plain class name, T2 has one leading backslash and other letter case, and T3 has
    // two backslashes. Only the first two may count as towers.
    Load(CoreBlock("  STAGESTATUS 3\n  TOWER_NAME T2\n") + Landed("T1", "Talvek Tower (TALVEK project)") +
         Landed("T2", "\\talvek tower (talvek PROJECT)") + Landed("T3", "\\\\Talvek Tower (TALVEK project)"));
    CoreStage* core = Core();
    // Both vessels have to exist for the later checks to mean anything: if T3 had failed to load,
    // it would be missing from the list for the wrong reason.
    ASSERT_NE(world->vessel("T2"), nullptr);
    ASSERT_NE(world->vessel("T3"), nullptr);
    // The core's block comes before that of T2, so the name can be turned into a handle only once
    // the other vessels exist.
    EXPECT_EQ(core->hTower, world->vessel("T2"));  // coupled at creation
    std::vector<std::string> names;
    // The result 1 is the place of T2, the tower in use, in the list counted from 0. It is not the
    // number of names, which is two.
    EXPECT_EQ(core->ListTowers(names), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"T1", "T2"}));
    EXPECT_TRUE(core->SelectTower("T1"));
    EXPECT_TRUE(core->SelectTower("T2"));
    EXPECT_FALSE(core->SelectTower("T3"));  // two backslashes
    EXPECT_STREQ(core->towerName, "T2");
}

TEST_F(CoreWorld, PayloadNoticeSetsStatusAndInertia) {
    // Payload status 1 is loaded so that the notice has something to change: a core that already
    // stood at None could not show an effect.
    Load(CoreBlock("  STAGESTATUS 3\n  PLSTATUS 1\n"));
    CoreStage* core = Core();
    core->GetCoreStowmaster().OnPayloadsChanged();  // Stowmaster holds nothing
    EXPECT_EQ(core->payloadStatus, PayloadStatus::None);
    VECTOR3 pmi;
    core->GetPMI(pmi);
    // The inertia is read back through the host's getter, so the check covers what the core handed
    // to the host and not just a field of its own.
    EXPECT_DOUBLE_EQ(pmi.z, 7.62);
    char text[Messager::TextSize];
    core->messager.CurrentText(text);
    EXPECT_STREQ(text, "PAYLOAD SEPARATION");
}

TEST_F(CoreWorld, OutOfRangeStateCodesDoNotBreakTheCore) {
    // The first block goes mostly above the code lists, the second mostly below zero, and the
    // third mixes a low stage code with a high main status. What each code turns into is checked
    // in the later table; here the core only has to keep running.
    const char* blocks[] = {
        "  MAINSTATUS 99\n  STAGESTATUS 7\n  PLSTATUS 9\n  APSTATUS 5\n  ENGINESSTATUS 42\n  BOOSTERSSTATUS -3\n"
        "  HATCH 17 0.5\n  PRESTARTSTATUS 77\n  FLIGHTSTATUS 4\n",
        "  MAINSTATUS -1\n  STAGESTATUS -2\n  PLSTATUS -1\n  APSTATUS -7\n  ENGINESSTATUS -1\n  BOOSTERSSTATUS 6\n"
        "  HATCH -1 2\n  PRESTARTSTATUS -1\n",
        "  STAGESTATUS 0\n  MAINSTATUS 6\n  HATCH 4 -1\n",
    };
    for (const char* b : blocks) {
        world = std::make_unique<hl::HostWorld>();
        Load(CoreBlock(b));
        ASSERT_NE(Core(), nullptr) << b;
        // Stepping and drawing send the loaded codes through the paths that branch on them or look
        // something up by them, which a load alone would not reach.
        world->runFor(1.0);
        world->drawHud();
        const std::string saved = world->saveScenario();
        EXPECT_NE(saved.find("MAINSTATUS"), std::string::npos);
        // This is asked last so that it covers the load, the steps, the drawing and the save
        // together.
        EXPECT_FALSE(world->exceptionEscaped()) << b;
    }
}

// Lift-off is from the pad and never brings back a stage. A loaded state past the pad whose engines still
// ignite with the boosters at full thrust lifts off no more: it keeps its stage (no boosters to take back at
// the next load) and its pose (a core lying on the ground keeps lying, where lifting off gave it the pad's
// points its save did not hold).
TEST_F(CoreWorld, AStatePastThePadDoesNotLiftOffAgain) {
    struct Case {
        const char* lines;
        int mainStatus, stage;
    };
    // Both rows are past the pad, where lift-off would otherwise set the main status and stage
    // anew. The expected numbers equal the loaded ones.
    const Case cases[] = {
        {"  MAINSTATUS 3\n  STAGESTATUS 2\n", 3, 2},
        {"  MAINSTATUS 5\n  STAGESTATUS 3\n", 5, 3},
    };
    const double lying = 4.0;  // the origin above the plane y = -4 of the points on its side
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        world = std::make_unique<hl::HostWorld>();
        Load(CoreBlock(std::string(c.lines) + "  ENGINESSTATUS 1\n  BOOSTERSSTATUS 2\n"));
        ASSERT_NE(Core(), nullptr);
        // Three steps give the engine and booster codes the chance to trigger a lift-off, so an
        // unchanged status afterwards means something.
        world->step(3);
        CoreStage* core = Core();
        EXPECT_EQ(Code(core->mainStatus), c.mainStatus);
        EXPECT_EQ(Code(core->stageStatus), c.stage);
        EXPECT_NEAR(core->GetAltitude(), lying, 1e-6);
        // Counting the vessels before and after the reload reveals a stage that went backwards: a
        // core saved as still having its boosters would create them at the next load, and the
        // count would rise.
        const size_t vessels = world->vesselNames().size();
        Reload();
        EXPECT_EQ(world->vesselNames().size(), vessels);
        EXPECT_NEAR(Core()->GetAltitude(), lying, 1e-6);
    }
    // From the pad it lifts off as ever, releasing the pad block; a stage already without boosters (loaded
    // so) stays without them and creates none at the next load.
    const std::pair<int, int> stages[] = {{1, 2}, {3, 3}};
    // Pairs of the stage loaded and the stage after lift-off. Stage 1 moves on to 2, while 3, the
    // core alone, stays 3 and must not drop back to 2.
    for (const auto& [loaded, flown] : stages) {
        world = std::make_unique<hl::HostWorld>();
        Load(CoreBlock("  MAINSTATUS 1\n  STAGESTATUS " + std::to_string(loaded) +
                       "\n  ENGINESSTATUS 1\n  BOOSTERSSTATUS 2\n"));
        // One step is enough here: main status 1 with engines 1 and boosters 2 goes to LiftOff
        // within it.
        world->step();
        EXPECT_EQ(Core()->mainStatus, CoreMainStatus::LiftOff) << loaded;
        EXPECT_EQ(Code(Core()->stageStatus), flown) << loaded;
        const size_t vessels = world->vesselNames().size();
        Reload();
        EXPECT_EQ(world->vesselNames().size(), vessels) << loaded;
    }
}

namespace {

// Close to the largest double, about 1.8e308, and still finite, so a test for nan and infinity
// alone lets it through. In fixed notation it takes 309 digits before the decimal point, which
// makes it a hard case for the writers too.
constexpr double kHuge = 1e308;

// The core's loaded numbers that the table below checks, as one record.
struct Loaded {
    // The enums are kept as their numeric codes, so the table can compare them with the numbers in
    // the scenario line.
    int hatchState;
    double hatchPosition, dumpLevel, clock, stepTimer, abortTimer;
    double nozzleTargets[8], nozzleStates[8];
    ServiceData data;
    double nose, tail;
    // The index follows the order of the keys: 0 main, 1 flight, 2 payload, 3 stage, 4 autopilot,
    // 5 prestart, 6 engines, 7 boosters.
    int codes[8];  // MAINSTATUS to BOOSTERSSTATUS
};

Loaded Take(const CoreStage* c) {
    // The values are filled in by position, so this list must keep the member order of Loaded. The
    // two empty braces zero the nozzle arrays, which cannot be initialised from other arrays and
    // are copied in the loop below.
    Loaded l{
        Code(c->hatchState),
        c->hatchPosition,
        c->dumpLevel,
        c->missionClock,
        c->stepTimer,
        c->abortTimer,
        {},
        {},
        c->serviceData,
        c->adapters[0].nose,
        c->adapters[0].tail,
        {Code(c->mainStatus), Code(c->flightStatus), Code(c->payloadStatus), Code(c->stageStatus),
         Code(c->autopilotMode), Code(c->prestartStatus), Code(c->enginesStatus), Code(c->boostersStatus)}};
    for (int i = 0; i < 8; ++i) {
        l.nozzleTargets[i] = c->nozzleTargets[i];
        l.nozzleStates[i] = c->nozzleStates[i];
    }
    return l;
}

}  // namespace

// Each kind of key loaded with values no use of it can take: a number outside every range counts as missing,
// a position or level is clamped into its range, a code outside its list counts as missing. The core then
// flies a few steps without a fault or a number that is not finite, and its save is a fixed point.
TEST_F(CoreWorld, LoadedValuesOutOfRangeAreBoundedAndSaveAsTheyLoad) {
    // A row gives the line, a check of the loaded values and the names of the refused fields in
    // the order they are reported. A value that is merely clamped is not a refusal and does not
    // appear in that list.
    struct Case {
        const char* line;
        void (*expect)(const Loaded&);
        std::vector<std::string> refused;
    };
    const Case cases[] = {
        {"HATCH 2 -1e308",
         [](const Loaded& l) {
             // The position is clamped from -1e308 to 0 and the state 2 is accepted, so nothing is
             // refused.
             EXPECT_EQ(l.hatchState, 2);
             EXPECT_EQ(l.hatchPosition, 0.0);
         },
         {}},
        {"HATCH 4 1e308",
         [](const Loaded& l) {
             // Both rules act on one line: code 4 is outside the list and leaves the default 0,
             // while the position is clamped to 1. Only the state is named as refused.
             EXPECT_EQ(l.hatchState, 0);
             EXPECT_EQ(l.hatchPosition, 1.0);
         },
         {"hatch state"}},
        {"HATCH -1 0.25",
         [](const Loaded& l) {
             EXPECT_EQ(l.hatchState, 0);
             EXPECT_EQ(l.hatchPosition, 0.25);
         },
         {"hatch state"}},
        {"DUMPLEVEL 1e308", [](const Loaded& l) { EXPECT_EQ(l.dumpLevel, 1.0); }, {}},
        {"DUMPLEVEL -0.5", [](const Loaded& l) { EXPECT_EQ(l.dumpLevel, 0.0); }, {}},
        {"T_COUNTER 1e308", [](const Loaded& l) { EXPECT_EQ(l.clock, 0.0); }, {"mission clock"}},
        {"T_COUNTER -30.01", [](const Loaded& l) { EXPECT_EQ(l.clock, 0.0); }, {"mission clock"}},
        {"T_COUNTER -30", [](const Loaded& l) { EXPECT_EQ(l.clock, -30.0); }, {}},
        {"T_COUNTER 999999999999", [](const Loaded& l) { EXPECT_EQ(l.clock, 999999999999.0); }, {}},
        {"T_COUNTER 1000000000001", [](const Loaded& l) { EXPECT_EQ(l.clock, 0.0); }, {"mission clock"}},
        {"T_MARKER -0.01 -15.01",
         [](const Loaded& l) {
             // The two timers have different lower limits, 0 for the step timer and -15 for the
             // abort timer. Both numbers lie 0.01 below their limit and count as missing.
             EXPECT_EQ(l.stepTimer, 0.0);
             EXPECT_EQ(l.abortTimer, 0.0);
         },
         {"step timer", "abort timer"}},
        {"T_MARKER 1e308 -15",
         [](const Loaded& l) {
             // The limit itself is allowed: -15 is kept as the abort timer, though the step timer
             // on the same line is refused.
             EXPECT_EQ(l.stepTimer, 0.0);
             EXPECT_EQ(l.abortTimer, -15.0);
         },
         {"step timer"}},
        {"PITCH_ANGLE 1e308 -1e308 0.2443 -0.2443",
         [](const Loaded& l) {
             // Nozzle targets are refused and not clamped, so 1e308 leaves 0 and does not become
             // 0.2443. Each of the four numbers is judged by itself, and the limit is accepted
             // with either sign.
             EXPECT_EQ(l.nozzleTargets[0], 0.0);
             EXPECT_EQ(l.nozzleTargets[1], 0.0);
             EXPECT_EQ(l.nozzleTargets[2], 0.2443);
             EXPECT_EQ(l.nozzleTargets[3], -0.2443);
         },
         {"pitch target 1", "pitch target 2"}},
        {"YAW_ANGLE 0.2444 -0.2444 0 0",
         [](const Loaded& l) {
             // 0.2444 is the nearest step beyond the limit at four decimals, the precision with
             // which the angles are saved.
             EXPECT_EQ(l.nozzleTargets[4], 0.0);
             EXPECT_EQ(l.nozzleTargets[5], 0.0);
         },
         {"yaw target 1", "yaw target 2"}},
        {"ENGINESSTATUS 7\n  PITCH_PROC -1e308 1e308 -0.1 1.1",
         [](const Loaded& l) {
             // Nozzle states, unlike the targets, are clamped into 0 to 1: -0.1 becomes 0 and 1.1
             // becomes 1, with no refusal.
             EXPECT_EQ(l.nozzleStates[0], 0.0);
             EXPECT_EQ(l.nozzleStates[1], 1.0);
             EXPECT_EQ(l.nozzleStates[2], 0.0);
             EXPECT_EQ(l.nozzleStates[3], 1.0);
         },
         {}},
        {"ENGINESSTATUS 7\n  YAW_PROC 2 -2 0.5 1e308",
         [](const Loaded& l) {
             EXPECT_EQ(l.nozzleStates[4], 1.0);
             EXPECT_EQ(l.nozzleStates[7], 1.0);
         },
         {}},
        {"SERVICEDATA 1e308 -1e308 1.5 -0.5 1e308 -1e308 1e308",
         [](const Loaded& l) {
             // SERVICEDATA mixes the two rules: its four levels are clamped into 0 to 1, while the
             // two reserves and the pad altitude are refused and stay 0.
             EXPECT_EQ(l.data.boosterLevelA, 1.0);
             EXPECT_EQ(l.data.boosterLevelB, 0.0);
             EXPECT_EQ(l.data.coreLevelA, 1.0);
             EXPECT_EQ(l.data.coreLevelB, 0.0);
             EXPECT_EQ(l.data.boosterReserve, 0.0);
             EXPECT_EQ(l.data.coreReserve, 0.0);
             EXPECT_EQ(l.data.padAltitude, 0.0);
         },
         {"booster reserve", "core reserve", "pad altitude"}},
        {"SERVICEDATA 0 0 0 0 710000 -710000 1e9",
         [](const Loaded& l) {
             // The limits of the fields refused above: a reserve may reach 710000 with either
             // sign, and the pad altitude may reach 1e9.
             EXPECT_EQ(l.data.boosterReserve, 710000.0);
             EXPECT_EQ(l.data.coreReserve, -710000.0);
             EXPECT_EQ(l.data.padAltitude, 1e9);
         },
         {}},
        {"PL_ARMS 1e308 -1e308",
         [](const Loaded& l) {
             EXPECT_EQ(l.nose, 20.0);
             EXPECT_EQ(l.tail, -21.128);
         },
         {}},
        {"PL_ARMS 20.0001 -21.1281",
         [](const Loaded& l) {
             // Values just past the limits are pulled back by a ten-thousandth, the same rule that
             // brings 1e308 to 20.
             EXPECT_EQ(l.nose, 20.0);
             EXPECT_EQ(l.tail, -21.128);
         },
         {}},
        {"MAINSTATUS 6", [](const Loaded& l) { EXPECT_EQ(l.codes[0], 0); }, {"main status"}},
        {"MAINSTATUS 2147483648", [](const Loaded& l) { EXPECT_EQ(l.codes[0], 0); }, {"main status"}},
        {"FLIGHTSTATUS 2", [](const Loaded& l) { EXPECT_EQ(l.codes[1], 0); }, {"flight status"}},
        {"PLSTATUS -2147483649", [](const Loaded& l) { EXPECT_EQ(l.codes[2], 0); }, {"payload status"}},
        {"STAGESTATUS 4", [](const Loaded& l) { EXPECT_EQ(l.codes[3], 1); }, {"stage status"}},
        {"APSTATUS 2", [](const Loaded& l) { EXPECT_EQ(l.codes[4], 1); }, {"autopilot mode"}},
        {"PRESTARTSTATUS 11", [](const Loaded& l) { EXPECT_EQ(l.codes[5], 0); }, {"prestart status"}},
        {"ENGINESSTATUS 8", [](const Loaded& l) { EXPECT_EQ(l.codes[6], 0); }, {"engines status"}},
        {"BOOSTERSSTATUS 6", [](const Loaded& l) { EXPECT_EQ(l.codes[7], 0); }, {"boosters status"}},
        {"BOOSTERSSTATUS 5", [](const Loaded& l) { EXPECT_EQ(l.codes[7], 5); }, {}},
        {"MESSAGER_DATA 2 1e308 -1",
         [](const Loaded&) {},
         {"message shown", "message timer", "message duration"}},
        {"LAUNCHAP_DATA 7 1e308 1e308 1e308 1e308 1e308 1e308 1e308 1e308 1e308 1e308 1e308 1e308 12",
         [](const Loaded&) {},
         {"autopilot phase", "target altitude", "target inclination", "launch longitude", "launch latitude",
          "launch azimuth", "stabilization altitude", "turn fail altitude", "start altitude", "lock rise",
          "main phase start altitude", "delta-v", "speed ratio", "autopilot status"}},
        {"G_ELEVATION 1e308", [](const Loaded&) {}, {}},
        {"G_ELEVATION inf", [](const Loaded&) {}, {"ground elevation"}},
        {"JETTISONSPEED nan", [](const Loaded&) {}, {"jettison speed"}},
        {"JETTISONINT x", [](const Loaded&) {}, {"jettison interval"}},
        {"REUSABLE_BOOSTERS x", [](const Loaded&) {}, {"reusable boosters"}},
        {"ALLOW_SEND_FOCUS 2", [](const Loaded&) {}, {}},
        {"HATCH x 0.5", [](const Loaded&) {}, {"hatch state", "hatch position"}},
        {"PL_ARMS 1 nan", [](const Loaded& l) { EXPECT_EQ(l.nose, 1.0); }, {"adapter tail arm"}},
        {"LAUNCHAP_DATA 0 200000", [](const Loaded&) {}, {}},
        {"LAUNCHAP_DATA 0 x 1e308", [](const Loaded&) {}, {"target altitude"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        world = std::make_unique<hl::HostWorld>();
        Load(CoreBlock(std::string("  ") + c.line + "\n"));
        CoreStage* core = Core();
        ASSERT_NE(core, nullptr);
        // The loaded values have to be read before the first step, because stepping changes the
        // clock and timers.
        c.expect(Take(core));
        // The message holder and the autopilot keep their defaults.
        EXPECT_EQ(core->messager.temporary, 0);
        // These defaults hold for the rows about the autopilot and the messages too, since their
        // numbers are refused or, like 200000, equal the default.
        EXPECT_EQ(core->messager.timer, -1.0);
        EXPECT_EQ(core->messager.duration, 3.0);
        EXPECT_EQ(core->autopilot.phase, 0);
        EXPECT_EQ(core->autopilot.status, 6);
        EXPECT_EQ(core->autopilot.targetAltitude, 200000.0);
        EXPECT_EQ(core->autopilot.speedRatio, 0.9923);
        EXPECT_EQ(core->autopilot.launchAzimuth, 0.0);
        // The lists are compared in order, so a refusal that is missing, extra or reported out of
        // turn fails the row.
        EXPECT_EQ(scntest::RefusedFields(*world, "L1"), c.refused);
        // A refusal must quote the scenario line as it was written. The rows that pack two keys
        // into one string have an empty refusal list, so this loop does not meet them.
        for (const hl::LogEntry& e : world->eventsOf("scenario-refused"))
            EXPECT_NE(e.text.find(std::string("in scenario line \"") + c.line + "\" not usable, "),
                      std::string::npos)
                << e.text;

        world->step(5);
        const Loaded after = Take(core);
        // Five steps of arithmetic on the loaded values would spread a leftover huge number into
        // an infinity or a nan, and these fields are where it would show.
        for (double v : {after.hatchPosition, after.dumpLevel, after.clock, after.stepTimer, after.abortTimer,
                         after.data.coreReserve, after.data.padAltitude, core->autopilot.deltaV,
                         core->autopilot.targetAltitude, core->messager.timer})
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_TRUE(world->faults().empty()) << scntest::FaultsText(*world);

        // The save is taken after the steps, so it holds values the core worked out as well as
        // loaded ones. Reload saves the same state again and loads it, and the second text is
        // taken with no step between.
        const std::string first = world->saveScenario();
        Reload();
        // What the core writes it must also accept: a refusal here would mean that the save holds
        // a number outside the core's own limits.
        EXPECT_TRUE(world->eventsOf("scenario-refused").empty());
        const std::string second = world->saveScenario();
        EXPECT_EQ(BlockLines(second, "L1"), BlockLines(first, "L1"));
        // TalvekZ_L1, of a class the core creates, has its own block in the save, so the fixed
        // point has to hold there as well.
        EXPECT_EQ(BlockLines(second, "TalvekZ_L1"), BlockLines(first, "TalvekZ_L1"));
    }
}

// The writers write every number whole, also one that no load would give: no buffer cuts it into another
// number or cuts the fields after it.
TEST_F(CoreWorld, SaveLinesAreWrittenWhole) {
    Load(CoreBlock("  STAGESTATUS 3\n"));
    CoreStage* core = Core();
    // The fields are written directly, since the setters and the load would clamp or refuse such
    // numbers before they reached the writers.
    core->hatchPosition = -kHuge;
    for (double& t : core->nozzleTargets) t = kHuge;
    core->adapters[0].nose = -kHuge;
    core->adapters[0].tail = kHuge;
    core->messager.timer = kHuge;
    core->messager.duration = kHuge;
    LaunchAutopilot& ap = core->autopilot;
    // Ten autopilot fields get the huge value. The phase, the target inclination and the speed
    // ratio are left alone, so that small numbers stand between and after the long ones.
    for (double* f : {&ap.targetAltitude, &ap.launchLongitude, &ap.launchLatitude, &ap.launchAzimuth,
                      &ap.stabilizationAltitude, &ap.turnFailAltitude, &ap.startAltitude, &ap.lockRise,
                      &ap.mainPhaseStartAltitude, &ap.deltaV})
        *f = kHuge;
    ap.status = 7;
    const auto lines = BlockLines(world->saveScenario(), "L1");

    // Each value text, split at blanks, reads back as the value written.
    auto numbers = [&](const std::string& key) {
        // The value text is split at blanks and each word converted back. A number cut short would
        // read as another value, and a line cut short would give fewer words.
        std::vector<double> out;
        std::istringstream in(KeyValue(lines, key));
        std::string word;
        while (in >> word) out.push_back(std::strtod(word.c_str(), nullptr));
        return out;
    };
    // The state 0 stands ahead of the position, and the vector comparison also checks that there
    // are just two numbers.
    EXPECT_EQ(numbers("HATCH"), (std::vector<double>{0, -kHuge}));
    EXPECT_EQ(numbers("PITCH_ANGLE"), (std::vector<double>(4, kHuge)));
    EXPECT_EQ(numbers("YAW_ANGLE"), (std::vector<double>(4, kHuge)));
    EXPECT_EQ(numbers("PL_ARMS"), (std::vector<double>{-kHuge, kHuge}));
    EXPECT_EQ(numbers("MESSAGER_DATA"), (std::vector<double>{0, kHuge, kHuge}));
    const std::vector<double> ap14 = numbers("LAUNCHAP_DATA");
    // The count must be right before the entries are indexed. It also shows that the long numbers
    // did not push the last fields off the line.
    ASSERT_EQ(ap14.size(), 14u);
    EXPECT_EQ(ap14[1], kHuge);
    // The speed ratio and the status come after the ten huge numbers, so they are the first to go
    // missing if the line is cut.
    EXPECT_EQ(ap14[12], 0.9923);
    EXPECT_EQ(ap14[13], 7.0);
    // Entries 0 and 2, the phase and the target inclination, are skipped because they were not set
    // to the huge value.
    for (int i : {3, 4, 5, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(ap14[i], kHuge) << i;
}

namespace {

// The saved text with the field-th number (from 0) of the line under key replaced by value; an empty value
// cuts the line after the field before it.
std::string WithField(const std::string& saved, const std::string& key, int field, const std::string& value) {
    // The two blanks before the key and the one after it make this match a whole key at the start
    // of an indented line.
    const size_t at = saved.find("  " + key + " ");
    if (at == std::string::npos) return saved;
    // Skips the two leading blanks, the key and the blank after it: for STEPDATA, with 8 letters,
    // the values begin 11 characters further on.
    const size_t start = at + key.size() + 3;
    const size_t end = saved.find('\n', start);
    std::istringstream in(saved.substr(start, end - start));
    std::vector<std::string> parts;
    for (std::string w; in >> w;) parts.push_back(w);
    // A field the line does not have leaves the text as it was, so a row must name an existing
    // field to have an effect.
    if (field >= static_cast<int>(parts.size())) return saved;
    // With the values "a b c" and field 1, the value "x" gives "a x c" and an empty value gives
    // "a", dropping the field and those after it.
    if (value.empty())
        parts.resize(static_cast<size_t>(field));
    else
        parts[static_cast<size_t>(field)] = value;
    std::string line;
    for (const std::string& p : parts) line += (line.empty() ? "" : " ") + p;
    // The tail starts at the line break itself, so the rewritten line keeps its end and the next
    // line stays separate.
    return saved.substr(0, start) + line + saved.substr(end);
}

}  // namespace

// The resume lines refuse only what no use can take: an exact value that no longer rounds to its edited data
// line is usable (the edited line stands) and no refusal; the step line may end before its trims and forces.
TEST_F(CoreWorld, ResumeLinesNameOnlyValuesNoUseCanTake) {
    Load(CoreBlock("  STAGESTATUS 3\n  LAUNCHAP_DATA 0 200000.00 51.6000\n"));
    const std::string saved = world->saveScenario();
    // WithField returns the text unchanged when the key is missing, so both lines must be shown to
    // exist before the table edits them.
    ASSERT_NE(saved.find("  STEPDATA "), std::string::npos);
    ASSERT_NE(saved.find("  LAUNCHAP_FLIGHT "), std::string::npos);
    struct Case {
        const char* key;
        int field;
        const char* value;
        std::vector<std::string> refused;
    };
    // Field 0 of LAUNCHAP_FLIGHT is the exact target altitude. 150000 disagrees with the 200000.00
    // of LAUNCHAP_DATA but is a possible altitude, so the data line wins and nothing is refused;
    // -0.001 and nan are refused by name. The last two rows end STEPDATA after six and after eight
    // numbers, which is allowed.
    const Case cases[] = {
        {"LAUNCHAP_FLIGHT", 0, "200000", {}},
        {"LAUNCHAP_FLIGHT", 0, "150000", {}},
        {"LAUNCHAP_FLIGHT", 0, "-0.001", {"exact target altitude"}},
        {"LAUNCHAP_FLIGHT", 0, "nan", {"exact target altitude"}},
        {"LAUNCHAP_FLIGHT", 4, "1e3", {"exact launch azimuth"}},
        {"LAUNCHAP_FLIGHT", 11, "2", {"main phase ended"}},
        {"LAUNCHAP_FLIGHT", 12, "-1", {"step length"}},
        {"STEPDATA", 0, "1e14", {"exact mission clock"}},
        {"STEPDATA", 0, "12345", {}},
        {"STEPDATA", 1, "-1", {"step length"}},
        {"STEPDATA", 6, "1.5", {"core trim"}},
        {"STEPDATA", 7, "x", {"booster trim"}},
        {"STEPDATA", 8, "2", {"booster forces added"}},
        {"STEPDATA", 6, "", {}},
        {"STEPDATA", 8, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.field) + " " + c.value);
        const std::string text = WithField(saved, c.key, c.field, c.value);
        world = std::make_unique<hl::HostWorld>();
        // The edited text is a whole scenario, so it goes to the world directly; the fixture's
        // Load would wrap it in a second set of sections.
        ASSERT_TRUE(world->loadScenario(text)) << world->lastError();
        ASSERT_NE(Core(), nullptr);
        EXPECT_EQ(scntest::RefusedFields(*world, "L1"), c.refused);
        // The altitude is 200000 in each row, whether the exact value agreed, was overruled by the
        // data line, was refused or was not touched.
        EXPECT_EQ(Core()->autopilot.targetAltitude, 200000.0);
        // A refused or shortened resume line must still leave a core that can fly on, so two steps
        // follow and no fault may be recorded.
        world->step(2);
        EXPECT_TRUE(world->faults().empty()) << scntest::FaultsText(*world);
    }
}

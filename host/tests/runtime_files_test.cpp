// Scenario and configuration files: round trips, malformed input, paths, class names.
#include <gtest/gtest.h>

#include "runtime/registry.h"
#include "runtime_support.h"

namespace {

// Drives the scenario reader and writer and the oapi configuration calls with text held in the
// tests, and checks the saved text, the error message or the item values that come back. Each
// fixture test starts with a new HostWorld that already has the recorder classes. A test that
// reloads a save puts a second world in the same pointer and must write those classes again before
// it loads. The plain tests near the end check name, number and date helpers without a world.
class Files : public ::testing::Test {
protected:
    // The classes have to be written before the load, since a scenario that names an unknown class
    // is refused.
    void SetUp() override {
        world = std::make_unique<hl::HostWorld>();
        rt::WriteRecorderClasses(*world);
    }
    std::unique_ptr<hl::HostWorld> world;
};

// Three kinds of state for one save: P1 in orbit with attitude and rates, P2 landed with an empty
// mass of its own, R1 with navmodes and a line of its module (R_COUNT). The blocks are bare;
// rt::Scenario puts the sections around them.
const std::string kShips =
    "P1:Payload\n" + rt::Orbiting() +
    "  AROT 10 20 30\n  VROT 0.5 0 0\nEND\n"
    "P2:Payload\n  STATUS Landed Earth\n  POS -80.6 28.5\n  HEADING 90\n  EMPTYMASS 21999\nEND\n"
    "R1:Rec\n" +
    rt::Orbiting(6700000) + "  NAVMODE 1 3\n  R_COUNT 5\nEND\n";

// The reference is the first save, not the input text, because the steps change the state in
// between.
TEST_F(Files, SaveLoadSaveGivesTheSameText) {
    ASSERT_TRUE(world->loadScenario(rt::Scenario(kShips, "R1", "  SEED 7\n  STEP 0.05\n")))
        << world->lastError();
    world->step(3);
    std::string first = world->saveScenario();
    // The new world is built before the assignment destroys the old one, so the two exist together
    // for a moment. The save has to be taken before this line.
    world = std::make_unique<hl::HostWorld>();
    rt::WriteRecorderClasses(*world);
    ASSERT_TRUE(world->loadScenario(first)) << world->lastError();
    // No step lies between this load and this save, so a number that is not read back exactly
    // shows up as a difference in the text.
    EXPECT_EQ(world->saveScenario(), first);
    // The equality above would also hold if both saves dropped the same line, so single lines are
    // looked for as well.
    EXPECT_NE(first.find("  NAVMODE 1 3\n"), std::string::npos) << first;
    // The scenario gave 5 and three steps followed: 5 + 3 = 8, so the module's own state was saved
    // as it stood after them.
    EXPECT_NE(first.find("  R_COUNT 8\n"), std::string::npos) << first;
    EXPECT_NE(first.find("  SEED 7\n  STEP 0.05\n"), std::string::npos) << first;
    EXPECT_NE(first.find("BEGIN_FOCUS\n  Ship R1\nEND_FOCUS"), std::string::npos) << first;
    EXPECT_NE(first.find("  EMPTYMASS 21999\n"), std::string::npos) << first;
    // Asks the reloaded vessel itself, not the text: mode 3 of the NAVMODE line is on, and mode 2,
    // which the line does not name, is off.
    EXPECT_TRUE(world->iface("R1")->GetNavmodeState(3));
    EXPECT_FALSE(world->iface("R1")->GetNavmodeState(2));
}

// The description comes back as read, carriage returns and all: a CRLF line's end is no part of it, and a
// line that ends in a carriage return of its own keeps it over any number of saves.
TEST_F(Files, DescriptionLinesComeBackAsRead) {
    // One carriage return before the newline belongs to the line end. So "own return" followed by
    // two of them keeps one, a return inside a line does not split it, and a line of nothing but
    // CRLF becomes an empty entry instead of vanishing.
    const std::string text = "BEGIN_DESC\nplain\ncrlf\r\nown return\r\r\ninner\rreturn\n\r\nEND_DESC\n" +
                             rt::Scenario(kShips, "R1");
    const std::vector<std::string> lines = {"plain", "crlf", "own return\r", "inner\rreturn", ""};
    ASSERT_TRUE(world->loadScenario(text)) << world->lastError();
    EXPECT_EQ(hl::CurrentWorld()->desc, lines);
    const std::string first = world->saveScenario();
    world = std::make_unique<hl::HostWorld>();
    rt::WriteRecorderClasses(*world);
    ASSERT_TRUE(world->loadScenario(first)) << world->lastError();
    EXPECT_EQ(hl::CurrentWorld()->desc, lines);
    // The text must repeat as well as the lines, so a save may not add or lose a carriage return
    // at each round.
    EXPECT_EQ(world->saveScenario(), first);
}

TEST_F(Files, WritersPutTheKeyOneBlankThenTheValue) {
    std::string out;
    // No vessel P9 exists in this scenario, and the line must still come back as given. R_COUNT is
    // left out, and the save is expected to write it as 0.
    ASSERT_TRUE(world->loadScenario(rt::Scenario("R1:Rec\n" + rt::Orbiting() + "  R_HOLD P9\nEND\n")));
    out = world->saveScenario();
    // The newlines and blanks in the searched text pin the indent of two, the single blank after
    // the key and the end of the line.
    EXPECT_NE(out.find("\n  R_HOLD P9\n"), std::string::npos);
    EXPECT_NE(out.find("\n  R_COUNT 0\n"), std::string::npos);
}

// Unknown keys are skipped inside the environment and a vessel block, and so is a whole unknown
// BEGIN/END section. A stray word at the top level is an error instead, as the table of malformed
// scenarios shows.
TEST_F(Files, UnknownLinesAreIgnored) {
    EXPECT_TRUE(world->loadScenario(
        rt::Scenario("P1:Payload\n" + rt::Orbiting() + "  SOMETHING ELSE 1 2\n  ; comment\n\nEND\n", "",
                     "  FOO 1\n") +
        "BEGIN_CAMERA\n  X 1\nEND_CAMERA\n"))
        << world->lastError();
    EXPECT_NE(world->vessel("P1"), nullptr);
}

// The text is a std::string because one case holds a zero byte, which a plain C string would end
// at.
struct BadCase {
    const char* what;
    std::string text;
    const char* message;  // part of the error, with file and line
};

// A vessel block whose third line is `line`.
std::string Ship(const std::string& line) {
    return "BEGIN_SHIPS\nP1:Payload\n  STATUS Orbiting Earth\n" + line + "END\nEND_SHIPS\n";
}

// The line reported is the one where the trouble shows: an unclosed block gives its opening line,
// a repeated name its second use. Many rows have no BEGIN_SHIPS either, so the faulty line must be
// reported before the check for that section.
TEST_F(Files, MalformedScenariosGiveOneLineErrorsWithFileAndLine) {
    const std::string longName(256, 'n');
    // Several rows sit just past a limit. The seed 18446744073709551616 is 2 to the 64th, one more
    // than the largest that loads, and two rates of 8e5 make a spin of about 1.13e6. The binary
    // row gives its length, 14, so that the zero byte and the newline after it are part of the
    // text.
    const BadCase cases[] = {
        {"missing number", "BEGIN_ENVIRONMENT\n  Date MJD\nEND_ENVIRONMENT\n", "scenario:2: Date MJD"},
        {"text for a number", "BEGIN_ENVIRONMENT\n  STEP fast\nEND_ENVIRONMENT\n", "scenario:2: STEP"},
        {"step too long", "BEGIN_ENVIRONMENT\n  STEP 0.5\nEND_ENVIRONMENT\n", "scenario:2: STEP"},
        {"seed", "BEGIN_ENVIRONMENT\n  SEED -3\nEND_ENVIRONMENT\n", "scenario:2: SEED"},
        {"seed past 64 bits", "BEGIN_ENVIRONMENT\n  SEED 18446744073709551616\nEND_ENVIRONMENT\n",
         "scenario:2: SEED"},
        // A step the clock could not advance by once the time has grown.
        {"step too short", "BEGIN_ENVIRONMENT\n  STEP 1e-320\nEND_ENVIRONMENT\n", "scenario:2: STEP"},
        {"step just below its bound", "BEGIN_ENVIRONMENT\n  STEP 0.0000999\nEND_ENVIRONMENT\n",
         "scenario:2: STEP"},
        // Cut short or mistyped at the top level: refused, not loaded as an empty world.
        {"cut after the environment", "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\nEND_ENVIRONMENT\n",
         "scenario:3: no BEGIN_SHIPS section"},
        {"cut after the focus",
         "BEGIN_ENVIRONMENT\nEND_ENVIRONMENT\n\nBEGIN_FOCUS\n  Ship L1\nEND_FOCUS\n; the end\n",
         "scenario:7: no BEGIN_SHIPS section"},
        {"cut inside a word", "BEGIN_ENVIRONMENT\nEND_ENVIRONMENT\nBEG", "scenario:3: unknown word \"BEG\""},
        {"stray word", "BEGIN_ENVIRONMENT\nEND_ENVIRONMENT\nSHIPS\nBEGIN_SHIPS\nEND_SHIPS\n",
         "scenario:3: unknown word \"SHIPS\" at the top level"},
        {"empty file", "", "scenario:1: no BEGIN_SHIPS section"},
        {"no end of environment", "BEGIN_ENVIRONMENT\n  WARP 1\n", "scenario:1: BEGIN_ENVIRONMENT"},
        {"overlong name", "BEGIN_SHIPS\n" + longName + ":Payload\nEND\nEND_SHIPS\n",
         "scenario:2: vessel name"},
        {"name with a blank", "BEGIN_SHIPS\nP 1:Payload\nEND\nEND_SHIPS\n",
         "scenario:2: vessel name with blanks"},
        // A reader of a module's line ends the name at any control character.
        {"name with a control character", "BEGIN_SHIPS\n\xff\x0bL1:Payload\nEND\nEND_SHIPS\n",
         "scenario:2: vessel name with blanks or control characters"},
        {"block without END", "BEGIN_SHIPS\nP1:Payload\n  STATUS Orbiting Earth\nEND_SHIPS\n",
         "scenario:2: block of P1 without END"},
        {"block at end of file", "BEGIN_SHIPS\nP1:Payload\n  STATUS Orbiting Earth\n",
         "scenario:2: block of P1"},
        {"no colon", "BEGIN_SHIPS\nP1 Payload\nEND\nEND_SHIPS\n", "scenario:2: expected name:class"},
        {"same name twice", "BEGIN_SHIPS\nP1:Payload\nEND\nP1:Payload\nEND\nEND_SHIPS\n",
         "scenario:4: vessel name used twice"},
        {"unknown class", "BEGIN_SHIPS\nP1:Payload\nEND\nX:NoSuch\nEND\nEND_SHIPS\n",
         "scenario:4: unknown class NoSuch"},
        {"missing module", "BEGIN_SHIPS\nX:Ghost\nEND\nEND_SHIPS\n", "scenario:2: missing module NoSuchLib"},
        {"bad class item", "BEGIN_SHIPS\nX:BadItem\nEND\nEND_SHIPS\n",
         "Config/Vessels/BadItem.cfg:2: PMI needs 3 numbers"},
        {"unknown world", "BEGIN_ENVIRONMENT\n  WORLD mars\nEND_ENVIRONMENT\nBEGIN_SHIPS\nEND_SHIPS\n",
         "scenario:2: unknown world mars"},
        {"binary", std::string("BEGIN_SHIPS\n\0\n", 14), "not a text file"},
        {"date out of range", "BEGIN_ENVIRONMENT\n  Date MJD 1e308\nEND_ENVIRONMENT\n",
         "scenario:2: Date MJD"},
        {"clock without its seconds", "BEGIN_ENVIRONMENT\n  CLOCK 51544.5\nEND_ENVIRONMENT\n",
         "scenario:2: CLOCK"},
        {"clock before its epoch", "BEGIN_ENVIRONMENT\n  CLOCK 51544.5 -1e-300\nEND_ENVIRONMENT\n",
         "scenario:2: CLOCK"},
        {"clock epoch out of range", "BEGIN_ENVIRONMENT\n  CLOCK 1000001 0\nEND_ENVIRONMENT\n",
         "scenario:2: CLOCK"},
        {"position overflowing", Ship("  RPOS 1e300 0 0\n"), "scenario:4: RPOS"},
        {"position out of range", Ship("  RPOS 1e999 0 0\n"), "scenario:4: RPOS"},
        {"position at the centre", Ship("  RPOS 0 0 0\n"), "scenario:4: RPOS"},
        {"position deep inside the body", Ship("  RPOS 12 0 0\n"), "scenario:4: RPOS inside the body"},
        {"position short", Ship("  RPOS 7e6 0\n"), "scenario:4: RPOS"},
        // Its save would write the body's centre, which the line refuses.
        {"free without a position",
         "BEGIN_SHIPS\nP1:Payload\n  STATUS Orbiting Earth\n  RVEL 0 7500 0\nEND\nEND_SHIPS\n",
         "scenario:2: P1: STATUS Orbiting needs an RPOS line"},
        {"position not finite", Ship("  RPOS 7e6 nan 0\n"), "scenario:4: RPOS"},
        {"speed", Ship("  RVEL 1e300 0 0\n"), "scenario:4: RVEL"},
        {"angles short", Ship("  AROT 1 2\n"), "scenario:4: AROT"},
        {"rates not finite", Ship("  VROT inf 0 0\n"), "scenario:4: VROT"},
        // Each axis inside the bound, the spin not: a child's frame would turn it onto one axis.
        {"spin past the bound", Ship("  RPOS 7e6 0 0\n  VROT 8e5 8e5 0\n"),
         "scenario:5: VROT needs three rates, a spin"},
        {"huge mass", Ship("  EMPTYMASS 1e308\n"), "scenario:4: EMPTYMASS"},
        {"no mass", Ship("  EMPTYMASS 0\n"), "scenario:4: EMPTYMASS"},
        {"longitude wrapped",
         "BEGIN_SHIPS\nP1:Payload\n  STATUS Landed Earth\n  POS 1e308 0\nEND\nEND_SHIPS\n",
         "scenario:4: POS"},
        {"latitude", "BEGIN_SHIPS\nP1:Payload\n  STATUS Landed Earth\n  POS 10 91\nEND\nEND_SHIPS\n",
         "scenario:4: POS"},
        {"propellant item", Ship("  PRPLEVEL 0:0.5 x\n"), "scenario:4: PRPLEVEL"},
        {"binary class file", "BEGIN_SHIPS\nX:Binary\nEND\nEND_SHIPS\n",
         "Config/Vessels/Binary.cfg: not a text file"},
        {"class item not finite", "BEGIN_SHIPS\nX:NanItem\nEND\nEND_SHIPS\n",
         "Config/Vessels/NanItem.cfg:1: Size"},
        {"attachment point off the vessel", "BEGIN_SHIPS\nX:FarAttach\nEND\nEND_SHIPS\n",
         "Config/Vessels/FarAttach.cfg:1: ParentAttachment needs a point at most 10 km from the vessel's origin"},
        // A class without a module and without mass would save an EMPTYMASS the scenario reader refuses.
        {"class of no mass", "BEGIN_SHIPS\nX:NoMass\nEND\nEND_SHIPS\n",
         "Config/Vessels/NoMass.cfg:1: EmptyMass needs one mass above 0 and at most 1e12 kg"},
    };
    for (const auto& c : cases) {
        // Takes the place of the world from SetUp without writing the recorder classes, so the
        // rows use Payload and the classes written below.
        world = std::make_unique<hl::HostWorld>();
        world->writeFile("Config/Vessels/Ghost.cfg", "Module = NoSuchLib\n");
        world->writeFile("Config/Vessels/BadItem.cfg", "Size = 3\nPMI = 1 two 3\n");
        // The length counts the nine characters of the first line and three binary bytes. Without
        // it the string would stop at the zero byte and the file would be a valid one.
        world->writeFile("Config/Vessels/Binary.cfg", std::string("Size = 3\n\0\x01\x02", 12));
        world->writeFile("Config/Vessels/NanItem.cfg", "Size = nan\n");
        // 2e4 m is 20 km along one axis, twice the distance allowed.
        world->writeFile("Config/Vessels/FarAttach.cfg", "ParentAttachment = 0 0 2e4 0 0 1 0 1 0 P\n");
        // 00 reads as the number 0, so it is the rule "above 0" that refuses it.
        world->writeFile("Config/Vessels/NoMass.cfg", "EmptyMass = 00\n");
        EXPECT_FALSE(world->loadScenario(c.text)) << c.what;
        // All these class files lie in the world for every row, so this also shows that a bad file
        // no vessel names does not disturb the load.
        EXPECT_NE(world->lastError().find(c.message), std::string::npos)
            << c.what << ": " << world->lastError();
        EXPECT_EQ(world->lastError().find('\n'), std::string::npos) << c.what;
    }
}

TEST_F(Files, LongWordsAreCutInMessages) {
    // 10 << 20 is 10485760 characters. The message must keep the beginning of the word and still
    // stay under 200 characters in all.
    const std::string word(10 << 20, 'k');
    EXPECT_FALSE(world->loadScenario("BEGIN_SHIPS\nX:" + word + "\nEND\nEND_SHIPS\n"));
    EXPECT_NE(world->lastError().find("unknown class kkk"), std::string::npos);
    EXPECT_LT(world->lastError().size(), 200u);
}

TEST_F(Files, ConfigurationItemsRoundTrip) {
    // The test creates none of these folders, so the open for writing has to. The path also checks
    // backslashes and a folder name with a blank.
    FILEHANDLE f = oapiOpenFile("Vessels\\Talvek\\new folder\\test.cfg", FILE_OUT, CONFIG);
    ASSERT_NE(f, nullptr);
    oapiWriteItem_int(f, "MESHQUALITY", 0);
    oapiWriteItem_bool(f, "EditorCreate", false);
    oapiWriteItem_float(f, "Ratio", 0.1);
    oapiWriteItem_vec(f, "Offset", _V(1.5, -2, 1e-7));
    oapiWriteItem_string(f, "Label", "two words");
    oapiCloseFile(f, FILE_OUT);
    EXPECT_EQ(
        world->readFile("Config/Vessels/Talvek/new folder/test.cfg"),
        "MESHQUALITY = 0\nEditorCreate = FALSE\nRatio = 0.1\nOffset = 1.5 -2 1e-07\nLabel = two words\n");

    f = oapiOpenFile("VESSELS/talvek/NEW FOLDER/Test.cfg", FILE_IN, CONFIG);  // case-tolerant lookup
    // The starting values differ from those in the file, so a read that returns true without
    // storing anything is caught.
    int q = 9;
    bool b = true;
    double r = 0;
    VECTOR3 v{};
    // Room for four characters and the terminator: "two words" must come back cut to "two " and
    // still terminated.
    char s[5];
    EXPECT_TRUE(oapiReadItem_int(f, "meshquality", q));
    EXPECT_EQ(q, 0);
    EXPECT_TRUE(oapiReadItem_bool(f, "EDITORCREATE", b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(oapiReadItem_float(f, "Ratio", r));
    EXPECT_EQ(r, 0.1);
    EXPECT_TRUE(oapiReadItem_vec(f, "Offset", v));
    EXPECT_EQ(v.z, 1e-7);
    EXPECT_TRUE(oapiReadItem_string(f, "Label", s, sizeof s));
    EXPECT_STREQ(s, "two ");
    // A failed read has to leave the variable alone, so callers can set a default first. Label
    // exists, but its text is no integer, and that counts as a failure just like an absent item.
    q = 4;
    EXPECT_FALSE(oapiReadItem_int(f, "Missing", q));
    EXPECT_FALSE(oapiReadItem_int(f, "Label", q));
    EXPECT_EQ(q, 4);
    oapiCloseFile(f, FILE_IN);

    // An open for reading gives a handle even when there is no such file, and the reads then fail.
    // A null check on the handle therefore does not tell whether the file exists.
    FILEHANDLE missing = oapiOpenFile("nothing.cfg", FILE_IN, CONFIG);
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(oapiReadItem_int(missing, "A", q));
    oapiCloseFile(missing, FILE_IN);
    // A failed write-open gives none, and the item calls accept it.
    world->writeFile("Config/blocker", "x");
    // Config/blocker is a plain file, so no folder can be made in its place.
    FILEHANDLE bad = oapiOpenFile("blocker/sub.cfg", FILE_OUT, CONFIG);
    EXPECT_EQ(bad, nullptr);
    oapiWriteItem_int(bad, "A", 1);
    oapiCloseFile(bad, FILE_OUT);
}

TEST_F(Files, FamilyConfigurationFileIsInTheRoot) {
    // The test writes no file first: a fresh world has to provide this one.
    FILEHANDLE f = oapiOpenFile("Vessels\\Talvek\\TALVEK project.cfg", FILE_IN, CONFIG);
    int q = -1;
    bool editor = true;
    EXPECT_TRUE(oapiReadItem_int(f, "MESHQUALITY", q));
    EXPECT_EQ(q, 1);
    EXPECT_TRUE(oapiReadItem_bool(f, "EditorCreate", editor));
    EXPECT_FALSE(editor);
    oapiCloseFile(f, FILE_IN);
}

// Case is ignored and one leading backslash is dropped. The fourth row starts with two, so one is
// left over and the names differ.
TEST(ClassNames, CompareWithoutCaseAndOneLeadingBackslash) {
    struct {
        const char *a, *b;
        bool same;
    } cases[] = {{"\\Talvek\\TalvekZ", "Talvek\\TalvekZ", true},
                 {"\\Talvek\\TalvekA", "talvek\\TALVEKA", true},
                 {"Talvek Tower (TALVEK project)", "talvek tower (talvek project)", true},
                 {"\\\\Talvek\\TalvekA", "Talvek\\TalvekA", false},
                 {"Talvek\\TalvekA", "Talvek\\TalvekZ", false}};
    for (const auto& c : cases) EXPECT_EQ(hl::SameClassName(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// The comparison is exact on purpose: 1.0 / 3.0 survives only if enough digits are written.
TEST(Numbers, ShortestFormReadsBackExactly) {
    for (double v : {0.1, 1.0 / 3.0, -6671010.123456789, 1e-300, 7729.8, 0.0})
        EXPECT_EQ(std::stod(hl::FormatDouble(v)), v);
    // Checked as text because -0.0 == 0.0 would hold in the loop above whatever the sign. A
    // negative zero is written without it.
    EXPECT_EQ(hl::FormatDouble(-0.0), "0");
}

TEST(Glue, DateConversion) {
    // The digits are year, month and day: 2006 * 10000 + 4 * 100 + 25. An unknown month name or a
    // null pointer gives 0.
    EXPECT_EQ(Date2Int("Apr 25 2006"), 20060425);
    EXPECT_EQ(Date2Int("Xyz 1 2000"), 0);
    EXPECT_EQ(Date2Int(nullptr), 0);
}

}  // namespace

// A flight saved after an odd number of steps resumes with the dates the flight it left went on with, to the
// bit; a date edited in the save holds over the clock's parts.
TEST_F(Files, ResumedFlightGoesOnWithTheDatesOfTheFlightItLeft) {
    // 0.03 has no exact binary form, so clock times carry rounding, and a resume that rebuilt the
    // clock slightly differently would give other dates.
    ASSERT_TRUE(world->loadScenario(rt::Scenario(kShips, "R1", "  STEP 0.03\n"))) << world->lastError();
    world->step(777);
    const std::string saved = world->saveScenario();
    // Captures the fixture by reference, so it steps whichever world the pointer holds at the
    // call: the original flight first, the resumed one later. Each call moves that world on by 200
    // steps, so the save has to be taken before the first.
    auto dates = [&] {
        std::vector<double> d;
        for (int i = 0; i < 200; ++i) {
            world->step();
            d.push_back(oapiGetSimMJD());
        }
        return d;
    };
    const std::vector<double> straight = dates();
    world = std::make_unique<hl::HostWorld>();
    rt::WriteRecorderClasses(*world);
    ASSERT_TRUE(world->loadScenario(saved)) << world->lastError();
    // Compared before any step, so the load alone must restore all that the save writes.
    EXPECT_EQ(world->saveScenario(), saved);
    EXPECT_EQ(world->simTime(), 0);  // the session's own time starts again
    EXPECT_EQ(dates(), straight);

    std::string edited = saved;
    const size_t at = edited.find("Date MJD ");
    ASSERT_NE(at, std::string::npos);
    // Replaces the rest of the Date line up to its newline. The other lines stay, so the clock's
    // parts, if saved, now disagree with the date.
    edited.replace(at, edited.find('\n', at) - at, "Date MJD 51600.25");
    world = std::make_unique<hl::HostWorld>();
    rt::WriteRecorderClasses(*world);
    ASSERT_TRUE(world->loadScenario(edited)) << world->lastError();
    EXPECT_EQ(oapiGetSimMJD(), 51600.25);
    // Once the edited date has won, the old clock parts must not return with the next save.
    EXPECT_EQ(world->saveScenario().find("CLOCK"), std::string::npos);
}

// The seed is 2 to the 64th minus 1, which fits neither a signed 64-bit integer nor, exactly, a
// double. An empty BEGIN_SHIPS section is accepted, while leaving the section out is an error.
TEST_F(Files, EnvironmentValuesAtTheirBoundsLoadAndSaveBack) {
    ASSERT_TRUE(
        world->loadScenario("BEGIN_ENVIRONMENT\n  SEED 18446744073709551615\n  STEP 0.0001\n"
                            "END_ENVIRONMENT\nBEGIN_SHIPS\nEND_SHIPS\n"))
        << world->lastError();
    const std::string saved = world->saveScenario();
    // The step comes back in another spelling, 1e-04 for 0.0001, but with the same value.
    EXPECT_NE(saved.find("  SEED 18446744073709551615\n  STEP 1e-04\n"), std::string::npos) << saved;
}

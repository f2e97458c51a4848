// The launcher element interface: class check, mesh names, automatic removal, the tower stub; the message
// holder and the scenario text helpers.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "launcher/core/launcher_element.h"
#include "launcher/core/messager.h"
#include "launcher/core/scenario_text.h"

using coretest::CoreWorld;
using coretest::Landed;

// The match ignores case and drops exactly one leading backslash: "\Talvek\TalvekZ" matches, while
// two backslashes leave one behind and fail. The rest must be equal to its end, so
// "Talvek\TalvekA2" is no Booster although it begins with a Booster name. Empty and null names
// give false for the classes tried here.
TEST(ElementClassTest, MatchesWithoutCaseAndOneLeadingBackslash) {
    struct Case {
        const char* className;
        ElementClass cls;
        bool match;
    };
    const Case cases[] = {
        {"\\Talvek\\TalvekZ", ElementClass::PadBlock, true},
        {"Talvek\\TalvekZ", ElementClass::PadBlock, true},
        {"talvek\\TALVEKZ", ElementClass::PadBlock, true},
        {"\\\\Talvek\\TalvekZ", ElementClass::PadBlock, false},
        {"Talvek\\TalvekA", ElementClass::PadBlock, false},
        {"\\Talvek\\TalvekA", ElementClass::Booster, true},
        {"Talvek\\TalvekA2", ElementClass::Booster, false},
        {"Talvek\\TalvekC", ElementClass::Booster, false},
        {"Talvek Tower (TALVEK project)", ElementClass::Tower, true},
        {"\\TALVEK TOWER (talvek project)", ElementClass::Tower, true},
        {"Payload", ElementClass::Tower, false},
        {"", ElementClass::Tower, false},
        {nullptr, ElementClass::Booster, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsElementClass(c.className, c.cls), c.match) << (c.className ? c.className : "(null)");
}

// Quality 0 and 1 have suffixes of their own. Other values, whether too large or negative, fall to
// "_LE" rather than failing.
TEST(ElementClassTest, MeshSuffixByQuality) {
    EXPECT_STREQ(CoreMeshSuffix(0), "_L");
    EXPECT_STREQ(CoreMeshSuffix(1), "_H");
    EXPECT_STREQ(CoreMeshSuffix(2), "_LE");
    EXPECT_STREQ(CoreMeshSuffix(7), "_LE");
    EXPECT_STREQ(CoreMeshSuffix(-1), "_LE");
}

// A key with nothing after it counts as a flag that is set. With a value, 1 sets it, while 0 and 2
// do not.
TEST(ScenarioTextTest, FlagsKeysAndFields) {
    EXPECT_TRUE(ReadFlag(""));
    EXPECT_TRUE(ReadFlag(" 1"));
    EXPECT_FALSE(ReadFlag(" 0"));
    EXPECT_FALSE(ReadFlag(" 2"));
    EXPECT_TRUE(KeyMatches("tower_name x", "TOWER_NAME"));
    // A line shorter than the key does not match, even though it agrees with the key as far as it
    // goes.
    EXPECT_FALSE(KeyMatches("TOWER", "TOWER_NAME"));
    // The second argument is the length of the key. One separator after the key is dropped and
    // further blanks are kept, so two spaces before "two" leave " two". A line that ends at the
    // key gives an empty text and is not read past its end.
    EXPECT_STREQ(TextAfterKey("CUR_AP_MSG", 10), "");
    EXPECT_STREQ(TextAfterKey("CUR_AP_MSG  two", 10), " two");
    char small[4];
    // The size counts the terminating zero: four bytes hold "abc" and the end mark, and the rest
    // is cut off.
    CopyText(small, sizeof small, "abcdef");
    EXPECT_STREQ(small, "abc");
}

// A timed line covers the standing one without erasing it, so the standing text returns by itself
// when the time is over.
TEST(MessagerTest, TimedLineEndsAfterItsDuration) {
    Messager m;
    m.SetStanding("STAND");
    m.ShowTimed("X", 3.0);
    char text[Messager::TextSize];
    // At exactly 3 s the line is still shown. It takes the fourth update, which goes past the
    // duration, to end it.
    for (int i = 0; i < 3; ++i) {
        m.Update(1.0);
        m.CurrentText(text);
        EXPECT_STREQ(text, "X") << "after " << i + 1 << " s";
    }
    m.Update(1.0);
    m.CurrentText(text);
    EXPECT_STREQ(text, "STAND");
}

TEST(MessagerTest, UntilClearedStaysAndLinesLoad) {
    Messager m;
    m.ShowUntilCleared("HOLD");
    for (int i = 0; i < 100; ++i) m.Update(1.0);
    char text[Messager::TextSize];
    m.CurrentText(text);
    EXPECT_STREQ(text, "HOLD");

    // A loaded line is accepted, and LoadLine returns true, even when its text is not on display.
    Messager loaded;
    EXPECT_TRUE(loaded.LoadLine("MESSAGER_MSG1 LATER"));
    loaded.CurrentText(text);
    EXPECT_STREQ(text, "");  // not shown without a MESSAGER_DATA line
    // The key is also read in lower case, and MSG0 fills the standing text. Of the 120 letters 79
    // are kept and the overlong line still counts as loaded.
    const std::string longLine = "messager_msg0 " + std::string(120, 'a');
    EXPECT_TRUE(loaded.LoadLine(longLine.c_str()));
    EXPECT_EQ(std::string(loaded.standingText), std::string(79, 'a'));
    // False means that the line does not belong to the messager.
    EXPECT_FALSE(loaded.LoadLine("MESSAGER_X 1"));
}

// ---- automatic removal, on a recording element --------------------------------------------------------

class AutoDeleteTest : public CoreWorld {
protected:
    // The status text must end with a newline, because END is appended directly to it. The cast is
    // unchecked and relies on the class file naming a module whose vessel derives from
    // LauncherElement. A failed assertion here leaves this helper but not the calling test.
    void LoadElement(const std::string& status) {
        world->writeFile("Config/Vessels/RecorderElement.cfg", "Module = CoreTestRecorder\n");
        const std::string block = "E1:RecorderElement\n" + status + "END\n";
        Load(block, "E1");
        element = static_cast<LauncherElement*>(world->iface("E1"));
        ASSERT_NE(element, nullptr);
    }
    // Counts whatever calls were recorded for E1. This equals the number of OnBeforeDelete calls
    // as long as a test triggers no other recorded call on the element.
    int BeforeDeleteCalls() const { return static_cast<int>(Calls("E1").size()); }
    // Not owned by the test. Once CheckAutoDelete has returned true the vessel is gone, so the
    // pointer must not be used after that.
    LauncherElement* element = nullptr;
};

// The timer starts at 30 s, which makes 60 steps of 0.5 s: 59 return false and the 60th deletes.
// Since 0.5 is exact in binary, no rounding can shift the count.
TEST_F(AutoDeleteTest, LandedElementIsRemovedInThe60thHalfSecond) {
    LoadElement("  STATUS Landed Earth\n  POS 10 10\n  HEADING 0\n");
    element->autoDelete = true;
    for (int i = 1; i < 60; ++i) ASSERT_FALSE(element->CheckAutoDelete(0.5)) << "step " << i;
    EXPECT_EQ(BeforeDeleteCalls(), 0);
    EXPECT_TRUE(element->CheckAutoDelete(0.5));
    EXPECT_EQ(BeforeDeleteCalls(), 1);
    EXPECT_EQ(world->vessel("E1"), nullptr);
}

// While autoDelete is off the timer stands still and is not reset: 20 steps of 0.5 s take it from
// 30 to 20, and 20 more with the flag off leave it at 20.
TEST_F(AutoDeleteTest, OffOrWithoutGroundContactTheTimerWaits) {
    LoadElement("  STATUS Landed Earth\n  POS 10 10\n  HEADING 0\n");
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(element->CheckAutoDelete(0.5));
    EXPECT_EQ(element->removal.autoDeleteTimer, 30.0);
    element->autoDelete = true;
    for (int i = 0; i < 20; ++i) element->CheckAutoDelete(0.5);
    element->autoDelete = false;
    for (int i = 0; i < 20; ++i) element->CheckAutoDelete(0.5);
    EXPECT_DOUBLE_EQ(element->removal.autoDeleteTimer, 20.0);
}

// The flag alone is not enough: in orbit, 50 s of calls leave the full 30 s on the timer.
TEST_F(AutoDeleteTest, FlyingElementKeepsItsTimer) {
    LoadElement("  STATUS Orbiting Earth\n  RPOS 6771010 0 0\n  RVEL 0 0 7672\n");
    element->autoDelete = true;
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(element->CheckAutoDelete(0.5));
    EXPECT_EQ(element->removal.autoDeleteTimer, 30.0);
}

// A failed attempt returns false and sets the timer to 3 s, which is six steps of 0.5 s.
// OnBeforeDelete runs again before the next attempt, so an element must bear being told more than
// once.
TEST_F(AutoDeleteTest, RefusedOrFailedDeletionRetriesEvery3s) {
    LoadElement("  STATUS Landed Earth\n  POS 10 10\n  HEADING 0\n");
    element->autoDelete = true;
    world->refuseDelete("E1", 1);
    for (int i = 0; i < 60; ++i) ASSERT_FALSE(element->CheckAutoDelete(0.5));
    EXPECT_EQ(element->removal.autoDeleteTimer, 3.0);
    EXPECT_EQ(BeforeDeleteCalls(), 1);

    // The exception from the deletion must not leave CheckAutoDelete. It is handled like a
    // refusal, with the same 3 s wait.
    world->throwOnDelete("E1");
    for (int i = 0; i < 6; ++i) ASSERT_FALSE(element->CheckAutoDelete(0.5));
    EXPECT_EQ(element->removal.autoDeleteTimer, 3.0);
    EXPECT_EQ(BeforeDeleteCalls(), 2);

    for (int i = 0; i < 5; ++i) ASSERT_FALSE(element->CheckAutoDelete(0.5));
    EXPECT_TRUE(element->CheckAutoDelete(0.5));
    EXPECT_EQ(BeforeDeleteCalls(), 3);
    EXPECT_EQ(world->deleteAttempts("E1"), 3);
}

// ---- the tower stub ------------------------------------------------------------------------------------

TEST_F(CoreWorld, TowerStubRecordsTheCodesItReceives) {
    Load(Landed("T1", "Talvek Tower (TALVEK project)"), "T1");
    LauncherElement* tower = GetLauncherElement(world->vessel("T1"), ElementClass::Tower);
    ASSERT_NE(tower, nullptr);
    for (int code : {7, 8, 0, 1}) tower->Command(code);
    tower->SetValue(0, 1.0);  // not recorded: the tower answers Command only
    std::vector<std::string> texts;
    for (const hl::LogEntry& e : world->eventsOf("element-command")) texts.push_back(e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"T1 7", "T1 8", "T1 0", "T1 1"}));
    // The same vessel asked for as another class gives null, so a caller cannot get a tower where
    // it expects a booster.
    EXPECT_EQ(GetLauncherElement(world->vessel("T1"), ElementClass::Booster), nullptr);
}

namespace {

// A class file that names one of the family's classes but loads another module gives no element: the
// interface is checked for its type as well as its class name, and the core's commands to it are skipped.
TEST_F(CoreWorld, ClassOfTheFamilyFromAnotherModuleIsNoElement) {
    world->writeFile("Config/Vessels/Talvek Tower (TALVEK project).cfg", "Module = HostTestPlain\n");
    world->writeFile("Config/Vessels/Talvek/TalvekZ.cfg", "Module = HostTestPlain\nEmptyMass = 10000000\n");
    Load(coretest::CoreBlock("  TOWER_NAME T1\n") + coretest::Landed("T1", "Talvek Tower (TALVEK project)"));
    // The vessel does exist, so the null results below come from the type check and not from a
    // failed load.
    ASSERT_NE(world->vessel("T1"), nullptr);
    EXPECT_EQ(GetLauncherElement(world->vessel("T1"), ElementClass::Tower), nullptr);
    CoreStage* core = Core();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->TowerElement(), nullptr);
    EXPECT_EQ(core->PadBlockElement(), nullptr);
    // The core's commands and queries skip them: a launch order and its countdown run without harm.
    world->step(2);
    world->pressKey(OAPI_KEY_S);
    world->step(100);
    core->SetGroundElevation(10.0);
    EXPECT_TRUE(world->eventsOf("element-command").empty());
}

}  // namespace

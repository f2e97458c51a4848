// The message holder: timed and until-cleared temporary lines over the standing line, cut texts, and its
// scenario lines through the core's block.
#include <gtest/gtest.h>

#include <string>

#include "launcher/core/messager.h"
#include "sequence_fixture.h"

namespace {

// CurrentText fills a buffer of TextSize characters; copying it into a std::string lets the tests
// compare contents instead of pointers.
std::string Shown(const Messager& m) {
    char out[Messager::TextSize];
    m.CurrentText(out);
    return out;
}

TEST(Messager, TimedLineEndsOnceItsTimeExceedsTheDuration) {
    Messager m;
    m.SetStanding("BASE");
    m.ShowTimed("X", 3.0);
    // The timer reads 1, 2 and 3 after these updates, and 3 does not exceed the duration of 3, so
    // the line still shows.
    for (int i = 1; i <= 3; ++i) {
        m.Update(1.0);
        EXPECT_EQ(Shown(m), "X") << i;
    }
    // The fourth update takes the timer to 4, past 3: the temporary flag drops, the timer returns
    // to its idle -1 and the standing line shows again.
    m.Update(1.0);
    EXPECT_EQ(Shown(m), "BASE");
    EXPECT_EQ(m.temporary, 0);
    EXPECT_EQ(m.timer, -1.0);
}

TEST(Messager, UntilClearedLineStaysUntilReplaced) {
    Messager m;
    m.ShowTimed("A", 3.0);
    m.ShowUntilCleared("PAYLOAD SEPARATION");
    // The duration is still the 3.0 of the replaced line, so the hundred seconds below prove that
    // an until-cleared line does not run against it.
    EXPECT_EQ(m.duration, 3.0);
    for (int i = 0; i < 100; ++i) m.Update(1.0);
    EXPECT_EQ(Shown(m), "PAYLOAD SEPARATION");
    m.Reset();
    EXPECT_EQ(Shown(m), "");
}

TEST(Messager, StandingLineSetUnderATemporaryOneShowsWhenItEnds) {
    Messager m;
    m.ShowTimed("T", 1.0);
    m.SetStanding("ABORT FLIGHT");
    EXPECT_EQ(Shown(m), "T");
    // The first 0.6 stays under the duration of 1.0; the second makes 1.2 and ends the line.
    m.Update(0.6);
    m.Update(0.6);
    EXPECT_EQ(Shown(m), "ABORT FLIGHT");
}

TEST(Messager, TextsAreCutTo79Characters) {
    Messager m;
    const std::string longText(120, 'x');
    m.SetStanding(longText.c_str());
    m.ShowTimed(longText.c_str(), 3.0);
    EXPECT_EQ(std::string(m.standingText), longText.substr(0, 79));
    EXPECT_EQ(Shown(m), longText.substr(0, 79));
}

TEST(Messager, LoadLines) {
    struct Case {
        const char* line;
        bool taken;
        int temporary;
        double timer, duration;
        const char* standing;
        const char* temporaryText;
    };
    const Case cases[] = {
        {"MESSAGER_DATA 1 1.25 3.00", true, 1, 1.25, 3.0, "", ""},
        {"messager_data 1", true, 1, -1.0, 3.0, "", ""},  // missing values keep their fields
        {"MESSAGER_MSG0 ABORT LAUNCH", true, 0, -1.0, 3.0, "ABORT LAUNCH", ""},
        {"MESSAGER_MSG0", true, 0, -1.0, 3.0, "", ""},
        // Loaded but not shown without a data line.
        {"MESSAGER_MSG1 START !", true, 0, -1.0, 3.0, "", "START !"},
        {"MESSAGER_OTHER 1", false, 0, -1.0, 3.0, "", ""},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh holder, so a field its line does not set still has its default:
        // temporary 0, timer -1, duration 3.
        Messager m;
        EXPECT_EQ(m.LoadLine(c.line), c.taken) << c.line;
        EXPECT_EQ(m.temporary, c.temporary) << c.line;
        EXPECT_EQ(m.timer, c.timer) << c.line;
        EXPECT_EQ(m.duration, c.duration) << c.line;
        EXPECT_STREQ(m.standingText, c.standing) << c.line;
        EXPECT_STREQ(m.temporaryText, c.temporaryText) << c.line;
        // This holds for the rows with temporary 1 as well, because their temporary and standing
        // texts are both empty.
        EXPECT_EQ(Shown(m), c.standing) << c.line;
    }
}

// Through the core's scenario block: a timed line keeps its elapsed time, and the texts survive any number of
// saves unchanged.
class MessagerScenario : public seqtest::LaunchWorld {};

TEST_F(MessagerScenario, LinesRoundTripThroughSaves) {
    Load();
    Core()->messager.SetStanding("ABORT FLIGHT");
    Core()->messager.ShowTimed("LAUNCHPAD CLEAR", 3.0);
    Core()->messager.Update(1.25);
    for (int i = 0; i < 3; ++i) Reload();
    // Reload replaces the world, so the reference must be taken after the loop; one taken earlier
    // would dangle.
    const Messager& m = Core()->messager;
    EXPECT_STREQ(m.standingText, "ABORT FLIGHT");
    EXPECT_STREQ(m.temporaryText, "LAUNCHPAD CLEAR");
    EXPECT_EQ(m.temporary, 1);
    EXPECT_DOUBLE_EQ(m.timer, 1.25);
    EXPECT_DOUBLE_EQ(m.duration, 3.0);
    EXPECT_EQ(Shown(m), "LAUNCHPAD CLEAR");
}

}  // namespace

namespace {

// Numbers of MESSAGER_DATA at the bounds of their fields: the state 0 or 1, the timer -1 (not timed) or a
// time shown, a duration not below 0; one outside counts as missing and the fields after it are read.
TEST(Messager, DataLineBoundsItsFields) {
    struct Case {
        const char* line;
        int temporary;
        double timer, duration;
    };
    const Case cases[] = {
        {"MESSAGER_DATA 1 -1 0", 1, -1.0, 0.0},
        {"MESSAGER_DATA 2 -1.01 -0.01", 0, -1.0, 3.0},
        {"MESSAGER_DATA -1 1e12 1e12", 0, 1e12, 1e12},
        {"MESSAGER_DATA 1 1.000001e12 1e308", 1, -1.0, 3.0},
        {"MESSAGER_DATA 2147483648 0.5 2.5", 0, 0.5, 2.5},
    };
    for (const Case& c : cases) {
        Messager m;
        ASSERT_TRUE(m.LoadLine(c.line));
        EXPECT_EQ(m.temporary, c.temporary) << c.line;
        EXPECT_EQ(m.timer, c.timer) << c.line;
        EXPECT_EQ(m.duration, c.duration) << c.line;
    }
}

}  // namespace

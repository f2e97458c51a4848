// The runner's reading of a core stage's state lines, as its save writes them: the same figures a stream
// extraction of each line gives (numbers cut where they stop, "nan" and overflows refused, a missing or
// refused figure left out).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "flight.h"

namespace {

struct Case {
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, int>> codes;  // in key order
    bool hasClock;
    double clock, reserve;
    std::string error;
};

TEST(CoreReadingTest, ReadsTheStateLinesAsAStreamWould) {
    const Case cases[] = {
        {{"  MAINSTATUS 2", "PRESTARTSTATUS 9", "ENGINESSTATUS 7.9", "STATUS Landed Earth"},
         {{"ENGINESSTATUS", 7}, {"MAINSTATUS", 2}, {"PRESTARTSTATUS", 9}},
         false,
         0,
         0,
         ""},
        {{"PLSTATUS x", "BOOSTERSSTATUS 99999999999", "FLIGHTSTATUS -3", "FLIGHTSTATUS 1"},
         {{"FLIGHTSTATUS", 1}},
         false,
         0,
         0,
         ""},
        {{"T_COUNTER -12.500000", "SERVICEDATA 1.0000 1.0000 0.5000 0.5000 1234.5000 5678.2500 12.00"},
         {},
         true,
         -12.5,
         5678.25,
         ""},
        {{"T_COUNTER nan", "SERVICEDATA nan 1.0000 1.0000 1.0000 1.0000 5678.2500 1.00"},
         {},
         false,
         0,
         0,
         ""},
        {{"T_COUNTER 3.5e2x", "SERVICEDATA 1 2 3 4 5"}, {}, true, 350, 0, ""},
        {{"CUR_ROCKET_ERR  two blanks kept ", "HATCH 0 0.0000"}, {}, false, 0, 0, " two blanks kept "},
        {{"CUR_ROCKET_ERR"}, {}, false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        hl::CoreReading r;
        r.clear();
        for (const std::string& l : c.lines) r.read(l);
        EXPECT_EQ(r.codes, c.codes);
        EXPECT_EQ(r.hasClock, c.hasClock);
        if (c.hasClock) {
            EXPECT_DOUBLE_EQ(r.clock, c.clock);
        }
        EXPECT_DOUBLE_EQ(r.reserve, c.reserve);
        EXPECT_EQ(r.error, c.error);
    }
}

}  // namespace

// Reading the numbers of a scenario line.
#include <gtest/gtest.h>

#include <climits>

#include "toolkit/line_values.h"

namespace {

// Values in turn; a non-finite one keeps its field and the reading goes on; the first text that is no number
// ends it; whole numbers are bounded to int.
TEST(LineValues, NonFiniteCountsAsMissingAndTheFirstNonNumberEndsTheLine) {
    struct Case {
        const char* text;
        int code;
        double a, b, c;
    };
    const Case cases[] = {
        {" 3 1.5 2.5 3.5", 3, 1.5, 2.5, 3.5},
        {"3 nan 2.5 inf", 3, -1, 2.5, -1},
        {"3 -INF NAN 4", 3, -1, -1, 4},
        {"3 1.5 x 4", 3, 1.5, -1, -1},
        {"3", 3, -1, -1, -1},
        {"", 7, -1, -1, -1},
        {"nan 1 2 3", 7, -1, -1, -1},
        {"99999999999 1", INT_MAX, 1, -1, -1},
        {"-99999999999 1", INT_MIN, 1, -1, -1},
        {"2.75 1", 2, 0.75, 1, -1},  // as "%d" then "%lf" read it
    };
    for (const Case& k : cases) {
        int code = 7;
        double a = -1, b = -1, c = -1;
        LineValues in(k.text);
        in.Int(code);
        in.Doubles(a, b, c);
        EXPECT_EQ(code, k.code) << k.text;
        EXPECT_EQ(a, k.a) << k.text;
        EXPECT_EQ(b, k.b) << k.text;
        EXPECT_EQ(c, k.c) << k.text;
    }
    double kept = 5;
    LineValues none(nullptr);
    EXPECT_FALSE(none.Double(kept));
    EXPECT_EQ(kept, 5);
}

}  // namespace

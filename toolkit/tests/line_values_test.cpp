// Reading the numbers of a scenario line.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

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

// A value outside the range its use allows counts as missing; a position is clamped into its range; a code
// not in its list counts as missing. Each keeps the line going.
TEST(LineValues, RangesClampsAndCodes) {
    double within = 5, clamped = 0.5, after = -1;
    int count = 3, code = 1;
    LineValues in("1e300 -7 99 5 2.5");
    EXPECT_TRUE(in.Within(within, -1e9, 1e9));
    EXPECT_TRUE(in.Clamped(clamped, 0, 1));
    EXPECT_TRUE(in.Int(count, 0, 50));
    EXPECT_TRUE(in.Code(code, {0, 1, 2, 3}));
    EXPECT_TRUE(in.Double(after));
    EXPECT_EQ(within, 5);
    EXPECT_EQ(clamped, 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(after, 2.5);

    struct Bound {
        const char* text;
        double within, clamped;
        int count, code;
    };
    const Bound bounds[] = {
        {"1e9 1 50 3", 1e9, 1, 50, 3},
        {"-1e9 0 0 0", -1e9, 0, 0, 0},
        {"1.0000001e9 1.5 51 4", 5, 1, 3, 1},
        {"nan nan -1 -1", 5, 0.5, 3, 1},
    };
    for (const Bound& b : bounds) {
        double w = 5, c = 0.5;
        int n = 3, k = 1;
        LineValues line(b.text);
        line.Within(w, -1e9, 1e9);
        line.Clamped(c, 0, 1);
        line.Int(n, 0, 50);
        line.Code(k, {0, 1, 2, 3});
        EXPECT_EQ(w, b.within) << b.text;
        EXPECT_EQ(c, b.clamped) << b.text;
        EXPECT_EQ(n, b.count) << b.text;
        EXPECT_EQ(k, b.code) << b.text;
    }
}

// Texts written whole: a huge number keeps every digit, and an exact text reads back the same double.
TEST(LineText, NumbersAreWrittenWholeAndExactTextsReadBack) {
    const std::string huge = LineText("%d %0.4f %d", 2, -1e300, 1);
    EXPECT_EQ(huge.size(), 1 + 1 + 1 + 301 + 5 + 2);
    EXPECT_EQ(huge.substr(huge.size() - 2), " 1");
    EXPECT_EQ(std::strtod(huge.c_str() + 2, nullptr), -1e300);
    for (double v : {0.1, 1.0 / 3.0, -2.5e-300, 515.659999999821, 1e308, 0.0}) {
        EXPECT_EQ(std::strtod(ExactText(v).c_str(), nullptr), v) << v;
        EXPECT_EQ(std::strtod(DecimalsOrExact(v, 4).c_str(), nullptr), v) << v;
    }
    EXPECT_EQ(ExactText(0.1), "0.1");
    EXPECT_EQ(DecimalsOrExact(2.5, 4), "2.5000");
    EXPECT_EQ(DecimalsOrExact(1.0 / 3.0, 4), "0.3333333333333333");
}

}  // namespace

namespace {

// A flag is true only for a 1; a number past int's bounds is no 1, however it wraps.
TEST(LineValues, AFlagIsOneOnlyWithinTheBoundsOfInt) {
    EXPECT_TRUE(ReadFlag(""));
    EXPECT_TRUE(ReadFlag(" 1"));
    EXPECT_TRUE(ReadFlag(" x"));
    EXPECT_FALSE(ReadFlag(" 0"));
    EXPECT_FALSE(ReadFlag(" 4294967297"));
    EXPECT_FALSE(ReadFlag(" -4294967295"));
}

}  // namespace

// The telemetry's fixed-point numbers: the same text as printf for every number, decimals from 0 to 9,
// including ties, values that round to zero, negative zero, huge and tiny values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "fixed_text.h"

namespace {

// The buffer cuts the text to 63 characters. For huge values such as 1e300, AppendFixed is
// therefore held to the same first 63 characters.
std::string Printf(double x, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
    return buf;
}

// If AppendFixed replaced the string, dropping the first character would remove a digit or sign
// and the comparison would fail.
std::string Fixed(double x, int decimals) {
    std::string s = "x";  // appended, not replaced
    hl::AppendFixed(s, x, decimals);
    return s.substr(1);
}

TEST(FixedText, SameTextAsPrintf) {
    // 0.125 and 0.375 are exact ties at two decimals, while 2.675 is stored slightly below its
    // tie. 4503599627370497 is 2^52 + 1, where doubles have no fraction left, and 1.8e19 lies
    // beyond signed 64-bit integers but below 2^64.
    const double special[] = {0.0,
                              -0.0,
                              0.5,
                              1.5,
                              2.5,
                              -2.5,
                              0.125,
                              0.375,
                              1.0005,
                              2.675,
                              -1e-9,
                              4e-7,
                              5e-7,
                              -5e-7,
                              0.0049999999999999,
                              123456.7890125,
                              9.9999995,
                              1e15 + 0.5,
                              4503599627370497.0,
                              1.8e19,
                              1e300,
                              -1e300,
                              std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::nan("")};
    for (const double x : special)
        for (int d = 0; d <= 9; ++d) EXPECT_EQ(Fixed(x, d), Printf(x, d)) << x << " with " << d;
    // The fixed seed gives the same numbers in every run, so a failure can be repeated.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> exponent(-12, 22);
    for (int i = 0; i < 200000; ++i) {
        double x = std::pow(10.0, exponent(rng)) * (rng() % 2 ? 1 : -1);
        // Rounded to thousandths, then moved by 0, 0.0005 or 0.001: 1.234 may become 1.2345, about
        // halfway at three decimals.
        if (i % 4 == 0) x = std::round(x * 1000) / 1000 + (rng() % 3) * 0.0005;  // near the ties
        // Replaces the value from above when both conditions hold. Copying the bits may also give
        // an infinity or a NaN, which works because only texts are compared.
        if (i % 7 == 0) {
            const uint64_t bits = rng();  // any pattern, subnormals and huge values too
            std::memcpy(&x, &bits, sizeof x);
        }
        const int d = int(rng() % 10);
        // Stops at the first difference, where the loop over the special values reports them all.
        ASSERT_EQ(Fixed(x, d), Printf(x, d)) << x << " with " << d;
    }
}

}  // namespace

// Small vessel helpers.
#include <gtest/gtest.h>

#include "toolkit/vessel_helpers.h"

namespace {

TEST(ZeroAirfoilCoeffs, GivesNoLiftMomentOrDrag) {
    const double cases[][3] = {{0, 0, 0}, {1.2, 3.0, 1e7}, {-3.1, 25.0, 0}, {0.5, 0.3, -1}};
    for (const auto& k : cases) {
        // Each output starts at 1, so the zero checks pass only if the function wrote all three;
        // vessel and context are null because neither is used.
        double cl = 1, cm = 1, cd = 1;
        ZeroAirfoilCoeffs(nullptr, k[0], k[1], k[2], nullptr, &cl, &cm, &cd);
        EXPECT_EQ(cl, 0.0);
        EXPECT_EQ(cm, 0.0);
        EXPECT_EQ(cd, 0.0);
    }
}

}  // namespace

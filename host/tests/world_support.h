// A fixture for the world's physics on vessel states directly: bare states in the Earth world, stepped
// together.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "world/bodies.h"
#include "world/internal.h"
#include "world/models.h"
#include "world/phys.h"

namespace worldtest {

constexpr double kMjd = 51544.5;

struct PhysWorld : ::testing::Test {
    std::vector<std::unique_ptr<hl::PhysState>> vs;
    double mjd = kMjd;

    void SetUp() override { hl::physSetWorld("earth", kMjd); }
    hl::PhysState& add(double emptyMass = 1000, hl::world::Vec3 pmi = {1, 1, 1}) {
        vs.push_back(hl::physCreate(nullptr, nullptr));
        hl::PhysState& p = *vs.back();
        p.emptyMass = emptyMass;
        p.pmi = pmi;
        return p;
    }
    // n steps of dt seconds, the date going on with them.
    void stepFor(double dt, int n) {
        std::vector<hl::PhysState*> ps;
        for (auto& v : vs) ps.push_back(v.get());
        for (int i = 0; i < n; ++i) {
            mjd += dt / 86400;
            hl::physStep(ps, dt, mjd);
        }
    }
    double gm() const { return hl::world::world().gm(); }
};

}  // namespace worldtest

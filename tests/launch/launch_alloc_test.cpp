// The default launch allocates nothing on the heap in a steady step, host and modules together, in every
// phase: a step allocates only when something happens in it (an event is logged: an ignition, a separation,
// a creation, a landing).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_counter.h"
#include "hl/hostworld.h"
#include "launch_fixture.h"

namespace {

TEST(LaunchAllocations, SteadyStepsAllocateNothingInAnyPhase) {
    hl::HostWorld w;
    ASSERT_TRUE(w.loadScenarioFile("Launch.scn")) << w.lastError();
    while (w.simTime() < 1 - 1e-9) w.step();
    w.pressKey(OAPI_KEY_S);
    // Phases by the core's sequence, as the launch goes: countdown, boosters, core alone, after cut-off.
    int steadyAllocating[4] = {}, steps[4] = {};
    std::vector<std::string> where;
    while (w.simTime() < 540) {
        const CoreStage* c = w.vesselAs<CoreStage>("L1");
        int phase = 3;
        if (c && c->mainStatus < CoreMainStatus::LiftOff)
            phase = 0;
        else if (c && c->boostersStatus < BoostersStatus::Separated)
            phase = 1;
        else if (c && c->enginesStatus < EnginesStatus::Cutoff)
            phase = 2;
        const size_t events = w.events().size(), faults = w.faults().size();
        const uint64_t a0 = alloccount::now().allocations;
        w.step();
        const uint64_t n = alloccount::now().allocations - a0;
        ++steps[phase];
        if (n > 0 && w.events().size() == events && w.faults().size() == faults) {
            ++steadyAllocating[phase];
            if (where.size() < 10) where.push_back(std::to_string(w.simTime()) + " s: " + std::to_string(n));
        }
    }
    for (int p = 0; p < 4; ++p) {
        EXPECT_GT(steps[p], 100) << "phase " << p;
        EXPECT_EQ(steadyAllocating[p], 0) << "phase " << p;
    }
    for (const std::string& s : where) ADD_FAILURE() << "allocated in a steady step at " << s;
}

}  // namespace

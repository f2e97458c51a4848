// Cost of one controller step on a flying vessel, and the allocations it makes (none expected).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "hl/hostworld.h"
#include "tk_test_vessel.h"
#include "toolkit/attitude_controller.h"

namespace {
std::atomic<long> allocations{0};
}

// The counting replacements pair malloc with free; GCC's inliner sees only the free and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here and throw; a request for no
    // bytes therefore asks for one.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

const char* const Scenario = R"(BEGIN_ENVIRONMENT
  Date MJD 51544.5
  WORLD empty
END_ENVIRONMENT
BEGIN_SHIPS
T1:TkTestVessel
  STATUS Orbiting
  RPOS 0 0 0
  RVEL 0 0 0
  VROT 3 -2 1
END
END_SHIPS
)";

void BM_AttitudeControllerUpdate(benchmark::State& state) {
    hl::HostWorld world{HL_BUILD_ROOT};
    world.writeFile("Config/Vessels/TkTestVessel.cfg", "Module = TkTestVessel\n");
    // A scenario that does not load ends the benchmark with the world's message, before the
    // controller gets a vessel.
    if (!world.loadScenario(Scenario)) {
        state.SkipWithError(world.lastError().c_str());
        return;
    }
    AttitudeController controller(world.vessel("T1"));
    controller.SetPMI({4, 4, 4});
    controller.SetMaxTorque({400, 400, 400});
    controller.SetKillrotAssist(true);
    controller.SetSuppressNavmodes(true);
    double e = 1.0;
    // Read after the world and the controller are set up, so that their allocations stay out of
    // the result.
    long before = allocations.load();
    for (auto _ : state) {
        // The error flips its sign and shrinks by a thousandth per pass (1, -0.999, 0.998), so
        // that successive steps get different input.
        e = -e * 0.999;
        controller.SetErrors({e, -e, 0.5 * e});
        controller.Update(0.02, true);
        benchmark::DoNotOptimize(controller.levels().data());
    }
    // A total over the whole loop, not a figure per step.
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
}
BENCHMARK(BM_AttitudeControllerUpdate);

}  // namespace

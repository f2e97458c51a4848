// Wall time of the default launch from T-30 s to the payload release at the default step, and the share of a
// step that the modules' callbacks take (the rest is the host: physics, records).
#include <benchmark/benchmark.h>

#include <memory>

#include "launch_fixture.h"
#include "runtime/registry.h"

namespace {

void DefaultLaunch(benchmark::State& state) {
    double steps = 0, callbacks = 0, whole = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto flight = std::make_unique<launchtest::Flight>("Launch.scn");
        launchtest::Flight& f = *flight;
        f.until([] { return false; }, 1.0);
        state.ResumeTiming();
        f.press(OAPI_KEY_S);
        const uint64_t first = f.world().steps();
        const double cb0 = hl::W().callbackSeconds, st0 = hl::W().stepSeconds;
        while (!f.find("detach L1 P1") && f.world().simTime() < 800) f.step();
        steps += static_cast<double>(f.world().steps() - first);
        callbacks += hl::W().callbackSeconds - cb0;
        whole += hl::W().stepSeconds - st0;
        state.PauseTiming();
        flight.reset();
        state.ResumeTiming();
    }
    state.counters["module_share"] = whole > 0 ? callbacks / whole : 0;
    state.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kAvgIterations);
}
BENCHMARK(DefaultLaunch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Speed and memory of the default launch: the flight of scripts/fly in the host library alone and through
// the runner with all its outputs, heap allocations per step in each phase of the launch, the heap peak of a
// short and a long flight, and the start-up of a one-step run. Each prints its figures as counters.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "hl/hostworld.h"
#include "launcher/core/core_stage.h"
#include "runner.h"
#include "runtime/registry.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The flight that scripts/fly runs, in the library: the launch ordered at 1 s, flown to 540 s.
struct LibraryFlight {
    std::unique_ptr<hl::HostWorld> world = std::make_unique<hl::HostWorld>();
    bool ok = world->loadScenarioFile("Launch.scn");
    void order() {
        while (world->simTime() < 1 - 1e-9) world->step();
        world->pressKey(OAPI_KEY_S);
    }
    CoreStage* core() const { return world->vesselAs<CoreStage>("L1"); }
};

constexpr double kFlyTime = 540;

// Runs hostrun in this process with its standard output and error sent nowhere; its exit status.
int RunHostrun(std::vector<std::string> args) {
    static std::string out = [] {
        char dir[] = "/tmp/launch_speed_benchXXXXXX";
        const char* d = mkdtemp(dir);
        return std::string(d ? d : "/tmp");
    }();
    args.insert(args.begin(), "hostrun");
    args.insert(args.end(), {"--root", HL_BUILD_ROOT, "--out", out});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved1 = dup(1), saved2 = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const int rc = hl::RunnerMain(static_cast<int>(argv.size() - 1), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved1, 1);
    dup2(saved2, 2);
    close(null);
    close(saved1);
    close(saved2);
    return rc;
}

std::vector<std::string> FlyArgs() {
    return {"Launch", "--time", "540", "--script", HL_SOURCE_DIR "/scripts/fly.script", "--plot", "L1"};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The launch in the library: wall time per step and the factor over real time.
// Also the host's physics step per vessel-step (the whole step less the modules' callbacks, over the
// vessels in the world at each step), to set beside the plain-vessel step of host_bench.
void FlyInLibrary(benchmark::State& state) {
    double wall = 0, steps = 0, sim = 0, host = 0, vesselSteps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LibraryFlight f;
        f.order();
        const uint64_t s0 = f.world->steps();
        const double t0 = f.world->simTime();
        const double cb0 = hl::W().callbackSeconds, st0 = hl::W().stepSeconds;
        const auto c0 = Clock::now();
        state.ResumeTiming();
        while (f.world->simTime() < kFlyTime) {
            f.world->step();
            vesselSteps += static_cast<double>(hl::W().stepOrder.size());
        }
        state.PauseTiming();
        wall += Seconds(c0, Clock::now());
        steps += static_cast<double>(f.world->steps() - s0);
        sim += f.world->simTime() - t0;
        host += (hl::W().stepSeconds - st0) - (hl::W().callbackSeconds - cb0);
        state.ResumeTiming();
    }
    state.counters["us_per_step"] = wall / steps * 1e6;
    state.counters["x_real_time"] = sim / wall;
    state.counters["host_us_per_vessel_step"] = host / vesselSteps * 1e6;
}
BENCHMARK(FlyInLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same flight through hostrun with the outputs of scripts/fly (telemetry, events, snapshots, plot), and
// its cost over the library alone (medians of the runs).
void FlyThroughRunner(benchmark::State& state) {
    std::vector<double> runner, library;
    for (auto _ : state) {
        auto c0 = Clock::now();
        if (RunHostrun(FlyArgs()) != 0) state.SkipWithError("hostrun failed");
        runner.push_back(Seconds(c0, Clock::now()));
        state.PauseTiming();
        c0 = Clock::now();
        LibraryFlight f;
        f.order();
        f.world->runUntil(kFlyTime);
        library.push_back(Seconds(c0, Clock::now()));
        state.ResumeTiming();
    }
    const double steps = kFlyTime / 0.02;
    state.counters["us_per_step"] = Median(runner) / steps * 1e6;
    state.counters["x_real_time"] = kFlyTime / Median(runner);
    state.counters["over_library"] = Median(runner) / Median(library);
}
BENCHMARK(FlyThroughRunner)->Unit(benchmark::kMillisecond)->Iterations(3);

// Heap allocations per step (host and modules) in each phase of the launch: the mean, the steps that
// allocated at all, and the most in one step. Steps in which something happens (a separation, a creation)
// may allocate; a steady step allocates nothing.
void AllocationsPerStep(benchmark::State& state) {
    struct Phase {
        const char* name;
        double steps = 0, allocs = 0, allocating = 0, most = 0;
    };
    Phase phases[] = {{"countdown"}, {"boosters"}, {"core"}, {"after_cutoff"}};
    for (auto _ : state) {
        LibraryFlight f;
        f.order();
        while (f.world->simTime() < kFlyTime) {
            const CoreStage* c = f.core();
            int k = 3;
            if (c && c->mainStatus < CoreMainStatus::LiftOff)
                k = 0;
            else if (c && c->boostersStatus < BoostersStatus::Separated)
                k = 1;
            else if (c && c->enginesStatus < EnginesStatus::Cutoff)
                k = 2;
            const uint64_t a0 = alloccount::now().allocations;
            f.world->step();
            const double n = static_cast<double>(alloccount::now().allocations - a0);
            Phase& p = phases[k];
            p.steps += 1;
            p.allocs += n;
            p.allocating += n > 0;
            p.most = std::max(p.most, n);
        }
    }
    for (const Phase& p : phases) {
        const std::string n = p.name;
        state.counters[n + "_per_step"] = p.steps > 0 ? p.allocs / p.steps : 0;
        state.counters[n + "_allocating"] =
            benchmark::Counter(p.allocating, benchmark::Counter::kAvgIterations);
        state.counters[n + "_most"] = p.most;
    }
}
BENCHMARK(AllocationsPerStep)->Unit(benchmark::kMillisecond)->Iterations(1);

// Heap allocations of hostrun per step over the flight of scripts/fly, start-up and outputs included.
void RunnerAllocations(benchmark::State& state) {
    double allocs = 0;
    for (auto _ : state) {
        const uint64_t a0 = alloccount::now().allocations;
        RunHostrun(FlyArgs());
        allocs += static_cast<double>(alloccount::now().allocations - a0);
    }
    state.counters["per_step"] =
        benchmark::Counter(allocs / (kFlyTime / 0.02), benchmark::Counter::kAvgIterations);
}
BENCHMARK(RunnerAllocations)->Unit(benchmark::kMillisecond)->Iterations(1);

// Heap peak (MiB) of the launch flown for the given simulated time; flat memory gives the same figure.
void HeapPeak(benchmark::State& state) {
    const double seconds = static_cast<double>(state.range(0));
    double peak = 0, live = 0;
    for (auto _ : state) {
        alloccount::resetPeak();
        const size_t base = alloccount::now().live;
        {
            LibraryFlight f;
            f.order();
            f.world->runUntil(seconds);
            live = static_cast<double>(alloccount::now().live - base);
            peak = static_cast<double>(alloccount::now().peak - base);
        }
    }
    state.counters["peak_MiB"] = peak / (1 << 20);
    state.counters["live_MiB"] = live / (1 << 20);
}
BENCHMARK(HeapPeak)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Start-up: a one-step run of Launch.scn through hostrun, and loading it in the library.
void StartUp(benchmark::State& state) {
    std::vector<double> runner, library;
    for (auto _ : state) {
        auto c0 = Clock::now();
        RunHostrun({"Launch", "--time", "0.02"});
        runner.push_back(Seconds(c0, Clock::now()));
        c0 = Clock::now();
        {
            LibraryFlight f;
            f.world->step();
            library.push_back(Seconds(c0, Clock::now()));
        }
    }
    state.counters["hostrun_ms"] = Median(runner) * 1e3;
    state.counters["library_ms"] = Median(library) * 1e3;
}
BENCHMARK(StartUp)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

namespace {

// Snapshot writing: the cost of one head-up display snapshot (with the open dialogs') in hostrun, from a
// minute of the launch with a snapshot every second against the same minute without.
void SnapshotWriting(benchmark::State& state) {
    std::vector<double> with, without;
    for (auto _ : state) {
        auto c0 = Clock::now();
        RunHostrun({"Launch", "--time", "60", "--script", HL_SOURCE_DIR "/scripts/fly.script", "--hud", "1"});
        with.push_back(Seconds(c0, Clock::now()));
        c0 = Clock::now();
        RunHostrun({"Launch", "--time", "60", "--script", HL_SOURCE_DIR "/scripts/fly.script"});
        without.push_back(Seconds(c0, Clock::now()));
    }
    state.counters["ms_per_snapshot"] = (Median(with) - Median(without)) / 61 * 1e3;
}
BENCHMARK(SnapshotWriting)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

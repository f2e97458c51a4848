// Speed and memory of the default launch: the flight of scripts/fly in the host library alone and through
// the runner with all its outputs, heap allocations per step in each phase of the launch, the heap peak of a
// short and a long flight, and the start-up of a one-step run. Each prints its figures as counters.
#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// ---- The host's whole share of a step, the host calls inside the callbacks counted -------------------
//
// A profiling timer interrupts the flight every 0.1 ms; each sample is the host's when the innermost frame of
// the interrupted stack that lies in the host library or in code of our own (a module, this program) is the
// host library's: the physics, the step loop, and every host call a module makes from its callbacks, with
// the maths library calls they make. The share of the samples times the flight's time, over the
// vessel-steps, is the host's time per vessel-step.
namespace sampling {

struct Range {
    uintptr_t lo = 0, hi = 0;
    bool has(uintptr_t a) const { return a >= lo && a < hi; }
};
Range g_host[4];
Range g_own[64];
int g_hosts = 0, g_owns = 0;
volatile long g_hostSamples = 0, g_ownSamples = 0, g_otherSamples = 0;
timer_t g_timer{};
bool g_armed = false;

int Collect(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    const bool host = std::strstr(name, "/libhost.so") != nullptr;
    const bool own = name[0] == 0 || std::strstr(name, "/Modules/") != nullptr;
    if (!host && !own) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
        const Range r{info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz};
        if (host && g_hosts < int(std::size(g_host))) g_host[g_hosts++] = r;
        if (!host && g_owns < int(std::size(g_own))) g_own[g_owns++] = r;
    }
    return 0;
}

int Owner(uintptr_t a) {  // 1 host, 2 our own code, 0 neither (C and maths libraries, the kernel's)
    for (int i = 0; i < g_hosts; ++i)
        if (g_host[i].has(a)) return 1;
    for (int i = 0; i < g_owns; ++i)
        if (g_own[i].has(a)) return 2;
    return 0;
}

void OnSample(int, siginfo_t*, void* context) {
    const auto pc = static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
    void* frames[64];
    const int n = backtrace(frames, 64);
    // The interrupted function and its callers follow the handler's own frames.
    int first = 0;
    while (first < n && reinterpret_cast<uintptr_t>(frames[first]) != pc) ++first;
    int who = Owner(pc);
    for (int i = first + 1; who == 0 && i < n; ++i) who = Owner(reinterpret_cast<uintptr_t>(frames[i]) - 1);
    if (who == 1)
        g_hostSamples = g_hostSamples + 1;
    else if (who == 2)
        g_ownSamples = g_ownSamples + 1;
    else
        g_otherSamples = g_otherSamples + 1;
}

void Start() {
    g_hosts = g_owns = 0;
    dl_iterate_phdr(Collect, nullptr);
    void* warm[4];
    backtrace(warm, 4);  // loads the unwinder before the first signal
    struct sigaction sa {};
    sa.sa_sigaction = OnSample;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPROF, &sa, nullptr);
    // A monotonic timer (high resolution; a CPU-time timer only fires at the scheduler's tick).
    sigevent ev{};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGPROF;
    if (timer_create(CLOCK_MONOTONIC, &ev, &g_timer) != 0) return;
    g_armed = true;
    itimerspec t{};
    t.it_interval.tv_nsec = 100000;
    t.it_value.tv_nsec = 100000;
    timer_settime(g_timer, 0, &t, nullptr);
}

void Stop() {
    if (g_armed) timer_delete(g_timer);
    g_armed = false;
    signal(SIGPROF, SIG_IGN);
}

}  // namespace sampling

// The flight of FlyInLibrary, once timed and once under the sampling timer (whose interruptions would
// lengthen the time): the host's share of the step's time, and the host's time per vessel-step with the
// host calls inside the callbacks counted (to set beside host_bench's us_per_vessel_step for a plain
// vessel), next to the physics part alone.
void HostShare(benchmark::State& state) {
    double wall = 0, vesselSteps = 0, physics = 0;
    sampling::g_hostSamples = 0;
    sampling::g_ownSamples = 0;
    sampling::g_otherSamples = 0;
    for (auto _ : state) {
        for (const bool sampled : {false, true}) {
            state.PauseTiming();
            LibraryFlight f;
            f.order();
            const double cb0 = hl::W().callbackSeconds, st0 = hl::W().stepSeconds;
            if (sampled) sampling::Start();
            const auto c0 = Clock::now();
            state.ResumeTiming();
            double vs = 0;
            while (f.world->simTime() < kFlyTime) {
                f.world->step();
                vs += static_cast<double>(hl::W().stepOrder.size());
            }
            state.PauseTiming();
            if (sampled) {
                sampling::Stop();
            } else {
                wall += Seconds(c0, Clock::now());
                vesselSteps += vs;
                physics += (hl::W().stepSeconds - st0) - (hl::W().callbackSeconds - cb0);
            }
            state.ResumeTiming();
        }
    }
    const double host = sampling::g_hostSamples, own = sampling::g_ownSamples,
                 other = sampling::g_otherSamples;
    const double all = host + own + other;
    state.counters["host_share"] = all > 0 ? host / all : 0;
    state.counters["host_us_per_vessel_step"] = all > 0 ? host / all * wall / vesselSteps * 1e6 : 0;
    state.counters["physics_us_per_vessel_step"] = physics / vesselSteps * 1e6;
    state.counters["samples"] = all;
}
BENCHMARK(HostShare)->Unit(benchmark::kMillisecond)->Iterations(3);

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

// One physics step for one vessel and for a stack of seven attached vessels, flying and burning.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "world/internal.h"

using namespace hl;
using namespace hl::world;

namespace {

struct Scene {
    // Held by pointer so that a vessel's address survives growth of the vector; ptrs and the mates
    // depend on it.
    std::vector<std::unique_ptr<PhysState>> vs;
    std::vector<PhysState*> ptrs;
    double mjd = 51544.5;
    double level = 1;

    PhysState& add() {
        vs.push_back(physCreate(nullptr, nullptr));
        PhysState& p = *vs.back();
        p.emptyMass = 50000;
        p.pmi = {100, 100, 10};
        p.tanks.push_back({newId(), 1e5, 1e5, 1, 0});
        for (int i = 0; i < 4; ++i) {
            Thruster t;
            t.id = newId();
            t.pos = {double(i) - 1.5, 0, -20};
            t.dir = {0, 0, 1};
            t.maxThrust = 1e6;
            t.tank = p.tanks[0].id;
            t.isp0 = 4400;
            t.ispRef = 3400;
            t.level = 0.5;
            p.thrusters.push_back(t);
        }
        p.dragElements.push_back({newId(), &level, 50, {0, 0, -1}});
        ptrs.push_back(&p);
        return p;
    }
    // The root climbing through 20 km at 500 m/s, full tanks.
    void start() {
        for (auto& v : vs)
            for (Tank& t : v->tanks) t.mass = t.capacity;
        PhysState& root = *vs.front();
        Vec3 pos = surfacePoint(0, 0.5, kEarthRadius + 20000, mjd);
        physPlaceFree(root, pos, surfaceVelocity(pos, mjd) + unit(pos) * 500, horizonFrame(pos, mjd), {});
    }
    explicit Scene(int children) {
        physSetWorld("earth", mjd);
        PhysState& root = add();
        start();
        for (int i = 0; i < children; ++i) {
            PhysState& c = add();
            Attachment pa, ca;
            pa.id = newId();
            pa.pos = {6.0 * (i + 1), 0, -20};
            pa.dir = {0, 0, -1};
            pa.rot = {1, 0, 0};
            ca.id = newId();
            ca.toParent = true;
            ca.dir = {0, 0, 1};
            ca.rot = {0, 1, 0};
            root.attachments.push_back(pa);
            c.attachments.push_back(ca);
            auto& a = root.attachments.back();
            auto& b = c.attachments.back();
            a.mate = &c;
            a.mateAtt = b.id;
            b.mate = &root;
            b.mateAtt = a.id;
        }
        placeChildren(root);
    }
    // Every kLeg steps the flight starts again (one placement in 5000 steps), so that the vessel flies and
    // burns through the whole timed run, however long.
    static constexpr int kLeg = 5000;
    int legStep = 0;
    void step() {
        if (++legStep == kLeg) {
            legStep = 0;
            start();
        }
        mjd += 0.02 / 86400;
        physStep(ptrs, 0.02, mjd);
        flying = flying && !vs.front()->landed && !vs.front()->groundContact;
        burning = burning && vs.front()->tanks[0].mass > 0;
    }
    bool flying = true, burning = true;
};

// Steps the scene and prints the time per vessel-step, the figure to set beside the launch's.
void PerVesselStep(benchmark::State& st, Scene& s, int vessels) {
    const auto c0 = std::chrono::steady_clock::now();
    for (auto _ : st) s.step();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count();
    st.counters["us_per_vessel_step"] = wall / (static_cast<double>(st.iterations()) * vessels) * 1e6;
    if (!s.flying || !s.burning) st.SkipWithError("the vessel landed or ran dry within the timed run");
}

void BM_StepOneVessel(benchmark::State& st) {
    Scene s(0);
    PerVesselStep(st, s, 1);
}
BENCHMARK(BM_StepOneVessel);

void BM_StepStackOfSeven(benchmark::State& st) {
    // Six children and the root make the seven given as divisor below; the two must change
    // together.
    Scene s(6);
    PerVesselStep(st, s, 7);
}
BENCHMARK(BM_StepStackOfSeven);

}  // namespace

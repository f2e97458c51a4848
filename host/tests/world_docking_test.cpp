// Moving a docking port of a docked stack: what is docked there moves with it, in a stack of any size, and
// the docking itself (and its record in the event log) does not change.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hl/hostworld.h"
#include "world/internal.h"

using namespace hl::world;

namespace {

Vec3 Of(const VECTOR3& v) { return V(v); }
Mat3 Of(const MATRIX3& m) { return fromM(m); }

class DockedStack : public ::testing::Test {
protected:
    std::unique_ptr<hl::HostWorld> world;

    // A chain of n modules along +z, each one's aft port (1) on the fore port (0) of the one before, in a
    // fresh world.
    void Chain(int n) {
        world.reset();
        world = std::make_unique<hl::HostWorld>();
        hl::HostWorld& w = *world;
        w.writeFile("Config/Vessels/Test/Module.cfg",
                    "Module = HostTestPorts\nEmptyMass = 20000\nPMI = 4 4 4\n");
        w.writeFile("Config/Vessels/Test/Module2.cfg",
                    "Module = HostTestPorts\nEmptyMass = 10000\nPMI = 4 4 4\n");
        std::string ships;
        for (int i = 0; i < n; ++i)
            ships += Name(i) + ":Test\\" + (i == 0 ? "Module" : "Module2") + "\nEND\n";
        ASSERT_TRUE(
            w.loadScenario("BEGIN_ENVIRONMENT\n  Date MJD 51544.5\n  WORLD empty\nEND_ENVIRONMENT\n"
                           "BEGIN_SHIPS\n" +
                           ships + "END_SHIPS\n"))
            << w.lastError();
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(w.placeFree(Name(i), _V(0, 0, 10.0 * i), _V(0, 0, 0), identity3()));
        for (int i = 1; i < n; ++i) ASSERT_EQ(w.dock(Name(i), 1, Name(i - 1), 0), 0);
    }
    static std::string Name(int i) { return std::string(1, char('A' + i)); }
    // A port's reference point in global coordinates.
    Vec3 PortPoint(const std::string& vessel, int port) {
        hl::HostWorld& w = *world;
        VESSEL* v = w.iface(vessel);
        VECTOR3 pos, dir, rot;
        v->GetDockParams(v->GetDockHandle(port), pos, dir, rot);
        auto s = w.phys(vessel);
        return Of(s.pos) + Of(s.R) * Of(pos);
    }
    size_t DockingRecords() {
        hl::HostWorld& w = *world;
        return w.eventsOf("dock").size() + w.eventsOf("undock").size();
    }
};

TEST_F(DockedStack, MovedPortCarriesWhatIsDockedThereInStacksOfTwoAndMore) {
    for (int n : {2, 3, 4}) {
        SCOPED_TRACE(n);
        Chain(n);
        hl::HostWorld& w = *world;
        const size_t records = DockingRecords();
        ASSERT_EQ(records, size_t(n - 1));
        const Vec3 a0 = Of(w.phys("A").pos);
        // A's fore port slides forward and turns by 90 degrees about z, a step at a time, as a boom carries
        // it.
        VESSEL* a = w.iface("A");
        for (int k = 1; k <= 50; ++k) {
            a->SetDockParams(a->GetDockHandle(0), _V(0, 0, 2 + 0.2 * k), _V(0, 0, 1), _V(-1, 0, 0));
            w.step();
        }
        // The mate's fore port sits on A's moved port, facing it; the rest of the chain follows rigidly.
        EXPECT_NEAR(len(PortPoint("B", 1) - PortPoint("A", 0)), 0, 1e-6);
        EXPECT_NEAR(len(Of(w.phys("B").pos) - (a0 + Vec3{0, 0, 14})), 0, 1e-6);
        EXPECT_NEAR(Of(w.phys("B").R).col(1).x, -1, 1e-9);  // turned with the port's reference
        for (int i = 2; i < n; ++i) {
            EXPECT_NEAR(len(PortPoint(Name(i), 1) - PortPoint(Name(i - 1), 0)), 0, 1e-6) << Name(i);
            EXPECT_TRUE(w.phys(Name(i)).docked);
        }
        // A itself did not move (nothing acts on the stack), and nothing was undocked or docked again.
        EXPECT_NEAR(len(Of(w.phys("A").pos) - a0), 0, 1e-6);
        EXPECT_EQ(DockingRecords(), records);
        EXPECT_EQ(w.iface("B")->GetDockStatus(w.iface("B")->GetDockHandle(1)), w.vessel("A"));
    }
}

TEST_F(DockedStack, MovedFreePortChangesNoDocking) {
    Chain(2);
    hl::HostWorld& w = *world;
    VESSEL* b = w.iface("B");
    const Vec3 a0 = Of(w.phys("A").pos), b0 = Of(w.phys("B").pos);
    for (int k = 1; k <= 20; ++k) {
        b->SetDockParams(b->GetDockHandle(0), _V(0, 0, 2 + k), _V(0, 0, 1), _V(0, 1, 0));
        w.step();
    }
    EXPECT_EQ(DockingRecords(), 1u);
    EXPECT_NEAR(len(Of(w.phys("A").pos) - a0), 0, 1e-9);
    EXPECT_NEAR(len(Of(w.phys("B").pos) - b0), 0, 1e-9);
    EXPECT_NEAR(len(PortPoint("B", 0) - (b0 + Vec3{0, 0, 22})), 0, 1e-9);
}

}  // namespace

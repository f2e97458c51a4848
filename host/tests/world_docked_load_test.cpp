// A docked stack read from a scenario moves as one body: as its member earliest in the file, a member whose
// motion disagrees is reported with its file and line, and a save of the stack loads back to the same text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hl/hostworld.h"
#include "world/internal.h"

using namespace hl::world;

namespace {

class DockedLoad : public ::testing::Test {
protected:
    std::unique_ptr<hl::HostWorld> w;

    // Loads the scenario into a fresh world; its save.
    std::string load(const std::string& text) {
        w.reset();
        w = std::make_unique<hl::HostWorld>();
        w->writeFile("Config/Vessels/Test/Module.cfg",
                     "Module = HostTestPorts\nEmptyMass = 20000\nPMI = 4 4 4\n");
        w->writeFile("Config/Vessels/Test/Module2.cfg",
                     "Module = HostTestPorts\nEmptyMass = 10000\nPMI = 4 4 4\n");
        EXPECT_TRUE(w->loadScenario(text)) << w->lastError();
        return w->saveScenario();
    }
    static std::string Pair(const std::string& env, const std::string& a, const std::string& b) {
        return "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\n" + env + "END_ENVIRONMENT\nBEGIN_SHIPS\n" +
               "A:Test\\Module\n  STATUS Orbiting Earth\n" + a + "  DOCKINFO 0:1,B\nEND\n" +
               "B:Test\\Module2\n  STATUS Orbiting Earth\n" + b + "  DOCKINFO 1:0,A\nEND\nEND_SHIPS\n";
    }
    size_t dockFaults() const {
        size_t n = 0;
        for (const hl::LogEntry& f : w->faults()) n += f.kind == "dockinfo";
        return n;
    }
};

// B without its RVEL: the pair flies on in A's orbit, without a spin, and B's block is named.
TEST_F(DockedLoad, MemberWithoutItsVelocityTakesTheStacksAndIsReported) {
    load(Pair("", "  RPOS 6771010 0 0\n  RVEL 0 0 7672.59\n  AROT 10 20 30\n", "  RPOS 6771010 0 5\n"));
    ASSERT_EQ(dockFaults(), 1u);
    const hl::LogEntry* fault = nullptr;
    for (const hl::LogEntry& f : w->faults())
        if (f.kind == "dockinfo") fault = &f;
    // B's block starts on line 12 of the scenario.
    EXPECT_EQ(fault->text.rfind("scenario:12: B: ", 0), 0u) << fault->text;
    auto a = w->phys("A"), b = w->phys("B");
    EXPECT_TRUE(a.docked && b.docked);
    EXPECT_EQ(len(V(a.omega)), 0);
    EXPECT_EQ(len(V(b.omega)), 0);
    EXPECT_EQ(V(a.vel).z, 7672.59);
    EXPECT_NEAR(len(V(b.vel) - V(a.vel)), 0, 1e-9);
    w->step(50);
    EXPECT_LT(len(V(w->phys("A").omega)), 1e-6);  // the gravity gradient's work only
}

// Pairs at rest and spinning, in the empty world and in orbit: the save holds the stack's one motion (no
// spin comes from roundings), reports nothing, and loads back to the same text.
TEST_F(DockedLoad, SaveOfALoadedStackLoadsBackToTheSameText) {
    struct Case {
        std::string env, a, b;
        bool rest;
    };
    const Case cases[] = {
        {"  WORLD empty\n", "  RPOS 0 0 0\n  RVEL 0 0 0\n  AROT 10 20 30\n", "  RPOS 1 2 3\n  RVEL 0 0 0\n",
         true},
        {"", "  RPOS 6771010 0 0\n  RVEL 0 1000 7600\n  AROT 33 -71 5\n",
         "  RPOS 6771010 0 4\n  RVEL 0 1000 7600\n  AROT 33 -71 5\n", true},
        {"", "  RPOS 6771010 0 0\n  RVEL 0 1000 7600\n  AROT 33 -71 5\n  VROT 3 -1 0.2\n",
         "  RPOS 6771010 0 4\n  RVEL 0 1000 7600\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        const std::string first = load(Pair(c.env, c.a, c.b));
        EXPECT_EQ(first.find("VROT") == std::string::npos, c.rest) << first;
        const std::string again = load(first);
        EXPECT_EQ(dockFaults(), 0u) << again;
        EXPECT_EQ(again, first);
        EXPECT_EQ(load(again), first);
    }
}

// A spinning pair flown on, saved and loaded: it flies on as the flight it left did, to the bit, and the save
// of every member, not only the first, loads back to the same text.
TEST_F(DockedLoad, FlownStackResumesToTheSameMotionAndSavesTheSameText) {
    load(Pair("", "  RPOS 6771010 0 0\n  RVEL 0 1000 7600\n  AROT 33 -71 5\n  VROT 3 -1 0.2\n",
              "  RPOS 6771010 0 4\n  RVEL 0 1000 7600\n"));
    w->step(37);
    const std::string flown = w->saveScenario();
    auto motion = [&] {
        std::string m;
        for (int i = 0; i < 100; ++i) {
            w->step();
            for (const char* n : {"A", "B"}) {
                const hl::HostWorld::PhysView p = w->phys(n);
                char b[512];
                std::snprintf(b, sizeof b, "%a %a %a %a %a %a %a %a %a %a %a %a %a %a %a\n", p.pos.x, p.pos.y,
                              p.pos.z, p.vel.x, p.vel.y, p.vel.z, p.omega.x, p.omega.y, p.omega.z, p.R.m11,
                              p.R.m12, p.R.m21, p.R.m23, p.R.m32, p.R.m33);
                m += b;
            }
        }
        return m;
    };
    const std::string straight = motion();
    const std::string again = load(flown);
    EXPECT_EQ(dockFaults(), 0u);
    EXPECT_EQ(again, flown);
    EXPECT_EQ(motion(), straight);
    EXPECT_EQ(load(again), flown);
}

// A stack line that no longer fits its members' own lines (one moved away) is reported and left: the
// stack moves as its member earliest in the file. One without its numbers refuses the scenario.
TEST_F(DockedLoad, StackLineThatDoesNotFitItsMembersIsLeft) {
    load(Pair("", "  RPOS 6771010 0 0\n  RVEL 0 1000 7600\n  AROT 33 -71 5\n  VROT 3 -1 0.2\n",
              "  RPOS 6771010 0 4\n  RVEL 0 1000 7600\n"));
    w->step(5);
    std::string moved = w->saveScenario();
    const size_t b = moved.find("\nB:");
    const size_t at = moved.find("  RPOS ", b);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(moved.compare(at + 7, 3, "677"), 0);
    moved.replace(at + 7, 3, "678");  // 10 km away in x
    load(moved);
    ASSERT_EQ(dockFaults(), 1u);
    bool named = false;
    for (const hl::LogEntry& f : w->faults()) named |= f.text.rfind("A: DOCKSTACK does not fit", 0) == 0;
    EXPECT_TRUE(named);
    EXPECT_TRUE(w->phys("A").docked && w->phys("B").docked);

    w.reset();
    w = std::make_unique<hl::HostWorld>();
    w->writeFile("Config/Vessels/Test/Module.cfg",
                 "Module = HostTestPorts\nEmptyMass = 20000\nPMI = 4 4 4\n");
    std::string cut =
        Pair("", "  RPOS 6771010 0 0\n  RVEL 0 0 7600\n  DOCKSTACK 1 2 3\n", "  RPOS 6771010 0 4\n");
    EXPECT_FALSE(w->loadScenario(cut));
    EXPECT_NE(w->lastError().find("scenario:9: DOCKSTACK"), std::string::npos) << w->lastError();
}

}  // namespace

// The animation record: the last state of each animation and a short history of its changes, the same
// size after any number of calls; local vertex lists move with every change.
#include <gtest/gtest.h>

#include "hl/hostworld.h"
#include "runtime/visuals.h"

namespace {

class Animations : public ::testing::Test {
protected:
    hl::HostWorld w;
    VESSEL* b = nullptr;

    void SetUp() override {
        w.writeFile("Config/Vessels/Test/Box.cfg", "EmptyMass = 1000\n");
        ASSERT_TRUE(w.loadScenario("BEGIN_SHIPS\nB:Test\\Box\nEND\nEND_SHIPS\n")) << w.lastError();
        b = w.iface("B");
        ASSERT_NE(b, nullptr);
    }
    const hl::Animation& anim(UINT id) const { return w.visuals("B")->animations.at(id); }
};

TEST_F(Animations, UnchangedStatesRecordNothingAndTheHistoryStaysBounded) {
    const UINT a = b->CreateAnimation(0.5);
    // The state it has already: nothing recorded.
    EXPECT_TRUE(b->SetAnimation(a, 0.5));
    EXPECT_TRUE(anim(a).history.empty());
    // A flight's worth of calls, each state set on several steps in a row as the modules do.
    for (int i = 0; i < 3000; ++i) {
        w.step();
        EXPECT_TRUE(b->SetAnimation(a, (i / 3) * 0.001));
    }
    EXPECT_DOUBLE_EQ(b->GetAnimation(a), 999 * 0.001);
    const auto& h = anim(a).history;
    ASSERT_EQ(h.size(), hl::Animation::kHistory);
    // The latest changes, oldest first, each recorded once at the step it came.
    for (size_t k = 0; k < h.size(); ++k) {
        const int change = 1000 - static_cast<int>(h.size()) + static_cast<int>(k);
        EXPECT_DOUBLE_EQ(h[k].second, change * 0.001) << k;
        EXPECT_NEAR(h[k].first, (change * 3 + 1) * 0.02, 1e-9) << k;
    }
    // An unknown animation is still a fault.
    EXPECT_FALSE(b->SetAnimation(a + 1, 1));
    EXPECT_FALSE(w.faults().empty());
}

TEST_F(Animations, LocalVertexListsFollowEveryChangeAndStayWithARepeatedState) {
    static VECTOR3 tip[1] = {{0, 0, 1}};
    static MGROUP_ROTATE turn(LOCALVERTEXLIST, MAKEGROUPARRAY(tip), 1, {0, 0, 0}, {1, 0, 0}, float(PI / 2));
    const UINT a = b->CreateAnimation(0);
    ASSERT_NE(b->AddAnimationComponent(a, 0, 1, &turn), nullptr);
    b->SetAnimation(a, 1);
    EXPECT_NEAR(tip[0].y, -1, 1e-6);
    EXPECT_NEAR(tip[0].z, 0, 1e-6);
    b->SetAnimation(a, 1);
    EXPECT_NEAR(tip[0].y, -1, 1e-6);
    b->SetAnimation(a, 0);
    EXPECT_NEAR(tip[0].z, 1, 1e-6);
    EXPECT_NEAR(tip[0].y, 0, 1e-6);
}

// A module linked into the program keeps its mesh handle in a static from the first world that loads it: the
// handle names the same mesh in every later world, whose own files say whether the mesh file is there.
TEST(GlobalMeshes, AHandleKeptFromAnEarlierWorldNamesItsMeshInALaterOne) {
    const std::string box = "BEGIN_SHIPS\nB:Test\\Box\nEND\nEND_SHIPS\n";
    MESHHANDLE kept = nullptr;
    std::string name;
    {
        hl::HostWorld first;
        first.writeFile("Config/Vessels/Test/Box.cfg", "EmptyMass = 1000\n");
        first.writeFile("Meshes/Test/Hull.msh", "placeholder\n");
        ASSERT_TRUE(first.loadScenario(box)) << first.lastError();
        kept = oapiLoadMeshGlobal("Test\\Hull");
        EXPECT_EQ(first.iface("B")->AddMesh(kept), 0u);
        EXPECT_TRUE(first.visuals("B")->meshes.at(0).filePresent);
        name = first.visuals("B")->meshes.at(0).name;
    }
    hl::HostWorld later;
    later.writeFile("Config/Vessels/Test/Box.cfg", "EmptyMass = 1000\n");
    ASSERT_TRUE(later.loadScenario(box)) << later.lastError();
    EXPECT_EQ(oapiLoadMeshGlobal("Test\\Hull"), kept);
    ASSERT_EQ(later.iface("B")->AddMesh(kept), 0u);
    const hl::MeshSlot& slot = later.visuals("B")->meshes.at(0);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(slot.name, name);
    EXPECT_FALSE(slot.filePresent);
}

}  // namespace

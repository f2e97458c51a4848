// The shared pieces of the carried vessels in the host stand-in: the carrier check and the release
// countdown on real attachments, automatic removal with the host refusing, and the status display.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "tk_carried_vessel.h"
#include "toolkit/hud_status.h"
#include "toolkit_world.h"

namespace {

using namespace tkworld;
using T = ReleaseTransition;

// A scenario block for a vessel standing on the ground, which the removal tests need for contact
// from the start.
std::string LandedVessel(const std::string& name) {
    return name + ":TkCarriedVessel\n  STATUS Landed Earth\n  POS 10 10\n  HEADING 0\nEND\n";
}

class CarriedWorld : public ToolkitWorld {
protected:
    void SetUp() override {
        ToolkitWorld::SetUp();
        world.writeFile("Config/Vessels/TkCarriedVessel.cfg", "Module = TkCarriedVessel\n");
        // The time tolerances of the tests, 0.11 and 0.15 s, allow for about one such step.
        world.setBaseStep(0.1);
    }
    TkCarriedVessel* Carried(const std::string& name) { return world.vesselAs<TkCarriedVessel>(name); }
};

// ---------------------------------------------------------------------------------------------------
// Carrier check and countdown on a carrier.

class CarrierTest : public CarriedWorld {
protected:
    void SetUp() override {
        CarriedWorld::SetUp();
        Load(Scenario("empty", FreeVessel("C1", "TkCarriedVessel") + FreeVessel("P1", "TkCarriedVessel"),
                      "C1"));
        carrier = Carried("C1");
        payload = Carried("P1");
        ASSERT_NE(carrier, nullptr);
        ASSERT_NE(payload, nullptr);
        // The tests of this fixture start with the payload on board.
        ASSERT_TRUE(carrier->Carry(payload));
    }
    TkCarriedVessel* carrier = nullptr;
    TkCarriedVessel* payload = nullptr;
};

TEST_F(CarrierTest, OnlyAnOccupiedToParentAttachmentCounts) {
    EXPECT_TRUE(IsAttachedToCarrier(payload));
    EXPECT_FALSE(IsAttachedToCarrier(carrier));  // carrying is not being carried
    ASSERT_TRUE(carrier->Release());
    // No step has run since the release: the check asks the host for the attachment and does not
    // use the saved state.
    EXPECT_FALSE(IsAttachedToCarrier(payload));
}

TEST_F(CarrierTest, CountdownHeldWhileAttachedAndRunsItsFullLengthAfterEachRelease) {
    payload->release.deployCounter = 12.0;  // as a scenario might leave it
    world.runFor(100.0);
    EXPECT_TRUE(payload->release.Is(ReleaseState::OnVehicle));
    // An attached step refills the counter before it looks at the state, so the 12 s are gone
    // after the first one. The counter is assigned and not counted, hence the exact comparison.
    // The state was OnVehicle all along, so no transition is recorded.
    EXPECT_EQ(payload->release.deployCounter, TkCarriedVessel::CountdownLength);
    EXPECT_TRUE(payload->transitions.empty());

    // Released, then taken back on board half way through the countdown.
    ASSERT_TRUE(carrier->Release());
    world.runFor(20.0);
    EXPECT_TRUE(payload->release.Is(ReleaseState::Countdown));
    // 40 s less the 20 s flown; the step that finds the release counts too.
    EXPECT_NEAR(payload->release.deployCounter, 20.0, 0.15);
    ASSERT_TRUE(carrier->Carry(payload));
    // One step is enough to notice the carrier and drop the half-used countdown.
    world.step();
    EXPECT_TRUE(payload->release.Is(ReleaseState::OnVehicle));
    EXPECT_EQ(payload->release.deployCounter, TkCarriedVessel::CountdownLength);

    // Released again: the whole 40 s once more.
    ASSERT_TRUE(carrier->Release());
    // Start of the measured time. The loop also gives up 60 s after it, so a countdown that does
    // not end fails the check below and does not hang the test.
    const double releasedAt = world.simTime();
    while (!payload->release.Is(ReleaseState::Deployed) && world.simTime() < releasedAt + 60.0) world.step();
    EXPECT_NEAR(world.simTime() - releasedAt, TkCarriedVessel::CountdownLength, 0.15);
    // The payload began as OnVehicle, so its first stay on the carrier leaves no Attached; the one
    // in the list is the second docking.
    EXPECT_EQ(payload->transitions, (std::vector<T>{T::Released, T::Attached, T::Released, T::Deployed}));

    // Deployed is kept in free flight. The carrier rides on nothing, so it counted down from the start.
    world.runFor(10.0);
    EXPECT_TRUE(payload->release.Is(ReleaseState::Deployed));
    // Its state starts as OnVehicle too, so a step without a parent reports Released, and 40 s
    // later it is Deployed, well within the first 100 s.
    EXPECT_EQ(carrier->transitions, (std::vector<T>{T::Released, T::Deployed}));
}

// ---------------------------------------------------------------------------------------------------
// Automatic removal after ground contact.

class RemovalTest : public CarriedWorld {
protected:
    void LoadLanded() {
        Load(Scenario("earth", LandedVessel("R1"), "R1"));
        v = Carried("R1");
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(v->GroundContact());
        // Set by hand to skip the 40 s countdown. Steps without a carrier leave Deployed alone, so
        // it holds for the whole test.
        v->release.releaseState = static_cast<int>(ReleaseState::Deployed);
    }
    TkCarriedVessel* v = nullptr;
};

TEST_F(RemovalTest, RemovedThirtySecondsAfterGroundContact) {
    LoadLanded();
    v->allowAutoDelete = true;
    // The two runs end at 29.8 and 30.2 s, two steps before and after the 30 s, so that rounding
    // in the summed steps cannot decide the outcome.
    world.runFor(29.8);
    ASSERT_NE(world.vessel("R1"), nullptr);
    EXPECT_EQ(world.deleteAttempts("R1"), 0);
    world.runFor(0.4);
    // The vessel is gone from here on and v must not be used; the questions go to the world.
    EXPECT_EQ(world.vessel("R1"), nullptr);
    EXPECT_EQ(world.deleteAttempts("R1"), 1);
    // The message is built when the check fails, that is, when there is a fault for front() to
    // return.
    EXPECT_TRUE(world.faults().empty()) << world.faults().front().text;
}

TEST_F(RemovalTest, RefusedOrThrowingDeletionIsRetriedEveryThreeSeconds) {
    LoadLanded();
    v->allowAutoDelete = true;
    // The first two attempts, at about 30 and 33 s, are refused.
    world.refuseDelete("R1", 2);
    world.runFor(30.05);
    EXPECT_EQ(world.deleteAttempts("R1"), 1);
    // After a refusal the timer starts again from the shorter retry delay, not from the full 30 s.
    EXPECT_NEAR(v->removal.autoDeleteTimer, AutoRemoval::RetryDelay, 0.11);
    world.runFor(3.0);
    EXPECT_EQ(world.deleteAttempts("R1"), 2);
    ASSERT_NE(world.vessel("R1"), nullptr);

    // The third attempt, at about 36 s, throws. This must count as another refusal: the vessel
    // stays, nothing escapes to the host, and the next attempt follows 3 s later.
    world.throwOnDelete("R1");
    world.runFor(3.0);
    EXPECT_EQ(world.deleteAttempts("R1"), 3);
    ASSERT_NE(world.vessel("R1"), nullptr);
    EXPECT_FALSE(world.exceptionEscaped());
    EXPECT_EQ(v->removalSteps, 0);

    world.runFor(3.0);
    // With no refusal or exception left, the attempt at about 39 s succeeds.
    EXPECT_EQ(world.deleteAttempts("R1"), 4);
    EXPECT_EQ(world.vessel("R1"), nullptr);
}

TEST_F(RemovalTest, TimerWaitsWhileNotEnabledAndGoesOnFromWhereItWas) {
    LoadLanded();
    world.runFor(50.0);
    // Ground contact alone does not start the timer: after 50 s without permission it still holds
    // its exact starting value.
    EXPECT_EQ(v->removal.autoDeleteTimer, AutoRemoval::Delay);
    v->allowAutoDelete = true;
    world.runFor(10.0);
    v->allowAutoDelete = false;
    world.runFor(50.0);
    // 10 s with permission took it from 30 to 20; the 50 s after that took nothing.
    EXPECT_NEAR(v->removal.autoDeleteTimer, 20.0, 0.11);
    v->allowAutoDelete = true;
    // Makes 29.8 s with permission in all, and the 0.3 s below bring it to 30.1, past the limit. A
    // timer that had started over would keep the vessel much longer.
    world.runFor(19.8);
    EXPECT_NE(world.vessel("R1"), nullptr);
    world.runFor(0.3);
    EXPECT_EQ(world.vessel("R1"), nullptr);
}

TEST_F(RemovalTest, NoGroundContactNoCountdown) {
    Load(Scenario("empty", FreeVessel("R1", "TkCarriedVessel"), "R1"));
    v = Carried("R1");
    ASSERT_NE(v, nullptr);
    // Deployed and allowed to be removed, as in the tests above, so that the missing ground
    // contact is what holds the timer.
    v->release.releaseState = static_cast<int>(ReleaseState::Deployed);
    v->allowAutoDelete = true;
    world.runFor(60.0);
    EXPECT_EQ(v->removal.autoDeleteTimer, AutoRemoval::Delay);
    EXPECT_EQ(world.deleteAttempts("R1"), 0);
}

// ---------------------------------------------------------------------------------------------------
// Status display.

class StatusDisplayTest : public CarriedWorld {
protected:
    void SetUp() override {
        CarriedWorld::SetUp();
        Load(Scenario("empty", FreeVessel("D1", "TkCarriedVessel"), "D1"));
        v = Carried("D1");
        ASSERT_NE(v, nullptr);
    }
    hl::HostWorld::Image Draw(int w = 1024, int h = 768) { return world.drawHud("D1", w, h); }
    // Returns the nth drawing call of a kind, counted from 0, or null when there are fewer. The
    // pointer leads into the image, which must outlive it.
    static const hl::HostWorld::DrawCall* Find(const hl::HostWorld::Image& img, const std::string& op,
                                               int nth = 0) {
        for (const auto& c : img.calls)
            if (c.op == op && nth-- == 0) return &c;
        return nullptr;
    }
    // Finds the first text that matches as a whole, or null; a part of a line is not enough. This
    // pointer leads into the image too.
    static const hl::HostWorld::DrawCall* FindText(const hl::HostWorld::Image& img, const std::string& text) {
        for (const auto& c : img.calls)
            if (c.op == "text" && c.text == text) return &c;
        return nullptr;
    }
    TkCarriedVessel* v = nullptr;
};

TEST_F(StatusDisplayTest, BoxesAtTheLeftAndRightEdges) {
    // For 1024 x 768: 1024 / 120 gives 8, 768 / 5 gives 153, and the size is 310 x 232, so the
    // left box ends at 318 and 385. The right box mirrors it: it ends at 1024 - 8 = 1016 and
    // starts 310 before that, at 706.
    const struct {
        int w, h;
        RECT left, right;
    } cases[] = {
        // left W / 120, top H / 5, width and height W and H times 0.30303..., all truncated
        {1024, 768, {8, 153, 318, 385}, {706, 153, 1016, 385}},
        {800, 600, {6, 120, 248, 301}, {552, 120, 794, 301}},
    };
    for (const auto& k : cases) {
        const auto img = Draw(k.w, k.h);
        const auto* left = Find(img, "rect", 0);
        const auto* right = Find(img, "rect", 1);
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        EXPECT_EQ(left->dst.left, k.left.left);
        EXPECT_EQ(left->dst.top, k.left.top);
        EXPECT_EQ(left->dst.right, k.left.right);
        EXPECT_EQ(left->dst.bottom, k.left.bottom);
        EXPECT_EQ(right->dst.left, k.right.left);
        EXPECT_EQ(right->dst.top, k.right.top);
        EXPECT_EQ(right->dst.right, k.right.right);
        EXPECT_EQ(right->dst.bottom, k.right.bottom);
        const auto* status = FindText(img, "Test status: on vehicle");
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->x, k.left.left + 10);
        // Whole-number division: 153 / 15 = 10 puts the line at 163, and 120 / 15 = 8 puts it at
        // 128.
        EXPECT_EQ(status->y, k.left.top + k.left.top / 15);
    }
    // The shorter box of the extension module.
    const StatusBox shorter = LeftStatusBox(1024, 768, 0.23809523809523808);
    // 768 * 0.238095 is 182.86, truncated to 182.
    EXPECT_EQ(shorter.height, 182);
    EXPECT_EQ(shorter.step, 10);
}

TEST_F(StatusDisplayTest, CountdownLineShowsAnyCounterBounded) {
    // The seconds are cut towards zero, so 0.5 and -0.5 both show 0. Values beyond an int stop at
    // its limits and NaN shows 0, because converting such a double directly is undefined in C++.
    const struct {
        double counter;
        const char* text;
    } cases[] = {
        {39.99, "Countdown to deploy 39 s"},
        {0.5, "Countdown to deploy 0 s"},
        {-0.5, "Countdown to deploy 0 s"},
        {1e300, "Countdown to deploy 2147483647 s"},
        {-1e300, "Countdown to deploy -2147483648 s"},
        {std::numeric_limits<double>::quiet_NaN(), "Countdown to deploy 0 s"},
        {std::numeric_limits<double>::infinity(), "Countdown to deploy 2147483647 s"},
    };
    v->release.releaseState = static_cast<int>(ReleaseState::Countdown);
    for (const auto& k : cases) {
        v->release.deployCounter = k.counter;
        // Drawing must not run a step: with a counter of -0.5 a step would deploy the vessel and
        // the countdown line would be gone.
        const auto img = Draw();
        EXPECT_TRUE(img.result);
        const auto* line = FindText(img, k.text);
        ASSERT_NE(line, nullptr) << k.counter;
        EXPECT_EQ(line->x, 18);
        // 20 pixels below the status line, which stands at 163.
        EXPECT_EQ(line->y, 153 + 10 + 20);
    }
}

TEST_F(StatusDisplayTest, DimmedLineThenTheTextColourIsBack) {
    v->release.releaseState = static_cast<int>(ReleaseState::Deployed);
    const auto img = Draw();
    const auto* hint = FindText(img, "dimmed hint");
    const auto* after = FindText(img, "after");
    ASSERT_NE(hint, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(hint->colour, RGB(0, 150, 0));  // the display's green, dimmed
    // A line drawn after the hint must have the full green again, or the rest of the display would
    // stay dimmed.
    EXPECT_EQ(after->colour, RGB(0, 255, 0));
    // The display is drawn over and over, so one object left behind per drawing would add up.
    EXPECT_EQ(img.objectsBefore, img.objectsAfter);
}

TEST_F(StatusDisplayTest, TallGaugeDiffersOnlyInItsBarHeight) {
    const auto normal = Draw();
    // The same vessel is drawn twice with just this flag changed, so a difference between the
    // images comes from it.
    v->tallGauge = true;
    const auto tall = Draw();
    // The gauge frame follows the two boxes; the right box is 232 high, so v = 23.
    const auto* nFrame = Find(normal, "rect", 2);
    const auto* tFrame = Find(tall, "rect", 2);
    ASSERT_NE(nFrame, nullptr);
    ASSERT_NE(tFrame, nullptr);
    EXPECT_EQ(nFrame->dst.bottom - nFrame->dst.top, 57);  // 2.5 x 23, truncated
    EXPECT_EQ(tFrame->dst.bottom - tFrame->dst.top, 80);  // 3.5 x 23, truncated
    EXPECT_EQ(tFrame->dst.top, nFrame->dst.top);
    EXPECT_EQ(tFrame->dst.left, nFrame->dst.left);
    EXPECT_EQ(tFrame->dst.right, nFrame->dst.right);

    // Half full: the bar's top lies half the inner height below the frame's top.
    const auto* nBar = Find(normal, "fill");
    const auto* tBar = Find(tall, "fill");
    ASSERT_NE(nBar, nullptr);
    ASSERT_NE(tBar, nullptr);
    // The bar keeps 2 pixels clear of the frame at top and bottom, which is why 4 come off the
    // inner height below.
    EXPECT_EQ(nBar->dst.bottom, nFrame->dst.bottom - 2);
    EXPECT_EQ(tBar->dst.bottom, tFrame->dst.bottom - 2);
    EXPECT_EQ(nBar->dst.top, nFrame->dst.top + 2 + 26);  // 0.5 x (57 - 4), truncated
    EXPECT_EQ(tBar->dst.top, tFrame->dst.top + 2 + 38);  // 0.5 x (80 - 4)
    EXPECT_EQ(tBar->colour, nBar->colour);

    // On the image: the fill colour reaches further down under the tall gauge.
    const int x = (tBar->dst.left + tBar->dst.right) / 2;
    // 62 pixels below the frame's top: outside the normal frame, which is 57 high, but within the
    // tall gauge's bar, which runs from 40 to 78.
    const int belowNormal = nFrame->dst.bottom + 5;
    EXPECT_EQ(normal.pixel(x, belowNormal), RGB(0, 0, 0));
    EXPECT_EQ(tall.pixel(x, belowNormal), RGB(0, 127, 0));

    // Text and percentage as the normal gauge's.
    EXPECT_NE(FindText(tall, "Total: 500.0 kg"), nullptr);
    EXPECT_NE(FindText(tall, "50%"), nullptr);
}

}  // namespace

// The probe saved in the middle of what it does (its countdown, the aerial unfolding, a turn toward Earth at
// 1x and at 100x): loaded again, it flies on to the same events at the same steps as the flight that was not
// interrupted.
#include <cmath>
#include <functional>

#include "probe_fixture.h"
#include "toolkit/line_values.h"

namespace {

// Steps over which the attitude thrusters are compared step by step: the host gives its own state back to the
// last bit or two, which a turn spreads into a step of its own only much later.
constexpr int LevelSteps = 200;

std::string Levels(DeepSpaceProbe* p) {
    std::string text;
    for (int g = THGROUP_ATT_PITCHUP; g <= THGROUP_ATT_BANKRIGHT; ++g)
        text += LineText(" %.6f", p->GetThrusterGroupLevel(static_cast<THGROUP_TYPE>(g)));
    return text;
}

// Every change of a state code, with the step (counted from the start of the recording) at which it came, and
// the attitude levels of the first LevelSteps steps. Ends `after` steps after the autopilot switched off.
std::vector<std::string> Events(hl::HostWorld& w, int steps) {
    std::vector<std::string> out;
    auto* p = w.vesselAs<DeepSpaceProbe>("PR1");
    int release = p->releaseState(), aerial = p->aerialState, autopilot = p->autopilotOn;
    for (int i = 1; i <= steps; ++i) {
        w.step();
        auto note = [&](const char* what, int& was, int now) {
            if (was != now) out.push_back(std::to_string(i) + " " + what + " " + std::to_string(now));
            was = now;
        };
        note("release", release, p->releaseState());
        note("aerial", aerial, p->aerialState);
        note("autopilot", autopilot, p->autopilotOn);
        if (i <= LevelSteps && autopilot == 1) out.push_back(std::to_string(i) + Levels(p));
    }
    return out;
}

class ProbeResume : public ProbeWorld {
protected:
    struct Case {
        const char* what;
        const char* scenario;
        std::function<void()> start;  // at the scenario's start
        double saveAt;
        int steps;
    };
    void Check(const Case& c) {
        SCOPED_TRACE(c.what);
        SetUp();
        ASSERT_TRUE(world->loadScenarioFile(c.scenario)) << world->lastError();
        probe = world->vesselAs<DeepSpaceProbe>("PR1");
        c.start();
        world->runFor(c.saveAt);
        const std::string saved = world->saveScenario();
        const std::vector<std::string> straight = Events(*world, c.steps);
        const double position = probe->aerialPosition, counter = probe->deployCounter();
        const double angle = AngleToEarth();

        world = std::make_unique<hl::HostWorld>();
        Load(saved);
        const std::vector<std::string> resumed = Events(*world, c.steps);
        EXPECT_EQ(resumed, straight);
        EXPECT_EQ(probe->aerialPosition, position);
        EXPECT_EQ(probe->deployCounter(), counter);
        // Both end on Earth within the alignment threshold of 0.01 degree or as far from it as each other.
        EXPECT_NEAR(AngleToEarth(), angle, 0.00017453292519943277);
        EXPECT_TRUE(world->faults().empty());
    }
};

TEST_F(ProbeResume, SavedInTheMiddleOfEachProcessItResumesToTheSameEventsAtTheSameSteps) {
    auto turn = [this] { ASSERT_EQ(world->pressKey(OAPI_KEY_E), 1); };
    auto turnFast = [this] {
        world->setTimeAcceleration(100);
        ASSERT_EQ(world->pressKey(OAPI_KEY_E), 1);
    };
    auto release = [this] { Release(); };
    const Case cases[] = {
        // Release at 0: the countdown ends 60 s later, the aerial is out 10 s after that.
        {"countdown near a whole step", "ProbeTurnCarrier.scn", release, 17.3, 3000},
        {"aerial unfolding", "ProbeTurnCarrier.scn", release, 64.01, 600},
        // A quarter turn toward Earth, then the slow wait for the last rates to die down.
        {"turning at 1x", "ProbeTurn.scn", turn, 30.01, 70000},
        {"holding at 1x, the rates dying down", "ProbeTurn.scn", turn, 700.01, 40000},
        {"turning at 100x", "ProbeTurn.scn", turnFast, 60.02, 20000},
    };
    for (const Case& c : cases) Check(c);
}

}  // namespace

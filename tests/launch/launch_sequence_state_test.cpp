// The core stage's sequence-state export, which the runner reads at every step instead of a save, gives what
// the core's saved block shows: every status code under its key, the mission clock of T_COUNTER and the
// numbers of SERVICEDATA, at each stage of a launch and after an abort.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "hl/sequence_state.h"
#include "launch_fixture.h"

extern "C" bool hlSequenceState(VESSEL* vessel, HlSequenceState* out);

namespace {

// The lines of one vessel's block in a saved scenario, key -> rest of the line.
std::map<std::string, std::string> BlockOf(const std::string& scenario, const std::string& head) {
    std::map<std::string, std::string> out;
    std::istringstream in(scenario);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string key;
        l >> key;
        if (!inside) {
            inside = key.rfind(head, 0) == 0;
            continue;
        }
        if (key == "END") break;
        std::string rest;
        std::getline(l, rest);
        out[key] = rest.empty() ? rest : rest.substr(1);
    }
    return out;
}

void ExpectSameAsSaved(launchtest::Flight& f) {
    HlSequenceState st{};
    ASSERT_TRUE(hlSequenceState(f.core(), &st));
    const auto block = BlockOf(f.world().saveScenario(), "L1:");
    int statusKeys = 0;
    for (const auto& [key, rest] : block)
        statusKeys += key.size() > 6 && key.compare(key.size() - 6, 6, "STATUS") == 0 && key != "STATUS";
    EXPECT_EQ(st.codeCount, statusKeys);
    for (int i = 0; i < st.codeCount; ++i) {
        auto it = block.find(st.codes[i].key);
        ASSERT_NE(it, block.end()) << st.codes[i].key;
        EXPECT_EQ(std::to_string(st.codes[i].code), it->second) << st.codes[i].key;
    }
    char clock[64];
    std::snprintf(clock, sizeof clock, "%.6f", st.missionClock);
    EXPECT_EQ(block.at("T_COUNTER"), clock);
    std::istringstream service(block.at("SERVICEDATA"));
    for (double v : st.serviceData) {
        double saved = 0;
        ASSERT_TRUE(static_cast<bool>(service >> saved));
        EXPECT_NEAR(saved, v, 5e-5);
    }
    const auto err = block.find("CUR_ROCKET_ERR");
    EXPECT_EQ(std::string(st.error), err == block.end() ? std::string() : err->second);
}

TEST(SequenceState, GivesWhatTheSavedBlockShowsThroughALaunch) {
    launchtest::Flight f("Launch.scn");
    ASSERT_TRUE(f.loaded()) << f.error();
    f.until([] { return false; }, 1.0);
    {
        SCOPED_TRACE("on the pad");
        ExpectSameAsSaved(f);
    }
    f.press(OAPI_KEY_S);
    const double marks[] = {10, 40, 120, 200, 430};
    for (double t : marks) {
        f.until([&] { return f.world().simTime() >= t; }, t);
        SCOPED_TRACE("at " + std::to_string(t) + " s");
        ExpectSameAsSaved(f);
    }
    // Not the module's vessel: refused.
    HlSequenceState st{};
    EXPECT_FALSE(hlSequenceState(f.world().iface("P1"), &st));
    EXPECT_FALSE(hlSequenceState(nullptr, &st));
}

TEST(SequenceState, GivesWhatTheSavedBlockShowsAfterAnAbort) {
    launchtest::Flight f("Launch.scn");
    ASSERT_TRUE(f.loaded()) << f.error();
    f.until([] { return false; }, 1.0);
    f.press(OAPI_KEY_S);
    f.until([] { return false; }, 20.0);
    f.press(OAPI_KEY_S);  // again at T-10 s: the launch is aborted with its text
    f.until([] { return false; }, 0.1);
    ASSERT_GE(Code(f.core()->prestartStatus), Code(PrestartStatus::Abort));
    ExpectSameAsSaved(f);
    // With a rocket error standing, as a refused launch check leaves one.
    std::snprintf(f.core()->rocketError, sizeof f.core()->rocketError, "%s", "LAUNCH CHECK FAILED");
    HlSequenceState st{};
    ASSERT_TRUE(hlSequenceState(f.core(), &st));
    EXPECT_STREQ(st.error, "LAUNCH CHECK FAILED");
    ExpectSameAsSaved(f);
}

}  // namespace

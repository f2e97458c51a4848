// A core on its pad with a payload and the tower stub, for the head-up display, dialog and page tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "hl/hostworld.h"
#include "launcher/core/core_stage.h"

namespace uitest {

struct PadSetup {
    std::string coreLines;          // extra lines of the core's block
    double payloadMass = 30000;     // 0: no payload
    bool tower = true;
    std::string extraShips;
};

inline PadSetup WithCoreLines(const std::string& lines) {
    PadSetup s;
    s.coreLines = lines;
    return s;
}
inline PadSetup WithoutPayload() {
    PadSetup s;
    s.payloadMass = 0;
    return s;
}

inline std::string Landed(const std::string& name, const std::string& cls, const std::string& pos,
                          const std::string& lines = "") {
    return name + ":" + cls + "\n  STATUS Landed Earth\n  POS " + pos + "\n  HEADING 0\n" + lines + "END\n";
}

inline std::string PadScenario(const PadSetup& s) {
    std::string core = s.coreLines;
    if (s.tower) core += "  TOWER_NAME T1\n";
    if (s.payloadMass > 0) core += "  PL_DESCRIPTION P1 0 0 10\n";
    std::string ships = Landed("L1", "Talvek\\TalvekC", "63.3 45.6", core);
    if (s.payloadMass > 0)
        ships += Landed("P1", "Payload", "63.31 45.6", "  EMPTYMASS " + std::to_string(s.payloadMass) + "\n");
    if (s.tower) ships += Landed("T1", "Talvek Tower (TALVEK project)", "63.3005 45.6");
    ships += s.extraShips;
    return "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship L1\nEND_FOCUS\nBEGIN_SHIPS\n" +
           ships + "END_SHIPS\n";
}

class PadWorld : public ::testing::Test {
protected:
    void SetUp() override { world = std::make_unique<hl::HostWorld>(); }
    void Load(const PadSetup& s = {}) {
        ASSERT_TRUE(world->loadScenario(PadScenario(s))) << world->lastError();
        ASSERT_NE(Core(), nullptr);
    }
    CoreStage* Core() const { return world->vesselAs<CoreStage>("L1"); }
    HWND Dialog() const { return world->findDialog("TalvekC", 166); }
    size_t Beeps() const { return world->beeps().size(); }
    bool StepUntil(const std::function<bool()>& done, double maxSeconds) {
        const double end = world->simTime() + maxSeconds;
        while (world->simTime() < end) {
            world->step();
            if (done()) return true;
        }
        return false;
    }
    std::unique_ptr<hl::HostWorld> world;
};

}  // namespace uitest

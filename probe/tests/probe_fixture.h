// Flying the probe in the host stand-in: a free probe, or one on the stand-in's carrier.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "hl/hostworld.h"
#include "probe/probe.h"
#include "runtime/registry.h"
#include "runtime/visuals.h"
#include "world/phys.h"

class ProbeWorld : public ::testing::Test {
protected:
    void SetUp() override { world = std::make_unique<hl::HostWorld>(); }

    static std::string Environment(const std::string& focus) {
        return "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship " + focus +
               "\nEND_FOCUS\nBEGIN_SHIPS\n";
    }
    // A free probe 0.3 AU from Earth (Earth toward global -x); `attitude` is its AROT line.
    void LoadFree(const std::string& lines, const std::string& attitude = "0 0 30") {
        Load(Environment("PR1") +
             "PR1:Lumora\n  STATUS Orbiting Earth\n  RPOS 44879361207.2878 0 0\n  RVEL 0 0 3000\n"
             "  AROT " +
             attitude + "\n" + lines + "END\nEND_SHIPS\n");
    }
    // The probe on carrier C1 in a 400 km orbit; the carrier has the focus.
    void LoadCarried(const std::string& lines = "") {
        Load(
            Environment("C1") +
            "C1:LumoraCarrier\n  STATUS Orbiting Earth\n  RPOS 6771010 0 0\n  RVEL 0 0 7672.598\n  CARRY PR1\nEND\n"
            "PR1:Lumora\n  STATUS Orbiting Earth\n  RPOS 6771010 0 4.955\n  RVEL 0 0 7672.598\n" +
            lines + "END\nEND_SHIPS\n");
    }
    void Load(const std::string& text) {
        ASSERT_TRUE(world->loadScenario(text)) << world->lastError();
        probe = world->vesselAs<DeepSpaceProbe>("PR1");
        ASSERT_NE(probe, nullptr);
    }

    size_t Groups() const { return hl::FindVesselByName("PR1")->phys->groups.size(); }
    DWORD Thrusters() const { return probe->GetThrusterCount(); }
    double Animation() const { return world->visuals("PR1")->animations.at(0).state; }
    // Angle between the probe's +z and the Earth direction, from the world's own state.
    double AngleToEarth() const {
        VECTOR3 earth{0, 0, 0}, local{0, 0, 0};
        oapiGetGlobalPos(oapiGetGbodyByName("Earth"), &earth);
        probe->Global2Local(earth, local);
        return std::acos(std::clamp(local.z / length(local), -1.0, 1.0));
    }
    double AttitudeLevels() const {
        double sum = 0;
        for (int g = THGROUP_ATT_PITCHUP; g <= THGROUP_ATT_BANKRIGHT; ++g)
            sum += probe->GetThrusterGroupLevel(static_cast<THGROUP_TYPE>(g));
        return sum;
    }
    // Releases the probe from its carrier (J on the focused carrier).
    void Release() { ASSERT_EQ(world->pressKey(OAPI_KEY_J), 1); }
    void Retake() { ASSERT_EQ(world->pressKey(OAPI_KEY_K), 1); }

    std::unique_ptr<hl::HostWorld> world;
    DeepSpaceProbe* probe = nullptr;
};

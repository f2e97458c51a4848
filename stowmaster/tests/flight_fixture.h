// Shared set-up of the flown Stowmaster tests: class files, scenario text and readings.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hl/hostworld.h"
#include "test_carrier.h"
#include "tests/support/scenario_text.h"

namespace stowtest {

using scntest::ScenarioText;
using scntest::Ship;
using scntest::Step;

// FreeAt(50, 0, 0) gives the three lines "STATUS Orbiting", "RPOS 50 0 0" and "RVEL 0 0 0". The
// last one has no line break, so the text can stand as one entry among a ship's lines.
inline std::string FreeAt(double x, double y, double z) {
    std::ostringstream s;
    s << "STATUS Orbiting\nRPOS " << x << " " << y << " " << z << "\nRVEL 0 0 0";
    return s.str();
}

// The lines of one vessel's block in a saved scenario whose keys start with one of the prefixes.
inline std::vector<std::string> BlockLines(const std::string& text, const std::string& vessel,
                                           const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        const size_t a = line.find_first_not_of(" \t");
        line = a == std::string::npos ? std::string() : line.substr(a);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // The colon belongs to the match: without it, asking for D1 would also open the block of
        // D10. Lines before the header are skipped, and a vessel that isn't found gives an empty
        // result.
        if (!inside) {
            inside = line.rfind(vessel + ":", 0) == 0;
            continue;
        }
        if (line == "END") break;
        // Matching by prefix lets "PL_DESCRIPTION" also pick up "PL_DESCRIPTION_1" lines. The
        // inner break keeps a line that fits two prefixes from being added twice.
        for (const std::string& p : prefixes)
            if (line.rfind(p, 0) == 0) {
                out.push_back(line);
                break;
            }
    }
    return out;
}

inline const std::vector<std::string> StowKeys = {"PL_DESCRIPTION", "IN_JETTISON", "J_MARKER"};

class FlightTest : public ::testing::Test {
protected:
    void SetUp() override { NewWorld(); }

    // Tests also call this midway to reload a saved scenario. The reset destroys the old world
    // before the next is built; assignment alone would have both alive for a moment. Pointers
    // taken from the old world must be fetched again.
    void NewWorld() {
        world.reset();
        world = std::make_unique<hl::HostWorld>(HL_BUILD_ROOT);
        world->writeFile("Config/Vessels/StowTestCarrier.cfg", "Module = StowTestCarrier\nSize = 10\n");
        // The attachment lies 2 behind the origin, so a payload hung by it at the carrier's (0, 0,
        // 5) has its origin at (0, 0, 7).
        const std::string payload =
            "Size = 4\nEmptyMass = 22000\nPMI = 4 4 4\nCrossSections = 20 20 20\n"
            "TouchdownPoints = 0 -2 2  -2 -2 -2  2 -2 -2\nParentAttachment = 0 0 -2  0 0 -1  0 1 0  PAYLOAD\n";
        world->writeFile("Config/Vessels/Payload.cfg", payload);
        world->writeFile("Config/Vessels/PayloadNoFocus.cfg", payload + "EnableFocus = FALSE\n");
        world->writeFile("Config/Vessels/PayloadFlat.cfg",
                         "Size = 4\nEmptyMass = 1000\nPMI = 1 1 10\nCrossSections = 5 6 7\n");
        world->writeFile("Config/Vessels/PayloadEngine.cfg",
                         payload + "Propellant = 1000\nMainThruster = 0 0 -2  0 0 1  10000 3000\n");
        // Tests count steps as time, 48 of them for 3 s, so another Step would shift their release
        // points.
        world->setBaseStep(Step);
    }

    // A failed ASSERT leaves only this helper; the calling test runs on.
    void Load(const std::string& text) { ASSERT_TRUE(world->loadScenario(text)) << world->lastError(); }

    TestCarrier* Carrier(const std::string& name = "C") const { return world->vesselAs<TestCarrier>(name); }

    // Position and axes of a vessel in the carrier's frame.
    VECTOR3 PositionIn(const std::string& carrier, const std::string& vessel) const {
        VECTOR3 g, l;
        world->iface(vessel)->GetGlobalPos(g);
        world->iface(carrier)->Global2Local(g, l);
        return l;
    }
    MATRIX3 AxesIn(const std::string& carrier, const std::string& vessel) const {
        MATRIX3 rc, rp;
        world->iface(carrier)->GetRotationMatrix(rc);
        world->iface(vessel)->GetRotationMatrix(rp);
        // The transpose undoes the carrier's rotation, so equal attitudes give the identity.
        return mul(transp(rc), rp);
    }
    // The difference stays in global axes and is not turned into the carrier's frame.
    VECTOR3 RelativeVelocity(const std::string& vessel, const std::string& from) const {
        VECTOR3 a, b;
        world->iface(vessel)->GetGlobalVel(a);
        world->iface(from)->GetGlobalVel(b);
        return a - b;
    }
    std::string FocusName() const {
        char name[256] = {};
        OBJHANDLE h = oapiGetFocusObject();
        if (h) oapiGetObjectName(h, name, sizeof name);
        return name;
    }

    std::unique_ptr<hl::HostWorld> world;
};

// The tolerance holds per component; 0 demands exact equality.
inline void ExpectNear(const VECTOR3& a, const VECTOR3& b, double tol, const std::string& what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

inline void ExpectNear(const MATRIX3& a, const MATRIX3& b, double tol, const std::string& what = "") {
    ExpectNear(_V(a.m11, a.m12, a.m13), _V(b.m11, b.m12, b.m13), tol, what);
    ExpectNear(_V(a.m21, a.m22, a.m23), _V(b.m21, b.m22, b.m23), tol, what);
    ExpectNear(_V(a.m31, a.m32, a.m33), _V(b.m31, b.m32, b.m33), tol, what);
}

}  // namespace stowtest

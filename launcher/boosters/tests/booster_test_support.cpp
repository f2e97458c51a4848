/*
 * Builds scenario text for boosters, runs it in a host world and picks saved text apart again. The
 * state helpers supply position lines, BoosterBlock adds the module's keys, and Scenario wraps the
 * blocks for Load to pass to the world. SavedBlock and SavedValue go the other way, from saved
 * text to lines and values. The fixture owns the world, and booster pointers handed out belong to
 * it, so they end with Restart.
 */
#include "booster_test_support.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace booster_test {

namespace {

constexpr double EarthRadius = 6371010.0;

// Ten significant digits keep a radius of seven digits in metres exact, with room for fractions.
std::string Num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

}  // namespace

Block BoosterBlock(int type, const std::string& core, const std::vector<std::string>& state,
                   const std::vector<std::string>& keys) {
    Block b{"TalvekA" + std::to_string(type) + "_" + core, "Talvek\\TalvekA", state};
    b.lines.push_back("BOOSTER " + std::to_string(type));
    b.lines.push_back("CORE_NAME " + core);
    // The caller's keys come last, so a repeated BOOSTER or CORE_NAME there is read after the
    // default one.
    b.lines.insert(b.lines.end(), keys.begin(), keys.end());
    return b;
}

std::vector<std::string> Landed() { return {"STATUS Landed Earth", "POS 0 0", "HEADING 0"}; }

std::vector<std::string> Free(double altitude, double climbSpeed) {
    // Above the point on the global x axis (on the equator); attitude angles turn the nose to +x.
    return {"STATUS Orbiting Earth", "RPOS " + Num(EarthRadius + altitude) + " 0 0",
            "RVEL " + Num(climbSpeed) + " 0 0", "AROT 0 90 0"};
}

std::vector<std::string> FreeInAir(double altitude, double climbSpeed, bool level) {
    // East at that point is (0, -sin e, cos e) in global axes, e the obliquity at the scenario's date.
    const double obliquity = 23.439 * Pi / 180;
    // Speed of the turning air at this radius, from one turn per sidereal day of 86164.09 s: about
    // 465 m/s at altitude 0.
    const double surface = 2 * Pi / 86164.09 * (EarthRadius + altitude);
    return {"STATUS Orbiting Earth", "RPOS " + Num(EarthRadius + altitude) + " 0 0",
            "RVEL " + Num(climbSpeed) + " " + Num(-surface * std::sin(obliquity)) + " " +
                Num(surface * std::cos(obliquity)),
            level ? "AROT 0 0 -90" : "AROT 0 90 0"};
}

std::string Scenario(const std::vector<Block>& blocks, double step) {
    std::ostringstream s;
    s << "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\n  STEP " << step << "\nEND_ENVIRONMENT\nBEGIN_SHIPS\n";
    for (const Block& b : blocks) {
        s << b.name << ":" << b.cls << "\n";
        for (const std::string& l : b.lines) s << "  " << l << "\n";
        s << "END\n";
    }
    s << "END_SHIPS\n";
    return s.str();
}

std::vector<std::string> SavedBlock(const std::string& scenario, const std::string& vessel) {
    std::istringstream in(scenario);
    std::string line;
    std::vector<std::string> out;
    bool inside = false;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(' ');
        const std::string t = first == std::string::npos ? "" : line.substr(first);
        if (!inside) {
            // The colon keeps TalvekA1_L1 from matching a vessel called TalvekA1_L10. An unknown
            // vessel yields an empty list.
            if (t.rfind(vessel + ":", 0) == 0) inside = true;
        } else {
            if (t == "END") break;
            out.push_back(t);
        }
    }
    return out;
}

bool SavedValue(const std::vector<std::string>& block, const std::string& key, std::string& value) {
    for (const std::string& l : block)
        if (l.rfind(key + " ", 0) == 0 || l == key) {
            value = l.size() > key.size() ? l.substr(key.size() + 1) : "";
            return true;
        }
    return false;
}

void BoosterWorld::SetUp() { world = std::make_unique<hl::HostWorld>(); }

void BoosterWorld::Restart() {
    // The old world is destroyed before the new one is built, so two never exist at once.
    world.reset();
    SetUp();
}

void BoosterWorld::SetMeshQuality(int quality) {
    world->writeFile("Config/Vessels/Talvek/TALVEK project.cfg",
                     "MESHQUALITY = " + std::to_string(quality) + "\nEditorCreate = FALSE\n");
}

void BoosterWorld::Load(const std::vector<Block>& blocks, double step) {
    ASSERT_TRUE(world->loadScenario(Scenario(blocks, step))) << world->lastError();
}

StrapOnBooster* BoosterWorld::Create(const std::string& name) {
    VESSELSTATUS2 vs{};
    vs.version = 2;
    vs.rbody = oapiGetGbodyByName("Earth");
    // Status 1 means landed; the zeroed rest puts the vessel at longitude and latitude 0.
    vs.status = 1;
    OBJHANDLE h = oapiCreateVesselEx(name.c_str(), "\\Talvek\\TalvekA", &vs);
    return h ? static_cast<StrapOnBooster*>(oapiGetVesselInterface(h)) : nullptr;
}

StrapOnBooster* BoosterWorld::Booster(const std::string& name) const {
    return world->vesselAs<StrapOnBooster>(name);
}

}  // namespace booster_test

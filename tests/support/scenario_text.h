// Scenario texts for the tests in the host stand-in, and readings of the texts it saves.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "hl/hostworld.h"

namespace scntest {

inline constexpr double Step = 1.0 / 16.0;  // exact in binary, so timers sum without drift

// One vessel block: its name, class and indented lines.
struct Ship {
    std::string name;
    std::string cls;
    std::vector<std::string> lines;
};

// Lines of a vessel free in a circular orbit 300 km above the Earth.
inline const std::vector<std::string> InOrbit = {"STATUS Orbiting Earth", "RPOS 6671010 0 0",
                                                 "RVEL 0 0 7729.886"};

inline std::string ScenarioText(const std::string& world, const std::string& focus,
                                const std::vector<Ship>& ships) {
    std::ostringstream s;
    s << "BEGIN_ENVIRONMENT\n  WORLD " << world << "\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship " << focus
      << "\nEND_FOCUS\nBEGIN_SHIPS\n";
    for (const Ship& ship : ships) {
        s << ship.name << ":" << ship.cls << "\n";
        for (const std::string& l : ship.lines) s << "  " << l << "\n";
        s << "END\n";
    }
    s << "END_SHIPS\n";
    return s.str();
}

inline std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The lines of one vessel's block in a saved scenario, without the indentation.
inline std::vector<std::string> BlockLines(const std::string& scenario, const std::string& vessel) {
    std::istringstream in(scenario);
    std::vector<std::string> out;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(' ');
        const std::string t = first == std::string::npos ? "" : line.substr(first);
        if (!inside) {
            if (t.rfind(vessel + ":", 0) == 0) inside = true;
            continue;
        }
        if (t == "END") break;
        out.push_back(t);
    }
    return out;
}

// The first line of one vessel's block in a saved scenario that starts with the key, or "".
inline std::string BlockLine(const std::string& scenario, const std::string& vessel, const std::string& key) {
    for (const std::string& l : BlockLines(scenario, vessel))
        if (l.rfind(key + " ", 0) == 0) return l;
    return "";
}

// The value text of the first line with this key in a block, or "<missing>".
inline std::string KeyValue(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& l : lines)
        if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
    return "<missing>";
}

// The world's faults, one "<kind>: <text>" line each, for a failure message.
inline std::string FaultsText(const hl::HostWorld& world) {
    std::string s;
    for (const auto& f : world.faults()) s += f.kind + ": " + f.text + "\n";
    return s;
}

inline bool Has(const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
}

// True when one of the page's lists or combo boxes holds the item.
inline bool PageListsItem(const hl::HostWorld& world, HWND page, const std::string& item) {
    for (const auto& c : world.controls(page))
        if (Has(c.items, item)) return true;
    return false;
}

}  // namespace scntest

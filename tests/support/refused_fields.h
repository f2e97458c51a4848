// The values a loaded scenario refused, as its `scenario-refused` events name them.
#pragma once

#include <string>
#include <vector>

#include "hl/hostworld.h"

namespace scntest {

// The field named by each refusal of the vessel, in the order of the events. An event of another vessel, or
// one not of the form "VESSEL: FIELD in scenario line "..." not usable, ...", is given whole, so that a check
// against the expected fields shows it.
inline std::vector<std::string> RefusedFields(const hl::HostWorld& world, const std::string& vessel) {
    std::vector<std::string> out;
    const std::string prefix = vessel + ": ";
    for (const hl::LogEntry& e : world.eventsOf("scenario-refused")) {
        const size_t end = e.text.find(" in scenario line \"");
        const bool ours = e.text.rfind(prefix, 0) == 0 && end != std::string::npos &&
                          e.text.find("\" not usable, ", end) != std::string::npos;
        out.push_back(ours ? e.text.substr(prefix.size(), end - prefix.size()) : e.text);
    }
    return out;
}

}  // namespace scntest

// The booster's resume line: what its scenario lines do not carry and a flight under way goes by (the gimbal
// state, which moves at a limited rate, the propellant trim of the pair flight still to come, and whether it
// carries its partner, since attachments are not saved). A file without it loads as before.
#include <cmath>

#include "booster.h"
#include "booster_constants.h"
#include "toolkit/line_values.h"
#include "toolkit/scenario_line_reader.h"

namespace {
constexpr char kResumeKey[] = "FLIGHTSTATE";
}  // namespace

void StrapOnBooster::SaveResumeLine(FILEHANDLE scn) const {
    std::string text = ExactText(gimbalState[0]);
    auto put = [&](double v) { text += ' ' + ExactText(v); };
    put(gimbalState[1]);
    put(propellantTrimPending ? 1 : 0);
    put(CarriesPartner() ? 1 : 0);
    oapiWriteScenario_string(scn, kResumeKey, text.c_str());
}

bool StrapOnBooster::ParseResumeLine(const char* line) {
    if (!KeyMatches(line, kResumeKey)) return false;
    ScenarioLineReader in(GetName(), line, line + sizeof kResumeKey - 1);
    in.Within(gimbalState[0], 0, 1, "gimbal pitch state");
    in.Within(gimbalState[1], 0, 1, "gimbal yaw state");
    int trim = propellantTrimPending ? 1 : 0;
    in.Int(trim, 0, 1, "propellant trim pending");
    propellantTrimPending = trim == 1;
    // Older lines end here: the partner is then coupled as the pair flight's state says.
    if (!in.Ended()) in.Int(partnerCarried, 0, 1, "partner carried");
    gimbalResumed = true;
    return true;
}

void StrapOnBooster::ApplyResumedGimbal() {
    if (!gimbalResumed) return;
    // The chambers point as the gimbal state did at the save.
    PointChambersByGimbalState();
    ApplyThrustDirection();
}

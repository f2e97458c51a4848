// The launch autopilot's resume line: what a flight under way steers by that LAUNCHAP_DATA rounds or does
// not carry, so that a flight loaded from its save flies on as it was.
#include <cmath>
#include <limits>
#include <strings.h>

#include "launcher/core/launch_autopilot.h"
#include "launcher/core/scenario_text.h"
#include "toolkit/line_values.h"
#include "toolkit/scenario_line_reader.h"

using namespace launch_ap;

namespace {

constexpr char kFlightKey[] = "LAUNCHAP_FLIGHT";
constexpr std::size_t kFlightKeyLength = sizeof(kFlightKey) - 1;

// Lengths, speeds and masses beyond these no flight reaches; angles are within a few turns.
constexpr double Far = 1e13;
// Speeds: light's, plus what the Earth's turn gives a vessel at the host's 1e13 m in a frame that turns with
// it (some 7e8 m/s): airspeeds and surface speeds far out exceed light's speed.
constexpr double Fast = 1e10;
constexpr double Heavy = 1e15;
constexpr double Turns = 4 * TwoPi;

// A value that is not finite (flight data far outside any launch) would read back as missing, and the save
// would not load to the same text: it is written as 0, which every field of the line reads as itself.
std::string Saved(double v) { return ExactText(std::isfinite(v) ? v : 0.0); }

void PutVector(std::string& text, const VECTOR3& v) {
    for (int i = 0; i < 3; ++i) text += ' ' + Saved(v[i]);
}

void ReadVector(ScenarioLineReader& in, VECTOR3& v, double bound, const char* what) {
    for (int i = 0; i < 3; ++i) in.Within(v[i], -bound, bound, LineText("%s %c", what, "xyz"[i]).c_str());
}

}  // namespace

std::string LaunchAutopilot::FlightStateText() const {
    std::string text;
    auto put = [&](double v) {
        if (!text.empty()) text += ' ';
        text += Saved(v);
    };
    // The data line's fields, in its order.
    for (double v :
         {targetAltitude, targetInclination, launchLongitude, launchLatitude, launchAzimuth,
          stabilizationAltitude, turnFailAltitude, startAltitude, lockRise, mainPhaseStartAltitude, deltaV})
        put(v);
    // Flight data and step inputs.
    put(mainPhaseEnded ? 1 : 0);
    for (double v : {stepLength, altitude, radius, latitude, previousLatitude, pitch}) put(v);
    for (const VECTOR3* v : {&axisX, &axisY, &axisZ, &horizonAirspeed}) PutVector(text, *v);
    put(airspeed);
    put(flightPathAngle);
    PutVector(text, surfaceVelocity);
    PutVector(text, previousInertialVelocity);
    for (double v : {speed, requiredSpeed, targetFlightPathAngle, mass, previousMass, thrust, previousThrust})
        put(v);
    PutVector(text, attitudeErrors);
    for (double v : outputs) put(v);
    text += ' ' + controller.StateText();
    return text;
}

void LaunchAutopilot::SaveFlightState(FILEHANDLE scn) const {
    oapiWriteScenario_string(scn, kFlightKey, FlightStateText().c_str());
}

bool LaunchAutopilot::ParseFlightLine(const char* line, bool report) {
    if (!line || strncasecmp(line, kFlightKey, kFlightKeyLength) != 0) return false;
    char name[256] = "";
    if (report) oapiGetObjectName(vessel, name, sizeof name);
    ScenarioLineReader in(name, line, line + kFlightKeyLength, report);
    // The data line's fields before their rounding (an edited data line stands, see RefineRounded).
    RefineRounded(in, targetAltitude, 0.005, 0, Far, "exact target altitude");
    RefineRounded(in, targetInclination, 0.00005 * Degree, 0, Pi + SavedInclinationPrecision,
                  "exact target inclination");
    RefineRounded(in, launchLongitude, 5e-8, -Turns, Turns, "exact launch longitude");
    RefineRounded(in, launchLatitude, 5e-8, -Turns, Turns, "exact launch latitude");
    RefineRounded(in, launchAzimuth, 5e-6, -Turns, Turns, "exact launch azimuth");
    const struct {
        double* field;
        const char* what;
    } rounded[] = {{&stabilizationAltitude, "exact stabilization altitude"},
                   {&turnFailAltitude, "exact turn fail altitude"},
                   {&startAltitude, "exact start altitude"},
                   {&lockRise, "exact lock rise"},
                   {&mainPhaseStartAltitude, "exact main phase start altitude"},
                   {&deltaV, "exact delta-v"}};
    for (const auto& r : rounded) RefineRounded(in, *r.field, 0.005, -Far, Far, r.what);
    const double c = std::cos(TurnElevation);
    turnDirection = {std::sin(launchAzimuth) * c, std::sin(TurnElevation), std::cos(launchAzimuth) * c};

    int ended = mainPhaseEnded ? 1 : 0;
    in.Int(ended, 0, 1, "main phase ended");
    mainPhaseEnded = ended == 1;
    in.Within(stepLength, 0, 1e6, "step length");
    in.Within(altitude, -Far, Far, "altitude");
    in.Within(radius, 0, Far, "radius");
    in.Within(latitude, -Turns, Turns, "latitude");
    in.Within(previousLatitude, -Turns, Turns, "previous latitude");
    in.Within(pitch, -Turns, Turns, "pitch");
    ReadVector(in, axisX, 2, "axis x");
    ReadVector(in, axisY, 2, "axis y");
    ReadVector(in, axisZ, 2, "axis z");
    ReadVector(in, horizonAirspeed, Fast, "horizon airspeed");
    in.Within(airspeed, 0, Fast, "airspeed");
    in.Within(flightPathAngle, -Turns, Turns, "flight path angle");
    ReadVector(in, surfaceVelocity, Fast, "surface velocity");
    ReadVector(in, previousInertialVelocity, Fast, "previous inertial velocity");
    in.Within(speed, 0, Fast, "speed");
    // What guidance computes from the targets has no range but that of a finite number: a target far outside
    // any launch, loaded from a file, gives what it gives, and a save must give it back.
    in.Finite(requiredSpeed, "required speed");
    in.Finite(targetFlightPathAngle, "target flight path angle");
    in.Within(mass, 0, Heavy, "mass");
    in.Within(previousMass, 0, Heavy, "previous mass");
    in.Within(thrust, -1e30, 1e30, "thrust");
    in.Within(previousThrust, -1e30, 1e30, "previous thrust");
    ReadVector(in, attitudeErrors, std::numeric_limits<double>::max(), "attitude error");
    int n = 0;
    for (double& o : outputs) in.Within(o, 0, 1, LineText("output %d", ++n).c_str());
    // The controller's own state reads on without naming its fields.
    controller.ReadState(in.Rest());
    return true;
}

// The launch autopilot's resume line: what a flight under way steers by that LAUNCHAP_DATA rounds or does
// not carry, so that a flight loaded from its save flies on as it was.
#include <cmath>
#include <strings.h>

#include "launcher/core/launch_autopilot.h"
#include "launcher/core/scenario_text.h"
#include "toolkit/line_values.h"

using namespace launch_ap;

namespace {

constexpr char kFlightKey[] = "LAUNCHAP_FLIGHT";
constexpr std::size_t kFlightKeyLength = sizeof(kFlightKey) - 1;

// Lengths, speeds and masses beyond these no flight reaches; angles are within a few turns.
constexpr double Far = 1e13;
constexpr double Fast = 3e8;
constexpr double Heavy = 1e15;
constexpr double Turns = 4 * TwoPi;

// A value that is not finite (flight data far outside any launch) would read back as missing, and the save
// would not load to the same text: it is written as 0, which every field of the line reads as itself.
std::string Saved(double v) { return ExactText(std::isfinite(v) ? v : 0.0); }

void PutVector(std::string& text, const VECTOR3& v) {
    for (int i = 0; i < 3; ++i) text += ' ' + Saved(v[i]);
}

void ReadVector(LineValues& in, VECTOR3& v, double bound) {
    for (int i = 0; i < 3; ++i) in.Within(v[i], -bound, bound);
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

bool LaunchAutopilot::ParseFlightLine(const char* line) {
    if (!line || strncasecmp(line, kFlightKey, kFlightKeyLength) != 0) return false;
    LineValues in(line + kFlightKeyLength);
    RefineRounded(in, targetAltitude, 0.005, 0, Far);
    RefineRounded(in, targetInclination, 0.00005 * Degree, 0, Pi + SavedInclinationPrecision);
    RefineRounded(in, launchLongitude, 5e-8, -Turns, Turns);
    RefineRounded(in, launchLatitude, 5e-8, -Turns, Turns);
    RefineRounded(in, launchAzimuth, 5e-6, -Turns, Turns);
    for (double* f : {&stabilizationAltitude, &turnFailAltitude, &startAltitude, &lockRise,
                      &mainPhaseStartAltitude, &deltaV})
        RefineRounded(in, *f, 0.005, -Far, Far);
    const double c = std::cos(TurnElevation);
    turnDirection = {std::sin(launchAzimuth) * c, std::sin(TurnElevation), std::cos(launchAzimuth) * c};

    int ended = mainPhaseEnded ? 1 : 0;
    in.Int(ended, 0, 1);
    mainPhaseEnded = ended == 1;
    in.Within(stepLength, 0, 1e6);
    in.Within(altitude, -Far, Far);
    in.Within(radius, 0, Far);
    in.Within(latitude, -Turns, Turns);
    in.Within(previousLatitude, -Turns, Turns);
    in.Within(pitch, -Turns, Turns);
    for (VECTOR3* v : {&axisX, &axisY, &axisZ}) ReadVector(in, *v, 2);
    ReadVector(in, horizonAirspeed, Fast);
    in.Within(airspeed, 0, Fast);
    in.Within(flightPathAngle, -Turns, Turns);
    ReadVector(in, surfaceVelocity, Fast);
    ReadVector(in, previousInertialVelocity, Fast);
    in.Within(speed, 0, Fast);
    in.Within(requiredSpeed, 0, Fast);
    in.Within(targetFlightPathAngle, -Turns, Turns);
    in.Within(mass, 0, Heavy);
    in.Within(previousMass, 0, Heavy);
    in.Within(thrust, -1e30, 1e30);
    in.Within(previousThrust, -1e30, 1e30);
    ReadVector(in, attitudeErrors, 1e6);
    for (double& o : outputs) in.Within(o, 0, 1);
    controller.ReadState(in);
    return true;
}

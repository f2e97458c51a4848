/*
 * Flies a vessel from the pad towards a target orbit by giving its attitude controller pitch, yaw
 * and roll errors step by step. Arming checks the targets against the launch latitude, then fixes
 * the heading, speed ratio and angular momentum that the later phases steer by. An active step
 * refreshes the flight data first, lets the current phase set its errors and status, and passes
 * the errors to the controller, whose six levels become the outputs. Phase and status are
 * separate: a failure status does not stop the steering. The state travels as one scenario line,
 * and planet values, which the line does not carry, are worked out again on the first step after
 * reading it.
 */
#include "launcher/core/launch_autopilot.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "launcher/core/scenario_text.h"
#include "toolkit/scenario_line_reader.h"

using namespace launch_ap;

namespace {

// Indexed directly by the status number, so the order is fixed. A new status needs a text here, a
// wider bound in GetStatusText and another code in ParseLine's status list.
const char* const kStatusTexts[12] = {
    "No closest planetary body found",
    "Invalid desired equatorial inclination",
    "Invalid desired orbit altitude",
    "Vertical stabilization failure",
    "Turn to launch heading failure",
    "Vital maneuver failure",
    "Ready",
    "Chambers lock phase",
    "Vertical stabilization",
    "Turn to launch heading",
    "Main phase",
    "Preparing for shutdown",
};

constexpr char kLineKey[] = "LAUNCHAP_DATA";
// Without the terminating zero, so that the comparison in ParseLine stops at the key's last letter
// and the reader starts right behind it.
constexpr std::size_t kLineKeyLength = sizeof(kLineKey) - 1;

// Below this flight path angle the main phase may leave the altitude-based pitch program and steer
// for the target angular momentum instead.
constexpr double kInsertionPathAngle = 5 * Degree;
constexpr double kInsertionPitchLimit = 2 * Degree;
// The program's limits are lopsided: the commanded elevation may lie up to 5 degrees below the
// present pitch but only 0.3 degrees (0.005236 rad) above it.
constexpr double kProgramPitchDown = 5 * Degree;
constexpr double kProgramPitchUp = 0.005235987755982983;
constexpr double kVerticalTiltLimit = 30 * Degree;

// Bounds of the LAUNCHAP_DATA fields: every inclination and the not-set marker (500 degrees); the speed ratio
// as arming bounds it; no velocity change beyond the speed of light.
constexpr double MaxInclinationDeg = 1000.0;
constexpr double MaxSpeedRatio = 2.0;
constexpr double MaxSpeed = 299792458.0;

// Rounding can push a cosine or sine ratio just past 1.
double ClampUnit(double x) { return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x); }

double Dot(const VECTOR3& a, const VECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double Length(const VECTOR3& a) { return std::sqrt(Dot(a, a)); }

// Zero counts as positive, so a product with this sign does not vanish by accident.
double Sign(double x) { return x < 0 ? -1.0 : 1.0; }

VECTOR3 FreeAxes() {
    const double f = AttitudeController::FreeAxis;
    return {f, f, f};
}

// Error about the bank axis that rolls the stage over to 180 degrees.
double BankError(double bank) {
    // A bank of 170 degrees gives -170 + 180 = 10, and a bank of -170 gives 170 - 180 = -10, so
    // the error takes the short way round to 180. At bank 0 it is a full half turn.
    double b = -bank;
    return b > 0 ? b - Pi : b + Pi;
}

}  // namespace

LaunchAutopilot::LaunchAutopilot(OBJHANDLE vessel) : vessel(vessel), controller(vessel) {}

// ---------------------------------------------------------------------------
// Targets

void LaunchAutopilot::Reset() {
    // Only phase and status go back; targets, launch point and stored altitudes keep their values.
    phase = static_cast<int>(AutopilotPhase::Ready);
    status = static_cast<int>(AutopilotStatus::Ready);
}

const char* LaunchAutopilot::GetStatusText() const {
    if (status < 0 || status > 11) return "Unknown autopilot status";
    return kStatusTexts[status];
}

bool LaunchAutopilot::SetTargetAltitude(double h) {
    // A refused altitude still changes the target: 120000 stores 150000 and returns false. So
    // false means that the value was moved to the nearest bound, not that the old one was kept.
    if (h < 150000) {
        targetAltitude = 150000;
        return false;
    }
    if (h > 300000) {
        targetAltitude = 300000;
        return false;
    }
    targetAltitude = h;
    return true;
}

bool LaunchAutopilot::SetTargetInclination(double i, double lat) {
    // Pi serves as the mark for "no latitude", which no real latitude can equal because they end
    // at a quarter turn. The target stays untouched in this case.
    if (lat == Pi) return false;  // the core is off the ground
    const double m = MinInclination(lat);
    bool result = true;
    if (i < m) {
        // The hundredth of a degree keeps the corrected value just inside the bound. At latitude
        // 46, a request for 30 degrees becomes 46.01 and one for 140 becomes 133.99.
        i = m + 0.01 * Degree;
        result = false;
    } else if (i > Pi - m) {
        i = Pi - m - 0.01 * Degree;
        result = false;
    }
    targetInclination = i;
    return result;
}

// Switching on starts from a polar orbit, the one inclination within reach of every latitude.
void LaunchAutopilot::EnableInclination(bool on) { targetInclination = on ? HalfPi : InclinationNotSet; }

// An orbit passing over the launch site cannot be inclined less than the site's latitude, north or
// south. Within a tenth of a degree of a pole the result snaps to exactly 90 degrees.
double LaunchAutopilot::MinInclination(double lat) {
    const double a = std::fabs(lat);
    return std::fabs(HalfPi - a) < TenthDegree ? HalfPi : a;
}

bool LaunchAutopilot::IsInclinationReachable(double i, double lat) {
    // A saved inclination carries four decimals of a degree: the bounds take in half a unit of the last one,
    // so that an inclination saved at a bound reads back reachable.
    const double a = std::fabs(lat) - SavedInclinationPrecision;
    // At latitude 46 the accepted band runs from 46 to 134 degrees; the next test mirrors this
    // bound for retrograde orbits.
    if (i < a) return false;
    if (i > HalfPi && Pi - i < a) return false;
    if (i > Pi + SavedInclinationPrecision) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Planet and launch geometry

void LaunchAutopilot::UpdatePlanetData() {
    // The controller settings come before the lookups, so they take effect even when no vessel or
    // surface body is found and the planet values stay as they were.
    controller.SetKillrotAssist(true);
    controller.SetAdaptiveInertia(false);
    controller.SetSuppressNavmodes(true);
    controller.SetAngleDeadband(TenthDegree);
    controller.SetRateDeadband(0.0001);
    // This is 20 degrees in radians, used for all three axes.
    const double rate = 0.34906585039886556;
    controller.SetMaxRate({rate, rate, rate});
    controller.SetResponseTime(0.75);

    VESSEL* v = oapiGetVesselInterface(vessel);
    if (!v) return;
    OBJHANDLE body = v->GetSurfaceRef();
    if (!body) return;  // keep the planet values we had
    referenceBody = body;
    SetPlanet(oapiGetMass(body), oapiGetPlanetPeriod(body), oapiGetSize(body));
}

// Reads targetAltitude and launchLatitude, so both must be set before the call; a later change to
// either leaves the speeds below stale until it runs again. For Earth and a 200 km target the
// circular speed is about 7788 m/s, and the ground moves east at about 465 m/s on the equator or
// 323 m/s at latitude 46.
void LaunchAutopilot::SetPlanet(double massValue, double period, double radiusValue) {
    planetMass = massValue;
    rotationPeriod = period;
    planetRadius = radiusValue;
    gm = planetMass * GravitationalConstant;
    circularSpeed = std::sqrt(gm / (targetAltitude + planetRadius));
    launchSiteRotationSpeed = planetRadius / rotationPeriod * std::cos(launchLatitude) * TwoPi;
}

double LaunchAutopilot::ComputeLaunchAzimuth(double phi, bool followLatitudeTrend) const {
    // At a pole every heading leads towards the equator, so the choice is plain south or north.
    // Leaving here also avoids dividing by a cosine near zero below.
    if (std::fabs(HalfPi - std::fabs(phi)) < TenthDegree) return phi > 0 ? Pi : 0.0;

    // From spherical geometry, the sine of the heading is cos(inclination) / cos(latitude). For
    // 51.6 degrees from latitude 46 this is 0.6211 / 0.6947 = 0.894, a heading of 63.4. A ratio
    // beyond 1 means an inclination below the latitude and is held to due east or west.
    double q = std::cos(targetInclination) / std::cos(phi);
    if (std::fabs(q) > 1) q = q > 0 ? 1.0 : -1.0;
    const double b0 = std::asin(q);

    double beta;
    // The arcsine fits two headings, one northbound and one southbound. With followLatitudeTrend
    // the movement of the latitude since the last step picks between them, so the heading turns
    // over after the track's highest latitude: 63.4 becomes 116.6 once a northern latitude falls.
    // Without it, the launch gets a fixed choice by hemisphere and sign.
    if (b0 < 0) {
        beta = (followLatitudeTrend && previousLatitude > phi) ? std::fabs(b0) + Pi : b0 + TwoPi;
    } else if (phi < 0) {
        beta = (followLatitudeTrend && previousLatitude < phi) ? b0 : Pi - b0;
    } else {
        beta = (followLatitudeTrend && previousLatitude > phi) ? Pi - b0 : b0;
    }

    // Due east the ground's motion lies along the heading, so there is no angle to correct;
    // exactly equatorial targets skip the correction too.
    if (std::fabs(std::fabs(beta) - HalfPi) < 1e-8 || targetInclination == 0 ||
        std::fabs(targetInclination) == Pi)
        return beta;

    const double kv = speedRatio * circularSpeed;
    const double vr = launchSiteRotationSpeed;
    const double e = kv * std::sin(beta);
    // Rounding could make the difference slightly negative, hence the floor at zero. The root
    // loses the direction, so the next line gives southbound headings their minus sign back.
    double n = std::sqrt(std::fmax(0.0, kv * kv - e * e));
    if (beta > HalfPi && beta < ThreeHalfPi) n = -n;
    const double wx = e + vr;
    const double v = std::sqrt(wx * wx + n * n);
    // Law of cosines: the angle between the orbital velocity and its sum with the ground's
    // eastward speed. The heading is then turned by this angle away from east. With heading 63.4,
    // 7788 m/s and 323 m/s it is about 1.0 degree, giving 62.4.
    const double alpha = std::fabs(std::acos(ClampUnit((kv * kv + v * v - vr * vr) / (2 * kv * v))));

    double azimuth = (beta > ThreeHalfPi || beta < HalfPi) ? beta - alpha : beta + alpha;
    // A heading near north can drop below zero: 0 - 2.4 degrees becomes 357.6.
    if (azimuth < 0) azimuth += TwoPi;
    return azimuth;
}

// Adds the ground's eastward speed to the velocity along launchAzimuth and stores the length of
// the sum as a multiple of circular speed, up to the given cap. Due east with ratio 1 gives (7788
// + 323) / 7788 = 1.04. The ratio is both input and result, so a second call builds on the first;
// Arm sets it afresh beforehand.
void LaunchAutopilot::UpdateTargetSpeedRatio(double maxSpeedRatio) {
    const double kv = speedRatio * circularSpeed;
    const double vr = launchSiteRotationSpeed;
    const double e = std::sin(launchAzimuth) * kv;
    double n = std::sqrt(std::fmax(0.0, kv * kv - e * e));
    if (launchAzimuth > HalfPi && launchAzimuth < ThreeHalfPi) n = -n;
    const double r = std::sqrt(n * n + (vr + e) * (vr + e)) / circularSpeed;
    speedRatio = r < maxSpeedRatio ? r : maxSpeedRatio;
}

void LaunchAutopilot::InitLaunchGeometry() {
    if (VESSEL* v = oapiGetVesselInterface(vessel)) startAltitude = v->GetAltitude();
    // Replaces the not-set marker for good, so from here on the inclination counts as a chosen
    // one.
    if (!IsInclinationSet()) targetInclination = MinInclination(launchLatitude);
    launchAzimuth = ComputeLaunchAzimuth(launchLatitude, false);
    const double c = std::cos(TurnElevation);
    // Unit vector in horizon axes, x east, y up and z north, pointing along the launch heading at
    // TurnElevation above the horizon. StepTurnToHeading steers the nose to it.
    turnDirection = {std::sin(launchAzimuth) * c, std::sin(TurnElevation), std::cos(launchAzimuth) * c};
}

// Returns false with the reason in status. The thresholds, speed ratio and, once a position is
// found, the launch point are already overwritten by then. The phase is not touched.
bool LaunchAutopilot::Arm(double lockRiseValue, double stabilizationAltitudeValue,
                          double turnFailAltitudeValue, double maxSpeedRatio, double ratio) {
    lockRise = lockRiseValue;
    stabilizationAltitude = stabilizationAltitudeValue;
    turnFailAltitude = turnFailAltitudeValue;

    // A negative ratio asks for the default.
    speedRatio = ratio < 0 ? DefaultSpeedRatio : ratio;
    if (speedRatio > 2.0) speedRatio = 2.0;

    double lng = 0, lat = 0, rad = 0;
    if (!oapiGetEquPos(vessel, &lng, &lat, &rad)) {
        status = static_cast<int>(AutopilotStatus::NoReferenceBody);
        return false;
    }
    launchLongitude = lng;
    launchLatitude = lat;

    previousLatitude = launchLatitude;
    targetInclination = std::fabs(targetInclination);
    targetAltitude = std::fabs(targetAltitude);

    if (IsInclinationSet() && !IsInclinationReachable(targetInclination, launchLatitude)) {
        status = static_cast<int>(AutopilotStatus::InvalidInclination);
        return false;
    }
    // Also with no inclination set: a target loaded from a scenario outside the setters' range would be flown
    // to as it is.
    if (targetAltitude > 300000 || targetAltitude < 150000) {
        status = static_cast<int>(AutopilotStatus::InvalidAltitude);
        return false;
    }

    // The order matters: the planet speeds need the launch latitude, the heading needs those
    // speeds, and the speed ratio needs the heading. The angular momentum comes last because it
    // uses the final ratio.
    UpdatePlanetData();
    planetDataReady = true;
    InitLaunchGeometry();
    UpdateTargetSpeedRatio(maxSpeedRatio);

    status = static_cast<int>(AutopilotStatus::Ready);
    // Per unit of mass: radius times speed. For 6571 km and 7788 m/s at ratio 1 it is about
    // 5.12e10 m²/s.
    targetAngularMomentum = (planetRadius + targetAltitude) * circularSpeed * speedRatio;
    return true;
}

// Not a pure query: it fills in a missing inclination and overwrites the speed ratio and planet
// values. Work on a copy where armed targets must survive.
double LaunchAutopilot::PredictAzimuth(double phi, double maxSpeedRatio) {
    if (!IsInclinationSet()) targetInclination = MinInclination(phi);
    UpdatePlanetData();
    UpdateTargetSpeedRatio(maxSpeedRatio);
    return ComputeLaunchAzimuth(phi, false);
}

// ---------------------------------------------------------------------------
// Scenario line

std::string LaunchAutopilot::StateLine() const {
    // The order of fields is the one ParseLine reads, so change both together. The inclination is
    // written in degrees, but the launch longitude, latitude and azimuth in radians.
    return LineText("%d %7.2f %2.4f %3.7f %3.7f %2.5f %4.2f %4.2f %4.2f %4.2f %4.2f %4.2f %s %d", phase,
                    targetAltitude, targetInclination / Degree, launchLongitude, launchLatitude,
                    launchAzimuth, stabilizationAltitude, turnFailAltitude, startAltitude, lockRise,
                    mainPhaseStartAltitude, deltaV, ExactText(speedRatio).c_str(), status);
}

void LaunchAutopilot::FormatStateLine(char* buffer, std::size_t size) const {
    CopyText(buffer, size, StateLine().c_str());
}

void LaunchAutopilot::SaveState(FILEHANDLE scn) const {
    oapiWriteScenario_string(scn, kLineKey, StateLine().c_str());
}

// Passes the state through its own saved text, so the running autopilot continues with the same
// rounded values that a reload would give. The inertia is carried over separately; planet data is
// worked out again on the next step.
void LaunchAutopilot::RestartAsLoaded() {
    const std::string line = std::string(kLineKey) + " " + StateLine();
    LaunchAutopilot fresh(vessel);
    fresh.SetInertia(controller.pmi());
    fresh.ParseLine(line.c_str(), false);
    fresh.ParseFlightLine(("LAUNCHAP_FLIGHT " + FlightStateText()).c_str(),
                          false);  // as SaveFlightState writes it
    *this = fresh;
}

bool LaunchAutopilot::ParseLine(const char* line, bool report) {
    // Another key leaves the object unchanged and returns false; upper and lower case are alike.
    if (!line || strncasecmp(line, kLineKey, kLineKeyLength) != 0) return false;

    // Missing or non-finite values keep what the fields hold; the inclination is read in degrees.
    // Numbers that no use of their field can take count as missing too. The target altitude is kept as read
    // inside that range: the launch order refuses it outside 150 to 300 km.
    double inclinationDeg = targetInclination / Degree;
    char name[256] = "";
    if (report) oapiGetObjectName(vessel, name, sizeof name);
    ScenarioLineReader in(name, line, line + kLineKeyLength, report);
    // A line may end after any field (the shipped scenarios give the first three): lacking numbers are no
    // refusal.
    if (!in.Ended()) in.Code(phase, {0, 1, 2, 3, 4, 5, 6}, "autopilot phase");
    if (!in.Ended()) in.Within(targetAltitude, -MaxAltitude, MaxAltitude, "target altitude");
    if (!in.Ended()) in.Within(inclinationDeg, -MaxInclinationDeg, MaxInclinationDeg, "target inclination");
    // Angles with the room that their saved decimals round into.
    if (!in.Ended()) in.Within(launchLongitude, -TwoPi, TwoPi, "launch longitude");
    if (!in.Ended()) in.Within(launchLatitude, -HalfPi, HalfPi, "launch latitude");
    if (!in.Ended()) in.Within(launchAzimuth, -2 * TwoPi, 2 * TwoPi, "launch azimuth");
    if (!in.Ended())
        in.Within(stabilizationAltitude, MinAltitude, MaxFlightAltitude, "stabilization altitude");
    if (!in.Ended()) in.Within(turnFailAltitude, MinAltitude, MaxFlightAltitude, "turn fail altitude");
    if (!in.Ended()) in.Within(startAltitude, MinAltitude, MaxFlightAltitude, "start altitude");
    if (!in.Ended()) in.Within(lockRise, 0.0, MaxFlightAltitude, "lock rise");
    if (!in.Ended())
        in.Within(mainPhaseStartAltitude, MinAltitude, MaxFlightAltitude, "main phase start altitude");
    if (!in.Ended()) in.Within(deltaV, 0.0, MaxSpeed, "delta-v");
    if (!in.Ended()) in.Within(speedRatio, 0.0, MaxSpeedRatio, "speed ratio");
    if (!in.Ended()) in.Code(status, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "autopilot status");

    targetInclination = std::fabs(inclinationDeg * Degree);
    targetAltitude = std::fabs(targetAltitude);
    // The marker is 500 degrees, far above 180, so it ends up here. Storing the exact constant
    // again is what lets the equality test below work after the trip through text and radians.
    if (targetInclination > Pi) targetInclination = InclinationNotSet;
    // A launch point of 0, 0 is none (the pad save before the first launch order): the inclination stays not
    // set, so that arming takes the minimum of the real latitude. So in every phase: an autopilot left on
    // automatic on the pad moves on through its phases unarmed, keeping the line's point, and its save must
    // read back as it was.
    const bool launchPointKnown = !(launchLatitude == 0 && launchLongitude == 0);
    if (targetInclination == InclinationNotSet && launchPointKnown)
        targetInclination = MinInclination(launchLatitude);

    const double c = std::cos(TurnElevation);
    // The turn direction is not on the line, so it is rebuilt from the azimuth in the same way as
    // at arming.
    turnDirection = {std::sin(launchAzimuth) * c, std::sin(TurnElevation), std::cos(launchAzimuth) * c};
    // Makes the next Step recompute the circular speed and angular momentum, which depend on the
    // altitude and ratio just read.
    planetDataReady = false;
    return true;
}

// ---------------------------------------------------------------------------
// Per step

void LaunchAutopilot::Step(double simdt, bool active) {
    stepLength = simdt;
    if (!planetDataReady) {
        UpdatePlanetData();
        targetAngularMomentum = (planetRadius + targetAltitude) * speedRatio * circularSpeed;
        planetDataReady = true;
    }

    VESSEL* v = oapiGetVesselInterface(vessel);
    if (active && v) {
        // Holds the simulation at normal speed for as long as the autopilot is active.
        if (oapiGetTimeAcceleration() > 1) oapiSetTimeAcceleration(1);
        UpdateFlightData(v);
        controller.SetMaxLevel(0.3);

        const double rise = altitude - startAltitude;
        switch (static_cast<AutopilotPhase>(phase)) {
        case AutopilotPhase::Ready:
            status = static_cast<int>(AutopilotStatus::Ready);
            controller.SetMaxLevel(0.3);
            attitudeErrors = FreeAxes();
            // One centimetre of rise counts as liftoff. A new phase takes effect on the next step,
            // since this step's case is already chosen.
            if (rise > 0.01) phase = static_cast<int>(AutopilotPhase::ChambersLock);
            break;
        case AutopilotPhase::ChambersLock:
            // The engines hold their nozzles until the stack has risen clear.
            status = static_cast<int>(AutopilotStatus::ChambersLock);
            attitudeErrors = FreeAxes();
            if (rise > lockRise) phase = static_cast<int>(AutopilotPhase::VerticalStabilization);
            // Returns rather than breaks: the controller is not updated and the outputs keep the
            // values of the step before.
            return;
        case AutopilotPhase::VerticalStabilization:
            status = static_cast<int>(AutopilotStatus::VerticalStabilization);
            controller.SetMaxLevel(1.0);
            StepVerticalStabilization();
            if (altitude > stabilizationAltitude) phase = static_cast<int>(AutopilotPhase::TurnToHeading);
            break;
        case AutopilotPhase::TurnToHeading:
            status = static_cast<int>(AutopilotStatus::TurnToHeading);
            controller.SetMaxLevel(0.3);
            StepTurnToHeading(v);
            if (flightPathAngle <= TurnElevation) {
                // Start point of the pitch program, which measures its progress from this
                // altitude.
                mainPhaseStartAltitude = altitude;
                phase = static_cast<int>(AutopilotPhase::MainPhase);
            } else if (altitude > turnFailAltitude) {
                // Only the status reports the failure. The phase stays, so the turn goes on and
                // can still lead into the main phase.
                status = static_cast<int>(AutopilotStatus::TurnFailure);
            }
            break;
        case AutopilotPhase::MainPhase:
            status = static_cast<int>(AutopilotStatus::MainPhase);
            controller.SetMaxLevel(0.6);
            // The vessel is sinking. The steering below carries on regardless, and the status is
            // judged anew on each step.
            if (horizonAirspeed.y < 0) status = static_cast<int>(AutopilotStatus::ManeuverFailure);
            StepMainPhase(v);
            CheckMainPhaseEnd();
            break;
        case AutopilotPhase::ShutdownPreparation:
            status = static_cast<int>(AutopilotStatus::ShutdownPreparation);
            controller.SetMaxLevel(0.75);
            StepShutdownPreparation(v);
            break;
        case AutopilotPhase::Hold:
            status = static_cast<int>(AutopilotStatus::ShutdownPreparation);
            controller.SetMaxLevel(1.0);
            StepHold();
            break;
        default:
            break;  // unknown phase from a scenario: pass the last errors on
        }
        controller.SetErrors(attitudeErrors);
    }

    // Also runs while inactive, so the outputs stay in line with the controller when the autopilot
    // is switched off.
    controller.Update(stepLength, active);
    for (int i = 0; i < 6; ++i) outputs[i] = controller.levels()[i];
}

void LaunchAutopilot::UpdateFlightData(VESSEL* v) {
    previousMass = mass;
    mass = v->GetMass();
    pitch = v->GetPitch();
    altitude = v->GetAltitude();

    v->HorizonRot({1, 0, 0}, axisX);
    v->HorizonRot({0, 1, 0}, axisY);
    v->HorizonRot({0, 0, 1}, axisZ);

    // Must come before the airspeed and surface velocity are refreshed below: both still hold the
    // last step's values here, and StepMainPhase takes the velocity change from the difference.
    previousInertialVelocity = {horizonAirspeed.x + surfaceVelocity.x, horizonAirspeed.y + surfaceVelocity.y,
                                horizonAirspeed.z + surfaceVelocity.z};

    airspeed = v->GetAirspeed();
    v->GetHorizonAirspeedVector(horizonAirspeed);
    flightPathAngle = FlightPathAngle(horizonAirspeed, airspeed, flightPathAngle);

    VECTOR3 rel = {0, 0, 0};
    oapiGetRelativeVel(vessel, referenceBody, &rel);
    speed = Length(rel);

    previousLatitude = latitude;
    double lng = 0, lat = latitude, rad = radius;
    if (oapiGetEquPos(vessel, &lng, &lat, &rad)) {
        latitude = lat;
        radius = rad;
    }

    // The ground's eastward speed at the present latitude; added to the airspeed vector it gives
    // the velocity without the planet's rotation.
    surfaceVelocity = {planetRadius / rotationPeriod * std::cos(latitude) * TwoPi, 0, 0};

    const double kv = speedRatio * circularSpeed;
    // Energy balance: the speed needed at this radius to arrive at the target radius with the
    // target speed. At 6500 km, for a target of 6571 km and 7788 m/s, it is about 7873 m/s, and it
    // falls to 7788 on the way up.
    requiredSpeed = std::sqrt(kv * kv + 2 * gm * (1 / radius - 1 / (planetRadius + targetAltitude)));
}

double LaunchAutopilot::FlightPathAngle(const VECTOR3& h, double airspeed, double previous) {
    // Written this way round so that an airspeed that is not a number also keeps the previous
    // angle, as zero does.
    if (!(airspeed > 0)) return previous;
    const double a = std::acos(ClampUnit(std::sqrt(h.x * h.x + h.z * h.z) / airspeed));
    // The arccosine gives only the size of the angle, so the vertical speed supplies the sign.
    return h.y < 0 ? -a : a;
}

// With the nose straight up, the vessel's x and y axes both lie flat and the errors are zero.
// Otherwise each error is the angle by which one axis leaves the horizontal, with its sign taken
// from the vertical part.
VECTOR3 LaunchAutopilot::VerticalErrors() const {
    VECTOR3 e;
    const double y = std::acos(ClampUnit(std::sqrt(axisX.x * axisX.x + axisX.z * axisX.z)));
    e.y = axisX.y > 0 ? y : -y;
    const double x = std::acos(ClampUnit(std::sqrt(axisY.x * axisY.x + axisY.z * axisY.z)));
    e.x = axisY.y > 0 ? -x : x;
    e.z = 0;  // the roll is held, not steered
    return e;
}

VECTOR3 LaunchAutopilot::ErrorsToward(const VECTOR3& t, double bank) const {
    // Turns the target direction into the vessel's own axes. A target at (0, 0.1, 0.995) lies
    // slightly towards y and gives a pitch error of about -5.7 degrees.
    const VECTOR3 v = {Dot(axisX, t), Dot(axisY, t), Dot(axisZ, t)};
    VECTOR3 e;
    if (v.z != 0) {
        e.x = -std::atan(v.y / v.z);
        e.y = std::atan(v.x / v.z);
    } else {
        // The target is square to the nose, where the ratio above has no value: a quarter turn
        // towards it, or zero on an axis without any offset.
        e.x = v.y == 0 ? 0.0 : -HalfPi * Sign(v.y);
        e.y = v.x == 0 ? 0.0 : HalfPi * Sign(v.x);
    }
    e.z = BankError(bank);
    return e;
}

void LaunchAutopilot::StepVerticalStabilization() {
    attitudeErrors = VerticalErrors();
    // Runs after Step has set the normal status and so overrides it; the errors are still steered
    // out.
    if (std::fabs(attitudeErrors.y) > kVerticalTiltLimit || std::fabs(attitudeErrors.x) > kVerticalTiltLimit)
        status = static_cast<int>(AutopilotStatus::VerticalStabilizationFailure);
}

void LaunchAutopilot::StepTurnToHeading(VESSEL* v) {
    attitudeErrors = ErrorsToward(turnDirection, v->GetBank());
}

double LaunchAutopilot::PitchProgram(double h) const {
    // Share of the climb from the start of the main phase to the target altitude. The curve starts
    // at 1.3697 rad (78.5 degrees), passes about 20 degrees halfway and ends near 0.5.
    const double x = (h - mainPhaseStartAltitude) / (targetAltitude - mainPhaseStartAltitude);
    if (x > 1) return 0;
    const double p =
        ((((((21.0138 * x - 78.1438) * x + 117.0774) * x - 89.51) * x + 36.5621) * x - 8.3599) * x) + 1.3697;
    return p > 0 ? p : 0.0;  // also when p is not a number
}

double LaunchAutopilot::ThrustElevation(const VECTOR3& dv) const {
    // With no thrust there is nothing to balance; this also keeps the division by thrust below
    // from meeting zero.
    if (thrust <= 0) return flightPathAngle;
    if (stepLength == 0) return targetFlightPathAngle;
    const double m = previousMass + 0.5 * (previousMass - mass);
    const VECTOR3 force = {m * dv.x / stepLength, m * dv.y / stepLength, m * dv.z / stepLength};
    const VECTOR3 thrustVector = {previousThrust * axisZ.x, previousThrust * axisZ.y,
                                  previousThrust * axisZ.z};
    // Mass times acceleration is the whole force. Taking the thrust away leaves the rest, such as
    // gravity and drag.
    const VECTOR3 d = {force.x - thrustVector.x, force.y - thrustVector.y, force.z - thrustVector.z};
    const double dLength = Length(d);
    if (!(dLength > 0)) return targetFlightPathAngle;  // no force besides thrust
    double delta = std::asin(ClampUnit(std::sqrt(d.x * d.x + d.z * d.z) / dLength));
    if (d.x * thrustVector.x >= 0 && d.z * thrustVector.z >= 0) delta = -delta;
    // Sine rule for the triangle of forces: how far above the wanted path the thrust must point so
    // that the sum lies along it. With a level path and a downward force of half the thrust, q is
    // 0.5 and the nose goes 30 degrees up. Beyond 1 the thrust cannot balance it, and the path
    // angle itself is used.
    const double q = dLength / thrust * std::sin(delta + targetFlightPathAngle + HalfPi);
    return std::fabs(q) <= 1 ? targetFlightPathAngle + std::asin(q) : targetFlightPathAngle;
}

void LaunchAutopilot::StepMainPhase(VESSEL* v) {
    const VECTOR3& h = horizonAirspeed;
    const double azimuth = ComputeLaunchAzimuth(latitude, true);
    // Cosine of the flight path angle at which the required speed carries the target angular
    // momentum. A value of 0.999 asks for about 2.6 degrees; above 1 no angle fits, so the pitch
    // program stays in charge.
    const double s = targetAngularMomentum / (radius * requiredSpeed);
    const VECTOR3 velocity = {h.x + surfaceVelocity.x, h.y + surfaceVelocity.y, h.z + surfaceVelocity.z};
    const VECTOR3 dv = {velocity.x - previousInertialVelocity.x, velocity.y - previousInertialVelocity.y,
                        velocity.z - previousInertialVelocity.z};

    const bool insertion = std::fabs(flightPathAngle) < kInsertionPathAngle && std::fabs(s) <= 1;
    if (insertion) {
        const double a = std::acos(std::fabs(s));
        targetFlightPathAngle = s < 0 ? -a : a;
    } else {
        // Looks the program up at the altitude expected one step ahead, assuming that the vertical
        // speed changes as it did in the last step.
        targetFlightPathAngle = PitchProgram(altitude + (h.y + 0.5 * dv.y) * stepLength);
    }
    const double e = targetFlightPathAngle - flightPathAngle;

    const double theta = ThrustElevation(dv);
    // Path errors below a tenth of a degree are ignored; larger ones count tenfold, so half a
    // degree asks for 5 degrees before the limits below.
    const double correction = std::fabs(e) >= TenthDegree ? 10 * e : 0.0;

    double change = theta + correction - pitch;
    if (insertion) {
        if (std::fabs(change) > kInsertionPitchLimit) change = kInsertionPitchLimit * Sign(change);
    } else {
        // With a pitch of 40 and a wanted elevation of 30, the change of -10 is cut to -5 and the
        // command becomes 35 degrees.
        if (change < -kProgramPitchDown) change = -kProgramPitchDown;
        if (change > kProgramPitchUp) change = kProgramPitchUp;
    }

    const double elevation = pitch + change;
    const VECTOR3 t = {std::sin(azimuth) * std::cos(elevation), std::sin(elevation),
                       std::cos(azimuth) * std::cos(elevation)};
    attitudeErrors = ErrorsToward(t, v->GetBank());
}

void LaunchAutopilot::StepShutdownPreparation(VESSEL* v) {
    // Lines the nose up with the airflow, by angle of attack and slip, and keeps the bank at 180
    // degrees.
    attitudeErrors = {v->GetAOA(), -v->GetSlipAngle(), BankError(v->GetBank())};
    if (std::fabs(attitudeErrors.x) < TenthDegree && std::fabs(attitudeErrors.y) < TenthDegree &&
        std::fabs(attitudeErrors.z) < TenthDegree && !controller.RotationStopped())
        attitudeErrors = {0, 0, 0};  // on target: only damp the rates
}

void LaunchAutopilot::StepHold() {
    // Sets no new target: the errors are cleared while the vessel still rotates and otherwise stay
    // as they stand.
    if (!controller.RotationStopped()) attitudeErrors = {0, 0, 0};
}

void LaunchAutopilot::CheckMainPhaseEnd() {
    // deltaV brings the end forward: with 7873 m/s required and 10 m/s of deltaV, the flag rises
    // at 7863. It marks the end without changing the phase.
    if (requiredSpeed - deltaV <= speed) mainPhaseEnded = true;
}

// ---------------------------------------------------------------------------
// Display texts

void FormatLaunchAzimuthText(LaunchAutopilot& autopilot, bool idle, bool onGround, bool havePosition,
                             double lat, char* buffer, std::size_t size) {
    // Nothing is written without room for at least the terminating zero.
    if (!buffer || size == 0) return;
    if (!onGround) {
        std::snprintf(buffer, size, "%s", "Not available");
        return;
    }
    if (!havePosition) {
        std::snprintf(buffer, size, "%s", "No reference planet available...");
        return;
    }
    double azimuth;
    if (idle) {
        azimuth = autopilot.PredictAzimuth(lat, DefaultSpeedRatio);
    } else {
        LaunchAutopilot copy(autopilot);  // the armed targets stay as armed
        azimuth = copy.PredictAzimuth(lat, DefaultSpeedRatio);
    }
    std::snprintf(buffer, size, "%3.2f deg", azimuth / Degree);
}

void FormatLaunchPointText(bool onGround, bool havePosition, double lng, double lat, char* buffer,
                           std::size_t size) {
    if (!buffer || size == 0) return;
    if (!onGround) {
        std::snprintf(buffer, size, "%s", "The rocket is not on the ground");
        return;
    }
    if (!havePosition) {
        std::snprintf(buffer, size, "%s", "No reference planet available...");
        return;
    }
    double m = LaunchAutopilot::MinInclination(lat);
    // The same margin that SetTargetInclination applies, so the limits shown match its corrected
    // values: 46.01 and 133.99 at latitude 46. At a pole both read 90.00.
    if (m < HalfPi) m += 0.01 * Degree;
    std::snprintf(buffer, size,
                  "Latitude: %3.5f deg (%s)\r\nLongitude: %3.5f deg (%s)\r\n"
                  "Minimum inclination (prograde orbit): %3.2f deg\r\n"
                  "Maximum inclination (retrograde orbit): %3.2f deg",
                  lat / Degree, lat > 0 ? "northern" : "southern", lng / Degree,
                  lng > 0 ? "eastern" : "western", m / Degree, (Pi - m) / Degree);
}

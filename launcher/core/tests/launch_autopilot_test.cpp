// Launch autopilot: targets, reachability, launch azimuth, speed ratio, pitch
// program, status texts, the scenario line and the guards against NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "launcher/core/launch_autopilot.h"

namespace {

using namespace launch_ap;

// The expected speeds below follow from these three values. One turn of the equator, 2π × 6371010
// m, in 86164.09 s gives a surface speed of 464.58 m/s, and times cos 45.6° = 0.6997 that is
// 325.05 m/s. Changing a value here shifts the expected azimuths, speed ratios and rotation speeds
// further down.
constexpr double kEarthMass = 5.973698968e24;
constexpr double kEarthPeriod = 86164.09;
constexpr double kEarthRadius = 6371010;

// Degree is the size of one degree in radians, so dividing gives degrees and multiplying gives
// radians. The autopilot's angle fields hold radians; the tables below state most angles in
// degrees.
double Deg(double radians) { return radians / Degree; }
double Rad(double degrees) { return degrees * Degree; }

// An autopilot brought to the state arming at `latDeg` leaves, without a host:
// planet values of the default planet, launch geometry and speed ratio.
struct Armed {
    // A negative incDeg leaves the inclination at its not-set marker, so InitLaunchGeometry has to
    // choose one.
    explicit Armed(double latDeg, double incDeg, double ratio = DefaultSpeedRatio) : ap(nullptr) {
        ap.speedRatio = ratio;
        ap.launchLatitude = Rad(latDeg);
        // Equal latitudes mean no north-south motion. A test that wants a trend overwrites this
        // field after construction.
        ap.previousLatitude = ap.launchLatitude;
        if (incDeg >= 0) ap.targetInclination = Rad(incDeg);
        // The launch latitude must be in place before this call, because the rotation speed of the
        // launch site is worked out here from that latitude. With the latitude still 0 it would
        // come out as the equatorial 464.58 m/s.
        ap.SetPlanet(kEarthMass, kEarthPeriod, kEarthRadius);
        ap.InitLaunchGeometry();
        // Runs last because the new ratio depends on the launch azimuth, the circular speed and
        // the site's rotation speed. The argument is the upper bound: a launch with an eastward
        // part would otherwise push the default 0.9923 above itself.
        ap.UpdateTargetSpeedRatio(DefaultSpeedRatio);
    }
    LaunchAutopilot ap;
};

// The setter returns true when the value is stored as given and false when it had to be moved to
// the nearer bound, 150000 or 300000 m. A negative altitude is clamped like any low value, so -5
// becomes 150000. Reading a saved line differs: there the sign is dropped.
TEST(LaunchAutopilotTargets, AltitudeSetterClampsToRange) {
    struct Case {
        double value;
        bool result;
        double stored;
    };
    const Case cases[] = {
        {150000, true, 150000},    {300000, true, 300000},    {200000, true, 200000},
        {149999.9, false, 150000}, {300000.1, false, 300000}, {-5, false, 150000},
    };
    for (const Case& c : cases) {
        LaunchAutopilot ap(nullptr);
        EXPECT_EQ(ap.SetTargetAltitude(c.value), c.result) << c.value;
        EXPECT_EQ(ap.GetTargetAltitude(), c.stored) << c.value;
    }
}

// The reachable range runs from the minimum m to π - m. A value outside is not put on the bound
// but 0.01 degree inside it: 20 degrees at latitude -30 becomes 30.01. A value exactly on a bound
// is accepted unchanged.
TEST(LaunchAutopilotTargets, InclinationSetterMovesInsideReachableRange) {
    const double lat = Rad(45.6);
    const double m = LaunchAutopilot::MinInclination(lat);
    struct Case {
        const char* name;
        double inclination;
        double latitude;
        bool result;
        double stored;
    };
    // The last row passes π as latitude, which no place on the ground can have. The setter then
    // refuses and stores the not-set marker, even though 60 degrees would be a sensible
    // inclination elsewhere.
    const Case cases[] = {
        {"exactly the minimum", m, lat, true, m},
        {"just below the minimum", m - Rad(0.001), lat, false, m + Rad(0.01)},
        {"exactly the maximum", Pi - m, lat, true, Pi - m},
        {"just above the maximum", Pi - m + Rad(0.001), lat, false, Pi - m - Rad(0.01)},
        {"southern latitude", Rad(20), Rad(-30), false, Rad(30.01)},
        {"off the ground", Rad(60), Pi, false, InclinationNotSet},
    };
    for (const Case& c : cases) {
        LaunchAutopilot ap(nullptr);
        EXPECT_EQ(ap.SetTargetInclination(c.inclination, c.latitude), c.result) << c.name;
        EXPECT_NEAR(ap.GetTargetInclination(), c.stored, 1e-12) << c.name;
    }
}

// Whether an inclination is set is told by the stored value itself, so switching it off must write
// the marker back and the 90 degrees are not remembered.
TEST(LaunchAutopilotTargets, EnableInclinationSetsNinetyOrMarker) {
    LaunchAutopilot ap(nullptr);
    EXPECT_FALSE(ap.IsInclinationSet());
    ap.EnableInclination(true);
    EXPECT_TRUE(ap.IsInclinationSet());
    EXPECT_EQ(ap.GetTargetInclination(), HalfPi);
    ap.EnableInclination(false);
    EXPECT_FALSE(ap.IsInclinationSet());
    EXPECT_EQ(ap.GetTargetInclination(), InclinationNotSet);
}

// The minimum is the absolute latitude, until close to a pole it snaps to exactly 90 degrees:
// 89.85 is kept, 89.95 is not. With a minimum of 90 the maximum π - m is 90 as well, so a polar
// site has a single reachable inclination.
TEST(LaunchAutopilotTargets, MinimumInclination) {
    struct Case {
        double latDeg;
        double expected;
    };
    const Case cases[] = {
        {45.6, Rad(45.6)}, {-30, Rad(30)}, {0, 0}, {89.85, Rad(89.85)}, {89.95, HalfPi}, {-89.95, HalfPi},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LaunchAutopilot::MinInclination(Rad(c.latDeg)), c.expected, 1e-12) << c.latDeg;
}

// The bounds are inclusive, with a small tolerance on both sides. A saved line carries the
// inclination with four decimals, so a value on the bound can come back up to 0.00005 degree
// outside it and must still count as reachable. At 45.6 degrees, 45.59996 is 0.00004 short and
// passes, while 45.59994 is 0.00006 short and fails.
TEST(LaunchAutopilotTargets, ReachableRangeIncludesItsBounds) {
    struct Case {
        double incDeg;
        double latDeg;
        bool reachable;
    };
    const Case cases[] = {
        {45.6, 45.6, true},
        {45.599, 45.6, false},
        {90, 45.6, true},
        {134.399, 45.6, true},
        {134.401, 45.6, false},
        {30, -30, true},
        {29.999, -30, false},
        {0, 0, true},
        {180, 0, true},
        {180.001, 0, false},
        {149.999, -30, true},
        {150.001, -30, false},
        // Within half a unit of the saved line's last digit (0.00005 degree) of a bound.
        {45.59996, 45.6, true},
        {45.59994, 45.6, false},
        {134.40004, 45.6, true},
        {134.40006, 45.6, false},
        {180.00004, 0, true},
    };
    for (const Case& c : cases) {
        const double lat = Rad(c.latDeg);
        // The lower bound as the setter builds it, so that "exactly" is exact.
        const double inc = c.incDeg == std::fabs(c.latDeg) ? std::fabs(lat) : Rad(c.incDeg);
        EXPECT_EQ(LaunchAutopilot::IsInclinationReachable(inc, lat), c.reachable)
            << c.incDeg << " at " << c.latDeg;
    }
}

// The uncorrected heading has the sine cos 51.6° / cos 45.6° = 0.6211 / 0.6997 = 0.8878, which is
// 62.60 degrees. The ground already carries the rocket east at 325.05 m/s, so less eastward speed
// has to be flown and the heading turns north by 1.07 degrees to 61.53.
TEST(LaunchAutopilotAzimuth, WorkedExampleAt45Point6North) {
    Armed a(45.6, 51.6);
    EXPECT_NEAR(a.ap.circularSpeed, 7788.48, 0.01);
    EXPECT_NEAR(a.ap.launchSiteRotationSpeed, 325.05, 0.01);
    EXPECT_NEAR(Deg(a.ap.launchAzimuth), 61.53, 0.005);
    // The eastward part of the launch would raise the ratio, but the bound passed when arming
    // holds it at the default.
    EXPECT_DOUBLE_EQ(a.ap.speedRatio, DefaultSpeedRatio);

    // Without the planet's rotation the azimuth is the uncorrected heading.
    LaunchAutopilot still = a.ap;
    // The change is made on a copy, so the armed autopilot keeps its values for the turn direction
    // checks below.
    still.launchSiteRotationSpeed = 0;
    EXPECT_NEAR(Deg(still.ComputeLaunchAzimuth(Rad(45.6), false)), 62.60, 0.005);

    // The turn direction points 79.5 degrees up toward the azimuth.
    const VECTOR3& t = a.ap.turnDirection;
    // The turn direction is a vector with x east, y up and z north. Azimuth counts from north
    // toward east, hence atan2(x, z) rather than the usual argument order.
    EXPECT_NEAR(t.y, std::sin(TurnElevation), 1e-12);
    EXPECT_NEAR(std::atan2(t.x, t.z), a.ap.launchAzimuth, 1e-12);
}

// In the table a negative incDeg means no inclination and a negative rotation speed means the
// speed is not compared.
TEST(LaunchAutopilotAzimuth, LaunchCases) {
    struct Case {
        const char* name;
        double latDeg;
        double incDeg;  // negative: not set
        double azimuthDeg;
        double speedRatio;
        double rotationSpeed;
    };
    // In the retrograde row cos 98° / cos 45.6° = -0.1989 gives 348.53 degrees uncorrected. The
    // eastward ground speed has to be cancelled, so the heading turns further west to 346.15, and
    // the ratio falls to 0.9831 because the launch works against the rotation. In the southern row
    // the launch branch runs south-east instead of north-east. From a pole the heading leads
    // straight away from it: 180 in the north, 0 in the south.
    const Case cases[] = {
        {"north-east", 45.6, 51.6, 61.53, 0.9923, 325.05},
        {"not set: due east", 45.6, -1, 90.0, 0.9923, 325.05},
        {"retrograde north-west", 45.6, 98, 346.15, 0.9831, 325.05},
        {"southern hemisphere south-east", -30, 51.6, 136.18, 0.9923, 402.34},
        {"north pole", 89.95, 91, 180.0, 0.9923, -1},
        {"south pole", -89.95, 91, 0.0, 0.9923, -1},
    };
    for (const Case& c : cases) {
        Armed a(c.latDeg, c.incDeg);
        EXPECT_NEAR(Deg(a.ap.launchAzimuth), c.azimuthDeg, 0.005) << c.name;
        EXPECT_NEAR(a.ap.speedRatio, c.speedRatio, 0.00005) << c.name;
        if (c.rotationSpeed >= 0) {
            EXPECT_NEAR(a.ap.launchSiteRotationSpeed, c.rotationSpeed, 0.01) << c.name;
        }
    }
}

// Arming without an inclination stores the minimum, here the latitude itself, so the inclination
// counts as set afterwards. The heading's sine is then cos 45.6° / cos 45.6° = 1. The exact
// comparison below shows that the rotation correction is left out: due east stays due east.
TEST(LaunchAutopilotAzimuth, NoInclinationFliesDueEastWithoutCorrection) {
    Armed a(45.6, -1);
    EXPECT_TRUE(a.ap.IsInclinationSet());
    EXPECT_NEAR(a.ap.targetInclination, Rad(45.6), 1e-12);
    EXPECT_EQ(a.ap.launchAzimuth, std::asin(1.0));
}

TEST(LaunchAutopilotAzimuth, LatitudeTrendKeepsTheNorthSouthMotion) {
    // The trend picks the mirror image of the launch branch about the east-west line
    // when the present north-south motion runs the other way.
    struct Case {
        const char* name;
        double latDeg;
        double incDeg;
        bool previousNorth;  // the previous latitude lay north of the present one
        bool mirrored;
    };
    const Case cases[] = {
        {"north, moving north: north-east", 45.6, 51.6, false, false},
        {"north, moving south: south-east", 45.6, 51.6, true, true},
        {"south, moving south: south-east", -30, 51.6, true, false},
        {"south, moving north: north-east", -30, 51.6, false, true},
        {"retrograde moving north: north-west", 45.6, 98, false, false},
        {"retrograde moving south: south-west", 45.6, 98, true, true},
    };
    for (const Case& c : cases) {
        Armed a(c.latDeg, c.incDeg);
        const double lat = Rad(c.latDeg);
        // A previous latitude slightly north of the present one means the rocket is moving south,
        // and the other way round. One millionth of a radian is enough, since it is the sign of
        // the difference that picks the branch.
        a.ap.previousLatitude = lat + (c.previousNorth ? 1e-6 : -1e-6);
        const double launch = a.ap.ComputeLaunchAzimuth(lat, false);
        // Mirroring about the east-west line turns an azimuth A into 180 - A degrees. Above 180
        // this would be negative, so 540 - A is used: 346.15 becomes 193.85, and 61.53 becomes
        // 118.47.
        const double mirror = launch > Pi ? 3 * Pi - launch : Pi - launch;
        // With false as second argument the trend is ignored and the launch branch is returned;
        // with true the previous latitude decides. Both sides come from the same method, so this
        // checks the mirroring alone. The fixed number after the loop ties it to the worked
        // example.
        EXPECT_NEAR(a.ap.ComputeLaunchAzimuth(lat, true), c.mirrored ? mirror : launch, 1e-9) << c.name;
    }
    // North-east and south-east at the worked launch point.
    Armed a(45.6, 51.6);
    a.ap.previousLatitude = a.ap.launchLatitude + 1e-6;
    EXPECT_NEAR(Deg(a.ap.ComputeLaunchAzimuth(a.ap.launchLatitude, true)), 180 - 61.53, 0.005);
}

TEST(LaunchAutopilotAzimuth, PredictionBeforeFirstArmingUsesEquatorialSurfaceSpeed) {
    // Planet data taken with the launch latitude still 0.
    LaunchAutopilot ap(nullptr);
    ap.targetInclination = Rad(51.6);
    ap.SetPlanet(kEarthMass, kEarthPeriod, kEarthRadius);
    EXPECT_NEAR(ap.launchSiteRotationSpeed, 464.58, 0.01);
    ap.UpdateTargetSpeedRatio(DefaultSpeedRatio);
    EXPECT_NEAR(Deg(ap.ComputeLaunchAzimuth(Rad(45.6), false)), 61.09, 0.005);
}

// The update adds the ground's eastward speed, as a share vr / vc of the circular speed, to the
// old ratio taken as a vector along the azimuth, and stores the length of the sum, limited by the
// bound. Here vr / vc = 0.0417: due east 0.9 becomes 0.9417, due west 0.8583, and due north the
// share stands at a right angle, giving 0.9010. Since the old ratio is the input, calling it twice
// applies the rotation twice.
TEST(LaunchAutopilotSpeedRatio, UpdateRaisesEastwardAndLowersWestward) {
    struct Case {
        const char* name;
        double azimuth;
        double ratio;
        double bound;
        double expected;
    };
    const double vc = 7788.4804;
    const double vr = 325.0;
    // In the bounded row 0.9923 + 0.0417 = 1.0340 is cut back to 0.9923. The westward row uses a
    // bound of 2, which cannot take part in the result.
    const Case cases[] = {
        {"north", 0, 0.9, 0.9923, std::sqrt(0.81 + (vr / vc) * (vr / vc))},
        {"due east", HalfPi, 0.9, 0.9923, 0.9 + vr / vc},
        {"due west", ThreeHalfPi, 0.9, 0.9923, 0.9 - vr / vc},
        {"south", Pi, 0.9, 0.9923, std::sqrt(0.81 + (vr / vc) * (vr / vc))},
        {"east, bounded", HalfPi, 0.9923, 0.9923, 0.9923},
        {"west, bound above", ThreeHalfPi, 0.9923, 2.0, 0.9923 - vr / vc},
    };
    for (const Case& c : cases) {
        LaunchAutopilot ap(nullptr);
        ap.circularSpeed = vc;
        ap.launchSiteRotationSpeed = vr;
        ap.launchAzimuth = c.azimuth;
        ap.speedRatio = c.ratio;
        ap.UpdateTargetSpeedRatio(c.bound);
        EXPECT_NEAR(ap.speedRatio, c.expected, 1e-9) << c.name;
    }
}

// The program is a polynomial of sixth degree in x, the share of the climb from the start of the
// main phase to the target altitude: x = (altitude - 10000) / 190000.
TEST(LaunchAutopilotGuidance, PitchProgram) {
    LaunchAutopilot ap(nullptr);
    ap.mainPhaseStartAltitude = 10000;
    ap.targetAltitude = 200000;
    const double span = 190000;
    struct Case {
        double x;
        double expected;
        double tolerance;
    };
    // At x = 0 the constant term 1.3697 is left. At x = 1 the coefficients add up to 0.0093, not
    // quite 0, and just above that the result is exactly 0, which is why those rows allow no
    // tolerance. Halfway, at 105000 m, the value is about 0.345.
    const Case cases[] = {
        {0, 1.3697, 1e-12},
        {1, 0.0093, 1e-9},
        {1.0001, 0, 0},
        {2, 0, 0},
        {0.5, 21.0138 / 64 - 78.1438 / 32 + 117.0774 / 16 - 89.51 / 8 + 36.5621 / 4 - 8.3599 / 2 + 1.3697,
         1e-9},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ap.PitchProgram(10000 + c.x * span), c.expected, c.tolerance) << c.x;
    // Below the start altitude it is not bounded.
    EXPECT_GT(ap.PitchProgram(0), 1.3697);
    // Start and target altitude equal: no number, so 0.
    ap.mainPhaseStartAltitude = ap.targetAltitude;
    // Here x would be 0 / 0. Without a guard the NaN would pass into whatever uses the pitch
    // angle.
    EXPECT_EQ(ap.PitchProgram(ap.targetAltitude), 0);
}

// The x error is the angle up to the target with a negative sign, the y error the angle to the
// right with a positive sign. The z error leads to a bank of 180 degrees, not 0: it is what the
// bank lacks to ±180, with the sign of the bank.
TEST(LaunchAutopilotGuidance, ErrorsTowardADirection) {
    LaunchAutopilot ap(nullptr);  // axes of a stage lying flat: nose north, y up
    struct Case {
        const char* name;
        VECTOR3 t;
        double bank;
        VECTOR3 expected;
    };
    const double q = std::atan(1.0);
    // The target need not have length 1: {1, 1, 1} lies 45 degrees up and 45 degrees right. A bank
    // of 170 gives +10 and -170 gives -10, the shorter way round in both cases. A target straight
    // behind gives errors of 0, the same as one straight ahead.
    const Case cases[] = {
        {"ahead, rolled over", {0, 0, 1}, Pi, {0, 0, 0}},
        {"up and right", {1, 1, 1}, Pi, {-q, q, 0}},
        {"straight up", {0, 1, 0}, Pi, {-HalfPi, 0, 0}},
        {"straight left", {-1, 0, 0}, Pi, {0, -HalfPi, 0}},
        {"behind", {0, 0, -1}, Pi, {0, 0, 0}},
        {"level bank", {0, 0, 1}, 0, {0, 0, Pi}},
        {"banked 170", {0, 0, 1}, Rad(170), {0, 0, Rad(10)}},
        {"banked -170", {0, 0, 1}, Rad(-170), {0, 0, Rad(-10)}},
    };
    for (const Case& c : cases) {
        const VECTOR3 e = ap.ErrorsToward(c.t, c.bank);
        EXPECT_NEAR(e.x, c.expected.x, 1e-12) << c.name;
        EXPECT_NEAR(e.y, c.expected.y, 1e-12) << c.name;
        EXPECT_NEAR(e.z, c.expected.z, 1e-12) << c.name;
    }
}

// With the nose vertical both cross axes are level, so their vertical parts measure the tilt. An x
// axis raised by sin 10° gives +10 degrees about y; a y axis raised by the same gives -10 degrees
// about x. The opposite signs come from the two rotation directions and must not be made equal.
TEST(LaunchAutopilotGuidance, VerticalErrorsSignedByTilt) {
    const double s = std::sin(Rad(10)), c = std::cos(Rad(10));
    struct Case {
        const char* name;
        VECTOR3 x, y;
        VECTOR3 expected;
    };
    const Case cases[] = {
        {"vertical", {1, 0, 0}, {0, 0, -1}, {0, 0, 0}},
        {"x side raised", {c, s, 0}, {0, 0, -1}, {0, Rad(10), 0}},
        {"x side lowered", {c, -s, 0}, {0, 0, -1}, {0, -Rad(10), 0}},
        {"y side raised", {1, 0, 0}, {0, s, -c}, {-Rad(10), 0, 0}},
        {"y side lowered", {1, 0, 0}, {0, -s, -c}, {Rad(10), 0, 0}},
    };
    for (const Case& k : cases) {
        // The z axis keeps its default, lying flat; the expected angles follow from the x and y
        // axes alone.
        LaunchAutopilot ap(nullptr);
        ap.axisX = k.x;
        ap.axisY = k.y;
        const VECTOR3 e = ap.VerticalErrors();
        EXPECT_NEAR(e.x, k.expected.x, 1e-9) << k.name;
        EXPECT_NEAR(e.y, k.expected.y, 1e-9) << k.name;
        // The roll about the vertical is not corrected here, so this part is exactly 0.
        EXPECT_EQ(e.z, 0) << k.name;
    }
}

// The method finds the other forces as the measured net force minus the thrust, then tilts the
// thrust so that its part across the wanted flight path cancels theirs. Its argument is the
// velocity change over the step; with a step of 1 s the numbers equal the acceleration. Mass and
// thrust are given the same present and previous values, so the step has no change in either.
TEST(LaunchAutopilotGuidance, ThrustElevationHoldsFlightPathAgainstOtherForces) {
    LaunchAutopilot ap(nullptr);
    ap.mass = ap.previousMass = 1000;
    ap.stepLength = 1;
    ap.axisZ = {0, 1, 0};
    ap.flightPathAngle = Rad(60);
    ap.targetFlightPathAngle = Rad(50);

    ap.thrust = ap.previousThrust = 0;
    // Without thrust there is nothing to tilt, and dividing by it must be avoided. The result is
    // then the present angle of 60 degrees, not the target of 50.
    EXPECT_EQ(ap.ThrustElevation({0, -9.8, 0}), ap.flightPathAngle) << "no thrust";

    // Thrust 20 kN up, measured net force 10.2 kN up: gravity 9.8 kN down.
    ap.thrust = ap.previousThrust = 20000;
    // The net force is 1000 kg × 10.2 = 10200 N; less 20000 N of thrust, -9800 N is left for the
    // other forces. The thrust has to stand asin(0.49 × 0.6428) = 18.36 degrees above the path, at
    // 68.36 degrees.
    const double theta = ap.ThrustElevation({0, 10.2, 0});
    // Gravity straight down: the thrust must climb by asin(D/T * cos(target)).
    EXPECT_NEAR(theta, Rad(50) + std::asin(9800.0 / 20000 * std::cos(Rad(50))), 1e-9);

    // Thrust 50 degrees up toward east and other forces with a horizontal part (drag against or along the
    // thrust's east component): the thrust must cancel the other forces' part across the flight path.
    const double g = Rad(50);
    ap.axisZ = {std::cos(g), std::sin(g), 0};
    for (double drag : {-2000.0, 2000.0}) {
        const VECTOR3 other = {drag, -9800, 0};
        const VECTOR3 net = {20000 * ap.axisZ.x + other.x, 20000 * ap.axisZ.y + other.y, 0};
        // The path's normal is (-sin g, cos g). With drag -2000 the other forces push 1532 - 6299
        // = -4767 N across the path and the thrust goes to 63.79 degrees. With +2000 both parts
        // point the same way, -7831 N, and it goes to 73.05. Looking at the vertical force alone
        // would give the same angle for both.
        const double across = -std::sin(g) * other.x + std::cos(g) * other.y;  // along the path's normal
        // Dividing by the mass of 1000 kg turns the net force into the velocity change over the 1
        // s step.
        EXPECT_NEAR(ap.ThrustElevation({net.x / 1000, net.y / 1000, 0}), g + std::asin(-across / 20000), 1e-9)
            << drag;
    }
}

TEST(LaunchAutopilotGuards, ExactCasesGiveNumbers) {
    // Due east with beta exactly pi/2: returned as is, without correction.
    {
        Armed a(45.6, -1);
        EXPECT_TRUE(std::isfinite(a.ap.ComputeLaunchAzimuth(a.ap.launchLatitude, true)));
        a.ap.launchAzimuth = HalfPi;
        // The field is set by hand to exactly π/2, so the ratio is also checked for a heading that
        // no rounding has touched.
        a.ap.UpdateTargetSpeedRatio(DefaultSpeedRatio);
        EXPECT_TRUE(std::isfinite(a.ap.speedRatio));
    }
    // Nearly due east: the rotation correction runs with n close to 0.
    {
        // An inclination 1e-7 degree above the latitude keeps the sine just below 1, so the exact
        // due-east case does not apply and the correction has to cope with a north part n that is
        // almost nothing.
        Armed a(45.6, 45.6 + 1e-7);
        EXPECT_TRUE(std::isfinite(a.ap.launchAzimuth));
        EXPECT_NEAR(Deg(a.ap.launchAzimuth), 90, 0.01);
    }
    // Horizontal airspeed whose horizontal length rounds past the airspeed.
    {
        const VECTOR3 h = {0.1, 0, 0.7};
        // The factor 1 - 1e-15 makes the speed smaller than the horizontal length by a few
        // rounding steps. Their quotient is then above 1, where an arc cosine gives NaN. The
        // expected exact 0 means level flight, and the third argument, the previous angle, must
        // not be returned here.
        const double speed = std::sqrt(h.x * h.x + h.z * h.z) * (1 - 1e-15);
        EXPECT_EQ(LaunchAutopilot::FlightPathAngle(h, speed, 0.3), 0);
    }
    // At rest the previous angle stands.
    EXPECT_EQ(LaunchAutopilot::FlightPathAngle({0, 0, 0}, 0, 0.3), 0.3);
    // Vertical errors with axes a hair longer than 1.
    {
        LaunchAutopilot ap(nullptr);
        // 1e-15 is a few times the spacing of doubles at 1, so the components really are longer
        // than 1, as happens to axes after repeated rotation.
        ap.axisX = {1 + 1e-15, 0, 0};
        ap.axisY = {0, 0, -1 - 1e-15};
        const VECTOR3 e = ap.VerticalErrors();
        EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y));
    }
    // No force besides thrust (D = 0), and a zero step.
    {
        LaunchAutopilot ap(nullptr);
        ap.mass = ap.previousMass = 1000;
        ap.stepLength = 0.5;
        ap.axisZ = {0, 1, 0};
        // 1000 N on 1000 kg for 0.5 s changes the velocity by 0.5 m/s, exactly the argument below.
        // Nothing is left over for other forces, so the thrust points along the target path.
        ap.thrust = ap.previousThrust = 1000;
        ap.targetFlightPathAngle = 0.7;
        EXPECT_EQ(ap.ThrustElevation({0, 0.5, 0}), 0.7);
        // The force is found by dividing by the step, so a step of 0 needs its own answer: the
        // target angle, as if no other force acted.
        ap.stepLength = 0;
        EXPECT_EQ(ap.ThrustElevation({0, 0.5, 0}), 0.7);
    }
}

// Codes 0 to 5 are failures, and from 6 (Ready) on the autopilot counts as fine. IsOk goes by the
// number alone: the unknown codes 12 and 42 are fine, the unknown -3 is not. A new failure code
// placed above 6 would therefore count as fine.
TEST(LaunchAutopilotStatus, TextsOfEveryCode) {
    struct Case {
        int code;
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {0, "No closest planetary body found", false},
        {1, "Invalid desired equatorial inclination", false},
        {2, "Invalid desired orbit altitude", false},
        {3, "Vertical stabilization failure", false},
        {4, "Turn to launch heading failure", false},
        {5, "Vital maneuver failure", false},
        {6, "Ready", true},
        {7, "Chambers lock phase", true},
        {8, "Vertical stabilization", true},
        {9, "Turn to launch heading", true},
        {10, "Main phase", true},
        {11, "Preparing for shutdown", true},
        {12, "Unknown autopilot status", true},
        {42, "Unknown autopilot status", true},
        {-3, "Unknown autopilot status", false},
    };
    for (const Case& c : cases) {
        LaunchAutopilot ap(nullptr);
        ap.status = c.code;
        EXPECT_STREQ(ap.GetStatusText(), c.text) << c.code;
        EXPECT_EQ(ap.IsOk(), c.ok) << c.code;
    }
}

// Reset sets phase and status back to Ready and leaves the rest tested here as it was: the
// targets, the launch azimuth and also the flag that the main phase has ended.
TEST(LaunchAutopilotStatus, ResetKeepsTargetsAndLaunchPoint) {
    Armed a(45.6, 51.6);
    a.ap.phase = static_cast<int>(AutopilotPhase::MainPhase);
    a.ap.status = static_cast<int>(AutopilotStatus::ManeuverFailure);
    a.ap.mainPhaseEnded = true;
    const double azimuth = a.ap.launchAzimuth;
    a.ap.Reset();
    EXPECT_EQ(a.ap.phase, static_cast<int>(AutopilotPhase::Ready));
    EXPECT_EQ(a.ap.status, static_cast<int>(AutopilotStatus::Ready));
    EXPECT_TRUE(a.ap.mainPhaseEnded);
    EXPECT_EQ(a.ap.launchAzimuth, azimuth);
    EXPECT_NEAR(a.ap.targetInclination, Rad(51.6), 1e-12);
}

// The formatted line lacks its key, so tests that read it back put "LAUNCHAP_DATA " in front.
std::string Line(const LaunchAutopilot& ap) {
    char buffer[512];
    ap.FormatStateLine(buffer, sizeof buffer);
    return buffer;
}

// The fourteen values are, in order: phase, target altitude, inclination, launch longitude,
// latitude and azimuth, stabilization altitude, turn fail altitude, start altitude, lock rise,
// main phase start altitude, delta-v, speed ratio and status. The inclination is in degrees, the
// other angles in radians. The order and the number of decimals are the file format, so a change
// here affects saved scenarios.
TEST(LaunchAutopilotScenario, DefaultsWriteTheMarkerAndTheExactRatio) {
    LaunchAutopilot ap(nullptr);
    EXPECT_EQ(Line(ap),
              "0 200000.00 500.0000 0.0000000 0.0000000 0.00000 200.00 8000.00 0.00 5.00 0.00 0.00 0.9923 6");
}

// The speed ratio is written with the digits that read back the same double; older two-decimal files read
// too.
TEST(LaunchAutopilotScenario, SpeedRatioReadsBackExactly) {
    // Values such as 1/3 have no short decimal form, so a fixed number of decimals would lose
    // digits. The exact comparison below would fail on the last bit.
    for (double ratio : {0.9923, 0.98314159265358979, 1.0 / 3.0, 2.0, 1e-5}) {
        LaunchAutopilot ap(nullptr);
        ap.speedRatio = ratio;
        LaunchAutopilot back(nullptr);
        ASSERT_TRUE(back.ParseLine(("LAUNCHAP_DATA " + Line(ap)).c_str()));
        EXPECT_EQ(back.speedRatio, ratio) << Line(ap);
    }
    LaunchAutopilot old(nullptr);
    ASSERT_TRUE(old.ParseLine("LAUNCHAP_DATA 0 200000.00 51.6 0.1 0.7958701 0 200 8000 0 5 0 0 0.99 6"));
    EXPECT_EQ(old.speedRatio, 0.99);
}

// Apart from the ratio, which must match exactly, the tolerances are half a unit of the last digit
// written: 0.005 for two decimals, 0.00005 degree for the inclination, 5e-8 for longitude and
// latitude, 5e-6 for the azimuth.
TEST(LaunchAutopilotScenario, LineRoundTrip) {
    Armed a(45.6, 51.6);
    LaunchAutopilot& ap = a.ap;
    ap.phase = static_cast<int>(AutopilotPhase::MainPhase);
    ap.status = static_cast<int>(AutopilotStatus::MainPhase);
    ap.launchLongitude = Rad(-80.6);
    ap.stabilizationAltitude = 205.68;
    ap.turnFailAltitude = 7500;
    ap.startAltitude = 33.68;
    ap.lockRise = 0.5;
    ap.mainPhaseStartAltitude = 2211.5;
    ap.deltaV = 831.9;
    ap.planetDataReady = true;

    LaunchAutopilot back(nullptr);
    ASSERT_TRUE(back.ParseLine(("LAUNCHAP_DATA " + Line(ap)).c_str()));
    EXPECT_EQ(back.phase, ap.phase);
    EXPECT_EQ(back.status, ap.status);
    EXPECT_NEAR(back.targetAltitude, ap.targetAltitude, 0.005);
    EXPECT_NEAR(back.targetInclination, ap.targetInclination, Rad(0.00005));
    EXPECT_NEAR(back.launchLongitude, ap.launchLongitude, 5e-8);
    EXPECT_NEAR(back.launchLatitude, ap.launchLatitude, 5e-8);
    EXPECT_NEAR(back.launchAzimuth, ap.launchAzimuth, 5e-6);
    EXPECT_NEAR(back.stabilizationAltitude, 205.68, 0.005);
    EXPECT_NEAR(back.turnFailAltitude, 7500, 0.005);
    EXPECT_NEAR(back.startAltitude, 33.68, 0.005);
    EXPECT_NEAR(back.lockRise, 0.5, 0.005);
    EXPECT_NEAR(back.mainPhaseStartAltitude, 2211.5, 0.005);
    EXPECT_NEAR(back.deltaV, 831.9, 0.005);
    EXPECT_EQ(back.speedRatio, ap.speedRatio);
    // This flag is not part of the line. After loading, the planet's data counts as not yet taken,
    // although the saved autopilot had it.
    EXPECT_FALSE(back.planetDataReady);
    // The turn direction is not saved either. Reading rebuilds it from the azimuth, using the
    // rounded value just read, so it is compared with that and not with the original vector.
    EXPECT_NEAR(back.turnDirection.x, std::sin(back.launchAzimuth) * std::cos(TurnElevation), 1e-12);
    EXPECT_NEAR(back.turnDirection.y, std::sin(TurnElevation), 1e-12);
    EXPECT_NEAR(back.turnDirection.z, std::cos(back.launchAzimuth) * std::cos(TurnElevation), 1e-12);
}

// Signs are dropped, so -51.6 reads as 51.6 and -250000 as 250000. Whatever is then above 180
// degrees, the marker 500 or 180.5, counts as not set, and because these lines have a launch
// latitude of 0.7958701 rad the minimum of that latitude is filled in at once. The key is matched
// without regard to case.
TEST(LaunchAutopilotScenario, ReadingNormalisesInclinationAndAltitude) {
    struct Case {
        const char* name;
        const char* line;
        double inclination;
        double altitude;
    };
    const double lat = 0.7958701;  // 45.6 degrees, as written with seven decimals
    const Case cases[] = {
        {"marker", "LAUNCHAP_DATA 0 200000.00 500.0000 0.1 0.7958701 0 200 8000 0 5 0 0 0.99 6", lat, 200000},
        {"above 180", "LAUNCHAP_DATA 0 200000.00 180.5 0.1 0.7958701 0 200 8000 0 5 0 0 0.99 6", lat, 200000},
        {"negative", "LAUNCHAP_DATA 0 -250000.00 -51.6 0.1 0.7958701 0 200 8000 0 5 0 0 0.99 6", Rad(51.6),
         250000},
        {"lower case key", "launchap_data 0 250000 51.6 0.1 0.7958701 0 200 8000 0 5 0 0 0.99 6", Rad(51.6),
         250000},
    };
    for (const Case& c : cases) {
        LaunchAutopilot ap(nullptr);
        ASSERT_TRUE(ap.ParseLine(c.line)) << c.name;
        EXPECT_NEAR(ap.targetInclination, c.inclination, 1e-12) << c.name;
        EXPECT_TRUE(ap.IsInclinationSet()) << c.name;
        EXPECT_EQ(ap.targetAltitude, c.altitude) << c.name;
    }
}

// Before a launch order (phase Ready, launch latitude 0) a line without an inclination or with the marker
// leaves it not set; arming then takes the minimum of the real latitude.
TEST(LaunchAutopilotScenario, MarkerOnAPadLineLeavesTheInclinationNotSet) {
    const char* const lines[] = {
        "LAUNCHAP_DATA 0 200000.00",
        "LAUNCHAP_DATA 0 200000.00 500.0000",
        "LAUNCHAP_DATA 0 200000.00 500.0000 0.0000000 0.0000000 0.00000 200.00 8000.00 0.00 5.00 0.00 0.00 0.9923 6",
    };
    for (const char* line : lines) {
        LaunchAutopilot ap(nullptr);
        ASSERT_TRUE(ap.ParseLine(line)) << line;
        EXPECT_FALSE(ap.IsInclinationSet()) << line;
        // Stands in for arming: the real latitude comes in first, then the planet and the
        // geometry, which replaces the marker by 45.6 degrees. Had the reading filled in the
        // minimum of latitude 0, the inclination would already be 0 here.
        ap.launchLatitude = Rad(45.6);
        ap.SetPlanet(kEarthMass, kEarthPeriod, kEarthRadius);
        ap.InitLaunchGeometry();
        EXPECT_NEAR(ap.targetInclination, Rad(45.6), 1e-12) << line;
    }
    // Unarmed on automatic, on the pad, the phases move on without a launch point: the marker stays, and the
    // line reads back as written.
    const char* const unarmed =
        "2 200000.00 500.0000 0.0000000 0.0000000 0.00000 200.00 8000.00 0.00 5.00 0.00 5.43 0.9923 8";
    LaunchAutopilot pad(nullptr);
    ASSERT_TRUE(pad.ParseLine((std::string("LAUNCHAP_DATA ") + unarmed).c_str()));
    EXPECT_FALSE(pad.IsInclinationSet());
    EXPECT_EQ(Line(pad), unarmed);
    // A line of a flight under way takes the minimum of its launch latitude at once.
    LaunchAutopilot flying(nullptr);
    ASSERT_TRUE(
        flying.ParseLine("LAUNCHAP_DATA 4 200000.00 500.0000 0.1 0.0000000 1.5 200 8000 0 5 0 0 0.99 10"));
    EXPECT_TRUE(flying.IsInclinationSet());
    // The latitude 0 is a real launch point here, as longitude 0.1 and azimuth 1.5 show, so the
    // minimum is 0. An inclination of 0 is a set value and differs from the marker.
    EXPECT_EQ(flying.targetInclination, 0);
}

// Whatever a pad line's launch point, the autopilot it gives, moved on through its phases unarmed, saves a
// line that reads back as written.
TEST(LaunchAutopilotScenario, APadLineMovedOnUnarmedReadsBackAsSaved) {
    // The launch points differ in what they do to the marker. The third has a latitude of
    // 0.4974188 rad, so reading fills in about 28.5 degrees and the saved line carries that
    // number. With latitude 0 and no launch point the marker has to survive the change of phase.
    const char* const pads[] = {
        "LAUNCHAP_DATA 0 200000.71 500.0000 -80.6000000 0.0000000 0.00000 200.00 8000.00 0.00 5.00 0.00 0.00 0.99 6",
        "LAUNCHAP_DATA 0 200000.71 500.0000 0.0000000 0.0000000 0.00000 200.00 8000.00 0.00 5.00 0.00 0.00 0.99 6",
        "LAUNCHAP_DATA 0 200000.71 500.0000 0.1000000 0.4974188 0.00000 200.00 8000.00 0.00 5.00 0.00 0.00 0.99 6",
    };
    for (const char* pad : pads) {
        LaunchAutopilot ap(nullptr);
        ASSERT_TRUE(ap.ParseLine(pad)) << pad;
        ap.phase = static_cast<int>(AutopilotPhase::TurnToHeading);
        const std::string saved = Line(ap);
        LaunchAutopilot back(nullptr);
        ASSERT_TRUE(back.ParseLine(("LAUNCHAP_DATA " + saved).c_str())) << pad;
        EXPECT_EQ(Line(back), saved) << pad;
    }
}

// A value that is not finite counts as missing: the field keeps what it held, later values are still read.
TEST(LaunchAutopilotScenario, NonFiniteValuesCountAsMissing) {
    // In the rows with a NaN in the middle the values behind it must still reach their own fields:
    // a missing azimuth does not shift the 0.98 away from the speed ratio.
    struct Case {
        const char* line;
        double altitude;
        bool inclinationSet;
        double azimuth;
        double ratio;
    };
    const Case cases[] = {
        {"LAUNCHAP_DATA 0 nan", 200000, false, 0, DefaultSpeedRatio},
        {"LAUNCHAP_DATA 0 inf", 200000, false, 0, DefaultSpeedRatio},
        {"LAUNCHAP_DATA 0 200000 nan", 200000, false, 0, DefaultSpeedRatio},
        {"LAUNCHAP_DATA 0 250000 -inf", 250000, false, 0, DefaultSpeedRatio},
        {"LAUNCHAP_DATA 0 250000 51.6 0.1 0.7958701 nan 200 8000 0 5 0 0 0.98 6", 250000, true, 0, 0.98},
        {"LAUNCHAP_DATA 0 250000 51.6 0.1 0.7958701 1.2 200 8000 0 5 0 0 NAN 6", 250000, true, 1.2,
         DefaultSpeedRatio},
    };
    for (const Case& c : cases) {
        LaunchAutopilot ap(nullptr);
        ASSERT_TRUE(ap.ParseLine(c.line)) << c.line;
        EXPECT_EQ(ap.targetAltitude, c.altitude) << c.line;
        EXPECT_EQ(ap.IsInclinationSet(), c.inclinationSet) << c.line;
        EXPECT_TRUE(std::isfinite(ap.targetInclination)) << c.line;
        EXPECT_EQ(ap.launchAzimuth, c.azimuth) << c.line;
        EXPECT_EQ(ap.speedRatio, c.ratio) << c.line;
        EXPECT_EQ(ap.status, static_cast<int>(AutopilotStatus::Ready)) << c.line;
    }
}

TEST(LaunchAutopilotScenario, OtherLinesAndShortLines) {
    LaunchAutopilot ap(nullptr);
    EXPECT_FALSE(ap.ParseLine("LAUNCHAP 1 2 3"));
    EXPECT_FALSE(ap.ParseLine("T_MARKER 1.00 2.00"));
    // Both refused lines must have left the autopilot untouched, so it still formats like a new
    // one. The first has a key that is only the beginning of the right one.
    EXPECT_EQ(Line(ap), Line(LaunchAutopilot(nullptr)));

    // Missing values keep what the fields held.
    ap.targetInclination = Rad(51.6);
    ap.launchAzimuth = 1.0;
    // Fields behind the end of the line keep their values, so the inclination and azimuth set
    // above survive. A caller reading into a used autopilot gets a mixture of old and new.
    ASSERT_TRUE(ap.ParseLine("LAUNCHAP_DATA 3 250000"));
    EXPECT_EQ(ap.phase, 3);
    EXPECT_EQ(ap.targetAltitude, 250000);
    EXPECT_NEAR(ap.targetInclination, Rad(51.6), 1e-12);
    EXPECT_EQ(ap.launchAzimuth, 1.0);
    EXPECT_EQ(ap.status, static_cast<int>(AutopilotStatus::Ready));
}

// A phase or status outside its codes counts as missing; the fields after it are read.
TEST(LaunchAutopilotScenario, OutOfRangePhaseAndStatusCountAsMissing) {
    LaunchAutopilot ap(nullptr);
    ASSERT_TRUE(ap.ParseLine("LAUNCHAP_DATA 9 250000 51.6 0.1 0.7958701 1.07 200 8000 30 5 0 0 0.99 42"));
    EXPECT_EQ(ap.phase, static_cast<int>(AutopilotPhase::Ready));
    EXPECT_EQ(ap.status, static_cast<int>(AutopilotStatus::Ready));
    EXPECT_EQ(ap.targetAltitude, 250000);
    // Phase 6 and status 11 are the highest codes accepted. They are stored first so that the
    // refused 7 and 12, and later -1 and -3, can be told apart: the fields must keep 6 and 11
    // rather than fall back to Ready.
    ASSERT_TRUE(ap.ParseLine("LAUNCHAP_DATA 6 200000 51.6 0.1 0.7958701 1.07 200 8000 30 5 0 0 0.99 11"));
    ASSERT_TRUE(ap.ParseLine("LAUNCHAP_DATA 7 200000 51.6 0.1 0.7958701 1.07 200 8000 30 5 0 0 0.99 12"));
    EXPECT_EQ(ap.phase, 6);
    EXPECT_EQ(ap.status, 11);
    ASSERT_TRUE(ap.ParseLine("LAUNCHAP_DATA -1 200000 51.6 0.1 0.7958701 1.07 200 8000 30 5 0 0 0.99 -3"));
    EXPECT_EQ(ap.phase, 6);
    EXPECT_EQ(ap.status, 11);
    EXPECT_TRUE(ap.IsOk());
    // An inactive step with an unknown phase runs without a host and gives levels of 0.
    ap.phase = 9;
    ap.status = 42;
    ap.Step(0.02, false);
    for (double level : ap.outputs) EXPECT_EQ(level, 0);
}

// Being on the ground is asked first: off the ground the text is the same with or without a
// position, and the missing planet is reported just for a rocket on the ground.
TEST(LaunchAutopilotTexts, AzimuthText) {
    struct Case {
        bool onGround, havePosition;
        const char* text;
    };
    const Case cases[] = {
        {false, true, "Not available"},
        {false, false, "Not available"},
        {true, false, "No reference planet available..."},
    };
    for (const Case& c : cases) {
        LaunchAutopilot ap(nullptr);
        char text[256];
        FormatLaunchAzimuthText(ap, true, c.onGround, c.havePosition, Rad(45.6), text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    Armed a(45.6, -1);
    char text[256];
    FormatLaunchAzimuthText(a.ap, true, true, true, Rad(45.6), text, sizeof text);
    EXPECT_STREQ(text, "90.00 deg");
    // Six characters hold "90.00" and the terminating zero. A text that does not fit is cut off
    // and still terminated.
    char small[6];
    FormatLaunchAzimuthText(a.ap, true, true, true, Rad(45.6), small, sizeof small);
    EXPECT_STREQ(small, "90.00");
}

// The longitude is passed before the latitude, while the text shows the latitude first. The limits
// shown lie 0.01 degree inside the reachable range, 45.61 and 134.39 for 45.6, the same margin the
// setter uses. Near a pole both are 90.00, without a margin.
TEST(LaunchAutopilotTexts, LaunchPointText) {
    char text[256];
    FormatLaunchPointText(true, true, Rad(-80.5), Rad(45.6), text, sizeof text);
    EXPECT_STREQ(text,
                 "Latitude: 45.60000 deg (northern)\r\nLongitude: -80.50000 deg (western)\r\n"
                 "Minimum inclination (prograde orbit): 45.61 deg\r\n"
                 "Maximum inclination (retrograde orbit): 134.39 deg");
    FormatLaunchPointText(true, true, Rad(10), Rad(-89.95), text, sizeof text);
    EXPECT_STREQ(text,
                 "Latitude: -89.95000 deg (southern)\r\nLongitude: 10.00000 deg (eastern)\r\n"
                 "Minimum inclination (prograde orbit): 90.00 deg\r\n"
                 "Maximum inclination (retrograde orbit): 90.00 deg");
    FormatLaunchPointText(false, true, 0, 0, text, sizeof text);
    EXPECT_STREQ(text, "The rocket is not on the ground");
    FormatLaunchPointText(true, false, 0, 0, text, sizeof text);
    EXPECT_STREQ(text, "No reference planet available...");
}

TEST(LaunchAutopilotTexts, PredictionWhileNotIdleLeavesArmedTargets) {
    // Armed with a 120 t payload: the payload factor is 0.900.
    Armed a(45.6, 51.6, 0.9);
    const double ratio = a.ap.speedRatio;
    const double inclination = a.ap.targetInclination;
    // Makes sure the ratio, about 0.94 after arming, is below the bound. At the bound a further
    // update would change nothing and the checks after the loop would prove nothing.
    ASSERT_LT(ratio, 0.99);
    // The second argument of FormatLaunchAzimuthText says whether the autopilot is idle. When it
    // is not, ten predictions must leave the ratio and inclination that the flight is using
    // unchanged.
    char text[256];
    for (int i = 0; i < 10; ++i)
        FormatLaunchAzimuthText(a.ap, false, true, true, Rad(45.6), text, sizeof text);
    EXPECT_EQ(a.ap.speedRatio, ratio);
    EXPECT_EQ(a.ap.targetInclination, inclination);

    // Idle, each prediction moves the stored ratio on, up to the bound.
    FormatLaunchAzimuthText(a.ap, true, true, true, Rad(45.6), text, sizeof text);
    EXPECT_GT(a.ap.speedRatio, ratio);
    // The updates build on one another, roughly 0.94, 0.97, then the bound, so ten calls are more
    // than enough to arrive at exactly the default ratio.
    for (int i = 0; i < 10; ++i)
        FormatLaunchAzimuthText(a.ap, true, true, true, Rad(45.6), text, sizeof text);
    EXPECT_EQ(a.ap.speedRatio, DefaultSpeedRatio);
}

// Asking for the text changes an idle autopilot that has no inclination: the minimum for the given
// latitude is stored, 30 degrees for -30, and it counts as set from then on.
TEST(LaunchAutopilotTexts, IdlePredictionSetsTheMinimumInclination) {
    LaunchAutopilot ap(nullptr);
    char text[256];
    FormatLaunchAzimuthText(ap, true, true, true, Rad(-30), text, sizeof text);
    EXPECT_TRUE(ap.IsInclinationSet());
    EXPECT_NEAR(ap.targetInclination, Rad(30), 1e-12);
}

}  // namespace

// Fields of the line at the bounds of what their use can take: inside they are read (the target altitude
// also beyond the setters' range, for the launch order to refuse), outside they count as missing; a line
// saved from what it read saves the same again.
TEST(LaunchAutopilotScenario, FieldsAreReadWithinTheirRanges) {
    struct Case {
        const char* values;  // after the key
        // A pointer to member lets one table test different fields. The values of a row stop at
        // the field under test, so the later fields are missing and keep their defaults.
        double LaunchAutopilot::*field;
        double expected;
    };
    const double keep = 0.125;  // each field starts here, inside the range of every one
    // Pairs of rows straddle a limit: one turn for the longitude, a quarter turn for the latitude,
    // two turns (12.56637) for the azimuth. The limits themselves are accepted, as 1e9, 1e13 and 2
    // show. Lock rise, delta-v and ratio refuse negative values, while the stabilization altitude
    // takes them down to -1000000.
    const Case cases[] = {
        {"0 1e9", &LaunchAutopilot::targetAltitude, 1e9},
        {"0 -1e9", &LaunchAutopilot::targetAltitude, 1e9},
        {"0 1.000001e9", &LaunchAutopilot::targetAltitude, keep},
        {"0 200000 51.6 6.2831853", &LaunchAutopilot::launchLongitude, 6.2831853},
        {"0 200000 51.6 6.2832", &LaunchAutopilot::launchLongitude, keep},
        {"0 200000 51.6 0 -1.5707963", &LaunchAutopilot::launchLatitude, -1.5707963},
        {"0 200000 51.6 0 1.5708", &LaunchAutopilot::launchLatitude, keep},
        {"0 200000 51.6 0 0 12.566", &LaunchAutopilot::launchAzimuth, 12.566},
        {"0 200000 51.6 0 0 12.567", &LaunchAutopilot::launchAzimuth, keep},
        {"0 200000 51.6 0 0 0 -1000000", &LaunchAutopilot::stabilizationAltitude, -1e6},
        {"0 200000 51.6 0 0 0 -1000000.01", &LaunchAutopilot::stabilizationAltitude, keep},
        {"0 200000 51.6 0 0 0 0 0 0 0 1e13", &LaunchAutopilot::mainPhaseStartAltitude, 1e13},
        {"0 200000 51.6 0 0 0 0 0 0 0 1.000001e13", &LaunchAutopilot::mainPhaseStartAltitude, keep},
        {"0 200000 51.6 0 0 0 0 0 0 -0.01", &LaunchAutopilot::lockRise, keep},
        {"0 200000 51.6 0 0 0 0 0 0 0", &LaunchAutopilot::lockRise, 0},
        {"0 200000 51.6 0 0 0 0 0 0 0 0 -0.01", &LaunchAutopilot::deltaV, keep},
        {"0 200000 51.6 0 0 0 0 0 0 0 0 299792458", &LaunchAutopilot::deltaV, 299792458},
        {"0 200000 51.6 0 0 0 0 0 0 0 0 0 2", &LaunchAutopilot::speedRatio, 2},
        {"0 200000 51.6 0 0 0 0 0 0 0 0 0 2.01", &LaunchAutopilot::speedRatio, keep},
        {"0 200000 51.6 0 0 0 0 0 0 0 0 0 -0.01", &LaunchAutopilot::speedRatio, keep},
    };
    for (const Case& c : cases) {
        LaunchAutopilot ap(nullptr);
        ap.*c.field = keep;
        ASSERT_TRUE(ap.ParseLine((std::string("LAUNCHAP_DATA ") + c.values).c_str()));
        EXPECT_EQ(ap.*c.field, c.expected) << c.values;
        LaunchAutopilot back(nullptr);
        ASSERT_TRUE(back.ParseLine(("LAUNCHAP_DATA " + ap.StateLine()).c_str()));
        // The lines are compared instead of the fields, because writing rounds. A start value of
        // 0.125 in a field with two decimals cannot come back as 0.125, but the line made from the
        // rounded value must be the same again.
        EXPECT_EQ(back.StateLine(), ap.StateLine()) << c.values;
    }
    // The inclination in degrees: any inclination and the not-set marker; beyond 1000 degrees missing.
    LaunchAutopilot ap(nullptr);
    ap.targetInclination = Rad(51.6);
    ASSERT_TRUE(ap.ParseLine("LAUNCHAP_DATA 0 200000 1000.01"));
    EXPECT_NEAR(ap.targetInclination, Rad(51.6), 1e-12);
    // -1000 is still within the limit, so unlike 1000.01 it replaces the 51.6 held so far.
    ASSERT_TRUE(ap.ParseLine("LAUNCHAP_DATA 0 200000 -1000 0.1 0.5"));
    EXPECT_NEAR(ap.targetInclination, 0.5, 1e-12);  // above 180 degrees: not set, then the line's minimum
}

// Fixed geometry and values of the strap-on booster.
#pragma once

#include "hl/hostapi.h"

// One motor: position, thrust direction, flame direction, four flame positions (a flame position whose x
// is exactly 0 means no flame) and the particle stream source.
struct MotorLayout {
    VECTOR3 position;
    VECTOR3 thrustDir;
    VECTOR3 flameDir;
    VECTOR3 flames[4];
    VECTOR3 streamSource;
};

VECTOR3 MirrorX(const VECTOR3& v);
MotorLayout MirrorMotorRecord(const MotorLayout& m);

namespace BoosterConstants {

constexpr double Size = 30.0;
constexpr double BoosterDryMass = 57410.0;
constexpr double ClipRadius = 45.0;
constexpr double FrictionCoeff = 1e6;

constexpr double MainTankCapacity = 310000.0;
constexpr double SeparationTankCapacity = 2500.0;
constexpr double AuxSeparationTankCapacity = 130.0;
constexpr double PairSeparationTankCapacity = 300.0;
constexpr double RcsTankCapacity = 300.0;
constexpr double SoftLandingTankCapacity = 5000.0;

constexpr double ChamberThrust = 1977696.0;
constexpr double ChamberIspVacuum = 3306.0;
constexpr double ChamberIspSeaLevel = 3031.3;
constexpr double ReferencePressure = 101400.0;
constexpr double ChamberPlaneZ = -12.35;
extern const VECTOR3 ChamberPositions[4];

constexpr double RcsThrust = 6867.0;
constexpr double RcsIspVacuum = 3291.0;
constexpr double RcsIspSeaLevel = 3115.0;

constexpr double MotorIspVacuum = 2200.0;
constexpr double MotorIspSeaLevel = 1850.0;
constexpr double SeparationMotorThrust = 588600.0;
constexpr double AuxSeparationMotorThrust = 98100.0;
constexpr double PairSeparationMotorThrust = 490500.0;

constexpr double DumpThrust = 100.0;
constexpr double DumpIsp = 0.060042;
extern const VECTOR3 DumpPosition;
extern const VECTOR3 DumpDirection;  // as stored (x = -0.25)
// Mass flow of the open dump valve, 100 N at the dump Isp.
constexpr double DumpMassFlow = 1665.5008160954;

extern const MotorLayout SeparationMotorLayouts[4];
extern const MotorLayout AuxSeparationMotorLayouts[2];
extern const MotorLayout PairSeparationMotorLayout;

// Attachments.
extern const VECTOR3 CoreAttachPos, CoreAttachDir, CoreAttachRot;
extern const VECTOR3 PartnerAttachPos, PartnerAttachDir, PartnerAttachRot;  // type 3; type 4 mirrored

// Touchdown point sets.
extern const VECTOR3 TouchdownStowed[3];
extern const VECTOR3 TouchdownGearDown[3];
constexpr double GearDownHeight = 4.598;

// Drag shapes (cross sections, principal moments of inertia).
extern const VECTOR3 PairCrossSections, PairPMI;
extern const VECTOR3 SingleCrossSections, SinglePMI;

// Gimbal.
constexpr double GimbalRange = 0.12217304763960295;  // 7 degrees
constexpr double GimbalAnimAngle = 0.2443461;        // twice the range
constexpr double SeparatedDuration = 0.4;
constexpr double PairFlightDuration = 30.0;
constexpr double TrussRate = 0.8;

}  // namespace BoosterConstants

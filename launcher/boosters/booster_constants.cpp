/*
 * Holds the fixed tables of where motors, attachments and ground contacts sit on the booster, and
 * turns a layout into its opposite-side counterpart by flipping the sign of x. A mirrored layout
 * is computed from a table rather than stored beside it, so the two sides cannot drift apart. The
 * header included here matters for linkage: its extern declarations make these const objects
 * visible to other sources, which would otherwise fail to link.
 */
#include "booster_constants.h"

VECTOR3 MirrorX(const VECTOR3& v) { return _V(-v.x, v.y, v.z); }

// Position, thrust and flames are flipped together so that they stay consistent. A flame slot
// marked unused by x = 0 survives this, because its x becomes -0.0, which still compares equal to
// 0.
MotorLayout MirrorMotorRecord(const MotorLayout& m) {
    MotorLayout r;
    r.position = MirrorX(m.position);
    r.thrustDir = MirrorX(m.thrustDir);
    r.flameDir = MirrorX(m.flameDir);
    for (int i = 0; i < 4; ++i) r.flames[i] = MirrorX(m.flames[i]);
    r.streamSource = MirrorX(m.streamSource);
    return r;
}

namespace BoosterConstants {

// The chambers form a 1.6 m square centred on the z axis, so equal thrust along z gives no turning
// moment about the origin.
const VECTOR3 ChamberPositions[4] = {{-0.8, -0.8, ChamberPlaneZ},
                                     {0.8, -0.8, ChamberPlaneZ},
                                     {-0.8, 0.8, ChamberPlaneZ},
                                     {0.8, 0.8, ChamberPlaneZ}};

const VECTOR3 DumpPosition = {0, -2.463, 1.967};
const VECTOR3 DumpDirection = {-0.25, 0.4330127, 0.5};

// As used by the left outer booster; the right one uses the mirror images.
const MotorLayout SeparationMotorLayouts[4] = {
    {{1.946, 0.577, -15},
     {-0.95881973, -0.28401534, 0},
     {0.9612617, 0.27563736, 0},
     {{2.323, 0.511, -9.143}, {2.228, 0.833, -9.143}, {2.323, 0.511, -10.704}, {2.228, 0.833, -10.704}},
     {1.946, 0.577, -9.859}},
    {{-5.971, 2.6, -15},
     {0.91685116, -0.39922919, 0},
     {-0.89879405, 0.43837115, 0},
     {{-6.285, 2.563, -10.195}, {-6.133, 2.862, -10.195}, {-6.285, 2.563, -11.757}, {-6.133, 2.862, -11.757}},
     {-5.971, 2.6, -10.911}},
    {{1.946, 0.577, 15},
     {-0.95881973, -0.28401534, 0},
     {0.71691061, 0.6971651, 0},
     {{1.541, 1.811, 19.68}, {1.781, 1.576, 19.68}, {1.542, 1.811, 18.118}, {1.781, 1.576, 18.118}},
     {1.433, 1.495, 18.97}},
    {{-5.971, 2.6, 15},
     {0.91685116, -0.39922919, 0},
     {-0.74314483, 0.66913061, 0},
     {{-6.587, 2.01, 20.024}, {-6.329, 2.309, 20.024}, {-6.587, 2.01, 18.462}, {-6.329, 2.309, 18.462}},
     {-6.338, 2.048, 19.274}},
};

// The first motor has only two flames; its last two slots are zero vectors, which the x = 0 rule
// marks as unused.
const MotorLayout AuxSeparationMotorLayouts[2] = {
    {{-5.477, 3.132, -15},
     {0.76604444, -0.64278761, 0},
     {-0.70710678, 0.70710678, 0},
     {{-5.722, 3.256, -9.131}, {-5.722, 3.256, -10.724}, {0, 0, 0}, {0, 0, 0}},
     {-5.477, 3.132, -9.93}},
    {{-5.477, 3.132, 15},
     {0.76604444, -0.64278761, 0},
     {-0.7193398, 0.69465837, 0},
     {{-4.003, 2.088, 23.99}, {-4.612, 1.446, 22.749}, {-4.832, 1.215, 22.27}, {-5.449, 0.564, 21.005}},
     {-4.555, 1.15, 22.507}},
};

const MotorLayout PairSeparationMotorLayout = {
    {0, 0, 0},
    {0.9055688, 0.42419942, 0},
    {-0.8660254, -0.5, 0},
    {{-2.237, -0.805, 1.187}, {-2.103, -1.113, 1.187}, {-2.237, -0.805, -0.387}, {-2.103, -1.113, -0.387}},
    {-1.852, -0.836, 0.398}};

const VECTOR3 CoreAttachPos = {0, 0, ChamberPlaneZ};
const VECTOR3 CoreAttachDir = {0, 0, 1};
const VECTOR3 CoreAttachRot = {0, -1, 0};
const VECTOR3 PartnerAttachPos = {4.096, 1.634, ChamberPlaneZ};
const VECTOR3 PartnerAttachDir = {0, 0, -1};
const VECTOR3 PartnerAttachRot = {0.688354576, -0.72537437, 0};

const VECTOR3 TouchdownStowed[3] = {{-3, -2.6, -16}, {3, -2.6, -16}, {0, -2.6, 16}};
// Only y differs from the stowed set: -4.598 against -2.6, so the vessel rests 1.998 m higher on
// its gear.
const VECTOR3 TouchdownGearDown[3] = {
    {-3, -GearDownHeight, -16}, {3, -GearDownHeight, -16}, {0, -GearDownHeight, 16}};

const VECTOR3 PairCrossSections = {156, 273, 24};
const VECTOR3 PairPMI = {100, 108, 15};
const VECTOR3 SingleCrossSections = {137, 137, 12};
const VECTOR3 SinglePMI = {100, 100, 10};

}  // namespace BoosterConstants

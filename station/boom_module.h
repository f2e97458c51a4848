// The station extension module (Zor2Varga): flies free, docks to the station, extends a 300 m boom that
// carries its main engine and rear attitude thrusters, holds the stack's attitude against the local vertical
// and the Sun, and gimbals its main engine toward the stack's centre of gravity.
#pragma once

#include <array>
#include <vector>

#include "hl/hostapi.h"
#include "toolkit/attitude_controller.h"

enum class BoomModuleState : int { OnVehicle = 0, FreeFlight = 1, Docked = 2 };
enum class BoomState : int { Closed = 0, Deployed = 1, Retracting = 2, Extending = 3 };

namespace station {
inline constexpr double BoomCountdown = 30.0;
inline constexpr double BoomLength = 300.0;
inline constexpr double BoomRate = 0.001;   // of boomPosition per second
inline constexpr double RollerRate = 0.04;  // revolutions per second
inline constexpr double OneDegree = 0.017453292519943278;
inline constexpr double Pi = 3.14159265358979;
inline constexpr double SunCone = 0.17453292519943278;  // 10 degrees
inline constexpr double AutopilotWarpLimit = 200.0;
inline constexpr double FiringThreshold = 0.01;
inline constexpr int BoomComponentCount = 27;
inline constexpr int BoomThrusterCount = 17;  // M and the 16 rear attitude thrusters
inline constexpr int BoomBeaconCount = 3;

// The controller's torque at a boom extension of e metres: four 5000 N thrusters per pitch or yaw direction
// at the lever of the rear thruster row, eight per bank direction at 2.75 m.
VECTOR3 BoomTorque(double extension);

// Sun azimuth about the vessel's z axis, from +y toward +x, in (-pi, pi]; 0 with the Sun within 10 degrees
// of the z axis. sun is a unit vector in the vessel frame, xyNorm its length in the x-y plane.
double SunAzimuth(const VECTOR3& sun, double xyNorm);
// Pitch and yaw errors from the vessel's x, y and z axes in the horizon frame.
void VerticalErrors(const VECTOR3& X, const VECTOR3& Y, const VECTOR3& Z, double& pitch, double& yaw);
// current toward target by at most maxStep.
double StepToward(double target, double current, double maxStep);
// Gimbal targets (0..1, 0.5 centred) that point the thrust of an engine at r through the point cg.
void GimbalTargets(const VECTOR3& cg, const VECTOR3& r, double& targetX, double& targetY);
// Thrust direction of the gimbal states.
VECTOR3 GimbalDirection(double gimbalX, double gimbalY);
}  // namespace station

class StationBoomModule : public VESSEL2 {
public:
    StationBoomModule(OBJHANDLE hVessel, int flightmodel);
    ~StationBoomModule() override;
    StationBoomModule(const StationBoomModule&) = delete;
    StationBoomModule& operator=(const StationBoomModule&) = delete;

    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkPreStep(double simt, double simdt, double mjd) override;
    void clbkPostStep(double simt, double simdt, double mjd) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC) override;
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;

    void DefineThrusters();
    void DefineAnimations();
    void ApplyConfiguration();
    void UpdateBoomGeometry();
    void UpdateThrusterRefs();
    void RemoveTranslationGroups();
    void CheckCarrierAttachment();
    void StartBoomDeploy();
    void DrawFuelStatus(HDC hdc, int x, int y, int width, int height);

    // Station-attitude autopilot and engine gimbal.
    void ConfigureController();
    void UpdateSunDirection();
    void AutopilotStep();
    void ToggleAutopilot();
    void SetGroupLevel(THGROUP_TYPE group, double level);
    void GimbalMainEngine(const VECTOR3& cg);

    // State, read by the tests and the display.
    int moduleStateCode() const { return moduleState; }
    int boomStateCode() const { return boomState; }
    double BoomPosition() const { return boomPosition; }
    double RollerPosition() const { return rollerPosition; }
    double DeployCounter() const { return deployCounter; }
    int AutopilotOn() const { return autopilotOn; }
    bool ThrustersFiring() const { return thrustersFiring; }
    double GimbalX() const { return gimbalX; }
    double GimbalY() const { return gimbalY; }
    const VECTOR3& SunDirection() const { return sunDirection; }
    double SunXYNorm() const { return sunXYNorm; }
    const AttitudeController& Controller() const { return controller; }
    THRUSTER_HANDLE MainEngine() const { return boomThrusters[0]; }
    DOCKHANDLE ForwardDock() const { return forwardDock; }
    DOCKHANDLE BoomDock() const { return boomDock; }
    PROPELLANT_HANDLE Tank() const { return tank; }
    int BoomAnimation() const { return boomAnimation; }
    int RollerAnimation() const { return rollerAnimation; }
    int GimbalXAnimation() const { return gimbalXAnimation; }
    int GimbalYAnimation() const { return gimbalYAnimation; }
    bool BeaconsOn() const { return beacons[0].active; }
    const std::array<VECTOR3, station::BoomBeaconCount>& BeaconPositions() const { return beaconPositions; }

    // For tests of one step of the autopilot with a given Sun vector.
    void SetSunDirectionForTest(const VECTOR3& sun);

private:
    void SetAnim(int anim, double state) const;
    bool IsModule(BoomModuleState s) const { return moduleState == static_cast<int>(s); }
    bool IsBoom(BoomState s) const { return boomState == static_cast<int>(s); }

    PROPELLANT_HANDLE tank = nullptr;
    std::array<THRUSTER_HANDLE, station::BoomThrusterCount> boomThrusters{};
    std::vector<std::vector<THRUSTER_HANDLE>> groupMembers;
    std::array<MGROUP_TRANSFORM*, station::BoomComponentCount> components{};
    int boomAnimation = -1, rollerAnimation = -1, gimbalXAnimation = -1, gimbalYAnimation = -1;
    double boomPosition = 0.0;
    double rollerPosition = 0.0;
    ATTACHMENTHANDLE parentAttachment = nullptr;
    DOCKHANDLE forwardDock = nullptr, boomDock = nullptr;
    int moduleState = static_cast<int>(BoomModuleState::OnVehicle);
    int boomState = static_cast<int>(BoomState::Closed);
    double lastStep = 0.0;
    double gimbalX = 0.5, gimbalY = 0.5;
    double deployCounter = station::BoomCountdown;
    AttitudeController controller;
    int autopilotOn = 0;
    bool thrustersFiring = false;
    // Before the first lookup of the Sun: the controller's zero point, no bank error.
    VECTOR3 sunDirection{0, 1, 0};
    double sunXYNorm = 1.0;
    std::array<VECTOR3, 3> horizonAxes{VECTOR3{1, 0, 0}, VECTOR3{0, 1, 0}, VECTOR3{0, 0, 1}};
    std::array<BEACONLIGHTSPEC, station::BoomBeaconCount> beacons{};
    // Filled before the animations take them as a local vertex list; the boom end then carries them.
    std::array<VECTOR3, station::BoomBeaconCount> beaconPositions{
        VECTOR3{1.15, 2.2, 1.376}, VECTOR3{-1.15, 2.2, 1.376}, VECTOR3{0, 1.25, 6}};
    VECTOR3 beaconColours[station::BoomBeaconCount] = {{1, 0.1, 0.1}, {0.1, 1, 0.1}, {1, 0.8, 0.1}};
};

// The deep-space probe Lumora: rides a carrier, counts down after its release, then gets its ion engine
// and attitude thrusters, unfolds its Earth-link aerial and can turn itself toward Earth (E key).
#pragma once

#include <array>

#include "hl/hostapi.h"
#include "toolkit/attitude_controller.h"
#include "toolkit/release_state.h"

enum class AerialState : int { Deployed = 0, Closed = 1, Deploying = 2, Closing = 3 };

namespace probe {

inline constexpr double CountdownLength = 60.0;  // s from release to deployment
inline constexpr double AerialRate = 0.1;        // of the aerial's travel per second
inline constexpr double AstronomicalUnit = 149597870690.95932;
inline constexpr double TimeAccelerationLimit = 100.0;
inline constexpr double AlignmentThreshold = 0.00017453292519943277;  // 0.01 degree
inline constexpr int ComponentCount = 7;
inline constexpr int AttitudeThrusterCount = 16;
inline constexpr char AttachmentId[] = "LUMINORA";
inline constexpr char PageLabel[] = "Lumora settings";
inline constexpr WORD PageDialog = 200;

// Pitch and yaw errors that turn +z toward a unit vector in the vessel frame. A zero projection (the
// vector on the x or y axis, or no vector yet) gives 0 on that axis; the cosines are kept to [-1, 1].
struct PointingErrors {
    double pitch = 0, yaw = 0;
};
PointingErrors PointingErrorsFor(const VECTOR3& direction, double yzNorm, double xzNorm);

}  // namespace probe

class DeepSpaceProbe : public VESSEL2 {
public:
    DeepSpaceProbe(OBJHANDLE hVessel, int flightmodel);
    ~DeepSpaceProbe() override;

    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkPostStep(double simt, double simdt, double mjd) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC) override;
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;

    void CheckCarrierAttachment();
    // Creates the ion engine, the 16 attitude thrusters, their 7 groups and exhausts once; a later
    // deployment (after a re-attachment) keeps them.
    void DefineThrusters();
    void DefineAnimations();

    // The Earth-pointing autopilot.
    void ConfigureController();
    void UpdateEarthDirection();
    void AutopilotStep();
    void ToggleAutopilot();

    // The page's buttons: the aerial at once.
    void SetAerial(AerialState state);

    int releaseState() const { return release.releaseState; }
    double deployCounter() const { return release.deployCounter; }
    double IonLevel() const;

    PROPELLANT_HANDLE ionTank = nullptr, rcsTank = nullptr;
    THGROUP_HANDLE ionGroup = nullptr;
    THRUSTER_HANDLE ionThruster = nullptr;
    // Members of the six attitude groups: pitch up, pitch down, yaw left, yaw right, bank left, bank right.
    std::array<std::array<THRUSTER_HANDLE, 8>, 6> groupMembers{};
    ATTACHMENTHANDLE parentAttachment = nullptr;
    ReleaseStateMachine release{probe::CountdownLength};
    int aerialState = static_cast<int>(AerialState::Closed);
    std::array<MGROUP_TRANSFORM*, probe::ComponentCount> components{};
    int aerialAnimation = -1;
    double aerialPosition = 1.0;  // 0 unfolded, 1 folded
    double lastStep = 0.0;
    SURFHANDLE exhaustTexture = nullptr;
    AttitudeController controller;
    int autopilotOn = 0;
    VECTOR3 earthDirection{0, 0, 0};
    double earthYZNorm = 0.0, earthXZNorm = 0.0, earthDistance = 0.0;
    probe::PointingErrors lastErrors;  // of the latest autopilot step
};

// The station core module (Zor2): rides a carrier, counts down after release, unfolds its solar panels and
// aerials and keeps the panel wings turned toward the Sun.
#pragma once

#include <array>

#include "hl/hostapi.h"
#include "toolkit/page_protocol.h"
#include "toolkit/release_state.h"

enum class PanelState : int { Closed = 0, Deployed = 1, Closing = 2, Opening = 3 };
enum class PanelCommand : int { None = 0, DeployNow = 1, CloseNow = 2 };

namespace station {
inline constexpr double CoreCountdown = 60.0;
inline constexpr double PanelFoldRate = 0.02;      // of panelPosition per second
inline constexpr double PanelRotationRate = 0.03;  // revolutions per second
inline constexpr double TwoPi = 6.28318530717958;
inline constexpr double InvTwoPi = 0.1591549430918955;
inline constexpr int CoreComponentCount = 28;
inline constexpr int CoreDockCount = 8;
inline constexpr int CoreBeaconCount = 4;

// The revolution value the wings turn toward for a Sun at (y, z) in the vessel frame, norm = sqrt(y² + z²).
// False (target unchanged) when the Sun lies on the x axis, where the direction is undefined.
bool PanelTargetFor(double y, double z, double norm, double& target);
// One rotation step: panelRotation toward target by the shorter way at no more than maxStep, wrapped into
// [0, 1).
double RotatePanels(double rotation, double target, double maxStep);
}  // namespace station

class StationCoreModule : public VESSEL2 {
public:
    StationCoreModule(OBJHANDLE hVessel, int flightmodel);
    ~StationCoreModule() override;
    StationCoreModule(const StationCoreModule&) = delete;
    StationCoreModule& operator=(const StationCoreModule&) = delete;

    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkPostStep(double simt, double simdt, double mjd) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC) override;
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;

    void CheckCarrierAttachment();
    void ApplyConfiguration();
    void DefineAnimations();
    void UpdateSunDirection();
    void UpdatePanelTarget();
    void TogglePanels();

    // The settings page's buttons: carried out in the next post step.
    void PageDeploy();
    void PageClose();

    // State, read by the page, the tests and the display.
    int releaseStateCode() const { return release.releaseState; }
    int panelStateCode() const { return panelState; }
    double PanelPosition() const { return panelPosition; }
    double PanelRotation() const { return panelRotation; }
    double RotationTarget() const { return rotationTarget; }
    double DeployCounter() const { return release.deployCounter; }
    int PendingCommand() const { return pendingCommand; }
    int CloseStep() const { return closeStep; }
    const VECTOR3& SunDirection() const { return sunDirection; }
    bool SunKnown() const { return sunKnown; }
    int PanelAnimation() const { return panelAnimation; }
    int RotationAnimation() const { return rotationAnimation; }
    bool BeaconsOn() const { return beacons[0].active; }

private:
    void SetAnim(int anim, double state) const;
    bool Is(PanelState s) const { return panelState == static_cast<int>(s); }
    void SetPanelState(PanelState s) { panelState = static_cast<int>(s); }

    int panelAnimation = -1;
    double panelPosition = 0.0;
    ATTACHMENTHANDLE parentAttachment = nullptr;
    ReleaseStateMachine release{station::CoreCountdown};
    int panelState = static_cast<int>(PanelState::Closed);
    std::array<MGROUP_ROTATE*, station::CoreComponentCount> components{};
    int rotationAnimation = -1;
    double panelRotation = 0.0;
    double rotationTarget = 0.0;
    int closeStep = 0;
    int pendingCommand = static_cast<int>(PanelCommand::None);
    VECTOR3 sunDirection{0, 0, 0};  // AU, vessel frame
    double sunYZNorm = 0.0;
    bool sunKnown = false;  // no target update until the Sun was found once
    std::array<BEACONLIGHTSPEC, station::CoreBeaconCount> beacons{};
    std::array<VECTOR3, station::CoreBeaconCount> beaconPositions{};
    VECTOR3 redColour{1, 0.1, 0.1};
    VECTOR3 greenColour{0.1, 1, 0.1};
};

// The module's vessels, for the page's lookups.
ModuleVesselSet<StationCoreModule>& StationCoreVessels();

INT_PTR StationCoreSettingsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
inline constexpr char StationCorePageLabel[] = "Zor-2 core settings";
inline constexpr WORD StationCorePageDialog = 200;

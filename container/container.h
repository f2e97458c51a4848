// The cargo container Kora-T: rides a carrier, counts down after its release, opens its shutters and
// releases the tugs or other payloads it holds through its Stowmaster.
#pragma once

#include <memory>
#include <vector>

#include "hl/hostapi.h"
#include "stowmaster/stowmaster.h"
#include "toolkit/auto_removal.h"
#include "toolkit/page_protocol.h"
#include "toolkit/release_state.h"

// Describes a vessel that joins a release state machine, an animated pair of shutters and a
// Stowmaster holding the payloads. The host drives it through the clbk methods, while the settings
// page calls the public setters, which pass their values on to the Stowmaster, the meshes or the
// animation where needed. The shutter codes below and the adapter codes are written to scenarios
// as numbers, so renumbering them would change the meaning of saved files.
enum ShutterState : int { ShutterClosed = 0, ShutterOpen = 1, ShutterClosing = 2, ShutterOpening = 3 };

// Also the row index in the adapter table and in the settings page's list.
enum ContainerAdapterType : int { NoAdapter = 0, ForVortelTug = 1, ForQvTug = 2 };

// Must equal the number of enumerators above, as it bounds both the table and the list.
inline constexpr int ContainerAdapterCount = 3;
inline constexpr double ContainerEmptyMass = 6000.0;
// Seconds from leaving the carrier to deployment.
inline constexpr double ContainerCountdown = 40.0;
inline constexpr double ContainerDefaultAttachZ = -14.682;

// The second base lets the Stowmaster page work with the container knowing only its
// StowmasterCarrier side.
class CargoContainer : public VESSEL2, public StowmasterCarrier {
public:
    CargoContainer(OBJHANDLE hVessel, int flightmodel);
    ~CargoContainer() override;

    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkPreStep(double simt, double simdt, double mjd) override;
    void clbkPostStep(double simt, double simdt, double mjd) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC) override;

    // Operations of the pages.
    Stowmaster* GetStowmaster() override { return &stowmaster; }
    bool IsAutoDeleteAllowed() const { return allowAutoDelete; }
    void SetAutoDelete(bool allow) { allowAutoDelete = allow; }
    bool GetSendFocus() const { return allowSendFocus; }
    void SetSendFocus(bool send);
    bool GetTransparency() const { return transparent; }
    void SetTransparency(bool on);
    double GetJettisonSpeed() const { return jettisonSpeed; }
    // False means that another value than the given one is now in force.
    bool SetJettisonSpeed(double speed);
    double GetJettisonInterval() const { return jettisonInterval; }
    bool SetJettisonInterval(double interval);
    int GetAdapterType() const { return adapterType; }
    void SetAdapterType(int type);
    static bool GetAdapterName(char* buffer, int index);  // buffer of 128 characters
    // Sets the end position at once; the slow travel happens only through the moving states.
    void SetShuttersClosed(bool closed);

    // Read-only state (tests).
    int GetReleaseState() const { return release.releaseState; }
    double GetDeployCounter() const { return release.deployCounter; }
    int GetShutterState() const { return shutterState; }
    double GetShutterPosition() const { return shutterPosition; }
    double GetPayloadAttachZ() const { return payloadAttachZ; }
    double GetAutoDeleteTimer() const { return removal.autoDeleteTimer; }

private:
    void ApplyState();
    void UpdateAdapterMeshes();
    void DefineShutterAnimation();
    void MoveShutters(double dt);
    void ApplyTransparency();
    void SetAttachPoint();

    bool allowAutoDelete = false;
    bool transparent = false;
    bool allowSendFocus = true;
    int adapterType = NoAdapter;
    double jettisonSpeed = 1.0;
    double jettisonInterval = 5.0;
    ATTACHMENTHANDLE parentAttachment = nullptr;
    ReleaseStateMachine release{ContainerCountdown};  // TUGSTATE and DEPCOUNTER
    // An int, not the enum, because a loaded unknown code is kept and saved again.
    int shutterState = ShutterClosed;
    UINT hullMesh = 0;
    UINT adapterMeshes[2] = {0, 0};
    // Owns the components the host's animation points to, so they must stay as long as the
    // animation is in use.
    std::vector<std::unique_ptr<MGROUP_ROTATE>> shutterComponents;
    // Holds no valid index until DefineShutterAnimation has run.
    UINT shutterAnimation = static_cast<UINT>(-1);
    // 0 is closed and 1 is open.
    double shutterPosition = 0.0;
    // Follows the chosen adapter, except that a loaded type without an adapter leaves it as it
    // was.
    double payloadAttachZ = ContainerDefaultAttachZ;
    double lastStepLength = 0.01;
    AutoRemoval removal;
    Stowmaster stowmaster;
};

// The containers now alive: filled by ovcInit, emptied by ovcExit and searched by the pages.
ModuleVesselSet<CargoContainer>& ContainerVessels();
INT_PTR CALLBACK ContainerSettingsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

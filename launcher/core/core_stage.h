// The launcher's core stage: the vessel class of the TalvekC module.
//
// The class is split over several sources:
//   core_setup.cpp     construction, class set-up, re-applied configuration (inertia, touchdown, mass,
//   adapters) core_state.cpp     scenario block, settings operations, payload status core_coupling.cpp
//   post-creation: pad block, boosters and tower; the core's Stowmaster core_engines.cpp   core engines and
//   nozzle control core_boosters.cpp  booster commands core_sequence.cpp  per-step callbacks core_launch.cpp
//   launch start, checks and aborts core_hud.cpp       head-up display and stage picture core_dialog.cpp
//   controls dialog core_module.cpp    module entry points and bitmaps
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "hl/hostapi.h"
#include "launch_autopilot.h"
#include "launcher_element.h"
#include "messager.h"
#include "sine_memo.h"
#include "stowmaster/stowmaster.h"

class CoreStage;

// State codes, saved under their scenario keys. Loaded codes are kept as read, so every use of one as an
// index checks its range first.
enum class CoreMainStatus : int {
    OnPad = 0,
    Ignition = 1,
    LiftOff = 2,
    PadClear = 3,
    Flight = 4,
    GroundImpact = 5
};
enum class FlightStatus : int { Nominal = 0, Aborted = 1 };
enum class PayloadStatus : int { Unset = 0, Aboard = 1, Separating = 2, None = 3 };
// Code 0 is never set by the core; loaded, it counts as OnPad for the coupling.
enum class StageStatus : int { OnPad = 1, BoostersAttached = 2, CoreOnly = 3 };
enum class CoreAutopilotMode : int { Auto = 0, Manual = 1 };
enum class PrestartStatus : int {
    Idle = 0,
    Procedures = 1,
    Countdown = 2,
    Ignition = 3,
    GimbalPitchUp = 4,
    GimbalPitchDown = 5,
    GimbalYawLeft = 6,
    GimbalYawRight = 7,
    Ready = 8,
    Abort = 9,
    AbortWait = 10,
};
enum class EnginesStatus : int {
    Off = 0,
    Ignition = 1,
    FullThrust = 2,
    Reduced = 3,
    AccelLimited = 4,
    FuelLow = 5,
    FinalBurn = 6,
    Cutoff = 7,
};
enum class BoostersStatus : int {
    Off = 0,
    Ignition = 1,
    Thrust = 2,
    FuelLow = 3,
    Shutdown = 4,
    Separated = 5
};
enum class HatchState : int { Closed = 0, Open = 1, Closing = 2, Opening = 3 };

// Code of a state value, for comparisons of order and for saving.
template <class E>
constexpr int Code(E e) {
    return static_cast<int>(e);
}

// Levels and reserves, in the order of the SERVICEDATA line.
struct ServiceData {
    double boosterLevelA = 0;   // boosters 1 and 4
    double boosterLevelB = 0;   // boosters 2 and 3
    double coreLevelA = 0;      // engine groups 1 and 4
    double coreLevelB = 0;      // engine groups 2 and 3
    double boosterReserve = 0;  // kg
    double coreReserve = 0;     // kg
    double padAltitude = 0;     // m, at the last launch order
};

struct PayloadAdapter {
    double nose = -0.514;  // m along z, in [-21.128, 20]
    double tail = -21.128;
    bool enabled = false;
    int noseAnimation = -1;
    int tailAnimation = -1;
    UINT noseMesh = 0;
    UINT tailMesh = 0;
};

namespace core {
inline constexpr double DryMass = 72767.8;
inline constexpr double TankCapacity = 710000.0;
inline constexpr double EngineThrust = 1962031.0;
inline constexpr double EngineIspVacuum = 4443.93;
inline constexpr double EngineIspSeaLevel = 3472.72;
inline constexpr double EngineIspRefPressure = 101400.0;
inline constexpr double AdapterMin = -21.128;
inline constexpr double AdapterMax = 20.0;
inline constexpr double AdapterTravel = 41.128;
inline constexpr double MinGroundElevation = 0.1;
inline constexpr double MaxGroundElevation = 52.0;
inline constexpr double DefaultGroundElevation = 5.68;
inline constexpr double MaxGimbalAngle = 7.0 * 0.017453292519943278;
inline constexpr double CoreGimbalTrim = 0.010447381074647363;
inline constexpr double BoosterGimbalTrim = -0.029558875143526925;
// Propellant of the core's last reserve burn: the fuel-low margin, and what the main-phase end and the early
// cut-off keep back; the cut-off comes 10 kg above the reserve.
inline constexpr double FinalBurnReserve = 15000.0;
inline constexpr double CutoffMargin = 10.0;
inline constexpr int AdapterCount = 5;
inline constexpr int BoosterCount = 4;
inline constexpr int EngineCount = 4;
inline constexpr int MaxAnimationComponents = 19;
inline constexpr std::size_t NameSize = 256;  // 255 characters and the terminator
inline constexpr std::size_t TextSize = 80;   // 79 characters and the terminator

extern const VECTOR3 EnginePositions[EngineCount];
extern const VECTOR3 BoosterPoints[BoosterCount];
extern const VECTOR3 BoosterAttachRotations[BoosterCount];
extern const MATRIX3 BoosterFrameRotations[BoosterCount];
}  // namespace core

// The core's Stowmaster: tells the core when its payload set changed and leaves inertia and cross sections to
// the core, which sets them from its stage and payload state.
class CoreStowmaster : public Stowmaster {
public:
    explicit CoreStowmaster(OBJHANDLE carrier);
    ~CoreStowmaster() override;
    void OnPayloadsChanged() override;
    void UpdatePMI() override;
    void UpdateCrossSections() override;
};

// Private messages to the controls dialog, sent synchronously with the CoreStage as lParam.
inline constexpr UINT WM_CONTROLS_STATUS = 0x8000;
inline constexpr UINT WM_CONTROLS_LAYOUT = 0x8001;
inline constexpr UINT WM_CONTROLS_BUTTONS = 0x8002;
inline constexpr UINT WM_CONTROLS_REFRESH = 0x8003;

// Bitmap slots of the module, in loading order.
enum class CoreBitmap : int {
    StagePicture = 0,
    StageMask,
    StartDim,
    StartLit,
    AbortDim,
    AbortLit,
    MnlRed,
    MnlDarkGreen,
    MnlBrightGreen,
    JetRed,
    JetDarkGreen,
    JetBrightGreen,
    Count
};
inline constexpr int CoreBitmapCount = static_cast<int>(CoreBitmap::Count);
// Resource numbers of the slots.
extern const int CoreBitmapResources[CoreBitmapCount];
// The module's bitmaps (none where a bitmap could not be loaded).
extern HBITMAP CoreBitmaps[CoreBitmapCount];
inline HBITMAP GetCoreBitmap(CoreBitmap slot) { return CoreBitmaps[static_cast<int>(slot)]; }

// Moves value toward target by at most rate x dt, never past it.
double StepToward(double dt, double value, double target, double rate);

// Sensed acceleration from successive velocities relative to the surface reference body; advanced by
// UpdateStepData (accelerationMeter.Update(dt, this), after Messager::Update). Gives 0 until two velocities
// have been measured, and without a reference body.
class AccelerationMeter {
public:
    void Update(double simdt, VESSEL* vessel);
    VECTOR3 ComputeAcceleration(VESSEL* vessel);  // vessel frame, m/s^2
    double GetG(VESSEL* vessel);

    double stepLength = 0.01;
    VECTOR3 velocity{0, 0, 0};
    VECTOR3 previousVelocity{0, 0, 0};
    VECTOR3 position{0, 0, 0};
    OBJHANDLE referenceBody = nullptr;
    double referenceGM = 0;
    int samples = 0;  // velocities measured, up to 2: the first gives a position, the second a change

private:
    void TakeReference(VESSEL* vessel);
};

// Times the blinking of the head-up display's stage picture; advanced by UpdateStepData
// (pictureBlinker.Update(dt), before Messager::Update).
class HudPictureBlinker {
public:
    void ShowNow(int frame);
    void Blink(int frame);
    void BlinkContinuous(int frame);
    int VisibleFrame() const { return visibleSlot == 0 ? restFrame : newFrame; }
    void Update(double simdt);

    bool blinking = false;
    bool continuous = false;
    double phaseTimer = 0;
    double totalTimer = 0;
    int visibleSlot = 0;
    int restFrame = 0;
    int newFrame = 0;
};

class CoreStage : public LauncherElement, public StowmasterCarrier {
public:
    CoreStage(OBJHANDLE hVessel, int flightmodel);
    ~CoreStage() override;
    CoreStage(const CoreStage&) = delete;
    CoreStage& operator=(const CoreStage&) = delete;

    // Host callbacks.
    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkPostCreation() override;
    void clbkPreStep(double simt, double simdt, double mjd) override;
    void clbkPostStep(double simt, double simdt, double mjd) override;

    // Element operation: closes the controls dialog.
    void OnBeforeDelete() override;

    // Head-up display; focus (the controls dialog opens only while the core has it).
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC) override;
    void clbkFocusChanged(bool getfocus, OBJHANDLE hNewVessel, OBJHANDLE hOldVessel) override;

    // Controls dialog. RefreshControls, first: when openDialogRequest is set and hasFocus, OpenControls() and
    // openDialogRequest = false; then the status message.
    void OpenControls();
    void ForgetControls();
    void CloseControls();
    void RefreshControlsAll();
    bool IsIdle() const;
    int StartButtonState() const;     // 0..3
    int ManualButtonState() const;    // 0..2
    int JettisonButtonState() const;  // 0..2
    // Names of the vessels of the tower class, in the host's order; the index of the current tower or -1.
    int ListTowers(std::vector<std::string>& names) const;

    // Class set-up steps and re-applied configuration.
    void LoadMeshes();
    void DefineAnimations();
    void DefineAdapterAnimations();
    void ApplyAdapters();
    void ApplyStageConfig();
    void UpdateTouchdownPoints();
    void UpdateEmptyMass();
    void ApplyState();

    // Settings operations (pages and controls dialog).
    Stowmaster* GetStowmaster() override { return &stowmaster; }
    CoreStowmaster& GetCoreStowmaster() { return stowmaster; }
    bool GetAutoDelete() const { return autoDelete; }
    void SetAutoDelete(int on);
    bool GetReusableBoosters() const { return reusableBoosters; }
    void SetReusableBoosters(int on);
    double GetGroundElevation() const { return groundElevation; }
    bool SetGroundElevation(double elevation);
    void ApplyGroundElevation();
    bool GetSendFocus() const { return sendFocus; }
    void SetSendFocus(int on);
    double GetJettisonSpeed() const { return jettisonSpeed; }
    bool SetJettisonSpeed(double speed);
    double GetJettisonInterval() const { return jettisonInterval; }
    bool SetJettisonInterval(double interval);
    void ClearTower();
    bool SelectTower(const char* name);
    const PayloadAdapter& GetAdapter(int index) const;
    void EnableAdapter(int index, int on);
    bool SetAdapterPosition(int index, double position, int which);
    int GetTargetAltitudeKm() const;
    bool SetTargetAltitudeKm(int km);
    double GetTargetInclinationDeg() const;
    bool SetTargetInclinationDeg(double degrees);
    bool IsInclinationSet() const;
    void SetInclinationEnabled(int on);
    void FormatLaunchAzimuth(char* buffer, int size);
    void FormatLaunchPoint(char* buffer, int size);

    // Called by the core's Stowmaster when the payload set changed.
    void UpdatePayloadStatus();

    // Lines a flight under way needs to resume exactly (STEPDATA, LAUNCHAP_FLIGHT), after the others.
    void SaveResumeLines(FILEHANDLE scn);
    bool ParseResumeLine(const char* line);
    // The boosters' forces the last post-step added for the next integration (the boosters have moved on
    // since); a loaded flight adds those it saved, or else what the boosters give now.
    struct PendingBoosterForces {
        bool valid = false;  // the post-step added the boosters' forces
        bool added[core::BoosterCount] = {};
        VECTOR3 force[core::BoosterCount] = {};
    } pendingBoosterForces, loadedBoosterForces;
    bool boosterForcesLoaded = false;  // the save carried them whole
    void AddLoadedBoosterForces();
    // A payload let go in the step of the save: Stowmaster tells the change at the next step, but a loaded
    // Stowmaster holds no change to tell. Checked once, at the first pre-step after a load.
    bool payloadNoticeDue = false;
    void DeliverLoadedPayloadNotice();
    // The gimbal trims are taken on only some way above the pad: a flight saved just after lift-off has
    // none yet. The loaded ones stand in for the set-up's rule once, in the load's ApplyState.
    struct {
        bool valid = false;
        double core = 0, booster = 0;
    } loadedTrims;
    void RestoreLoadedTrims();

    // Coupling at post-creation.
    void CreatePadBlock();
    void CreateBoosters();
    void ConfigureBooster(int number);  // 1 to 4

    // Class-checked elements of the children and the tower; null when absent or of another class.
    LauncherElement* PadBlockElement() const;
    LauncherElement* BoosterElement(int index) const;  // index 0 to 3
    LauncherElement* TowerElement() const;

    // Core engines and booster commands.
    void ParkNozzles();
    void ApplyNozzles();
    void SendBoosterCommands();

    // Launch start and aborts.
    void UpdateTargetDisplay();
    void PrepareEarlyCutoff();
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;
    void StartOrAbort();
    void StartLaunch();
    bool CheckPayload();
    bool HasLiftoffThrust();
    double PayloadMassFactor() const;
    void AbortLaunch();
    void AbortFlight();
    void ResetAfterAbort();
    void RequestJettison();
    void SetManual();

    // Prestart countdown.
    void RunPrestart();
    void CommandPadBlock(ElementCommand code);
    void CommandTower(ElementCommand code);

    // Core engines and thrust vector control.
    void RunCoreEngines();
    void UpdateThrottleLimits();
    void UpdateMaxThrust();
    bool CoreFuelBelow(double limit);
    bool BoosterFuelBelow(double limit);
    void CheckCoreFuelLow();
    void SetCoreReserveFromFuel();
    bool IsOrbitReached();
    double GetBoosterFuelFraction() const;
    void UpdateGimbalInputs();
    void UpdateNozzles();
    void DetachPadBlock();
    void SeparatePayload();
    void CloseHatch();
    void RefreshControlButtons();

    // Boosters while attached.
    void RunBoosters();
    void ApplyBoosterForces();
    void NotifyBoostersLiftOff();
    void DumpBoosters();
    void SeparateBoosters();
    static void NotifyBoosterSeparated(OBJHANDLE booster);

    // Per-step sequence and status texts.
    void UpdateStepData(double dt);
    void FormatStatusLines();
    void RefreshControls();
    void FeedAutopilot();
    void AnimateHatch();
    bool IsPadClear() const;
    bool IsAbove5Km() const;
    // The three status lines joined by line breaks, at most 256 characters with the terminator.
    void GetStatusText(char* buffer) const;
    static long long StatusHundredths(double v);

    // Head-up display stage picture.
    void ShowStagePicture();
    void BlinkStagePicture();
    AccelerationMeter accelerationMeter;
    HudPictureBlinker pictureBlinker;

    // Embedded members, in construction order.
    LaunchAutopilot autopilot;
    Messager messager;
    CoreStowmaster stowmaster;

    // Set-up fields.
    PROPELLANT_HANDLE coreTank;
    THRUSTER_HANDLE engines[core::EngineCount];
    THGROUP_HANDLE mainGroup;
    THGROUP_HANDLE engineGroups[core::EngineCount];
    SURFHANDLE exhaustTexture;
    PSTREAM_HANDLE dumpStream;
    double dragFactor;
    ATTACHMENTHANDLE boosterAttachments[core::BoosterCount];
    ATTACHMENTHANDLE padBlockAttachment;
    int hatchAnimation;
    int nozzleAnimations[8];  // pitch of engines 1 to 4, then yaw of engines 1 to 4
    MGROUP_TRANSFORM* animationComponents[core::MaxAnimationComponents];
    int animationComponentCount;
    PayloadAdapter adapters[core::AdapterCount];
    VECTOR3 boosterPoints[core::BoosterCount];
    MATRIX3 boosterRotations[core::BoosterCount];
    VECTOR3 engineDirections[core::EngineCount];
    VECTOR3 boosterDirections[core::BoosterCount];
    double nozzleStates[8];
    double coreTrim;
    double boosterTrim;
    double stepLength;
    double stackEmptyMass;

    // Saved state.
    CoreMainStatus mainStatus;
    FlightStatus flightStatus;
    PayloadStatus payloadStatus;
    StageStatus stageStatus;
    CoreAutopilotMode autopilotMode;
    PrestartStatus prestartStatus;
    EnginesStatus enginesStatus;
    BoostersStatus boostersStatus;
    HatchState hatchState;
    double hatchPosition;
    double dumpLevel;
    double groundElevation;
    double missionClock;
    double stepTimer;
    double abortTimer;
    double jettisonSpeed;
    double jettisonInterval;
    char towerName[core::NameSize];
    char rocketError[core::TextSize];
    char autopilotMessage[core::TextSize];
    bool reusableBoosters;
    bool sendFocus;
    double nozzleTargets[8];
    ServiceData serviceData;

    // Not saved.
    char vesselName[core::NameSize];
    OBJHANDLE hTower;
    OBJHANDLE hPadBlock;
    OBJHANDLE hBoosters[core::BoosterCount];
    HWND controlsDialog;
    bool hasFocus;
    bool openDialogRequest;
    int targetAltitudeKm;
    double targetInclinationDeg;

    // Step data of the launch sequence (not saved).
    double altitude = 0;
    double corePropellant = 0;
    double coreFuelFraction = 0;
    double boosterFuelFraction = 0;
    double coreEngineThrust = 0;
    double boosterThrust = 0;
    double coreMaxThrust = 0;
    double boosterMaxThrust = 0;
    double coreAccelLevel = 1.0;
    double boosterAccelLevel = 1.0;
    double bodyRadius = 0;  // fetched once
    double gimbalDemands[6] = {0, 0, 0,
                               0, 0, 0};  // pitch up, pitch down, yaw left, yaw right, bank left, bank right
    SineMemo
        nozzleAngles[4 * core::EngineCount];  // per engine: its pitch and yaw, the boosters' pitch and yaw
    char timerText[32] = {};
    char messageText[core::TextSize] = {};
    char statusLines[3][core::TextSize] = {};
    // What the status lines were last written from, and their joined text.
    struct StatusCache {
        bool valid = false;
        bool lineValid[3] = {false, false, false};
        bool clockValid = false;
        int clockSeconds = 0;
        long long altitudeHundredths = -1;
        int airspeed = 0;
        bool withBoosters = false;
        int percents[4] = {0, 0, 0, 0};
        int autopilotForm = -1;
        int targetAltitudeKm = 0;
        double targetInclinationDeg = 0.0;
        char autopilotMessage[core::TextSize] = {};
        char joined[256] = {};
    } statusCache;

private:
    // Closes an open controls dialog when the core is destroyed, however that happens; declared last so that
    // it runs before the other members go.
    struct DialogCloser {
        CoreStage* core;
        ~DialogCloser();
    } dialogCloser{this};

    void KeepComponent(MGROUP_TRANSFORM* t);
    void SetAnimationState(int anim, double state);
};

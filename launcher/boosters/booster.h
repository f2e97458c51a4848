// Strap-on booster of the heavy launcher: vessel set-up, element operations, scenario state and the flight
// after separation with its recovery autopilot.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "toolkit/attitude_controller.h"
#include "booster_constants.h"
#include "hl/hostapi.h"
#include "launcher/core/launcher_element.h"
#include "launcher/core/sine_memo.h"

struct BoosterMainStatus {
    enum : int {
        OnPad = 0,
        LiftedOff = 1,
        Separated = 2,
        PairFlight = 3,
        SingleFlight = 4,
        Chutes = 5,
        Landing = 6,
        Landed = 7
    };
};

struct BoosterAutopilotMode {
    enum : int {
        Off = 0,
        NoseIntoAirflow = 1,
        RollDamping = 2,
        RateDamping = 3,
        PitchToHorizon = 4,
        Passive = 5
    };
};

struct BoosterMechanismState {
    enum : int { Stowed = 0, Deployed = 1, Deploying = 3 };
};

struct TrussState {
    enum : int { Idle = 0, Moving = 1, Done = 2 };
};

struct ChuteStage {
    enum : int { None = 0, Stage1 = 1, Stage2 = 2, Stage3 = 3, Stage4 = 4, Released = 5 };
};

// Indices of the 22 chute animations in chuteAnims, in their creation order.
struct ChuteAnim {
    enum : int {
        Stage1Deploy,
        Stage1Done,
        Stage1Pitch,
        Stage1Yaw,
        Stage2Deploy,
        Stage2Done,
        Stage2Pitch,
        Stage2Yaw,
        Stage3Deploy,
        Stage3Done,
        MainPlusPitch,
        MainPlusYaw,
        MainMinusPitch,
        MainMinusYaw,
        Stage4Deploy,
        Stage4Done,
        HarnessPitch,
        PlusSwing,
        PlusYaw,
        MinusSwing,
        MinusYaw,
        Release,
        Count
    };
};

// The value held within [0, 1]; a NaN passes as it is.
inline double Clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Small pseudo-random source of one booster: integers spread evenly over 0..32767.
class BoosterRandom {
public:
    void Seed(uint32_t seed) { state = seed ? seed : 0x9e3779b9u; }
    int Next() {
        // xorshift32; its upper 15 bits.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<int>(state >> 17);
    }

private:
    uint32_t state = 0x9e3779b9u;
};

// Attitude errors that turn the nose into the airflow, from the ship airspeed vector v (when the host
// reports one) and the bank angle.
VECTOR3 NoseIntoAirflowErrors(bool hasAirspeed, const VECTOR3& v, double bank);

class StrapOnBooster : public LauncherElement {
public:
    StrapOnBooster(OBJHANDLE hVessel, int flightModel);
    ~StrapOnBooster() override;

    // Host callbacks.
    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    // A loaded outer booster couples its partner once every vessel of the file exists.
    void clbkPostCreation() override;
    void clbkPreStep(double simt, double simdt, double mjd) override;
    void clbkPostStep(double simt, double simdt, double mjd) override;

    // Element operations.
    void Command(int code) override;
    void SetText(int code, const char* text) override;
    void SetVector(int code, VECTOR3 value) override;
    void SetFlag(int code, bool value) override;
    void SetValue(int code, double value) override;
    double GetValue(int code) override;

    // Type-dependent set-up.
    void LoadMeshes();
    void UpdateDragShape();
    void CreateMotors();
    void CreateRcs();
    void CreateAttachments();
    void CreateAnimations();
    void AttachPartner();
    void UpdatePairMass();

    double EstimatePropellantReserve() const;

    // Flight.
    void UpdateGimbal();
    // The gimbal animations, the chambers' angles and the thrust direction from gimbalState.
    void PointChambersByGimbalState();
    void ApplyThrustDirection();
    double MoveToward(double target, double current) const;
    static double AngleToAnimState(double angle, double range);
    void UpdateAirData();
    void AddMainPropellant(double fraction);
    void SplitPair();
    void SendPairSplit();
    void ArmAutopilot();
    void StepAutopilot();
    void StopAutopilot();
    VECTOR3 AutopilotErrors() const;

    // Mechanisms: truss animations, parachutes, landing gear, landing probe and soft-landing motors.
    void CreateSoftLandingMotors();
    void LoadChuteMesh();
    void LoadGearMesh();
    void UpdateTouchdownPoints();
    void DefineTrussAnimations();
    void DefineChuteAnimations();
    void DefineGearAnimations();
    void DefineRdttAnimation();
    void RestoreChuteAnimations();
    void ApplyGearAnimation();
    void RestoreProbeAnimation();
    void StepChutes();
    void NextChuteStage();
    void StartProbe();
    void StartGear();
    void StepGear();
    void StepProbe();
    void StepSoftLanding();
    void CutSoftLanding();
    void AimChutes();
    void AimChutesForLanding();
    void ApplyChuteAngles(int pitchAnim, int yawAnim);
    double ChuteSwing(double& offset, double& rate, double base, double limit, double speed);
    void SwingChutes();
    void SwingChutesForLanding();
    // Ignition height of the soft-landing motor for a descent speed (m/s, unsigned).
    static double IgnitionHeight(double descentSpeed);
    // State of the gear strut follower for a gear position.
    static double StrutFollower(double gearPosition);
    // Seeds the swing and drift source from the host's seeded source and the vessel's name.
    void SeedRandomFromHost();

    bool TypeSetupDone() const { return typeSetupDone; }

    // FLIGHTSTATE, after the other lines: what a flight under way needs to resume exactly.
    void SaveResumeLine(FILEHANDLE scn) const;
    bool ParseResumeLine(const char* line);
    // Points the chambers as the loaded gimbal state did (only when the line was read).
    void ApplyResumedGimbal();
    bool gimbalResumed = false;
    // Whether the saved flight carried its partner: -1 when the file does not say.
    int partnerCarried = -1;
    // True while the partner hangs on the pair attachment.
    bool CarriesPartner() const;

    // --- state ---
    unsigned int gearMesh = 0, chuteMesh = 0;
    AttitudeController controller;
    int autopilotMode = BoosterAutopilotMode::Off;
    int gearState = BoosterMechanismState::Stowed;
    int chuteState = BoosterMechanismState::Stowed;
    int probeState = BoosterMechanismState::Stowed;
    int softLandingFired = 0;
    double gearPosition = 0.0;
    double chuteProgress = 0.0, chutePitchState = 0.5, chuteYawState = 0.5;
    double probePosition = 0.0;
    int chuteStage = ChuteStage::None;
    VECTOR3 airflowDir = {0, 0, 0};
    VECTOR3 horizonAirspeed = {0, 0, 0};
    double heightAboveGround = 40.0;
    double machNumber = 0.0;
    double chuteReleaseHeight = 20.0;
    double chuteDragFactors[4] = {0, 0, 0, 0};
    double bodyDragFactor = 1.0;
    double chutePitch = 0.0, chuteYaw = 0.0;
    double swingOffsets[4] = {0, 0, 0, 0};
    double swingRates[4] = {0.01, 0.01, 0.01, 0.01};
    int chuteAnims[ChuteAnim::Count] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int gearLegAnim = -1, gearStrutAnim = -1, typeVariantAnim = -1, probeAnim = -1, probeDoneAnim = -1,
        softLandingAnim = -1;
    double releaseDriftAngle = 0.0;  // direction of the released canopies' drift, drawn with the animations
    BoosterRandom random;
    char coreName[256] = {};

    PROPELLANT_HANDLE mainTank = nullptr, separationTank = nullptr, auxSeparationTank = nullptr,
                      pairSeparationTank = nullptr, rcsTank = nullptr, softLandingTank = nullptr;
    THRUSTER_HANDLE chambers[4] = {};
    THRUSTER_HANDLE separationMotors[4] = {};
    THRUSTER_HANDLE auxSeparationMotors[2] = {};
    THRUSTER_HANDLE pairSeparationMotor = nullptr, dumpThruster = nullptr;
    THRUSTER_HANDLE rcsThrusters[6] = {};
    THRUSTER_HANDLE softLandingMotors[3] = {};
    THGROUP_HANDLE mainGroup = nullptr, separationGroup = nullptr, auxSeparationGroup = nullptr,
                   pairSeparationGroup = nullptr, dumpGroup = nullptr;
    unsigned int mainExhausts[4] = {};
    int mainStatus = BoosterMainStatus::OnPad;
    int coreTruss = TrussState::Idle;
    int pairTruss = TrussState::Idle;
    double coreTrussPosition = 0.0, pairTrussPosition = 0.0;
    OBJHANDLE hPartner = nullptr;
    std::vector<std::unique_ptr<MGROUP_TRANSFORM>> animComponents;
    int gimbalAnimPitch = -1, gimbalAnimYaw = -1, separationTrussAnim = -1, pairTrussPartAnim = -1,
        splitTrussAnim = -1, dumpAnim = -1, coreTrussAnim = -1, pairTrussAnim = -1;
    SURFHANDLE mainExhaustTex = nullptr, motorExhaustTex = nullptr, rcsExhaustTex = nullptr;
    ATTACHMENTHANDLE hPartnerAttach = nullptr, hCoreAttach = nullptr;
    int boosterType = 1;
    int dumpOn = 0;
    double simdt = 0.01;
    double phaseTimer = 0.0;
    double gimbalState[2] = {0.5, 0.5};
    double throttle = 0.0;
    VECTOR3 thrustDir = {0, 0, 1};
    VECTOR3 gimbalCommand = {0, 0, 1};
    ArcSineMemo gimbalCommandAsin[2];  // of the command's x and y
    SineMemo gimbalAngles[2];          // pitch and yaw of the gimbal state
    bool propellantTrimPending = true;
    bool reusable = true;

private:
    void RunTypeSetup();
    void RestoreAnimations();
    void SetAnim(int anim, double state) const;
    void SetGroupLevel(THGROUP_HANDLE group, double level) const;
    void ShowMesh(unsigned int mesh, WORD mode) const;
    MGROUP_TRANSFORM* Own(MGROUP_TRANSFORM* t);
    // A group list kept for the vessel's life (the host keeps the pointer).
    struct GroupSet {
        UINT* groups;
        UINT count;
    };
    GroupSet Groups(std::initializer_list<UINT> list);
    GroupSet GroupRange(UINT first, UINT last, std::initializer_list<UINT> before = {});
    bool LowColumn() const { return meshQuality == 2; }
    std::vector<std::unique_ptr<UINT[]>> animGroups;
    bool IsOuter() const { return boosterType == 3 || boosterType == 4; }
    bool IsInner() const { return boosterType == 1 || boosterType == 2; }
    // The partner's element, or none when the handle is empty, stale or of another class.
    LauncherElement* PartnerElement() const;

    bool typeSetupDone = false;
};

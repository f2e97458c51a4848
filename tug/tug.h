// The space tug QV: a generic tug vessel (state machine, start limit, gimbal, payload balance trigger,
// automatic removal, key, head-up display, scenario keys) and the concrete tug that fills in its engines,
// thrusters, flames, gimbal animations and adapters.
#pragma once

#include <memory>

#include "hl/hostapi.h"
#include "stowmaster/stowmaster.h"
#include "toolkit/auto_removal.h"

class TugVessel;

enum TugState : int {
    TugOnVehicle = 0,  // a to-parent attachment of the tug is occupied
    TugFreeFlight = 1,
    TugPassive = 2,  // the starts are used up and the main engine group is gone
};

enum TugAdapterType : int {
    TugNoAdapter = 0,
    TugWidePayload = 1,
    TugNarrowPayload = 2,
    TugSecondTug = 3,
};

inline constexpr int MaxEngineStarts = 7;
inline constexpr int TugAdapterCount = 4;
inline constexpr double TugEmptyMass = 3000.0;
inline constexpr double TugMainPropellant = 15000.0;
inline constexpr double TugRcsPropellant = 1500.0;
inline constexpr double TugFullMass = TugEmptyMass + TugMainPropellant + TugRcsPropellant;
inline constexpr double TugDefaultAttachZ = 2.96;
// Below this level the main group counts as off.
inline constexpr double TugBurnThreshold = 1e-5;

// Stowmaster of the tug: a changed payload set rebalances the attitude thrusters.
class TugStowmaster : public Stowmaster {
public:
    TugStowmaster(OBJHANDLE carrier, TugVessel& owner) : Stowmaster(carrier), owner_(owner) {}
    void OnPayloadsChanged() override;

private:
    TugVessel& owner_;
};

class TugVessel : public VESSEL2, public StowmasterCarrier {
public:
    TugVessel(OBJHANDLE hVessel, int flightmodel);
    ~TugVessel() override;

    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkFocusChanged(bool getfocus, OBJHANDLE hNewVessel, OBJHANDLE hOldVessel) override;
    void clbkPreStep(double simt, double simdt, double mjd) override;
    void clbkPostStep(double simt, double simdt, double mjd) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC) override;
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;

    // Set-up operations the concrete tug fills in.
    virtual void CreateEngines() {}
    virtual void CreateRcs() {}
    virtual void CreateAnimations() {}
    virtual void LoadAdapterMeshes() {}
    virtual bool GetAdapterName(char* buffer, int index) { return true; }  // buffer of 128 characters
    virtual int AdapterFromMesh(const char* meshName) { return 0; }

    // Operations of the pages.
    Stowmaster* GetStowmaster() override { return &stowmaster; }
    bool IsAutoDeleteAllowed() const { return allowAutoDelete; }
    void SetAutoDelete(bool allow) { allowAutoDelete = allow; }
    bool GetSendFocus() const { return allowSendFocus; }
    void SetSendFocus(bool send);
    double GetJettisonSpeed() const { return jettisonSpeed; }
    bool SetJettisonSpeed(double speed);
    double GetJettisonInterval() const { return jettisonInterval; }
    bool SetJettisonInterval(double interval);
    bool IsStartLimited() const { return startLimit != 0; }
    void SetLimitedStarts(bool limited);
    int GetStartsRemaining() const { return MaxEngineStarts - startsUsed; }
    bool SetStartsRemaining(int remaining);
    int GetAdapterType() const { return adapterType; }
    void SetAdapterType(int type);

    // Payload balance: shifts the attitude thrusters to follow the stack's centre of gravity.
    void UpdateMassBalance();
    void RequestJettison();

    // Read-only state (tests, HUD).
    int GetTugState() const { return tugState; }
    int GetStartLimit() const { return startLimit; }
    int GetStartsUsed() const { return startsUsed; }
    bool IsEngineBurning() const { return engineBurning != 0; }
    double GetCgOffset() const { return cgOffset; }
    double GetPayloadAttachZ() const { return payloadAttachZ; }
    double GetPitchGimbal() const { return pitchGimbal; }
    double GetYawGimbal() const { return yawGimbal; }
    double GetAutoDeleteTimer() const { return removal.autoDeleteTimer; }
    THRUSTER_HANDLE GetMainThruster() const { return mainThruster; }
    THGROUP_HANDLE GetMainGroup() const { return mainGroup; }

protected:
    void ConfigureStowmaster();
    void ApplyAdapter();
    void CheckCarrierAttachment();
    // True when it deleted the main engine.
    bool CountEngineStarts();
    void UpdateGimbal(double dt);
    // Sets the gimbal animations and the main engine's direction from the gimbal states.
    void ApplyGimbal();
    void CheckBalance();
    void CheckAutoDelete();
    // Deletes the main group and its thruster (when they exist) and forgets both handles.
    void DeleteMainEngine();

    bool hasFocus = false;
    bool allowAutoDelete = false;
    bool allowSendFocus = true;
    double jettisonSpeed = 1.0;
    double jettisonInterval = 5.0;
    double payloadAttachZ = TugDefaultAttachZ;
    PROPELLANT_HANDLE mainTank = nullptr;
    PROPELLANT_HANDLE rcsTank = nullptr;
    THRUSTER_HANDLE mainThruster = nullptr;
    THRUSTER_HANDLE rcsThrusters[8] = {};
    THRUSTER_HANDLE bankLeftThrusters[4] = {};
    THRUSTER_HANDLE bankRightThrusters[4] = {};
    THGROUP_HANDLE mainGroup = nullptr;
    ATTACHMENTHANDLE parentAttachment = nullptr;
    double currentMass = TugFullMass;
    double lastBalanceMass = TugFullMass;
    double balanceMass = TugFullMass;  // tug mass the last payload balance divided by
    double loadedBalanceMass = 0;      // balanceMass as loaded, until the first pre-step; 0: none
    int startLimit = MaxEngineStarts;
    int startsUsed = 0;
    int engineBurning = 0;
    int adapterType = TugWidePayload;
    int tugState = TugOnVehicle;
    std::unique_ptr<MGROUP_ROTATE> gimbalComponents[2];
    UINT pitchAnimation = static_cast<UINT>(-1);
    UINT yawAnimation = static_cast<UINT>(-1);
    double pitchGimbal = 0.5;
    double yawGimbal = 0.5;
    UINT adapterMeshes[3] = {0, 0, 0};
    double adapterAttachZ[3] = {TugDefaultAttachZ, TugDefaultAttachZ, TugDefaultAttachZ};
    double lastStepLength = 0.01;
    AutoRemoval removal;  // its timer: the countdown to removal after ground contact
    double cgOffset = 0.0;
    TugStowmaster stowmaster;
};

class QvTug : public TugVessel {
public:
    QvTug(OBJHANDLE hVessel, int flightmodel);

    void CreateEngines() override;
    void CreateRcs() override;
    void CreateAnimations() override;
    void LoadAdapterMeshes() override;
    bool GetAdapterName(char* buffer, int index) override;
    int AdapterFromMesh(const char* meshName) override;

    static constexpr int ExhaustCount = 9;

private:
    void DefineRcsThrusters();
    void CreateExhausts();

    SURFHANDLE exhaustTexture = nullptr;
    UINT exhaustIds[ExhaustCount] = {};
    bool exhaustsAdded[ExhaustCount] = {};
};

// The tugs this module's ovcInit created.
#include "toolkit/page_protocol.h"
ModuleVesselSet<QvTug>& TugVessels();
INT_PTR CALLBACK TugSettingsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The host's vessel classes. VESSEL offers the host's calls on one vessel; VESSEL2 adds the callbacks the
// host drives, as virtual functions with default bodies. Modules and the tower stub compile against this one
// header, so classes deriving from VESSEL2 keep one layout everywhere.
#pragma once

#include "hl/types.h"
#include "hl/win.h"

namespace hl {
// Declared ahead because the friend line inside VESSEL names it with its namespace, and a
// qualified friend must already be known to the compiler.
struct VesselRecCache;
}

// Even the setters are const: the object holds only the handle, the flight model and a cached link
// to the host's record, so changing the vessel does not change the object. Apart from the
// destructor nothing here is virtual, so a derived class that redeclares one of these calls hides
// it and does not override it. Adding a data member moves the fields of the classes derived from
// this one, so the modules must then be rebuilt along with the host.
class OAPIFUNC VESSEL {
public:
    // Not explicit, so a bare OBJHANDLE converts to a temporary VESSEL wherever one is expected by
    // value or const reference.
    VESSEL(OBJHANDLE hVessel, int fmodel = 1);
    // Virtual so that a delete through a VESSEL pointer also runs the destructor of the module's
    // own class.
    virtual ~VESSEL();

    // Identity
    OBJHANDLE GetHandle() const;
    const char* GetName() const;       // never null
    // win.h maps many Windows names to their A forms by macro. It has no macro for GetClassName;
    // adding one there would rename this method in whatever includes this header.
    const char* GetClassName() const;  // as given at load or creation, never null
    int GetFlightModel() const;

    // Set-up
    void SetSize(double size) const;
    double GetSize() const;
    void SetEmptyMass(double m) const;
    double GetEmptyMass() const;
    void SetPMI(const VECTOR3& pmi) const;
    void GetPMI(VECTOR3& pmi) const;
    void SetCrossSections(const VECTOR3& cs) const;
    void GetCrossSections(VECTOR3& cs) const;
    // The two z values come first, then x and y. With four doubles in a row, a call written in x,
    // y, z order compiles and sets the wrong axes.
    void SetCW(double cw_z_pos, double cw_z_neg, double cw_x, double cw_y) const;
    void SetRotDrag(const VECTOR3& rd) const;
    void SetCameraOffset(const VECTOR3& co) const;
    void SetSurfaceFrictionCoeff(double mu_lng, double mu_lat) const;
    void EnableTransponder(bool enable) const;
    void InitNavRadios(DWORD nnav) const;
    void SetAlbedoRGB(const VECTOR3& albedo) const;
    void SetClipRadius(double rad) const;
    void SetEnableFocus(bool enable) const;
    bool GetEnableFocus() const;
    void SetGravityGradientDamping(double damp) const;
    void SetTouchdownPoints(const VECTOR3& pt1, const VECTOR3& pt2, const VECTOR3& pt3) const;
    AIRFOILHANDLE CreateAirfoil3(AIRFOIL_ORIENTATION align, const VECTOR3& ref, AirfoilCoeffFuncEx cf,
                                 void* context, double c, double S, double A) const;
    // The level is read through the pointer at every integration; it must stay valid for the vessel's life.
    DRAGELEMENTHANDLE CreateVariableDragElement(const double* drag, double factor, const VECTOR3& ref) const;
    // status points to a VESSELSTATUS2 with version 2.
    void GetStatusEx(void* status) const;
    // status is untyped, so the compiler cannot check the structure behind it. The default
    // clbkSetStateEx comes here; an override replaces that step and must call this itself if it
    // still wants the default state applied.
    void DefSetStateEx(const void* status) const;

    // Propellant
    PROPELLANT_HANDLE CreatePropellantResource(double maxmass, double mass = -1.0,
                                               double efficiency = 1.0) const;
    PROPELLANT_HANDLE GetPropellantHandleByIndex(DWORD idx) const;
    // Unsigned, so count up with idx < count. Writing count - 1 for a vessel without propellant
    // wraps from 0 to a huge value.
    DWORD GetPropellantCount() const;
    double GetPropellantMass(PROPELLANT_HANDLE ph) const;
    void SetPropellantMass(PROPELLANT_HANDLE ph, double mass) const;
    double GetPropellantMaxMass(PROPELLANT_HANDLE ph) const;
    double GetPropellantFlowrate(PROPELLANT_HANDLE ph) const;
    double GetTotalPropellantMass() const;

    // Thrusters and groups
    THRUSTER_HANDLE CreateThruster(const VECTOR3& pos, const VECTOR3& dir, double maxth0,
                                   PROPELLANT_HANDLE hp = 0, double isp0 = 0.0, double isp_ref = 0.0,
                                   double p_ref = 101400.0) const;
    // The handle is taken by non-const reference, so the caller must pass a variable and the call
    // may change it. Copies of the handle kept elsewhere, in an array for instance, are not
    // updated with it.
    bool DelThruster(THRUSTER_HANDLE& th) const;
    DWORD GetThrusterCount() const;
    THRUSTER_HANDLE GetThrusterHandleByIndex(DWORD idx) const;
    void SetThrusterLevel(THRUSTER_HANDLE th, double level) const;
    double GetThrusterLevel(THRUSTER_HANDLE th) const;
    double GetThrusterMax(THRUSTER_HANDLE th) const;
    double GetThrusterMax0(THRUSTER_HANDLE th) const;
    double GetThrusterIsp(THRUSTER_HANDLE th) const;
    double GetThrusterIsp0(THRUSTER_HANDLE th) const;
    void SetThrusterMax0(THRUSTER_HANDLE th, double maxth0) const;
    // Repeats the isp_ref and p_ref defaults of CreateThruster; keep both in step. Default
    // arguments are filled in where the call is compiled, so a new value reaches a module only
    // when that module is rebuilt.
    void SetThrusterIsp(THRUSTER_HANDLE th, double isp0, double isp_ref = 0.0, double p_ref = 101400.0) const;
    void SetThrusterDir(THRUSTER_HANDLE th, const VECTOR3& dir) const;
    void GetThrusterDir(THRUSTER_HANDLE th, VECTOR3& dir) const;
    void SetThrusterRef(THRUSTER_HANDLE th, const VECTOR3& pos) const;
    void GetThrusterRef(THRUSTER_HANDLE th, VECTOR3& pos) const;
    PROPELLANT_HANDLE GetThrusterResource(THRUSTER_HANDLE th) const;
    void SetThrusterResource(THRUSTER_HANDLE th, PROPELLANT_HANDLE ph) const;
    // Thrust actually delivered in the last integration (vessel frame).
    void GetThrusterMoment(THRUSTER_HANDLE th, VECTOR3& F, VECTOR3& T) const;

    // th is a bare pointer and nth its only length, so nth must not exceed the number of handles
    // in the array.
    THGROUP_HANDLE CreateThrusterGroup(THRUSTER_HANDLE* th, int nth, THGROUP_TYPE thgt) const;
    // A handle returned straight from GetThrusterGroupHandle cannot bind to this reference. Store
    // it in a variable first, or use the overload that takes the group type.
    bool DelThrusterGroup(THGROUP_HANDLE& thg, bool delth = false) const;
    bool DelThrusterGroup(THGROUP_TYPE thgt, bool delth = false) const;
    THGROUP_HANDLE GetThrusterGroupHandle(THGROUP_TYPE thgt) const;
    DWORD GetGroupThrusterCount(THGROUP_HANDLE thg) const;
    DWORD GetGroupThrusterCount(THGROUP_TYPE thgt) const;
    THRUSTER_HANDLE GetGroupThruster(THGROUP_HANDLE thg, DWORD idx) const;
    THRUSTER_HANDLE GetGroupThruster(THGROUP_TYPE thgt, DWORD idx) const;
    void SetThrusterGroupLevel(THGROUP_HANDLE thg, double level) const;
    void SetThrusterGroupLevel(THGROUP_TYPE thgt, double level) const;
    double GetThrusterGroupLevel(THGROUP_HANDLE thg) const;
    double GetThrusterGroupLevel(THGROUP_TYPE thgt) const;
    double GetManualControlLevel(THGROUP_TYPE thgt, DWORD mode = MANCTRL_ANYMODE,
                                 DWORD device = MANCTRL_ANYDEVICE) const;

    // Forces: act in the next integration only.
    void AddForce(const VECTOR3& F, const VECTOR3& r) const;

    // Attachments
    ATTACHMENTHANDLE CreateAttachment(bool toparent, const VECTOR3& pos, const VECTOR3& dir,
                                      const VECTOR3& rot, const char* id, bool loose = false) const;
    bool DelAttachment(ATTACHMENTHANDLE attachment) const;
    DWORD AttachmentCount(bool toparent) const;
    // i counts within one direction only, so the loop limit must come from AttachmentCount called
    // with the same toparent value.
    ATTACHMENTHANDLE GetAttachmentHandle(bool toparent, DWORD i) const;
    DWORD GetAttachmentIndex(ATTACHMENTHANDLE attachment) const;
    OBJHANDLE GetAttachmentStatus(ATTACHMENTHANDLE attachment) const;
    const char* GetAttachmentId(ATTACHMENTHANDLE attachment) const;  // never null
    void SetAttachmentParams(ATTACHMENTHANDLE attachment, const VECTOR3& pos, const VECTOR3& dir,
                             const VECTOR3& rot) const;
    void GetAttachmentParams(ATTACHMENTHANDLE attachment, VECTOR3& pos, VECTOR3& dir, VECTOR3& rot) const;
    bool AttachChild(OBJHANDLE child, ATTACHMENTHANDLE attachment, ATTACHMENTHANDLE child_attachment) const;
    bool DetachChild(ATTACHMENTHANDLE attachment, double vel = 0.0) const;

    // Docking
    DOCKHANDLE CreateDock(const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) const;
    bool DelDock(DOCKHANDLE hDock) const;
    void SetDockParams(DOCKHANDLE dock, const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) const;
    void GetDockParams(DOCKHANDLE dock, VECTOR3& pos, VECTOR3& dir, VECTOR3& rot) const;
    UINT DockCount() const;
    DOCKHANDLE GetDockHandle(UINT n) const;
    OBJHANDLE GetDockStatus(DOCKHANDLE dock) const;
    // n is this vessel's dock and tgtn the target's; both are UINT, so swapping them compiles. The
    // result is an int where Undock gives a bool, so the two cannot be tested in the same way.
    int Dock(OBJHANDLE target, UINT n, UINT tgtn, UINT mode) const;
    bool Undock(UINT n, OBJHANDLE exclude = 0) const;
    // Test the result before using cg, since the signature does not promise that cg is written
    // when the call returns false.
    bool GetSuperstructureCG(VECTOR3& cg) const;

    // Flight and orbit queries
    double GetMass() const;
    double GetAltitude() const;
    double GetAirspeed() const;
    double GetGroundspeed() const;
    void GetHorizonAirspeedVector(VECTOR3& v) const;
    bool GetShipAirspeedVector(VECTOR3& v) const;
    double GetMachNumber() const;
    double GetDynPressure() const;
    double GetAtmPressure() const;
    double GetAtmDensity() const;
    double GetAtmTemperature() const;
    double GetPitch() const;
    double GetBank() const;
    double GetYaw() const;  // heading, from north toward east
    double GetAOA() const;
    double GetSlipAngle() const;
    // Input first, output second, here and in HorizonInvRot. Both are VECTOR3, so swapped
    // variables compile and the wrong one is overwritten.
    void HorizonRot(const VECTOR3& rloc, VECTOR3& rhorizon) const;
    void HorizonInvRot(const VECTOR3& rhorizon, VECTOR3& rloc) const;
    OBJHANDLE GetEquPos(double& longitude, double& latitude, double& radius) const;
    OBJHANDLE GetSurfaceRef() const;
    OBJHANDLE GetGravityRef() const;
    OBJHANDLE GetPeDist(double& pedist) const;
    OBJHANDLE GetApDist(double& apdist) const;
    OBJHANDLE GetElements(ELEMENTS& el) const;
    void GetRelativePos(OBJHANDLE hRef, VECTOR3& pos) const;
    void GetRelativeVel(OBJHANDLE hRef, VECTOR3& vel) const;
    void GetGlobalPos(VECTOR3& pos) const;
    void GetGlobalVel(VECTOR3& vel) const;
    void GetRotationMatrix(MATRIX3& R) const;
    void Local2Global(const VECTOR3& local, VECTOR3& global) const;
    void Global2Local(const VECTOR3& global, VECTOR3& local) const;
    void GlobalRot(const VECTOR3& rloc, VECTOR3& rglob) const;
    void GetAngularVel(VECTOR3& avel) const;
    void SetAngularVel(const VECTOR3& avel) const;
    bool GroundContact() const;

    // Navigation modes 1..7: independent flags.
    bool GetNavmodeState(int mode) const;
    bool ActivateNavmode(int mode) const;
    bool DeactivateNavmode(int mode) const;

    // Meshes, animations, exhausts, streams, beacons (recorded; no graphics)
    UINT AddMesh(MESHHANDLE hMesh, const VECTOR3* ofs = nullptr) const;
    UINT InsertMesh(MESHHANDLE hMesh, UINT idx, const VECTOR3* ofs = nullptr) const;
    bool DelMesh(UINT idx, bool retain_anim = false) const;
    void SetMeshVisibilityMode(UINT idx, WORD mode) const;
    MESHHANDLE GetMesh(VISHANDLE vis, UINT idx) const;
    UINT GetMeshCount() const;
    // Comes first when building an animation: the number returned is the anim argument of
    // AddAnimationComponent, SetAnimation and GetAnimation. A component's handle can in turn be
    // the parent of a component added later.
    UINT CreateAnimation(double initial_state) const;
    ANIMATIONCOMPONENT_HANDLE AddAnimationComponent(UINT anim, double state0, double state1,
                                                    MGROUP_TRANSFORM* trans,
                                                    ANIMATIONCOMPONENT_HANDLE parent = nullptr) const;
    bool SetAnimation(UINT anim, double state) const;
    double GetAnimation(UINT anim) const;
    UINT AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, SURFHANDLE tex = nullptr) const;
    // Differs from the overload above only in its fourth argument: 0.0 selects lofs, nullptr
    // selects tex. A plain integer 0 converts to either when SURFHANDLE is a pointer type, and the
    // call is then ambiguous.
    UINT AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, double lofs,
                    SURFHANDLE tex = nullptr) const;
    UINT AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, const VECTOR3& pos, const VECTOR3& dir,
                    SURFHANDLE tex = nullptr) const;
    bool DelExhaust(UINT idx) const;
    PSTREAM_HANDLE AddExhaustStream(THRUSTER_HANDLE th, const VECTOR3& pos,
                                    PARTICLESTREAMSPEC* pss = nullptr) const;
    // lvl is passed by address, which lets the host read the level again after the call. Give it a
    // variable that outlives the stream, not a local.
    PSTREAM_HANDLE AddParticleStream(PARTICLESTREAMSPEC* pss, const VECTOR3& pos, const VECTOR3& dir,
                                     double* lvl) const;
    bool DelExhaustStream(PSTREAM_HANDLE ch) const;
    void AddBeacon(BEACONLIGHTSPEC* bs) const;
    // AddBeacon returns no handle, so the pointer given there is what names the beacon here. Keep
    // it for as long as the beacon may need deleting.
    bool DelBeacon(BEACONLIGHTSPEC* bs) const;

    // Scenario
    void SaveDefaultState(FILEHANDLE scn) const;
    // line is a writable buffer, so do not pass a string literal. An override of clbkLoadStateEx
    // that reads the scenario itself should hand the lines it does not know to this call, or their
    // default handling is lost.
    void ParseScenarioLineEx(char* line, void* status) const;

protected:
    // Visible to module classes but to be treated as fixed after construction: the cached record
    // below belongs to this handle, and assigning another one would leave the two disagreeing.
    OBJHANDLE hVessel_;
    int flightmodel_;

private:
    // Gives the host's cache code access to the three fields below without a public accessor that
    // modules could call.
    friend struct hl::VesselRecCache;
    // The host's record of this vessel, found once instead of at every call; valid for the world it was
    // found in.
    mutable void* hostRec_ = nullptr;
    // Stored beside hostRec_ because a pointer alone cannot show which world it came from. Write
    // both together. They are mutable since the calls that fill them are const.
    mutable uint64_t hostWorld_ = 0;
    // Starts at zero with a null record, so a new object holds nothing cached. Copying a VESSEL
    // copies the handle and these fields together, so they still match in the copy.
    mutable uint64_t hostLive_ = 0;  // the host's live stamp when the record was kept alive
};

// The host reaches module code through these virtual functions, whose table slots follow
// declaration order. Inserting one between clbkSetClassCaps and clbkSaveState would shift the
// later ones by a slot, and a module built with the old header would be entered at the wrong
// callback.
class OAPIFUNC VESSEL2 : public VESSEL {
public:
    // While this constructor runs, the module's part of the object does not exist yet, so a
    // callback invoked from here would reach the default body and not the override.
    VESSEL2(OBJHANDLE hVessel, int fmodel = 1);
    ~VESSEL2() override;

    // Callbacks, in the host's order.
    virtual void clbkSetClassCaps(FILEHANDLE cfg);
    // An override replaces the default completely; call SaveDefaultState from it to keep the
    // standard entries in the scenario.
    virtual void clbkSaveState(FILEHANDLE scn);                  // default: SaveDefaultState
    virtual void clbkLoadStateEx(FILEHANDLE scn, void* status);  // default: every line to ParseScenarioLineEx
    virtual void clbkSetStateEx(const void* status);             // default: DefSetStateEx
    virtual void clbkPostCreation();
    virtual void clbkFocusChanged(bool getfocus, OBJHANDLE hNewVessel, OBJHANDLE hOldVessel);
    virtual void clbkPreStep(double simt, double simdt, double mjd);
    // Write override on the module's version: with a slightly different signature, a float for a
    // double say, it would become a new function and the host would go on calling the default.
    virtual void clbkPostStep(double simt, double simdt, double mjd);
    // An override that changes the font, pen or colours of hDC can enclose its drawing in SaveDC
    // and RestoreDC, so that later drawing finds the context as it was.
    virtual bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC);  // default draws nothing, true
    virtual int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate);
    virtual void clbkDockEvent(int dock, OBJHANDLE mate);
};

// HUD modes.
const int HUD_NONE = 0;
// A const int at namespace scope has internal linkage, so these can be defined in a header that
// many sources include without clashing at link time.
const int HUD_ORBIT = 1;
const int HUD_SURFACE = 2;
const int HUD_DOCKING = 3;

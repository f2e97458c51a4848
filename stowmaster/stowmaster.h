// Stowmaster: payload stowage embedded in a carrier vessel. It holds up to five payload vessels on
// attachments of the carrier, keeps the carrier's stack mass, inertia and cross sections current,
// forwards the payloads' thrust to the carrier, releases them one per interval, stores them in the
// carrier's scenario block and offers a scenario-editor page.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "hl/hostapi.h"
#include "toolkit/page_protocol.h"

// Identifier of every attachment Stowmaster creates, on the carrier and on the payloads.
inline constexpr const char* StowmasterAttachmentId = "QBTFSTW";
inline constexpr const char* StowmasterVersionText = "1.0.0.3";
// Dialog template of the page and its label.
inline constexpr int StowmasterPageDialog = 2000;
inline constexpr const char* StowmasterPageLabel = "Stowmaster";

// Longest payload name kept in a slot record; the buffer holds it and the terminator.
inline constexpr int StowmasterNameLength = 256;
// Longest payload attachment identifier kept; the buffer holds it and the terminator.
inline constexpr int StowmasterAttachmentIdLength = 8;

enum PayloadAttachMode {
    OwnAttachment = 0,            // a to-parent attachment is created at the payload's origin
    PayloadAttachmentById = 1,    // the payload's own to-parent attachment with the given identifier
    ExplicitChildAttachment = 2,  // a to-parent attachment at the given point of the payload
};

struct PayloadSlot {
    OBJHANDLE vessel = nullptr;  // null: the record is empty
    char name[StowmasterNameLength + 1] = {};
    VECTOR3 position{0, 0, 0};    // carrier-side attachment, carrier frame
    VECTOR3 direction{0, 0, -1};  // payload-side attachment direction, payload frame
    VECTOR3 rotation{0, 1, 0};    // payload-side rotation reference, payload frame
    ATTACHMENTHANDLE carrierAttachment = nullptr;
    ATTACHMENTHANDLE payloadAttachment = nullptr;
    int mode = OwnAttachment;  // PayloadAttachMode
    char attachmentId[StowmasterAttachmentIdLength + 1] = {};
    VECTOR3 payloadAttachPoint{0, 0, 0};
    VECTOR3 angles{-500, 0, 0};  // cached page orientation in whole degrees; x = -500: not computed
};

// Matrix helpers on the host's types.
MATRIX3 Mat3Inverse(const MATRIX3& m);  // m itself when its determinant is exactly 0
MATRIX3 Mat3FromColumns(double a, double b, double c, double d, double e, double f, double g, double h,
                        double i);
MATRIX3 Mat3Multiply(const MATRIX3& a, const MATRIX3& b);
VECTOR3 Mat3Apply(const MATRIX3& m, const VECTOR3& v);
// F x r: the sign convention of the attitude-rate controller's feed-forward.
VECTOR3 ThrustTorque(const VECTOR3& force, const VECTOR3& point);

// Page arithmetic.
int WrapDegrees(int a);  // one wrap only: 540 -> 180, 900 -> 540
double RoundHalfUp(double x);
// R = Rx * Ry * Rz of the angles (radians).
MATRIX3 RotationFromAngles(const VECTOR3& angles);
// Whole-degree angles of a rotation matrix, the inverse of RotationFromAngles; the sine is clamped to [-1,
// 1].
VECTOR3 AnglesFromMatrix(const MATRIX3& m);

// Where the scenario lines go: the host's scenario writers, or a buffer in tests.
class StowmasterLineWriter {
public:
    virtual void WriteString(const char* key, const char* text) = 0;

protected:
    ~StowmasterLineWriter() = default;
};

class Stowmaster {
public:
    static constexpr int MaxSlots = 5;

    explicit Stowmaster(OBJHANDLE carrier);
    Stowmaster(const Stowmaster&) = delete;
    Stowmaster& operator=(const Stowmaster&) = delete;

    // Notice that the payload set or its geometry changed, after inertia and cross sections were recomputed.
    virtual void OnPayloadsChanged();
    virtual void UpdatePMI();
    virtual void UpdateCrossSections();
    // Releases nothing: payloads stay attached.
    virtual ~Stowmaster();

    // Settings, from the carrier's class set-up and again after its scenario block.
    void SetAttachPoint(const VECTOR3& position, const VECTOR3& direction, const VECTOR3& rotation);
    void SetJettisonSpeed(double speed);        // clamped to [0, 100] m/s
    void SetJettisonInterval(double interval);  // clamped to [0, 60] s
    void SetFocusOnRelease(bool focus);
    void SetBaseEmptyMass(double mass);
    void SetBasePMI(const VECTOR3& pmi);
    void SetBaseCrossSections(const VECTOR3& crossSections, const VECTOR3& overlapFactors);

    bool IsEmpty() const;
    void PreStep(double simdt);
    VESSEL* GetCarrierInterface();

    // Jettison and scenario lines.
    void StartJettison();
    void JettisonStep(double simdt);
    // True when the line was Stowmaster's (also when it was ignored).
    bool ParseScenarioLine(const char* line);
    void SaveState(FILEHANDLE scn);
    void WriteState(StowmasterLineWriter& out);

    // Accessors.
    int GetLastSlotIndex() const;
    VECTOR3 GetPayloadPosition(int slot);
    double GetPayloadMass(int slot) const;
    bool IsJettisonActive() const;
    double GetPayloadMassTotal() const;
    VECTOR3 GetThrustTorque() const;
    int CountPayloads() const;

    // Operations of the scenario-editor page.
    void GetVersionText(char* buffer, int size) const;  // at most 31 characters
    void GetCarrierName(char* buffer, int size) const;  // at most 255 characters
    PayloadSlot& EditSlot(int slot);
    // Names of the vessels that may go into the slot; gives the position of the slot's payload, or -1.
    int ListCandidates(std::vector<std::string>& names, int slot);
    bool AssignVessel(const char* name, int slot);
    bool ReleaseToOrbit(int slot);
    OBJHANDLE GetReferenceBody();
    bool SetPayloadPosition(int slot, double x, double y, double z);
    VECTOR3 GetPayloadOrientation(int slot);
    bool SetPayloadOrientation(int slot, const VECTOR3& angles);

    // Read-only view of the records (tests, carriers).
    int GetRecordsInUse() const { return recordsInUse; }
    const PayloadSlot& GetSlot(int index) const { return slots[index]; }
    double GetJettisonSpeed() const { return jettisonSpeed; }
    double GetJettisonInterval() const { return jettisonInterval; }
    double GetJettisonTimer() const { return jettisonTimer; }
    bool IsConnected() const { return connected; }
    // The payload set or its geometry changed since the last pre-step, which will measure it afresh.
    bool IsChangePending() const { return changed; }

protected:
    PayloadSlot MakeSlot(bool createCarrierAttachment, int mode);
    bool AttachWithOwnAttachment(PayloadSlot& slot);
    bool AttachByPayloadAttachment(PayloadSlot& slot);
    void FreeFromParents(VESSEL* payload);
    void ResyncSlot(PayloadSlot& slot);
    void ResyncAll();
    void ConnectPayloads();
    // Empties every record whose payload no longer hangs at the record's carrier attachment.
    void DropDetachedPayloads();
    void UpdateMass();
    bool CarrierIsFree();
    void TransferPayloadThrust();
    void AddChildThrustForces(VESSEL* vessel);
    void AddThrustForces(VESSEL* vessel);
    bool CarrierHasFocus();
    void ReleaseNext();
    void ReleaseSlot(int index);
    bool IsFreeOrInSlot(VESSEL* vessel, int slot);
    bool IsAncestorOf(OBJHANDLE candidate, OBJHANDLE vessel, int depth);
    void ApplyPayloadAttachment(PayloadSlot& slot);

    OBJHANDLE carrier;
    VESSEL* carrierInterface = nullptr;
    PayloadSlot slots[MaxSlots];
    VECTOR3 attachPosition{0, 0, 0};
    VECTOR3 attachDirection{0, 0, 1};
    VECTOR3 attachRotation{0, 1, 0};
    VECTOR3 basePMI{10, 10, 10};
    VECTOR3 baseCrossSections{10, 10, 10};
    VECTOR3 overlapFactors{0, 0, 0};
    int recordsInUse = 0;
    int thrustVisitCount = 0;
    int stepCounter = 190;
    double jettisonSpeed = 1.0;
    double jettisonInterval = 5.0;
    double jettisonTimer = 0.0;
    double baseEmptyMass = 1.0;
    bool jettisonActive = false;
    bool releasedOnce = false;
    bool focusOnRelease = true;
    bool connected = false;
    bool changed = false;
    VECTOR3 thrustTorque{0, 0, 0};
    bool resyncPending = false;
};

// ---------------------------------------------------------------------------
// Scenario-editor page (dialog 2000)
// ---------------------------------------------------------------------------

// A carrier vessel class implements this; the page reaches the carrier's Stowmaster only through it.
class StowmasterCarrier {
public:
    virtual Stowmaster* GetStowmaster() = 0;

protected:
    ~StowmasterCarrier() = default;
};

// Supplied by the carrier module: the carrier object of a vessel interface, looked up in the set of vessel
// objects that the module's own ovcInit created; null for any other interface. Never a plain cast, since the
// editor may hand a page any vessel.
using StowmasterCarrierLookup = StowmasterCarrier* (*)(VESSEL* vessel);

// The page's work for one message, with the carrier module's lookup.
INT_PTR StowmasterPageHandle(StowmasterCarrierLookup lookup, HWND hPage, UINT msg, WPARAM wParam,
                             LPARAM lParam);

// The page procedure a carrier registers in its secInit. With the toolkit's set of the module's vessels:
//   StowmasterCarrier* LookupCarrier(VESSEL* v) { return vessels.Find(v); }
//   AddStowmasterPage(hEditor, instance, StowmasterPageProc<&LookupCarrier>);
template <StowmasterCarrierLookup Lookup>
INT_PTR CALLBACK StowmasterPageProc(HWND hPage, UINT msg, WPARAM wParam, LPARAM lParam) {
    return StowmasterPageHandle(Lookup, hPage, msg, wParam, lParam);
}

// A carrier's secInit: adds the page (label "Stowmaster", dialog 2000) to the editor.
LRESULT AddStowmasterPage(HWND editor, HINSTANCE instance, DLGPROC procedure);

// The jettison fields of a carrier's own settings page. A typed speed (4 characters) that differs from
// the carrier's by more than 0.1, or interval (2 characters) that differs by 0.1 or more, goes to the
// carrier; when it had to clamp, the field shows the carrier's value again ("%2.1f"; the interval in the
// page's format, see WriteFieldNumber) and the beep sounds.
template <class Carrier>
void TakeJettisonSpeed(HWND page, int field, Carrier& carrier) {
    double v = 0;
    if (!ReadFieldNumber(page, field, 4, v) || !(std::fabs(v - carrier.GetJettisonSpeed()) > 0.1)) return;
    if (!carrier.SetJettisonSpeed(v)) {
        WriteFieldText(page, field, "%2.1f", carrier.GetJettisonSpeed());
        SignalClamped();
    }
}
template <class Carrier>
void TakeJettisonInterval(HWND page, int field, Carrier& carrier, const char* format) {
    double v = 0;
    if (!ReadFieldNumber(page, field, 2, v) || !(std::fabs(v - carrier.GetJettisonInterval()) >= 0.1)) return;
    if (!carrier.SetJettisonInterval(v)) {
        WriteFieldNumber(page, field, format, carrier.GetJettisonInterval());
        SignalClamped();
    }
}

// Parts of the page procedure, also used by tests.
void StowmasterPageInit(HWND hPage, Stowmaster& stowmaster);
void StowmasterPageFill(HWND hPage, Stowmaster& stowmaster, int slotNumber);
bool StowmasterPageOnSpin(HWND hPage, const NMUPDOWN* notice);
bool StowmasterPageCommand(HWND hPage, Stowmaster& stowmaster, WPARAM wParam, LPARAM lParam);
int ReadSlotNumber(HWND hPage);
int ReadAngleField(HWND hPage, int control);
VECTOR3 ReadAngles(HWND hPage);

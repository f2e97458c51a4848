// Slots, attaching and detaching payloads, stack mass, inertia, cross sections and payload thrust.
#include "stowmaster/stowmaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Names compare over the length a record keeps.
bool SameName(const char* a, const char* b) { return std::strncmp(a, b, StowmasterNameLength) == 0; }

// The array reference makes sizeof give the full buffer size. On a null handle the buffer is left
// as an empty string and the result is false.
bool ObjectName(OBJHANDLE h, char (&buffer)[StowmasterNameLength + 1]) {
    buffer[0] = '\0';
    return h && oapiGetObjectName(h, buffer, sizeof buffer);
}

}  // namespace

// ---------------------------------------------------------------------------
// Matrix and vector helpers
// ---------------------------------------------------------------------------

MATRIX3 Mat3Inverse(const MATRIX3& m) {
    const double det = m.m11 * (m.m22 * m.m33 - m.m23 * m.m32) - m.m12 * (m.m21 * m.m33 - m.m23 * m.m31) +
                       m.m13 * (m.m21 * m.m32 - m.m22 * m.m31);
    // A matrix without an inverse is returned unchanged, which avoids a division by zero.
    if (det == 0.0) return m;
    const double f = 1.0 / det;
    // The transposed cofactors, each divided by the determinant.
    return _M(f * (m.m22 * m.m33 - m.m23 * m.m32), f * (m.m13 * m.m32 - m.m12 * m.m33),
              f * (m.m12 * m.m23 - m.m13 * m.m22), f * (m.m23 * m.m31 - m.m21 * m.m33),
              f * (m.m11 * m.m33 - m.m13 * m.m31), f * (m.m13 * m.m21 - m.m11 * m.m23),
              f * (m.m21 * m.m32 - m.m22 * m.m31), f * (m.m12 * m.m31 - m.m11 * m.m32),
              f * (m.m11 * m.m22 - m.m12 * m.m21));
}

MATRIX3 Mat3FromColumns(double a, double b, double c, double d, double e, double f, double g, double h,
                        double i) {
    // _M takes rows, so the first three arguments are spread over the first elements of the rows
    // to form the first column.
    return _M(a, d, g, b, e, h, c, f, i);
}

MATRIX3 Mat3Multiply(const MATRIX3& a, const MATRIX3& b) { return mul(a, b); }

VECTOR3 Mat3Apply(const MATRIX3& m, const VECTOR3& v) { return mul(m, v); }

// This is F x r, the negative of r x F, so the argument order sets the sign: F = (0, 0, 1) at r =
// (1, 0, 0) gives (0, 1, 0).
VECTOR3 ThrustTorque(const VECTOR3& F, const VECTOR3& r) {
    return _V(F.y * r.z - F.z * r.y, F.z * r.x - F.x * r.z, F.x * r.y - F.y * r.x);
}

// ---------------------------------------------------------------------------
// Construction and settings
// ---------------------------------------------------------------------------

Stowmaster::Stowmaster(OBJHANDLE carrierHandle) : carrier(carrierHandle) {}

Stowmaster::~Stowmaster() = default;

// Does nothing here. PreStep calls it once inertia and cross sections match the new payloads.
void Stowmaster::OnPayloadsChanged() {}

// Slots copy the position when they are made, so a later call does not move existing ones.
// Direction and rotation are read again whenever a carrier attachment is created or moved.
void Stowmaster::SetAttachPoint(const VECTOR3& position, const VECTOR3& direction, const VECTOR3& rotation) {
    attachPosition = position;
    attachDirection = direction;
    attachRotation = rotation;
}

// A value that is not a number leaves the setting as it was.
void Stowmaster::SetJettisonSpeed(double speed) {
    // A speed of 150 is stored as 100 and a negative one as 0.
    if (std::isfinite(speed)) jettisonSpeed = std::clamp(speed, 0.0, 100.0);
}

void Stowmaster::SetJettisonInterval(double interval) {
    // Zero is a valid interval and makes ReleaseNext let all payloads go in one step.
    if (std::isfinite(interval)) jettisonInterval = std::clamp(interval, 0.0, 60.0);
}

void Stowmaster::SetFocusOnRelease(bool focus) { focusOnRelease = focus; }

void Stowmaster::SetBaseEmptyMass(double mass) { baseEmptyMass = mass; }

void Stowmaster::SetBasePMI(const VECTOR3& pmi) { basePMI = pmi; }

void Stowmaster::SetBaseCrossSections(const VECTOR3& crossSections, const VECTOR3& overlap) {
    baseCrossSections = crossSections;
    overlapFactors = overlap;
}

// Looks the interface up on first use and keeps it. While the lookup gives null, later calls try
// again, so callers have to check the result.
VESSEL* Stowmaster::GetCarrierInterface() {
    if (!carrierInterface && carrier) carrierInterface = oapiGetVesselInterface(carrier);
    return carrierInterface;
}

bool Stowmaster::IsEmpty() const { return CountPayloads() == 0; }

// Builds a record without adding it; the caller stores it and raises recordsInUse.
PayloadSlot Stowmaster::MakeSlot(bool createCarrierAttachment, int mode) {
    PayloadSlot slot;
    slot.position = attachPosition;
    slot.mode = mode;
    if (createCarrierAttachment) {
        if (VESSEL* c = GetCarrierInterface())
            slot.carrierAttachment = c->CreateAttachment(false, slot.position, attachDirection,
                                                         attachRotation, StowmasterAttachmentId);
    }
    return slot;
}

// ---------------------------------------------------------------------------
// Per-step work
// ---------------------------------------------------------------------------

void Stowmaster::PreStep(double /*simdt*/) {
    // Refreshes inertia and cross sections on the 201st step after the last update even if no
    // payload came or went, since a payload's own values can change.
    if (++stepCounter > 200) {
        UpdatePMI();
        UpdateCrossSections();
        stepCounter = 0;
    }
    // Tested before the connect below, so payloads attached in one step are resynced in the next,
    // after the host has had a step to place them.
    if (resyncPending && connected) {
        ResyncAll();
        resyncPending = false;
    }
    // Waits for the first step because payloads are found by name, and a payload may stand after
    // its carrier in the scenario.
    if (!connected) {
        ConnectPayloads();
        connected = true;
    }
    // Runs before the test of changed, so a lost payload is accounted for in the same step.
    DropDetachedPayloads();
    if (changed) {
        UpdatePMI();
        UpdateCrossSections();
        OnPayloadsChanged();
        changed = false;
        stepCounter = 0;
    }
    // The torque is a sum over this step's thrusters and has to start from zero.
    thrustTorque = _V(0, 0, 0);
    if (!IsEmpty()) {
        // Repeated each step while there are payloads, since their mass falls as they burn fuel.
        UpdateMass();
        if (CarrierIsFree()) TransferPayloadThrust();
    }
}

void Stowmaster::DropDetachedPayloads() {
    VESSEL* c = GetCarrierInterface();
    if (!c) return;
    bool dropped = false;
    for (int i = 0; i < recordsInUse; ++i) {
        PayloadSlot& slot = slots[i];
        // Taken by another carrier (or let go by anyone else): the payload is no longer ours to count or
        // save.
        if (slot.vessel && c->GetAttachmentStatus(slot.carrierAttachment) != slot.vessel) {
            slot.vessel = nullptr;
            dropped = true;
        }
    }
    // The record itself stays, so the other slots keep their numbers and this one can be filled
    // again.
    if (!dropped) return;
    UpdateMass();
    changed = true;
}

void Stowmaster::ConnectPayloads() {
    // A name with no matching vessel gives null, and the loop below passes over that slot.
    for (int i = 0; i < recordsInUse; ++i) slots[i].vessel = oapiGetVesselByName(slots[i].name);
    for (int i = 0; i < recordsInUse; ++i) {
        PayloadSlot& slot = slots[i];
        if (!slot.vessel) continue;
        // One failed attach must not hide the change an earlier one made.
        const bool attached =
            slot.mode != OwnAttachment ? AttachByPayloadAttachment(slot) : AttachWithOwnAttachment(slot);
        changed |= attached;
    }
    UpdateMass();
}

// Joins the payload by a new attachment point at its origin. On every failure the slot's vessel is
// cleared, so a set vessel means an attached payload.
bool Stowmaster::AttachWithOwnAttachment(PayloadSlot& slot) {
    if (!slot.vessel) return false;
    VESSEL* payload = oapiGetVesselInterface(slot.vessel);
    if (!payload) {
        slot.vessel = nullptr;
        return false;
    }
    // The payload must leave its present parent before it can be attached here.
    FreeFromParents(payload);
    // With the point at the payload's origin, the slot position is directly the place of that
    // origin in the carrier's frame.
    slot.payloadAttachment =
        payload->CreateAttachment(true, _V(0, 0, 0), slot.direction, slot.rotation, StowmasterAttachmentId);
    VESSEL* c = GetCarrierInterface();
    if (!c) {
        slot.vessel = nullptr;
        return false;
    }
    // A slot that held a payload before reuses its attachment; one made by EditSlot has none yet.
    if (!slot.carrierAttachment)
        slot.carrierAttachment = c->CreateAttachment(false, slot.position, attachDirection, attachRotation,
                                                     StowmasterAttachmentId);
    const bool ok = c->AttachChild(slot.vessel, slot.carrierAttachment, slot.payloadAttachment);
    if (!ok) slot.vessel = nullptr;
    return ok;
}

// Tries the payload's existing attachment points with the slot's identifier first and creates one
// at payloadAttachPoint if none of them can be used. As above, a failure clears the slot's vessel.
bool Stowmaster::AttachByPayloadAttachment(PayloadSlot& slot) {
    if (!slot.vessel) return false;
    VESSEL* payload = oapiGetVesselInterface(slot.vessel);
    if (!payload) {
        slot.vessel = nullptr;
        return false;
    }
    VESSEL* c = GetCarrierInterface();
    if (!c) {
        slot.vessel = nullptr;
        return false;
    }
    ATTACHMENTHANDLE used = nullptr;
    const DWORD count = payload->AttachmentCount(true);
    for (DWORD k = 0; k < count && !used; ++k) {
        ATTACHMENTHANDLE a = payload->GetAttachmentHandle(true, k);
        if (!a) continue;
        if (std::strncmp(payload->GetAttachmentId(a), slot.attachmentId, StowmasterAttachmentIdLength) != 0)
            continue;
        // A point that matches but cannot be attached is passed over, and the search goes on with
        // the next.
        if (c->AttachChild(slot.vessel, slot.carrierAttachment, a)) used = a;
    }
    if (!used) {
        ATTACHMENTHANDLE a = payload->CreateAttachment(true, slot.payloadAttachPoint, slot.direction,
                                                       slot.rotation, StowmasterAttachmentId);
        if (!c->AttachChild(slot.vessel, slot.carrierAttachment, a)) {
            slot.vessel = nullptr;
            return false;
        }
        used = a;
    }
    slot.payloadAttachment = used;
    // An existing point has its own geometry, so the record takes over the values really in use.
    payload->GetAttachmentParams(used, slot.payloadAttachPoint, slot.direction, slot.rotation);
    // Asks PreStep to turn the slot into the own-attachment form once the payload is in place.
    resyncPending = true;
    return true;
}

// Detaches the payload from whatever carries it. The parent's child attachments have to be
// searched, because DetachChild needs the parent's handle and not the payload's.
void Stowmaster::FreeFromParents(VESSEL* payload) {
    const char* payloadName = payload->GetName();
    const DWORD count = payload->AttachmentCount(true);
    for (DWORD k = 0; k < count; ++k) {
        OBJHANDLE parentHandle = payload->GetAttachmentStatus(payload->GetAttachmentHandle(true, k));
        if (!parentHandle) continue;
        VESSEL* parent = oapiGetVesselInterface(parentHandle);
        if (!parent) continue;
        const DWORD children = parent->AttachmentCount(false);
        for (DWORD j = 0; j < children; ++j) {
            ATTACHMENTHANDLE a = parent->GetAttachmentHandle(false, j);
            char childName[StowmasterNameLength + 1];
            if (ObjectName(parent->GetAttachmentStatus(a), childName) && SameName(childName, payloadName))
                parent->DetachChild(a, 0.0);
        }
    }
}

// Replaces the payload's own attachment point by one at its origin without moving it. The place of
// the origin in the carrier's frame becomes the slot position, and both attachment points are
// shifted to match.
void Stowmaster::ResyncSlot(PayloadSlot& slot) {
    if (!slot.vessel) return;
    VESSEL* payload = oapiGetVesselInterface(slot.vessel);
    VESSEL* c = GetCarrierInterface();
    if (!payload || !c) return;
    VECTOR3 global;
    payload->GetGlobalPos(global);
    c->Global2Local(global, slot.position);
    c->SetAttachmentParams(slot.carrierAttachment, slot.position, attachDirection, attachRotation);
    payload->SetAttachmentParams(slot.payloadAttachment, _V(0, 0, 0), slot.direction, slot.rotation);
    // From here on the stored position is valid for GetPayloadPosition, and ResyncAll passes over
    // the slot.
    slot.mode = OwnAttachment;
}

void Stowmaster::ResyncAll() {
    for (int i = 0; i < recordsInUse; ++i)
        if (slots[i].vessel && slots[i].mode != OwnAttachment) ResyncSlot(slots[i]);
}

void Stowmaster::UpdateMass() {
    VESSEL* c = GetCarrierInterface();
    if (!c) return;
    // Summed anew from the base mass, so calling this repeatedly does not add a payload twice.
    double mass = baseEmptyMass;
    for (int i = 0; i < recordsInUse; ++i)
        if (slots[i].vessel) mass += oapiGetMass(slots[i].vessel);
    c->SetEmptyMass(mass);
}

void Stowmaster::UpdatePMI() {
    VESSEL* c = GetCarrierInterface();
    if (!c) return;
    VECTOR3 r = basePMI;
    for (int i = 0; i < recordsInUse; ++i) {
        VESSEL* payload = slots[i].vessel ? oapiGetVesselInterface(slots[i].vessel) : nullptr;
        if (!payload) continue;
        VECTOR3 pmi;
        payload->GetPMI(pmi);
        // Six unit masses with the payload's own principal moments about its centre.
        const double a = 0.5 * std::sqrt(std::fabs(pmi.y + pmi.z - pmi.x));
        // fabs keeps the root real when the three moments do not fit together.
        const double b = 0.5 * std::sqrt(std::fabs(pmi.x + pmi.z - pmi.y));
        const double cc = 0.5 * std::sqrt(std::fabs(pmi.x + pmi.y - pmi.z));
        // For moments (2, 3, 4), a squared is 1.25 and cc squared is 0.25. The points on the x and
        // z axes then give a y moment of 2 * 1.25 + 2 * 0.25 = 3, as wanted.
        const VECTOR3 points[6] = {_V(a, 0, 0),  _V(-a, 0, 0), _V(0, b, 0),
                                   _V(0, -b, 0), _V(0, 0, cc), _V(0, 0, -cc)};
        // Going through global coordinates takes in both the payload's offset and its turn against
        // the carrier.
        for (const VECTOR3& p : points) {
            VECTOR3 global, local;
            payload->Local2Global(p, global);
            c->Global2Local(global, local);
            r.x += local.y * local.y + local.z * local.z;
            r.y += local.x * local.x + local.z * local.z;
            r.z += local.x * local.x + local.y * local.y;
        }
    }
    c->SetPMI(r);
}

void Stowmaster::UpdateCrossSections() {
    VESSEL* c = GetCarrierInterface();
    if (!c) return;
    VECTOR3 r = baseCrossSections;
    for (int i = 0; i < recordsInUse; ++i) {
        VESSEL* payload = slots[i].vessel ? oapiGetVesselInterface(slots[i].vessel) : nullptr;
        if (!payload) continue;
        VECTOR3 s;
        payload->GetCrossSections(s);
        // Adds the payload's section less the overlap, which is the factor times the smaller of
        // the two sections. With r = 10, s = 4 and a factor of 0.5 the result is 10 + 4 - 2 = 12.
        // Since r grows, the next payload overlaps the whole stack so far.
        for (int k = 0; k < 3; ++k)
            r[k] = r[k] + s[k] - std::min(overlapFactors[k] * s[k], overlapFactors[k] * r[k]);
    }
    c->SetCrossSections(r);
}

// False when the carrier hangs on another vessel, and also without an interface, so that no thrust
// is transferred then.
bool Stowmaster::CarrierIsFree() {
    VESSEL* c = GetCarrierInterface();
    if (!c) return false;
    const DWORD count = c->AttachmentCount(true);
    for (DWORD k = 0; k < count; ++k)
        if (c->GetAttachmentStatus(c->GetAttachmentHandle(true, k))) return false;
    return true;
}

void Stowmaster::TransferPayloadThrust() {
    for (int i = 0; i < recordsInUse; ++i) {
        VESSEL* payload = slots[i].vessel ? oapiGetVesselInterface(slots[i].vessel) : nullptr;
        if (!payload) continue;
        // Reset for each payload, so that one with a large tree does not use up the visits of the
        // next.
        thrustVisitCount = 0;
        AddThrustForces(payload);
        AddChildThrustForces(payload);
    }
}

// Adds the thrust of everything attached below the vessel, depth first. The vessel's own thrust is
// left to the caller, which has to add it itself.
void Stowmaster::AddChildThrustForces(VESSEL* vessel) {
    // Counts calls, not depth, so that a looped or huge tree stays bounded.
    if (++thrustVisitCount > 50) return;
    const DWORD count = vessel->AttachmentCount(false);
    for (DWORD k = 0; k < count; ++k) {
        OBJHANDLE childHandle = vessel->GetAttachmentStatus(vessel->GetAttachmentHandle(false, k));
        VESSEL* child = childHandle ? oapiGetVesselInterface(childHandle) : nullptr;
        if (!child) continue;
        AddThrustForces(child);
        AddChildThrustForces(child);
    }
}

void Stowmaster::AddThrustForces(VESSEL* vessel) {
    VESSEL* c = GetCarrierInterface();
    if (!c) return;
    // The rotation is worked out at the first firing thruster and used for the rest, so an idle
    // vessel costs no matrix work.
    bool haveFrame = false;
    MATRIX3 m{};
    const DWORD count = vessel->GetThrusterCount();
    for (DWORD k = 0; k < count; ++k) {
        THRUSTER_HANDLE th = vessel->GetThrusterHandleByIndex(k);
        if (!th) continue;
        const double level = vessel->GetThrusterLevel(th);
        const double maxThrust = vessel->GetThrusterMax(th);
        if (level == 0.0 || maxThrust == 0.0) continue;
        VECTOR3 dir, ref;
        vessel->GetThrusterDir(th, dir);
        vessel->GetThrusterRef(th, ref);
        if (!haveFrame) {
            MATRIX3 rc, rp;
            c->GetRotationMatrix(rc);
            vessel->GetRotationMatrix(rp);
            // Takes a direction from the vessel's frame to the global one and from there into the
            // carrier's.
            m = Mat3Multiply(Mat3Inverse(rc), rp);
            haveFrame = true;
        }
        const VECTOR3 d = Mat3Apply(m, dir);
        VECTOR3 global, p;
        // A position needs the offset between the vessels as well as the turn, so it goes through
        // global coordinates and not through m.
        vessel->Local2Global(ref, global);
        c->Global2Local(global, p);
        const VECTOR3 F = d * (maxThrust * level);
        // Kept as a running sum for GetThrustTorque, beside the force passed to the carrier below.
        thrustTorque += ThrustTorque(F, p);
        c->AddForce(F, p);
    }
}

// Compares names and not handles. Without a focus object, or when its name cannot be read, the
// answer is false.
bool Stowmaster::CarrierHasFocus() {
    OBJHANDLE focus = oapiGetFocusObject();
    if (!focus) return false;
    char focusName[StowmasterNameLength + 1], carrierName[StowmasterNameLength + 1];
    if (!ObjectName(focus, focusName)) return false;
    ObjectName(carrier, carrierName);
    return SameName(focusName, carrierName);
}

// ---------------------------------------------------------------------------
// Accessors
// ---------------------------------------------------------------------------

int Stowmaster::GetLastSlotIndex() const { return recordsInUse - 1; }

// In the carrier's frame. A negative slot is treated as slot 0, and an empty one gives zeros.
VECTOR3 Stowmaster::GetPayloadPosition(int slot) {
    slot = std::max(slot, 0);
    if (slot >= recordsInUse || !slots[slot].vessel) return _V(0, 0, 0);
    const PayloadSlot& s = slots[slot];
    // In the other modes the stored position does not describe the payload until ResyncSlot has
    // run, so it is measured from the vessel instead.
    if (s.mode == OwnAttachment) return s.position;
    VESSEL* c = GetCarrierInterface();
    if (!c) return _V(0, 0, 0);
    VECTOR3 global{0, 0, 0}, local{0, 0, 0};
    oapiGetGlobalPos(s.vessel, &global);
    c->Global2Local(global, local);
    return local;
}

double Stowmaster::GetPayloadMass(int slot) const {
    slot = std::max(slot, 0);
    if (slot >= recordsInUse || !slots[slot].vessel) return 0.0;
    return oapiGetMass(slots[slot].vessel);
}

bool Stowmaster::IsJettisonActive() const { return jettisonActive; }

// Payloads alone, without the carrier's base mass that UpdateMass adds.
double Stowmaster::GetPayloadMassTotal() const {
    double total = 0.0;
    for (int i = 0; i < recordsInUse; ++i)
        if (slots[i].vessel) total += oapiGetMass(slots[i].vessel);
    return total;
}

VECTOR3 Stowmaster::GetThrustTorque() const { return thrustTorque; }

// Counts slots that hold a vessel, which can be fewer than recordsInUse after a release.
int Stowmaster::CountPayloads() const {
    int n = 0;
    for (int i = 0; i < recordsInUse; ++i)
        if (slots[i].vessel) ++n;
    return n;
}

// ---------------------------------------------------------------------------
// Jettison
// ---------------------------------------------------------------------------

void Stowmaster::StartJettison() { jettisonActive = true; }

// To be called each step with the step length, on which the wait between releases depends. It does
// nothing until StartJettison.
void Stowmaster::JettisonStep(double simdt) {
    if (!jettisonActive) return;
    jettisonTimer += simdt;
    ReleaseNext();
    if (IsEmpty()) {
        // With the last payload gone the sequence ends; clearing releasedOnce lets the next one
        // start without a wait.
        jettisonActive = false;
        releasedOnce = false;
    }
}

// Works from the highest slot down, one payload per interval.
void Stowmaster::ReleaseNext() {
    for (int i = recordsInUse - 1; i >= 0; --i) {
        if (!slots[i].vessel) continue;
        // The first release does not wait. With an interval of 2 and steps of 0.5, the next one
        // comes four steps later, when the timer reaches 2.0.
        if (releasedOnce && jettisonTimer < jettisonInterval) return;
        ReleaseSlot(i);
        jettisonTimer = 0.0;
        releasedOnce = true;
        changed = true;
        // With a zero interval the loop runs on and releases the remaining payloads in the same
        // step.
        if (jettisonInterval != 0.0) return;
    }
}

// Leaves changed alone, so the caller has to set it, as ReleaseNext does.
void Stowmaster::ReleaseSlot(int index) {
    PayloadSlot& slot = slots[index];
    if (!slot.vessel) return;
    VESSEL* c = GetCarrierInterface();
    if (c) c->DetachChild(slot.carrierAttachment, jettisonSpeed);
    // The focus moves to the payload only if it was on the carrier, so a user watching some other
    // vessel stays there.
    if (focusOnRelease && CarrierHasFocus()) {
        VESSEL* payload = oapiGetVesselInterface(slot.vessel);
        if (payload && payload->GetEnableFocus()) oapiSetFocusObject(slot.vessel);
    }
    // Cleared after the focus change, which still needs the handle, and before UpdateMass, which
    // would otherwise count the payload.
    slot.vessel = nullptr;
    UpdateMass();
}

// The scenario-editor page: its component operations and its dialog procedure.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stowmaster/stowmaster.h"
#include "toolkit/bounded_int.h"
#include "toolkit/page_protocol.h"

namespace {

// Controls of dialog 2000.
enum : int {
    IdDone = 1003,
    IdVersion = 207,
    IdTitle = 208,
    IdVesselList = 305,
    IdSlot = 1023,
    IdSlotSpin = 1024,
    IdPosX = 1025,
    IdPosY = 1028,
    IdPosZ = 1031,
    IdAngX = 1014,
    IdAngY = 1017,
    IdAngZ = 1020,
};

// The three limits count characters: one digit for the slot, 7 for a position such as -999.99, and
// 4 for an angle such as -180. Sign and decimal point are included.
const int SlotLimit = 1;
const int PositionLimit = 7;
const int AngleLimit = 4;

// This is always entry 0 of the list, so vessel entries start at 1 and choosing entry 0 means
// release.
const char* const NoneEntry = "none (select this item to detach vessel)";

// The page's one help record.
PageHelp& StowmasterHelp() {
    // A local static is built at the first call, so nothing is set up for help until the page
    // first asks for it.
    static PageHelp help(helpfiles::Stowmaster);
    return help;
}

bool SameName(const char* a, const char* b) { return std::strncmp(a, b, StowmasterNameLength) == 0; }

void Beep() { SignalClamped(); }

// Callers cut the text to the limit themselves before they pass it in.
void SetField(HWND hPage, int id, const char* text, int limit) {
    SetFieldLimit(hPage, id, limit);
    SetDlgItemTextA(hPage, id, text);
}

// The field's text cut at its limit (the buffer holds limit + 1 characters); false when empty.
bool ReadField(HWND hPage, int id, int limit, char* buffer) {
    return ReadFieldText(hPage, id, limit, buffer, static_cast<std::size_t>(limit) + 1);
}

// Writes into a field of the given limit, cut to it.
void WriteCut(HWND hPage, int id, int limit, const char* format, double value, bool integer) {
    // The format has to agree with the flag: %d when integer is true, a floating format when it is
    // false. A mismatch would hand snprintf an argument of the wrong type.
    char text[64];
    if (integer)
        std::snprintf(text, sizeof text, format, BoundedInt(value));
    else
        std::snprintf(text, sizeof text, format, value);
    // The cut drops characters and does not round: with a limit of 7, -1000.00 becomes -1000.0.
    text[std::min<int>(limit, sizeof text - 1)] = '\0';
    // Setting the text makes the edit control send EN_UPDATE, so a value written here reaches
    // StowmasterPageCommand just as a typed one does. That is how a spin button changes the
    // payload.
    SetDlgItemTextA(hPage, id, text);
}

// The -1 doubles as the test for whether a control is a position field at all.
int PositionAxis(int id) {
    switch (id) {
    case IdPosX:
        return 0;
    case IdPosY:
        return 1;
    case IdPosZ:
        return 2;
    default:
        return -1;
    }
}

bool IsAngleField(int id) { return id == IdAngX || id == IdAngY || id == IdAngZ; }

// Whatever is neither X nor Y counts as Z, so check the id with IsAngleField first.
int AngleAxis(int id) { return id == IdAngX ? 0 : id == IdAngY ? 1 : 2; }

struct SpinPair {
    int spin;
    int field;
    // The size of one click in the field's own unit; the direction comes from the notice.
    double step;
    int kind;  // 0 slot, 1 position, 2 angle
};

// The bare numbers are the ids of the spin buttons. A position field has a fine button of 0.1 and
// a coarse one of 1.0, an angle field one of 1 and one of 10 degrees. A new button needs a row
// here, or its notices are ignored and it is not disabled along with the fields.
const SpinPair spinPairs[] = {
    {IdSlotSpin, IdSlot, 1, 0}, {1026, IdPosX, 0.1, 1}, {1027, IdPosX, 1.0, 1}, {1029, IdPosY, 0.1, 1},
    {1030, IdPosY, 1.0, 1},     {1032, IdPosZ, 0.1, 1}, {1033, IdPosZ, 1.0, 1}, {1015, IdAngX, 1, 2},
    {1016, IdAngX, 10, 2},      {1018, IdAngY, 1, 2},   {1019, IdAngY, 10, 2},  {1021, IdAngZ, 1, 2},
    {1022, IdAngZ, 10, 2},
};

// The fields that make sense only with a payload. The slot field is left out, so that another slot
// can be chosen from an empty one.
const int editIds[] = {IdPosX, IdPosY, IdPosZ, IdAngX, IdAngY, IdAngZ};

// The page's vessel, asked of the editor anew for each message, then looked up in the carrier module's set.
Stowmaster* PageStowmaster(StowmasterCarrierLookup lookup, OBJHANDLE handle) {
    // Null at any stage ends in null, and the dialog procedure then leaves the message unhandled.
    if (!handle || !lookup) return nullptr;
    VESSEL* v = oapiGetVesselInterface(handle);
    if (!v) return nullptr;
    StowmasterCarrier* c = lookup(v);
    return c ? c->GetStowmaster() : nullptr;
}

Stowmaster* PageStowmaster(StowmasterCarrierLookup lookup, HWND hPage) {
    return PageStowmaster(lookup, RequestPageVesselHandle(hPage));
}

}  // namespace

// ---------------------------------------------------------------------------
// Free functions
// ---------------------------------------------------------------------------

int WrapDegrees(int a) {
    // One turn at most is taken off: 190 becomes -170 and -181 becomes 179, while 180 and -180
    // both stay as they are.
    if (std::abs(a) <= 180) return a;
    return a > 0 ? a - 360 : a + 360;
}

// Halves go towards plus infinity, also below zero: 2.5 gives 3 and -2.5 gives -2.
double RoundHalfUp(double x) {
    const double f = std::floor(x);
    return x - f >= 0.5 ? f + 1.0 : f;
}

// Takes radians. The order x, y, z of the product is what AnglesFromMatrix relies on: it leaves
// -sin y in m13, sin x cos y over cos x cos y in m23 and m33, and cos y sin z over cos y cos z in
// m12 and m11. Change the order or a sign here and the reader below must change too.
MATRIX3 RotationFromAngles(const VECTOR3& a) {
    const double cx = std::cos(a.x), sx = std::sin(a.x);
    const double cy = std::cos(a.y), sy = std::sin(a.y);
    const double cz = std::cos(a.z), sz = std::sin(a.z);
    const MATRIX3 rx = _M(1, 0, 0, 0, cx, sx, 0, -sx, cx);
    const MATRIX3 ry = _M(cy, 0, -sy, 0, 1, 0, sy, 0, cy);
    const MATRIX3 rz = _M(cz, sz, 0, -sz, cz, 0, 0, 0, 1);
    return Mat3Multiply(Mat3Multiply(rx, ry), rz);
}

VECTOR3 AnglesFromMatrix(const MATRIX3& m) {
    // Rounding can put the sine just past 1 at a quarter turn about y.
    const double s = std::clamp(m.m13, -1.0, 1.0);
    // Gives whole degrees. In both atan2 calls the common factor cos y cancels out; y itself comes
    // from asin and so lies between -90 and 90.
    return _V(RoundHalfUp(std::atan2(m.m23, m.m33) / RAD), RoundHalfUp(-std::asin(s) / RAD),
              RoundHalfUp(std::atan2(m.m12, m.m11) / RAD));
}

// ---------------------------------------------------------------------------
// Component operations of the page
// ---------------------------------------------------------------------------

void Stowmaster::GetVersionText(char* buffer, int size) const {
    if (!buffer || size <= 0) return;
    std::snprintf(buffer, static_cast<size_t>(std::min(size, 32)), "%s", StowmasterVersionText);
}

void Stowmaster::GetCarrierName(char* buffer, int size) const {
    if (!buffer || size <= 0) return;
    // Emptied first, so that without a carrier the caller gets an empty string and not old buffer
    // contents.
    buffer[0] = '\0';
    if (carrier) oapiGetObjectName(carrier, buffer, std::min(size, 256));
}

// A call adds one record at most, at the end, and returns that one even when a later slot was
// asked for: with one record in use, slot 3 yields slots[1]. A caller that needs a certain slot
// must repeat the call until enough records exist, as StowmasterPageFill does.
PayloadSlot& Stowmaster::EditSlot(int slot) {
    slot = std::clamp(slot, 0, MaxSlots - 1);
    // Because slot is at most MaxSlots - 1, this branch is entered only while recordsInUse is
    // below MaxSlots, so the count cannot pass the limit.
    if (slot >= recordsInUse) {
        slots[recordsInUse] = MakeSlot(false, OwnAttachment);
        return slots[recordsInUse++];
    }
    return slots[slot];
}

// Looks at the attachment points by which the vessel hangs on a parent. One taken point makes it
// unavailable, unless the parent is this carrier and the vessel is the one in the given slot; a
// payload in another slot of the same carrier is therefore not offered.
bool Stowmaster::IsFreeOrInSlot(VESSEL* vessel, int slot) {
    const bool inSlot = slot >= 0 && slot < recordsInUse && slots[slot].vessel == vessel->GetHandle();
    const DWORD count = vessel->AttachmentCount(true);
    for (DWORD k = 0; k < count; ++k) {
        OBJHANDLE parent = vessel->GetAttachmentStatus(vessel->GetAttachmentHandle(true, k));
        if (!parent) continue;
        if (parent == carrier && inSlot) continue;
        return false;
    }
    return true;
}

// Climbs from the vessel through the parent found at its first taken attachment point.
// ListCandidates uses it to leave out a vessel that already carries the carrier, since attaching
// that one would close a loop.
bool Stowmaster::IsAncestorOf(OBJHANDLE candidate, OBJHANDLE vessel, int depth) {
    VESSEL* v = oapiGetVesselInterface(vessel);
    if (!v) return false;
    OBJHANDLE parent = nullptr;
    const DWORD count = v->AttachmentCount(true);
    for (DWORD k = 0; k < count && !parent; ++k)
        parent = v->GetAttachmentStatus(v->GetAttachmentHandle(true, k));
    if (!parent) return false;
    if (parent == candidate) return true;
    // The depth limit ends the climb should the attachments themselves form a ring.
    return depth + 1 <= 50 && IsAncestorOf(candidate, parent, depth + 1);
}

// Returns the place of the slot's own vessel within names, or -1 when it has none in the list. The
// page adds 1 to it for the entry that stands first in its list.
int Stowmaster::ListCandidates(std::vector<std::string>& names, int slot) {
    int current = -1;
    const OBJHANDLE slotVessel = slot >= 0 && slot < recordsInUse ? slots[slot].vessel : nullptr;
    const DWORD count = oapiGetVesselCount();
    for (DWORD k = 0; k < count; ++k) {
        OBJHANDLE h = oapiGetVesselByIndex(static_cast<int>(k));
        if (!h || h == carrier) continue;
        VESSEL* v = oapiGetVesselInterface(h);
        if (!v || !IsFreeOrInSlot(v, slot) || IsAncestorOf(h, carrier, 0)) continue;
        char name[StowmasterNameLength];
        name[0] = '\0';
        oapiGetObjectName(h, name, sizeof name);
        // The size before the append is the index the name is about to get, so this line has to
        // stay ahead of emplace_back.
        if (slotVessel && h == slotVessel) current = static_cast<int>(names.size());
        names.emplace_back(name);
    }
    return current;
}

bool Stowmaster::AssignVessel(const char* name, int slot) {
    if (!name || slot < 0 || slot >= recordsInUse) return false;
    PayloadSlot& record = slots[slot];
    if (record.vessel) {
        char current[StowmasterNameLength + 1] = {};
        oapiGetObjectName(record.vessel, current, sizeof current);
        // Choosing the vessel already in the slot changes nothing and returns false, without
        // letting it go.
        if (SameName(current, name)) return false;
        // The old payload goes before the new name is looked up, so a name that is not found
        // leaves the slot empty.
        if (!ReleaseToOrbit(slot)) return false;
    }
    OBJHANDLE h = oapiGetVesselByName(name);
    if (!h) return false;
    record.mode = OwnAttachment;
    record.vessel = h;
    std::snprintf(record.name, sizeof record.name, "%.255s", name);
    const bool attached = AttachWithOwnAttachment(record);
    // A failed attach must not hide the release just made.
    changed |= attached;
    if (attached) UpdateMass();
    return attached;
}

// Tries the carrier's surface reference, then Earth, then the first body of the system. The result
// can still be null, and the caller has to check it.
OBJHANDLE Stowmaster::GetReferenceBody() {
    VESSEL* c = GetCarrierInterface();
    OBJHANDLE body = c ? c->GetSurfaceRef() : nullptr;
    if (!body) body = oapiGetGbodyByName("Earth");
    if (!body) body = oapiGetGbodyByIndex(0);
    return body;
}

bool Stowmaster::ReleaseToOrbit(int slot) {
    if (slot < 0 || slot >= recordsInUse || !slots[slot].vessel) return false;
    PayloadSlot& record = slots[slot];
    VESSEL* c = GetCarrierInterface();
    if (c) c->DetachChild(record.carrierAttachment, 0.0);
    VESSEL* payload = oapiGetVesselInterface(record.vessel);
    if (!payload) return false;
    // Without any body there is no orbit to put it on; it stays where it was let go.
    if (OBJHANDLE body = GetReferenceBody()) {
        VESSELSTATUS2 vs{};
        // The version tells the host which status layout is passed, so it must be set before
        // GetStatusEx. Version and flag are set again afterwards, so that the later call does not
        // depend on what was filled in.
        vs.version = 2;
        vs.flag = VS_THRUSTRESET;
        payload->GetStatusEx(&vs);
        vs.version = 2;
        vs.flag = VS_THRUSTRESET;
        // Status 0 is free flight; the position and velocity below are then relative to rbody.
        vs.status = 0;
        vs.rbody = body;
        // A circular orbit at 1.1 radii from the centre, with speed sqrt(G M / r) at right angles
        // to the position. For Earth, r is about 7008 km and the speed about 7.5 km/s.
        const double r = 1.1 * oapiGetSize(body);
        const double v = std::sqrt(6.67259e-11 * oapiGetMass(body) / r);
        vs.rpos = _V(r, 0, 0);
        vs.rvel = _V(0, 0, v);
        payload->DefSetStateEx(&vs);
    }
    // Cleared ahead of UpdateMass, which so runs with the slot already empty. The record itself
    // stays in use and keeps its position and angles.
    record.vessel = nullptr;
    UpdateMass();
    changed = true;
    return true;
}

bool Stowmaster::SetPayloadPosition(int slot, double x, double y, double z) {
    if (slot < 0 || slot >= recordsInUse || !slots[slot].vessel) return false;
    // A position that is not a number is refused: the host could not place the payload, and the save would
    // lose it.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
    PayloadSlot& record = slots[slot];
    VECTOR3 p = _V(x, y, z);
    // The page shows two decimals, so the smallest visible change is 0.01. The bound lies just
    // under that, so that rounding in the subtraction does not swallow such a step: 1.00 to 1.01
    // counts, while a smaller difference on all three axes returns false.
    if (std::fabs(p.x - record.position.x) < 0.00999 && std::fabs(p.y - record.position.y) < 0.00999 &&
        std::fabs(p.z - record.position.z) < 0.00999)
        return false;
    bool clamped = false;
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(p[k]) > 999.99) {
            // The largest value whose negative still fits the page's 7 characters. A clamped
            // position is stored and applied all the same; the false returned for it tells the
            // caller that it is not the one asked for.
            p[k] = p[k] > 0 ? 999.99 : -999.99;
            clamped = true;
        }
    }
    record.position = p;
    if (VESSEL* c = GetCarrierInterface())
        c->SetAttachmentParams(record.carrierAttachment, record.position, attachDirection, attachRotation);
    changed = true;
    return !clamped;
}

VECTOR3 Stowmaster::GetPayloadOrientation(int slot) {
    if (slot < 0 || slot >= recordsInUse || !slots[slot].vessel) return _V(0, 0, 0);
    PayloadSlot& record = slots[slot];
    // An x of -500 marks angles not yet worked out. They are then read from the two vessels once
    // and kept, and later calls return the stored ones.
    if (record.angles.x != -500) return record.angles;
    VESSEL* payload = oapiGetVesselInterface(record.vessel);
    VESSEL* c = GetCarrierInterface();
    if (!payload || !c) return _V(0, 0, 0);
    MATRIX3 rc, rp;
    c->GetRotationMatrix(rc);
    payload->GetRotationMatrix(rp);
    // The transposed carrier matrix is its inverse, so the product is the payload's rotation as
    // seen from the carrier.
    record.angles = AnglesFromMatrix(Mat3Multiply(transp(rc), rp));
    return record.angles;
}

bool Stowmaster::SetPayloadOrientation(int slot, const VECTOR3& angles) {
    if (slot < 0 || slot >= recordsInUse || !slots[slot].vessel) return false;
    PayloadSlot& record = slots[slot];
    // The angles are kept as given, while the matrix is built from whole degrees.
    record.angles = angles;
    const VECTOR3 a =
        _V(RoundHalfUp(angles.x) * RAD, RoundHalfUp(angles.y) * RAD, RoundHalfUp(angles.z) * RAD);
    const MATRIX3 r = RotationFromAngles(a);
    // The two attachment directions have to face each other, hence the minus sign. With all angles
    // 0 the matrix is the identity, and the payload's direction is exactly opposite to the
    // carrier's.
    record.direction = tmul(r, -attachDirection);
    record.rotation = tmul(r, attachRotation);
    ApplyPayloadAttachment(record);
    changed = true;
    return true;
}

void Stowmaster::ApplyPayloadAttachment(PayloadSlot& record) {
    VESSEL* payload = record.vessel ? oapiGetVesselInterface(record.vessel) : nullptr;
    if (!payload || !record.payloadAttachment) return;
    VECTOR3 pos, dir, rot;
    // Read for the position alone, which is passed back unchanged; direction and rotation are
    // replaced by the record's.
    payload->GetAttachmentParams(record.payloadAttachment, pos, dir, rot);
    payload->SetAttachmentParams(record.payloadAttachment, pos, record.direction, record.rotation);
}

// ---------------------------------------------------------------------------
// The page
// ---------------------------------------------------------------------------

int ReadSlotNumber(HWND hPage) {
    char text[SlotLimit + 1];
    // An empty field and text that does not start with a number both give 0, which callers take as
    // no slot, since slots count from 1 on the page.
    if (!ReadField(hPage, IdSlot, SlotLimit, text)) return 0;
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

int ReadAngleField(HWND hPage, int control) {
    char text[AngleLimit + 1];
    if (!ReadField(hPage, control, AngleLimit, text)) return 0;
    // A lone minus sign, as while typing, reads as 0. A typed 190 is taken as -170.
    return WrapDegrees(static_cast<int>(std::strtol(text, nullptr, 10)));
}

VECTOR3 ReadAngles(HWND hPage) {
    return _V(ReadAngleField(hPage, IdAngX), ReadAngleField(hPage, IdAngY), ReadAngleField(hPage, IdAngZ));
}

void StowmasterPageFill(HWND hPage, Stowmaster& sm, int k) {
    // k is the number shown, from 1; i is the index into the records, from 0.
    const int i = k - 1;
    std::vector<std::string> names;
    const int current = sm.ListCandidates(names, i);
    SendDlgItemMessageA(hPage, IdVesselList, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessageA(hPage, IdVesselList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(NoneEntry));
    for (const std::string& n : names)
        SendDlgItemMessageA(hPage, IdVesselList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    // With no vessel in the slot, current is -1 and entry 0 is selected; the third candidate has
    // index 2 and is entry 3.
    SendDlgItemMessageA(hPage, IdVesselList, CB_SETCURSEL, static_cast<WPARAM>(current + 1), 0);

    // Records are appended up to the slot shown, so that any slot can be filled at once.
    const int wanted = std::clamp(i, 0, Stowmaster::MaxSlots - 1);
    while (sm.GetRecordsInUse() <= wanted) sm.EditSlot(wanted);
    const PayloadSlot& record = sm.EditSlot(wanted);
    const VECTOR3 position = record.position;

    // The number is written only when it differs. Writing it sends EN_UPDATE, which fills the page
    // again from inside this call; the inner fill finds the number already right, and the nesting
    // ends there.
    if (ReadSlotNumber(hPage) != k) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", k);
        text[SlotLimit] = '\0';
        SetField(hPage, IdSlot, text, SlotLimit);
    } else {
        SendDlgItemMessageA(hPage, IdSlot, EM_LIMITTEXT, SlotLimit, 0);
    }

    const int posIds[3] = {IdPosX, IdPosY, IdPosZ};
    for (int a = 0; a < 3; ++a) {
        char text[64];
        std::snprintf(text, sizeof text, "%3.2f", position[a]);
        text[PositionLimit] = '\0';
        // This too sends EN_UPDATE. The handler formats the stored position in the same way, finds
        // equal text and does nothing, so format and cut must stay the same in both places.
        SetField(hPage, posIds[a], text, PositionLimit);
    }
    const VECTOR3 angles = sm.GetPayloadOrientation(i);
    const int angIds[3] = {IdAngX, IdAngY, IdAngZ};
    for (int a = 0; a < 3; ++a) {
        char text[64];
        std::snprintf(text, sizeof text, "%d", BoundedInt(RoundHalfUp(angles[a])));
        text[AngleLimit] = '\0';
        SetField(hPage, angIds[a], text, AngleLimit);
    }

    // Without a listed vessel in the slot there is nothing to place or turn. The slot's own spin
    // button, kind 0, stays usable.
    const BOOL enable = current != -1;
    for (int id : editIds) EnableWindow(GetDlgItem(hPage, id), enable);
    for (const SpinPair& p : spinPairs)
        if (p.kind != 0) EnableWindow(GetDlgItem(hPage, p.spin), enable);
}

void StowmasterPageInit(HWND hPage, Stowmaster& sm) {
    StowmasterPageFill(hPage, sm, 1);
    char name[256];
    sm.GetCarrierName(name, sizeof name);
    // sizeof counts the fixed text with its terminator, and 255 is the longest name the format
    // lets through, so the title always fits.
    char title[sizeof "Stowmaster ()" + 255];
    std::snprintf(title, sizeof title, "Stowmaster (%.255s)", name);
    SetDlgItemTextA(hPage, IdTitle, title);
    char version[32];
    sm.GetVersionText(version, sizeof version);
    char line[64];
    std::snprintf(line, sizeof line, "ver. %.31s", version);
    SetDlgItemTextA(hPage, IdVersion, line);
}

bool StowmasterPageOnSpin(HWND hPage, const NMUPDOWN* notice) {
    if (!notice) return false;
    const SpinPair* pair = nullptr;
    for (const SpinPair& p : spinPairs)
        if (static_cast<int>(notice->hdr.idFrom) == p.spin) pair = &p;
    if (!pair) return false;
    // A negative delta raises the value and a positive one lowers it; the size of the delta is not
    // used.
    const double step = notice->iDelta < 0 ? pair->step : -pair->step;
    // Position fields have the largest of the three limits, so one buffer serves all kinds.
    char text[PositionLimit + 1];
    switch (pair->kind) {
    case 0:
        // An empty field has no number to step from. The notice still counts as handled.
        if (!ReadField(hPage, pair->field, SlotLimit, text)) return true;
        // No range check here: stepping up from 5 writes 6, and the EN_UPDATE that follows puts
        // the last slot back with a beep.
        WriteCut(hPage, pair->field, SlotLimit, "%d", std::strtol(text, nullptr, 10) + step, true);
        break;
    case 1:
        if (!ReadField(hPage, pair->field, PositionLimit, text)) return true;
        WriteCut(hPage, pair->field, PositionLimit, "%3.2f", ParseDecimal(text) + step, false);
        break;
    default:
        if (!ReadField(hPage, pair->field, AngleLimit, text)) return true;
        // Wrapped before it is written: 175 plus 10 gives 185, shown as -175.
        WriteCut(hPage, pair->field, AngleLimit, "%d",
                 WrapDegrees(static_cast<int>(std::strtol(text, nullptr, 10) + static_cast<long>(step))),
                 true);
        break;
    }
    return true;
}

bool StowmasterPageCommand(HWND hPage, Stowmaster& sm, WPARAM wParam, LPARAM /*lParam*/) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == IDHELP) {
        StowmasterHelp().Open(helpfiles::StowmasterPageTopic);
        return true;
    }
    if (id == IdVesselList) {
        if (code != CBN_SELCHANGE) return false;
        const int k = ReadSlotNumber(hPage);
        if (k <= 0) return true;
        const LRESULT sel = SendDlgItemMessageA(hPage, IdVesselList, CB_GETCURSEL, 0, 0);
        bool ok = true;
        if (sel == 0) {
            ok = sm.ReleaseToOrbit(k - 1);
        } else if (sel > 0) {
            const LRESULT len =
                SendDlgItemMessageA(hPage, IdVesselList, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
            // One more than the length, because CB_GETLBTEXT also writes the terminating zero.
            std::string text(len > 0 ? static_cast<size_t>(len) + 1 : 1, '\0');
            if (len > 0)
                SendDlgItemMessageA(hPage, IdVesselList, CB_GETLBTEXT, static_cast<WPARAM>(sel),
                                    reinterpret_cast<LPARAM>(text.data()));
            ok = sm.AssignVessel(text.c_str(), k - 1);
        }
        if (!ok) Beep();
        // Filled again after success and failure alike, so the list shows what the slot really
        // holds and not what was clicked.
        StowmasterPageFill(hPage, sm, k);
        return true;
    }
    if (code != EN_UPDATE) return false;
    if (id == IdSlot) {
        const int k = ReadSlotNumber(hPage);
        if (k >= 1 && k <= Stowmaster::MaxSlots) {
            StowmasterPageFill(hPage, sm, k);
        } else {
            // An empty field or 0 goes to the first slot, a digit above the last slot to the last
            // one.
            const int fixed = k <= 0 ? 1 : Stowmaster::MaxSlots;
            SetDlgItemTextA(hPage, IdSlot, fixed == 1 ? "1" : "5");
            Beep();
            StowmasterPageFill(hPage, sm, fixed);
        }
        return true;
    }
    const int axis = PositionAxis(id);
    if (axis >= 0) {
        const int k = ReadSlotNumber(hPage);
        char text[PositionLimit + 1];
        if (!ReadField(hPage, id, PositionLimit, text)) return true;
        const double v = ParseDecimal(text);
        VECTOR3 p = sm.EditSlot(k - 1).position;
        // Compared with the text the fill shows (cut to the field): the page's own fill is not typed.
        char shown[64];
        std::snprintf(shown, sizeof shown, "%3.2f", p[axis]);
        shown[PositionLimit] = '\0';
        if (std::strcmp(shown, text) == 0 || v == -10000.0) return true;
        // The other two axes come from the record, not from their fields, so they keep decimals
        // the page does not show.
        p[axis] = v;
        // Also beeps for a clamped position: 1500 is stored as 999.99, and the fill below shows
        // that.
        if (!sm.SetPayloadPosition(k - 1, p.x, p.y, p.z)) Beep();
        StowmasterPageFill(hPage, sm, k);
        return true;
    }
    if (IsAngleField(id)) {
        const int k = ReadSlotNumber(hPage);
        char text[AngleLimit + 1];
        if (!ReadField(hPage, id, AngleLimit, text)) return true;
        const VECTOR3 current = sm.GetPayloadOrientation(k - 1);
        char shown[32];
        std::snprintf(shown, sizeof shown, "%d", BoundedInt(RoundHalfUp(current[AngleAxis(id)])));
        // Equal text means the page's own fill or no change. Going on would write the angles and
        // mark the state as changed just for looking at a slot.
        if (std::strcmp(shown, text) == 0) return true;
        // The three fields are read together, as the orientation is set as a whole.
        if (!sm.SetPayloadOrientation(k - 1, ReadAngles(hPage))) Beep();
        StowmasterPageFill(hPage, sm, k);
        return true;
    }
    return false;
}

INT_PTR StowmasterPageHandle(StowmasterCarrierLookup lookup, HWND hPage, UINT msg, WPARAM wParam,
                             LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        // At this point the vessel's handle arrives in lParam; the later messages have to ask the
        // editor for it.
        if (Stowmaster* sm = PageStowmaster(lookup, reinterpret_cast<OBJHANDLE>(lParam)))
            StowmasterPageInit(hPage, *sm);
        return 0;
    case WM_COMMAND:
        if (Stowmaster* sm = PageStowmaster(lookup, hPage))
            return StowmasterPageCommand(hPage, *sm, wParam, lParam) ? 1 : 0;
        return 0;
    case WM_NOTIFY: {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // The code has to be checked before the cast below: a notice is an NMUPDOWN only when it
        // is UDN_DELTAPOS, while other notices share just the header.
        if (!hdr || hdr->code != static_cast<UINT>(UDN_DELTAPOS)) return 0;
        if (!PageStowmaster(lookup, hPage)) return 0;
        return StowmasterPageOnSpin(hPage, reinterpret_cast<const NMUPDOWN*>(lParam)) ? 1 : 0;
    }
    default:
        return 0;
    }
}

LRESULT AddStowmasterPage(HWND editor, HINSTANCE instance, DLGPROC procedure) {
    return AddEditorPage(editor, StowmasterPageLabel, instance, static_cast<WORD>(StowmasterPageDialog),
                         procedure);
}

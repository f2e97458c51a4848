// Stowmaster's lines in the carrier's scenario block.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <strings.h>

#include "stowmaster/stowmaster.h"
#include "toolkit/line_values.h"
#include "toolkit/scenario_line_reader.h"

namespace {

const char* const KeySlotById = "PL_DESCRIPTION_1";
const char* const KeySlotAtPoint = "PL_DESCRIPTION_2";
// This key is a prefix of the two above it, so ParseScenarioLine must test it after them.
const char* const KeySlot = "PL_DESCRIPTION";
const char* const KeyJettison = "IN_JETTISON";
const char* const KeyTimer = "J_MARKER";

// The value behind a key matched case-insensitively over the key's own length, or null.
const char* ValueOf(const char* line, const char* key) {
    const size_t n = std::strlen(key);
    return strncasecmp(line, key, n) == 0 ? line + n : nullptr;
}

// Payload places written whole: the usual decimals where they read back as the same double, else the fewest
// digits that do, so a reloaded payload sits where it sat.
std::string PlacementText(const char* name, const VECTOR3& p, const VECTOR3& d, const VECTOR3& r) {
    std::string text = name;
    for (const VECTOR3* v : {&p, &d, &r})
        for (double x : {v->x, v->y, v->z}) text += " " + DecimalsOrExact(x, 3);
    return text;
}

// An attachment point lies on its vessel: beyond 10 km from the carrier's origin no payload can sit, so a
// number or a point beyond that counts as missing (the record keeps its fresh values).
constexpr double MaxPlacement = 1e4;

// The jettison timer counts up from 0; a billion seconds is beyond any flight.
constexpr double MaxTimer = 1e9;

// Each number the line holds is read; one it lacks keeps the fresh record's value. A point beyond any vessel
// keeps the record's whole point.
void ReadVector(ScenarioLineReader& in, VECTOR3& v, const char* what, bool point) {
    VECTOR3 read = v;
    const std::pair<double*, const char*> components[] = {{&read.x, " x"}, {&read.y, " y"}, {&read.z, " z"}};
    for (const auto& [field, axis] : components)
        if (!in.Ended()) in.Within(*field, -MaxPlacement, MaxPlacement, (what + std::string(axis)).c_str());
    if (!point || std::sqrt(read.x * read.x + read.y * read.y + read.z * read.z) <= MaxPlacement)
        v = read;
    else
        in.Refuse(what);
}

void ReadPlacement(ScenarioLineReader& in, const char* pointName, VECTOR3& point, VECTOR3& direction,
                   VECTOR3& rotation) {
    ReadVector(in, point, pointName, true);
    ReadVector(in, direction, "payload direction", false);
    ReadVector(in, rotation, "payload rotation", false);
}

class ScenarioWriter : public StowmasterLineWriter {
public:
    explicit ScenarioWriter(FILEHANDLE scn) : scn_(scn) {}
    void WriteString(const char* key, const char* text) override {
        oapiWriteScenario_string(scn_, key, text);
    }

private:
    FILEHANDLE scn_;
};

// The scan formats hold the name and identifier sizes the records keep.
static_assert(StowmasterNameLength == 256 && StowmasterAttachmentIdLength == 8);

// Reads the payload name (at most 256 characters) and gives the text after it; none read: the end of the
// text.
const char* AfterName(const char* value, char* name) {
    int used = 0;
    // %n does not count in sscanf's result, so 1 means that a name was read. The count in used
    // includes the blanks before the name.
    if (std::sscanf(value, "%256s%n", name, &used) != 1) return value + std::strlen(value);
    return value + used;
}

}  // namespace

bool Stowmaster::ParseScenarioLine(const char* line) {
    if (!line) return false;
    const char* value = nullptr;
    int mode = -1;
    if ((value = ValueOf(line, KeySlotById)))
        mode = PayloadAttachmentById;
    else if ((value = ValueOf(line, KeySlotAtPoint)))
        mode = ExplicitChildAttachment;
    else if ((value = ValueOf(line, KeySlot)))
        mode = OwnAttachment;

    char carrierName[StowmasterNameLength] = {};
    if (mode >= 0) {
        if (recordsInUse >= MaxSlots) return true;
        PayloadSlot slot = MakeSlot(mode != OwnAttachment, mode);
        switch (mode) {
        case PayloadAttachmentById:
            std::sscanf(value, "%256s%8s", slot.name, slot.attachmentId);
            break;
        case ExplicitChildAttachment: {
            // Numbers that are not finite or beyond any vessel keep the record's defaults.
            GetCarrierName(carrierName, sizeof carrierName);
            ScenarioLineReader in(carrierName, line, AfterName(value, slot.name));
            ReadPlacement(in, "payload attachment point", slot.payloadAttachPoint, slot.direction,
                          slot.rotation);
            break;
        }
        default: {
            GetCarrierName(carrierName, sizeof carrierName);
            ScenarioLineReader in(carrierName, line, AfterName(value, slot.name));
            ReadPlacement(in, "payload position", slot.position, slot.direction, slot.rotation);
            if (VESSEL* c = GetCarrierInterface())
                slot.carrierAttachment = c->CreateAttachment(false, slot.position, attachDirection,
                                                             attachRotation, StowmasterAttachmentId);
            break;
        }
        }
        slots[recordsInUse++] = slot;
        return true;
    }
    if ((value = ValueOf(line, KeyJettison))) {
        // Any whole number: true when not 0. A number the line lacks counts as 0.
        GetCarrierName(carrierName, sizeof carrierName);
        ScenarioLineReader in(carrierName, line, value);
        jettisonActive = in.IntOr(0, "jettison running") != 0;
        releasedOnce = in.IntOr(0, "released once") != 0;
        return true;
    }
    if ((value = ValueOf(line, KeyTimer))) {
        // Time since the last release: it never runs below 0.
        GetCarrierName(carrierName, sizeof carrierName);
        ScenarioLineReader(carrierName, line, value).Within(jettisonTimer, 0, MaxTimer, "jettison timer");
        return true;
    }
    return false;
}

void Stowmaster::SaveState(FILEHANDLE scn) {
    ScenarioWriter out(scn);
    WriteState(out);
}

void Stowmaster::WriteState(StowmasterLineWriter& out) {
    for (int i = 0; i < recordsInUse; ++i) {
        PayloadSlot& slot = slots[i];
        if (!connected) {
            // The payloads have not been looked up yet: keep every named record as it was read.
            if (!slot.name[0]) continue;
            switch (slot.mode) {
            case PayloadAttachmentById:
                out.WriteString(KeySlotById, slot.attachmentId[0]
                                                 ? LineText("%s %s", slot.name, slot.attachmentId).c_str()
                                                 : slot.name);
                break;
            case ExplicitChildAttachment:
                out.WriteString(
                    KeySlotAtPoint,
                    PlacementText(slot.name, slot.payloadAttachPoint, slot.direction, slot.rotation).c_str());
                break;
            default:
                out.WriteString(
                    KeySlot, PlacementText(slot.name, slot.position, slot.direction, slot.rotation).c_str());
                break;
            }
            continue;
        }
        if (!slot.vessel) continue;
        if (slot.mode != OwnAttachment) ResyncSlot(slot);
        out.WriteString(KeySlot,
                        PlacementText(slot.name, slot.position, slot.direction, slot.rotation).c_str());
    }
    out.WriteString(KeyJettison, LineText("%d %d", jettisonActive ? 1 : 0, releasedOnce ? 1 : 0).c_str());
    // The next release is read on the timer: a reloaded sequence keeps it to the bit.
    out.WriteString(KeyTimer, DecimalsOrExact(jettisonTimer, 6).c_str());
}

// Stowmaster's lines in the carrier's scenario block.
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "stowmaster/stowmaster.h"
#include "toolkit/line_values.h"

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

// Formats without a fixed size: scenario numbers can be arbitrarily long.
template <class... Args>
std::string Format(const char* format, Args... args) {
    // The first pass only measures; the second writes. The arguments are used twice and so must
    // not be changed by the first use.
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return std::string();
    // The extra character takes the terminator and is dropped again by the resize below.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<size_t>(n));
    return text;
}

// Name, position, direction, rotation is the order in which ParseScenarioLine reads the values
// back, so the two must change together.
std::string PlacementText(const char* name, const VECTOR3& p, const VECTOR3& d, const VECTOR3& r) {
    return Format("%s %3.3f %3.3f %3.3f %0.3f %0.3f %0.3f %0.3f %0.3f %0.3f", name, p.x, p.y, p.z, d.x, d.y,
                  d.z, r.x, r.y, r.z);
}

// Passes the lines of WriteState to an open scenario file. It neither opens nor closes the handle.
class ScenarioWriter : public StowmasterLineWriter {
public:
    explicit ScenarioWriter(FILEHANDLE scn) : scn_(scn) {}
    void WriteString(const char* key, const char* text) override {
        oapiWriteScenario_string(scn_, key, text);
    }
    void WriteFloat(const char* key, double value) override { oapiWriteScenario_float(scn_, key, value); }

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

// Returns true when the line has one of these keys, even if its content is then dropped, and false
// to leave the line to the caller.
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

    if (mode >= 0) {
        // With all slots taken, a further payload line is consumed without effect.
        if (recordsInUse >= MaxSlots) return true;
        // Slots that use the payload's attachment get their carrier attachment here, at the
        // general attach point. For the own-attachment mode it has to wait until the position has
        // been read.
        PayloadSlot slot = MakeSlot(mode != OwnAttachment, mode);
        switch (mode) {
        case PayloadAttachmentById:
            // A line with a name alone leaves the identifier at its default. WriteState writes
            // such a line when there is no identifier.
            std::sscanf(value, "%256s%8s", slot.name, slot.attachmentId);
            break;
        case ExplicitChildAttachment: {
            // Numbers that are not finite keep the record's defaults.
            LineValues in(AfterName(value, slot.name));
            in.Doubles(slot.payloadAttachPoint.x, slot.payloadAttachPoint.y, slot.payloadAttachPoint.z,
                       slot.direction.x, slot.direction.y, slot.direction.z, slot.rotation.x, slot.rotation.y,
                       slot.rotation.z);
            break;
        }
        default: {
            LineValues in(AfterName(value, slot.name));
            in.Doubles(slot.position.x, slot.position.y, slot.position.z, slot.direction.x, slot.direction.y,
                       slot.direction.z, slot.rotation.x, slot.rotation.y, slot.rotation.z);
            // Created after the numbers are read, so that the attachment sits at the position from
            // the line.
            if (VESSEL* c = GetCarrierInterface())
                slot.carrierAttachment = c->CreateAttachment(false, slot.position, attachDirection,
                                                             attachRotation, StowmasterAttachmentId);
            break;
        }
        }
        // The record holds just a name so far; ConnectPayloads looks up the vessel in the first
        // PreStep.
        slots[recordsInUse++] = slot;
        return true;
    }
    if ((value = ValueOf(line, KeyJettison))) {
        int active = 0, once = 0;
        LineValues in(value);
        in.Int(active);
        in.Int(once);
        jettisonActive = active != 0;
        releasedOnce = once != 0;
        return true;
    }
    if ((value = ValueOf(line, KeyTimer))) {
        // Together with releasedOnce this lets a running jettison go on after loading with part of
        // its interval already waited.
        LineValues(value).Double(jettisonTimer);
        return true;
    }
    return false;
}

void Stowmaster::SaveState(FILEHANDLE scn) {
    ScenarioWriter out(scn);
    WriteState(out);
}

// Has two forms: before the payloads are connected the records go out in the form they came in,
// afterwards as own-attachment lines.
void Stowmaster::WriteState(StowmasterLineWriter& out) {
    for (int i = 0; i < recordsInUse; ++i) {
        PayloadSlot& slot = slots[i];
        if (!connected) {
            // The payloads have not been looked up yet: keep every named record as it was read.
            if (!slot.name[0]) continue;
            switch (slot.mode) {
            case PayloadAttachmentById:
                // The string from Format is a temporary that lives until the WriteString call
                // returns, so its c_str may be passed on directly.
                out.WriteString(KeySlotById, slot.attachmentId[0]
                                                 ? Format("%s %s", slot.name, slot.attachmentId).c_str()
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
        // Once connected, a record without a vessel is an empty slot and is not saved.
        if (!slot.vessel) continue;
        // Turns the record into one with its own attachment and a measured position, so that a
        // single key suffices below.
        if (slot.mode != OwnAttachment) ResyncSlot(slot);
        out.WriteString(KeySlot,
                        PlacementText(slot.name, slot.position, slot.direction, slot.rotation).c_str());
    }
    // Written even without payloads, so the jettison state is saved in any case.
    out.WriteString(KeyJettison, Format("%d %d", jettisonActive ? 1 : 0, releasedOnce ? 1 : 0).c_str());
    out.WriteFloat(KeyTimer, jettisonTimer);
}

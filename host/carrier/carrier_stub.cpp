// A carrier of the host stand-in (class "LumoraCarrier"): it holds one vessel on its child attachment
// "LUMINORA", releases it with J and takes it back with K (both while it has the focus). Its scenario key
// "CARRY name" names the vessel it holds from post-creation on; the key is saved while the vessel is held.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

#include "hl/hostapi.h"

namespace {
constexpr char AttachmentId[] = "LUMINORA";
constexpr double ReleaseSpeed = 0.2;  // m/s
}  // namespace

class CarrierStub : public VESSEL2 {
public:
    CarrierStub(OBJHANDLE hVessel, int flightmodel) : VESSEL2(hVessel, flightmodel) {}

    void clbkSetClassCaps(FILEHANDLE) override {
        SetSize(10.0);
        SetEmptyMass(8000.0);
        SetPMI(_V(6, 6, 3));
        SetCrossSections(_V(30, 30, 12));
        hold = CreateAttachment(false, _V(0, 0, 3), _V(0, 0, 1), _V(0, 1, 0), AttachmentId);
        AddMesh(oapiLoadMeshGlobal("HostCarrierStub"));
    }

    void clbkLoadStateEx(FILEHANDLE scn, void* status) override {
        char* line = nullptr;
        while (oapiReadScenario_nextline(scn, line)) {
            if (strncasecmp(line, "CARRY", 5) == 0 && (line[5] == ' ' || line[5] == '\t')) {
                const char* p = line + 5;
                while (*p == ' ' || *p == '\t') ++p;
                payload = p;
            } else {
                ParseScenarioLineEx(line, status);
            }
        }
    }

    void clbkSaveState(FILEHANDLE scn) override {
        VESSEL2::clbkSaveState(scn);
        if (GetAttachmentStatus(hold) && !payload.empty())
            oapiWriteScenario_string(scn, "CARRY", payload.c_str());
    }

    void clbkPostCreation() override {
        if (!payload.empty()) Take();
    }

    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override {
        if (!down || (kstate && (KEYMOD_SHIFT(kstate) || KEYMOD_CONTROL(kstate)))) return 0;
        if (key == OAPI_KEY_J) {
            if (DetachChild(hold, ReleaseSpeed))
                hlRecordEvent("carrier-release", (std::string(GetName()) + " " + payload).c_str());
            return 1;
        }
        if (key == OAPI_KEY_K) {
            Take();
            return 1;
        }
        return 0;
    }

private:
    // Attaches the named vessel by its first to-parent attachment "LUMINORA".
    void Take() {
        OBJHANDLE h = oapiGetVesselByName(payload.c_str());
        VESSEL* v = h ? oapiGetVesselInterface(h) : nullptr;
        if (!v) return;
        for (DWORD i = 0; i < v->AttachmentCount(true); ++i) {
            ATTACHMENTHANDLE a = v->GetAttachmentHandle(true, i);
            if (a && std::strcmp(v->GetAttachmentId(a), AttachmentId) == 0) {
                if (AttachChild(h, hold, a))
                    hlRecordEvent("carrier-attach", (std::string(GetName()) + " " + payload).c_str());
                return;
            }
        }
    }

    ATTACHMENTHANDLE hold = nullptr;
    std::string payload;
};

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
    return new (std::nothrow) CarrierStub(hvessel, flightmodel);
}

DLLCLBK void ovcExit(VESSEL* vessel) { delete static_cast<CarrierStub*>(vessel); }

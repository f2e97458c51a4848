// Test module: a launcher element that records every element call it receives in the event log
// ("element-call": "<name> <operation> <code> <value>"), so that tests see what reaches a child or tower.
#include <cstdio>
#include <new>

#include "hl/hostapi.h"
#include "launcher/core/launcher_element.h"

namespace {

void Record(const VESSEL* v, const char* op, int code, const char* value) {
    char text[400];
    std::snprintf(text, sizeof text, "%s %s %d %s", v->GetName(), op, code, value);
    hlRecordEvent("element-call", text);
}

class ElementRecorder : public LauncherElement {
public:
    using LauncherElement::LauncherElement;

    void clbkSetClassCaps(FILEHANDLE) override {
        // The class file may give the parent attachment; otherwise one like the launcher children's.
        if (AttachmentCount(true) == 0)
            CreateAttachment(true, _V(0, 0, 0), _V(0, -1, 0), _V(0, 0, -1), "REC");
    }
    void Command(int code) override { Record(this, "Command", code, ""); }
    void SetText(int code, const char* text) override {
        Record(this, "SetText", code, text ? text : "(null)");
    }
    void SetVector(int code, VECTOR3 v) override {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%g %g %g", v.x, v.y, v.z);
        Record(this, "SetVector", code, buf);
    }
    void SetFlag(int code, bool value) override { Record(this, "SetFlag", code, value ? "1" : "0"); }
    void SetInt(int code, int value) override {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d", value);
        Record(this, "SetInt", code, buf);
    }
    void SetValue(int code, double value) override {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", value);
        Record(this, "SetValue", code, buf);
    }
    double GetValue(int code) override {
        Record(this, "GetValue", code, "");
        return 0.0;
    }
    void OnBeforeDelete() override { Record(this, "OnBeforeDelete", 0, ""); }
};

}  // namespace

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
    return new (std::nothrow) ElementRecorder(hvessel, flightmodel);
}

DLLCLBK void ovcExit(VESSEL* vessel) { delete static_cast<ElementRecorder*>(vessel); }

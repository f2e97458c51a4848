// Test module: records every callback the host makes and acts on lines of its scenario block.
//   R_CREATE name class      at post-creation: create that vessel (run-time creation from a callback)
//   R_DELETE_AT t            in the first post-step at or after t: delete itself
//   R_HOLD name              at post-creation: keep that vessel's handle; every post-step uses it
//   R_COUNT n                a counter, saved back (round trip)
//   R_THROW_AT t             throw from the first pre-step at or after t
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "hl/hostapi.h"

namespace {
// The function-local static is built on first use and shared by every Recorder in the module, so
// entries from several vessels interleave in call order.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}
void Rec(const std::string& s) { Log().push_back(s); }

class Recorder : public VESSEL2 {
public:
    Recorder(OBJHANDLE h, int fm) : VESSEL2(h, fm) { Rec(std::string(GetName()) + " construct"); }
    // Uses the name copied in clbkSetClassCaps instead of asking the host for it during
    // destruction.
    ~Recorder() override { Rec(name_ + " destruct"); }

    void clbkSetClassCaps(FILEHANDLE cfg) override {
        name_ = GetName();
        double size = 0;
        bool hasSize = oapiReadItem_float(cfg, "Size", size);
        // The cast drops the fraction, so a Size of 3.7 is logged as "size 3"; without the item
        // nothing is appended.
        Rec(name_ + " setclasscaps" + (hasSize ? " size " + std::to_string(static_cast<int>(size)) : ""));
    }
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override {
        Rec(name_ + " loadstate");
        char* line;
        while (oapiReadScenario_nextline(scn, line)) {
            char a[256] = {}, b[256] = {};
            double v = 0;
            // The class is read up to the line end, so it may contain blanks. Width 255 leaves
            // room for the terminator in the 256-byte buffers. A keyword whose values don't parse
            // falls through to ParseScenarioLineEx below.
            if (!strncmp(line, "R_CREATE", 8) && sscanf(line + 8, "%255s %255[^\n]", a, b) == 2) {
                createName_ = a;
                createClass_ = b;
            } else if (!strncmp(line, "R_DELETE_AT", 11) && sscanf(line + 11, "%lf", &v) == 1) {
                deleteAt_ = v;
            } else if (!strncmp(line, "R_THROW_AT", 10) && sscanf(line + 10, "%lf", &v) == 1) {
                throwAt_ = v;
            } else if (!strncmp(line, "R_HOLD", 6) && sscanf(line + 6, "%255s", a) == 1) {
                holdName_ = a;
            } else if (!strncmp(line, "R_COUNT", 7) && sscanf(line + 7, "%lf", &v) == 1) {
                count_ = static_cast<int>(v);
            } else {
                ParseScenarioLineEx(line, status);
            }
        }
    }
    void clbkSaveState(FILEHANDLE scn) override {
        VESSEL2::clbkSaveState(scn);
        oapiWriteScenario_int(scn, "R_COUNT", count_);
        if (!holdName_.empty()) oapiWriteScenario_string(scn, "R_HOLD", holdName_.c_str());
        // Negative means no deletion is pending, so the line is written only while the request
        // still stands.
        if (deleteAt_ >= 0) oapiWriteScenario_float(scn, "R_DELETE_AT", deleteAt_);
    }
    void clbkPostCreation() override {
        Rec(name_ + " postcreation");
        if (!holdName_.empty()) held_ = oapiGetVesselByName(holdName_.c_str());
        if (!createName_.empty()) {
            VESSELSTATUS2 vs{};
            // The version tells GetStatusEx which layout to fill, so it is set first. The new
            // vessel then starts from its creator's own state.
            vs.version = 2;
            GetStatusEx(&vs);
            OBJHANDLE h = oapiCreateVesselEx(createName_.c_str(), createClass_.c_str(), &vs);
            Rec(name_ + " created " + createName_ + (h ? " ok" : " none"));
        }
    }
    void clbkFocusChanged(bool get, OBJHANDLE, OBJHANDLE) override {
        Rec(name_ + (get ? " focus on" : " focus off"));
    }
    void clbkPreStep(double t, double dt, double) override {
        char buf[64];
        std::snprintf(buf, sizeof buf, " prestep %.2f", t);
        Rec(name_ + buf);
        if (throwAt_ >= 0 && t >= throwAt_) {
            // Cleared before the throw, so later pre-steps run normally and the exception comes
            // once.
            throwAt_ = -1;
            throw std::runtime_error("recorder throws");
        }
    }
    void clbkPostStep(double t, double dt, double) override {
        char buf[64];
        std::snprintf(buf, sizeof buf, " poststep %.2f", t);
        Rec(name_ + buf);
        ++count_;
        if (held_) {
            // The interface is looked up from the handle at every step, never cached, so the log
            // shows when the held vessel no longer resolves.
            VESSEL* v = oapiGetVesselInterface(held_);
            Rec(name_ + (v ? " held " + std::string(v->GetName()) : " held none"));
        }
        if (deleteAt_ >= 0 && t >= deleteAt_) {
            // Spent before the request, so a refused deletion is not tried again at the next step.
            deleteAt_ = -1;
            const double mass = GetMass();  // the host keeps the record in the object from here on
            bool ok = oapiDeleteVessel(GetHandle());
            // This member function goes on using its object after asking for its deletion. These
            // entries therefore need the host to put off the destructor until the callback has
            // returned.
            Rec(name_ + (ok ? " deleted self" : " delete refused"));
            Rec(name_ + " still here " + GetName());
            Rec(name_ + (GetMass() == mass ? " mass kept" : " mass gone"));
        }
    }
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override {
        Rec(name_ + " key " + std::to_string(key) + (down ? " down" : " up") +
            (KEYMOD_SHIFT(kstate) ? " shift" : ""));
        // A result of 1 marks the key as consumed; only S is, whether it goes down or up.
        return key == OAPI_KEY_S ? 1 : 0;
    }

private:
    std::string name_;
    std::string createName_, createClass_, holdName_;
    // -1 stands for no request. The checks use >= 0, so time 0 is a valid trigger.
    double deleteAt_ = -1, throwAt_ = -1;
    int count_ = 0;
    OBJHANDLE held_ = nullptr;
};
}  // namespace

// The module keeps ownership; the pointer must not be used once the module is unloaded.
DLLCLBK const std::vector<std::string>* hlRecorderLog() { return &Log(); }

DLLCLBK void InitModule(HINSTANCE) { Rec("module InitModule"); }
#ifdef HL_RECORDER_OPC
// The build flag picks which exit callback is exported, and the logged text tells which one the
// host called.
DLLCLBK void opcDLLExit(HINSTANCE) { Rec("module opcDLLExit"); }
#else
DLLCLBK void ExitModule(HINSTANCE) { Rec("module ExitModule"); }
#endif

DLLCLBK VESSEL* ovcInit(OBJHANDLE h, int fm) { return new Recorder(h, fm); }
DLLCLBK void ovcExit(VESSEL* v) { delete static_cast<Recorder*>(v); }

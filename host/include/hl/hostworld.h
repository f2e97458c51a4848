// HostWorld: the C++ test interface of the host stand-in. One HostWorld exists at a time; it owns the whole
// host state (vessels, modules, bodies, dialogs) and a fresh temporary host root.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hl/hostapi.h"

namespace hl {

struct LogEntry {
    double time;        // simulation time
    std::string kind;   // "create", "delete", "refuse-delete", "attach", "detach", "dock", "focus", "warp",
                        // "key", "beep", "help", "dialog-open", "dialog-close", "element-command", "copy",
                        // "config-write", ... (faults: "stale-handle", "unknown-id", "exception", ...)
    std::string text;   // one line, no newline
};

class HostWorld {
public:
    // A fresh temporary root holding a copy of the build's root (Config/, Scenarios/, Meshes/) with Modules/
    // pointing at the build's modules. buildRoot defaults to the root the build assembled.
    HostWorld();
    explicit HostWorld(const std::string& buildRoot);
    ~HostWorld();
    HostWorld(const HostWorld&) = delete;
    HostWorld& operator=(const HostWorld&) = delete;

    const std::string& root() const;
    // Write a file below the root (folders are created), e.g. a class file or a scenario.
    void writeFile(const std::string& relPath, const std::string& text);
    std::string readFile(const std::string& relPath) const;

    // ---- loading and saving ----------------------------------------------------------------------------
    void setBaseStep(double dt);                   // before loading
    bool loadScenario(const std::string& text);    // scenario text; false with lastError() on failure
    bool loadScenarioFile(const std::string& path);  // a path, or a name below Scenarios/
    const std::string& lastError() const;
    std::string saveScenario();                    // the scenario text a save writes now

    // ---- time -----------------------------------------------------------------------------------------
    void step(int n = 1);
    void runUntil(double simt);
    void runFor(double seconds);
    double simTime() const;
    void setPause(bool pause);
    void setTimeAcceleration(double warp);

    // ---- vessels --------------------------------------------------------------------------------------
    OBJHANDLE vessel(const std::string& name) const;   // none when absent
    VESSEL* iface(const std::string& name) const;      // none when absent
    template <class T>
    T* vesselAs(const std::string& name) const { return static_cast<T*>(iface(name)); }

    // ---- input ----------------------------------------------------------------------------------------
    int pressKey(DWORD key, bool shift = false, bool ctrl = false);  // on the focus vessel; the consumed flag
    void setFocus(const std::string& name);
    void setManualLevel(THGROUP_TYPE group, double level, bool applyToFocusGroups = false);
    void setNavmode(const std::string& vessel, int mode, bool on);

    // ---- hooks ----------------------------------------------------------------------------------------
    void refuseDelete(const std::string& vessel, int count = 1);
    void throwOnDelete(const std::string& vessel);
    int deleteAttempts(const std::string& vessel) const;
    void reverseStepOrder();
    void setStepOrder(const std::vector<std::string>& names);
    void seedRandom(uint64_t seed);
    void queueRandom(double value);

    // ---- records --------------------------------------------------------------------------------------
    const std::vector<LogEntry>& events() const;
    const std::vector<LogEntry>& faults() const;
    std::vector<LogEntry> eventsOf(const std::string& kind) const;

    // ---- physics hooks (host-physics) -----------------------------------------------------------------
    // (placement, docking, world variants, airspeed "none", body removal, force records)

    // ---- windows hooks (host-windows) -----------------------------------------------------------------
    // (dialogs, editor, Launchpad, drawing)
};

}  // namespace hl

// HostWorld: the C++ test interface of the host stand-in. One HostWorld exists at a time; it owns the whole
// host state (vessels, modules, bodies, dialogs) and a fresh temporary host root.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hl/hostapi.h"

namespace hl {

struct VisualState;

struct LogEntry {
    double time;       // simulation time
    std::string kind;  // "create", "delete", "refuse-delete", "attach", "detach", "dock", "focus", "warp",
                       // "key", "beep", "help", "dialog-open", "dialog-close", "element-command", "copy",
                       // "config-write", ... (faults: "stale-handle", "unknown-id", "exception", ...)
    std::string text;  // one line, no newline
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
    void setBaseStep(double dt);                     // before loading
    bool loadScenario(const std::string& text);      // scenario text; false with lastError() on failure
    bool loadScenarioFile(const std::string& path);  // a path, or a name below Scenarios/
    const std::string& lastError() const;
    std::string saveScenario();  // the scenario text a save writes now

    // ---- time -----------------------------------------------------------------------------------------
    void step(int n = 1);
    void runUntil(double simt);
    void runFor(double seconds);
    double simTime() const;
    void setPause(bool pause);
    void setTimeAcceleration(double warp);

    // ---- vessels --------------------------------------------------------------------------------------
    OBJHANDLE vessel(const std::string& name) const;  // none when absent
    VESSEL* iface(const std::string& name) const;     // none when absent
    template <class T>
    T* vesselAs(const std::string& name) const {
        return static_cast<T*>(iface(name));
    }

    // ---- input ----------------------------------------------------------------------------------------
    int pressKey(DWORD key, bool shift = false, bool ctrl = false);  // on the focus vessel; the consumed flag
    void setFocus(const std::string& name);
    void setManualLevel(THGROUP_TYPE group, double level, bool applyToFocusGroups = false);
    void setNavmode(const std::string& vessel, int mode, bool on);

    // ---- hooks ----------------------------------------------------------------------------------------
    void refuseDelete(const std::string& vessel, int count = 1);
    void throwOnDelete(const std::string& vessel);
    int deleteAttempts(const std::string& vessel) const;
    // Writing the file below the root (oapiOpenFile for writing, CopyFileA onto it) fails from now on,
    // whatever the process may do with file permissions.
    void refuseWrite(const std::string& relPath);
    void reverseStepOrder();
    void setStepOrder(const std::vector<std::string>& names);
    void seedRandom(uint64_t seed);
    void queueRandom(double value);

    // ---- records --------------------------------------------------------------------------------------
    const std::vector<LogEntry>& events() const;
    const std::vector<LogEntry>& faults() const;
    std::vector<LogEntry> eventsOf(const std::string& kind) const;

    // ---- runtime records and hooks (host-runtime) ------------------------------------------------------
    uint64_t steps() const;
    bool exceptionEscaped() const;  // an exception escaped a module callback (caught and recorded)
    std::vector<std::string> vesselNames() const;                 // alive vessels, creation order
    const VisualState* visuals(const std::string& vessel) const;  // runtime/visuals.h; none when absent
    void openView(const std::string& vessel, int materials);  // oapiObjectVisualPtr gives a visual from now
    void closeView(const std::string& vessel);

    // ---- physics hooks (host-physics) -----------------------------------------------------------------
    // World variant for the next load ("earth", "earth-nosun", "empty"), over the scenario's WORLD;
    // false for an unknown name.
    bool setWorld(const std::string& variant);
    // Removes a body by name during a run: its lookups fail from now on. False when there is none.
    bool removeBody(const std::string& name);
    // Placement (radians). Landed: on the vessel's current touchdown points. Free: position and
    // velocity relative to the reference body (global axes), attitude R (global = R * local) and the
    // angular velocity in the vessel frame. False for an unknown vessel, an attached child or a
    // non-finite value.
    bool placeLanded(const std::string& vessel, double lng, double lat, double hdg);
    bool placeFree(const std::string& vessel, const VECTOR3& pos, const VECTOR3& vel, const MATRIX3& R,
                   const VECTOR3& omega = VECTOR3{0, 0, 0});
    // Docks `vessel` at its port onto `target`'s port, moving `vessel` (0, or the error of Dock).
    int dock(const std::string& vessel, int port, const std::string& target, int targetPort);
    bool undock(const std::string& vessel, int port = -1);     // -1: every port
    void setAirspeedNone(const std::string& vessel, bool on);  // GetShipAirspeedVector reports none

    // AddForce calls, by the step whose integration took them (recorded while on; off at start).
    struct ForceRecord {
        uint64_t step;  // HostWorld::steps() after that step
        double time;    // simulation time at its end
        std::string vessel;
        VECTOR3 force, point;  // vessel frame
        bool applied;          // false for an attached child (its forces act on nothing)
    };
    void recordForces(bool on);
    // Drops the vessel's AddForce calls still waiting for the next integration, as a load starts without
    // them.
    bool dropPendingForces(const std::string& vessel);
    const std::vector<ForceRecord>& forceRecords() const;
    // Calls of airfoil coefficient functions (recorded while on; off at start).
    struct AirfoilCall {
        uint64_t step;
        std::string vessel;
        int airfoil;      // creation index on the vessel
        int orientation;  // 0 vertical lift (angle of attack), 1 horizontal (slip angle)
        double angle, mach, reynolds;
        double cl, cm, cd;  // what the function gave
    };
    void recordAirfoilCalls(bool on);
    const std::vector<AirfoilCall>& airfoilCalls() const;

    // The physical state of a vessel now.
    struct PhysView {
        bool found = false;
        VECTOR3 pos{}, vel{};  // relative to Earth's centre (the global origin without Earth), global axes
        MATRIX3 R{};           // global = R * local
        VECTOR3 omega{};       // vessel frame
        double mass = 0, emptyMass = 0;
        bool landed = false, groundContact = false, attached = false, docked = false;
        std::vector<double> thrusterLevels;    // thruster index order
        std::vector<VECTOR3> thrust;           // of the last integration, vessel frame
        std::vector<double> propellant, flow;  // per tank: kg and kg/s of the last integration
        std::vector<double> dragLevels;        // drag elements, creation order: the level read now
        // Speed relative to the surface (x east, y up, z north) at the last touchdown from flight, taken
        // before the ground contact changed it.
        bool touchedDown = false;
        VECTOR3 touchdownVel{};
    };
    PhysView phys(const std::string& vessel) const;

    // ---- windows hooks (host-windows) -----------------------------------------------------------------
    // Dialog input acts as a person would; each returns false (and logs "input-refused") when the
    // control is missing, disabled or hidden, or does not take that input.
    struct ControlInfo {
        int id = 0;
        std::string kind;  // "static", "edit", "button", "check", "radio", "group", "combo", "list", "updown"
        std::string text;
        bool enabled = false, visible = false;  // visible: the control and every parent
        int check = 0;
        std::string imageModule;  // a button's bitmap: module and resource id ("" and 0 for none)
        int imageId = 0;
        std::vector<std::string> items;
        int selection = -1;
        size_t limit = 0;
        uint32_t style = 0;
    };
    struct BeepRecord {
        double time;
        UINT type;
        std::string dialog;  // "module:template" or page label of the last input
    };
    struct HelpRecord {
        double time;
        std::string file, topic, toc, index;
    };
    HWND findDialog(const std::string& module, int templateId) const;  // open dialog or none
    HWND findPage(const std::string& label) const;                     // open editor page or none
    std::vector<HWND> openDialogs() const;
    std::string dialogCaption(HWND dlg) const;
    bool typeText(HWND dlg, int id, const std::string& text);  // cut at the limit, EN_UPDATE, EN_CHANGE
    bool setText(HWND dlg, int id, const std::string& text);   // as the program would
    bool click(HWND dlg, int id);
    bool check(HWND dlg, int id);  // clicks a box or radio button unless it is checked already
    bool selectItem(HWND dlg, int id, int index);
    bool spin(HWND dlg, int id, bool up);  // up: delta -1, down: +1
    bool pressClose(HWND dlg);             // caption close: IDCANCEL
    bool pressHelp(HWND dlg);              // caption help: IDHELP
    ControlInfo control(HWND dlg, int id) const;
    std::vector<ControlInfo> controls(HWND dlg) const;
    std::vector<BeepRecord> beeps() const;
    std::vector<HelpRecord> helpRequests() const;

    // Scenario editor.
    bool openEditor(const std::string& vessel);     // editor window, then the module's secInit
    std::vector<std::string> editorPages() const;   // labels from AddPage
    HWND openEditorPage(const std::string& label);  // child dialog, WM_INITDIALOG with the vessel's handle
    bool editorDone();                              // "<< Done" to the open page, then it closes
    bool editorHelp();                              // IDHELP to the open page
    void closeEditor();
    void setEditorAnswersGetVessel(bool on);

    // Launchpad.
    std::vector<std::string> launchpadItems() const;  // "Parent/Name"; top-level entries by name alone
    // Opens an item found by name; its modal dialog takes the actions, then gets IDCANCEL if still open.
    bool openLaunchpadItem(const std::string& name, std::vector<std::function<void(HWND)>> actions = {});

    // Drawing.
    struct DrawCall {
        std::string op;    // "text", "rect", "fill", "line", "blt", "stretch", ...
        std::string line;  // the whole record as one text line (as in the .calls.txt file)
        std::string text;
        int x = 0, y = 0;
        COLORREF colour = 0;
        std::string font;
        int fontHeight = 0, fontWeight = 0;
        UINT align = 0;
        int bkMode = 0;
        RECT dst{}, src{};
        DWORD rop = 0;
        std::string bitmapModule;
        int bitmapId = 0;
    };
    struct Image {
        int width = 0, height = 0;
        std::vector<uint8_t> rgb;  // rows top-down, 3 bytes per pixel
        std::vector<DrawCall> calls;
        bool result = false;                      // what clbkDrawHUD returned
        int objectsBefore = 0, objectsAfter = 0;  // live drawing objects around the draw
        COLORREF pixel(int x, int y) const;
        std::vector<std::string> texts() const;
    };
    Image drawHud(int width = 1024, int height = 768);  // the focus vessel's display
    Image drawHud(const std::string& vessel, int width, int height);
    Image dialogSnapshot(HWND dlg) const;
    static bool writePng(const Image& image, const std::string& path);
};

}  // namespace hl

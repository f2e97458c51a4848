// The Launchpad stand-in: a tree of items under the built-in entries, the
// host's LaunchpadItem base bodies, and the modal dialogs items open.

#include <cstring>

#include "runtime/registry.h"
#include "win/editor.h"
#include "win/wm.h"

namespace hlwin {

namespace {

// The name buffer starts zeroed and at most 63 of its 64 bytes are copied, so it stays terminated
// and longer names are cut.
class BuiltinEntry : public LaunchpadItem {
public:
    explicit BuiltinEntry(const char* name) { std::strncpy(name_, name, sizeof name_ - 1); }
    char* Name() override { return name_; }

private:
    char name_[64] = {};
};

// The tree is a flat list in which each node names its parent; a null parent means top level. The
// list does not own its items. The builtin flag keeps the host's own entry from being opened,
// asked to write a configuration or unregistered.
struct Node {
    LaunchpadItem* item;
    LaunchpadItem* parent;
    bool builtin;
};

std::vector<Node>& Nodes() {
    static std::vector<Node> nodes;
    return nodes;
}

// Never deleted, so ~LaunchpadItem, which edits Nodes(), does not run for it at exit, when the
// list may already be destroyed.
BuiltinEntry& VesselConfiguration() {
    static BuiltinEntry* entry = new BuiltinEntry("Vessel configuration");  // lives for the process
    return *entry;
}

// May be called any number of times: it returns as soon as it meets a built-in node. Inserting at
// the front puts the entry first in listings, but shifts the other nodes, so references into the
// list must not be held across this call.
void EnsureBuiltins() {
    for (const Node& n : Nodes())
        if (n.builtin) return;
    Nodes().insert(Nodes().begin(), Node{&VesselConfiguration(), nullptr, true});
}

std::string NameOf(LaunchpadItem* item) {
    const char* n = item ? item->Name() : nullptr;
    return n ? n : "";
}

HWND g_launchpad = nullptr;

// Creates the window on first use and again whenever the stored handle no longer leads to a
// window.
HWND LaunchpadWindow() {
    if (!Find(g_launchpad)) g_launchpad = NewHostWindow(Kind::Launchpad, "Launchpad");
    return g_launchpad;
}

}  // namespace

std::vector<std::string> LaunchpadItemPaths() {
    EnsureBuiltins();
    std::vector<std::string> out;
    for (const Node& n : Nodes()) {
        std::string path = NameOf(n.item);
        // Climbs from the item to the root, putting each parent's name in front, as in "Vessel
        // configuration/Name". A parent that has no node of its own still contributes its name,
        // and then the climb stops.
        for (LaunchpadItem* p = n.parent; p;) {
            path = NameOf(p) + "/" + path;
            LaunchpadItem* next = nullptr;
            for (const Node& m : Nodes())
                if (m.item == p) next = m.parent;
            p = next;
        }
        out.push_back(path);
    }
    return out;
}

// Takes the item's bare name, not the path that LaunchpadItemPaths gives. Returns true once an
// item is found, whatever clbkOpen returns and even if it throws.
bool OpenLaunchpadItem(const std::string& name, std::vector<std::function<void(HWND)>> actions) {
    EnsureBuiltins();
    LaunchpadItem* item = nullptr;
    // The loop does not stop at a match, so of several items with the same name the last one
    // registered is opened.
    for (const Node& n : Nodes())
        if (!n.builtin && NameOf(n.item) == name) item = n.item;
    if (!item) return false;
    hl::Event("launchpad-open", name);
    // Must come before clbkOpen: a modal dialog runs inside that call, so its actions have to be
    // waiting by then.
    QueueModalActions(std::move(actions));
    try {
        item->clbkOpen(LaunchpadWindow());
    } catch (const std::exception& e) {
        hl::ReportException(nullptr, "clbkOpen", e.what());
    } catch (...) {
        hl::ReportException(nullptr, "clbkOpen", "unknown exception");
    }
    TakeModalActions();  // what no modal dialog took
    return true;
}

void WriteLaunchpadConfigs() {
    // Works on a copy, because a callback may register or unregister items and so invalidate
    // iterators into the live list. An exception from one item is reported and the remaining items
    // still get their turn.
    const std::vector<Node> nodes = Nodes();
    for (const Node& n : nodes) {
        if (n.builtin) continue;
        try {
            n.item->clbkWriteConfig();
        } catch (const std::exception& e) {
            hl::ReportException(nullptr, "clbkWriteConfig", e.what());
        } catch (...) {
            hl::ReportException(nullptr, "clbkWriteConfig", "unknown exception");
        }
    }
}

// Only the nodes go; the items belong to whoever registered them.
void ResetLaunchpad() {
    Nodes().clear();
    EnsureBuiltins();
    g_launchpad = nullptr;
}

}  // namespace hlwin

// ---- the host's Launchpad item base and functions ---------------------------

LaunchpadItem::LaunchpadItem() = default;

LaunchpadItem::~LaunchpadItem() {
    // An item deleted while registered must not stay in the tree.
    auto& nodes = hlwin::Nodes();
    // Children move to the top level instead of leaving the tree. A parent pointer left in place
    // would lead NameOf into a destroyed object.
    for (auto& n : nodes)
        if (n.parent == this) n.parent = nullptr;
    std::erase_if(nodes, [this](const hlwin::Node& n) { return n.item == this; });
}

// The static array keeps the returned pointer valid after the call. An item that does not override
// this is listed under an empty name.
char* LaunchpadItem::Name() {
    static char empty[1] = "";
    return empty;
}

char* LaunchpadItem::Description() {
    static char empty[1] = "";
    return empty;
}

// Passes the item itself as the creation parameter, so the dialog procedure can pick it up from
// lParam in WM_INITDIALOG.
INT_PTR LaunchpadItem::OpenDialog(HINSTANCE hInst, HWND hLaunchpad, int resId, DLGPROC pDlg) {
    return DialogBoxParamA(hInst, MAKEINTRESOURCE(resId), hLaunchpad, pDlg, reinterpret_cast<LPARAM>(this));
}

bool LaunchpadItem::clbkOpen(HWND) { return false; }

int LaunchpadItem::clbkWriteConfig() { return 0; }

// Searches only the direct children of the parent, with null for the top level. A null name
// returns the first child found.
LAUNCHPADITEM_HANDLE oapiFindLaunchpadItem(const char* name, LAUNCHPADITEM_HANDLE parent) {
    hlwin::EnsureBuiltins();
    for (const hlwin::Node& n : hlwin::Nodes()) {
        if (n.parent != parent) continue;
        if (!name || hlwin::NameOf(n.item) == name) return n.item;
    }
    return nullptr;
}

// A second registration of the same item is ignored and its first parent stays, so an item has at
// most one node.
void oapiRegisterLaunchpadItem(LaunchpadItem* item, LAUNCHPADITEM_HANDLE parent) {
    if (!item) return;
    hlwin::EnsureBuiltins();
    for (const hlwin::Node& n : hlwin::Nodes())
        if (n.item == item) return;
    hlwin::Nodes().push_back({item, parent, false});
}

// Takes the item off the list without deleting it. The result is true only if the list became
// shorter, so an unknown or built-in item gives false.
bool oapiUnregisterLaunchpadItem(LaunchpadItem* item) {
    auto& nodes = hlwin::Nodes();
    const size_t before = nodes.size();
    std::erase_if(nodes, [item](const hlwin::Node& n) { return !n.builtin && n.item == item; });
    for (auto& n : nodes)
        if (n.parent == item) n.parent = nullptr;
    return nodes.size() != before;
}

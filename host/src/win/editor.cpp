// The scenario-editor stand-in: an editor window per edited vessel, the pages
// its module adds through secInit, and the pages shown as child dialogs.

#include "win/editor.h"

#include <cstring>

#include "runtime/registry.h"
#include "win/wm.h"

namespace hlwin {

namespace {

// One page a module registered, copied out of its ScenarioEditorPage so that the caller's record
// may go away after the call.
struct Page {
    std::string label;
    HINSTANCE instance = nullptr;
    WORD dialogId = 0;
    DLGPROC procedure = nullptr;
};

// The single editor session. Both window fields are plain handles that may outlive their windows,
// so readers pass them through Find before use and treat a miss as closed.
struct Editor {
    HWND window = nullptr;
    OBJHANDLE vessel = nullptr;
    std::vector<Page> pages;
    HWND page = nullptr;
};

Editor g_editor;

constexpr size_t kMaxPages = 8;
constexpr int kDoneButton = 1003;

}  // namespace

void EditorAddPage(const ScenarioEditorPage* page, LRESULT* result) {
    *result = 0;
    // Zero reports a refused page; on success the result is the new page count, so the first page
    // gives 1 and the eighth 8, after which no more are taken.
    if (!page || g_editor.pages.size() >= kMaxPages) return;
    // The record is copied during the call; the label is cut to 31 characters.
    char label[32];
    std::memcpy(label, page->label, 31);
    label[31] = '\0';
    g_editor.pages.push_back({label, page->instance, page->dialogId, page->procedure});
    *result = LRESULT(g_editor.pages.size());
}

bool OpenEditor(OBJHANDLE vessel) {
    // Clearing the old session first leaves the page list empty, so pages added during secInit
    // belong to this vessel alone.
    CloseEditor();
    hl::VesselRec* rec = hl::FindVessel(vessel);
    if (!rec) return false;
    g_editor.window = NewHostWindow(Kind::Editor, "Scenario editor: " + rec->name);
    g_editor.vessel = vessel;
    SetEditedVessel(vessel);
    hl::Event("editor-open", rec->name);
    if (rec->module && rec->module->secInit) {
        HWND w = g_editor.window;
        hl::Guard(rec, "secInit", [&] { rec->module->secInit(w); });
    }
    return true;
}

bool EditorOpen() { return Find(g_editor.window) != nullptr; }

std::vector<std::string> EditorPageLabels() {
    std::vector<std::string> out;
    for (const Page& p : g_editor.pages) out.push_back(p.label);
    return out;
}

HWND OpenPage() { return Find(g_editor.page) ? g_editor.page : nullptr; }

HWND OpenEditorPage(const std::string& label) {
    if (!EditorOpen()) return nullptr;
    const Page* page = nullptr;
    // The scan runs to the end, so with duplicate labels the page added last wins.
    for (const Page& p : g_editor.pages)
        if (p.label == label) page = &p;
    if (!page) return nullptr;
    if (HWND old = OpenPage()) Destroy(old);
    // A copy, because the pointer into the page vector would dangle if the vector grew while the
    // dialog is being created.
    const Page chosen = *page;
    g_editor.page = CreateFromTemplate(chosen.instance, chosen.dialogId, g_editor.window, chosen.procedure,
                                       reinterpret_cast<LPARAM>(g_editor.vessel), false, [&](Window& w) {
                                           w.editorPage = true;
                                           w.pageLabel = chosen.label;
                                           w.visible = true;
                                       });
    return g_editor.page;
}

bool EditorDone() {
    HWND page = OpenPage();
    if (!page) return false;
    if (Window* w = Find(page)) {
        HWND button = GetDlgItem(page, kDoneButton);
        CallProc(*w, WM_COMMAND, MAKEWPARAM(kDoneButton, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    }
    // Destroyed only after the module has handled the button click, which needs the page's
    // controls.
    Destroy(page);
    g_editor.page = nullptr;
    return true;
}

bool EditorHelp() {
    HWND page = OpenPage();
    Window* w = Find(page);
    if (!w) return false;
    CallProc(*w, WM_COMMAND, MAKEWPARAM(IDHELP, BN_CLICKED), 0);
    return true;
}

void CloseEditor() {
    // The page goes before the editor window that is its parent, and the state is cleared last
    // because both lookups read it.
    if (HWND page = OpenPage()) Destroy(page);
    if (Find(g_editor.window)) Destroy(g_editor.window);
    g_editor = Editor{};
    SetEditedVessel(nullptr);
}

// Only forgets the handles; unlike CloseEditor it destroys no window and leaves the edited vessel
// alone.
void ResetEditor() { g_editor = Editor{}; }

}  // namespace hlwin

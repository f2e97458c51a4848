// Window and dialog manager: windows, dialogs from templates, controls and
// their messages, person-like input, the host's dialog functions.

#include "win/wm.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>

#include "hl/hostworld.h"
#include "runtime/registry.h"
#include "win/editor.h"
#include "win/records.h"
#include "win/resources.h"

namespace hlwin {

namespace {

// Numbering starts well above zero, so a null handle lies below the range and Find rejects it like
// any unknown one.
constexpr uintptr_t kFirstHandle = 0x10000;

// Everything the window manager remembers between calls. The alive map owns the windows, byNumber
// only points into it, and Destroy moves ownership on to the graveyard. ResetWindowManager empties
// it all for the next world.
struct State {
    std::map<uintptr_t, std::unique_ptr<Window>> alive;
    // The alive windows by handle number from the first handle of this world's window manager (handles
    // only count up): Find without a search, as a dialog's controls are looked up many times a step.
    std::vector<Window*> byNumber;
    // Slot 0 of byNumber belongs to this handle. The two must change together, or Find would
    // return the wrong window.
    uintptr_t firstHandle = kFirstHandle;
    // Destroyed windows stay allocated until the next world, so that code
    // still running on a window that went away never touches freed memory.
    std::vector<std::unique_ptr<Window>> graveyard;
    // Handles are appended at creation and stay here after Destroy; OpenDialogs filters out the
    // dead ones.
    std::vector<HWND> dialogOrder;
    // Kept as a tag, not a handle, so that a beep can still be attributed after the dialog has
    // gone.
    std::string lastInput;
    // Used once: the next DialogBoxParamA call takes the whole list.
    std::vector<std::function<void(HWND)>> modalActions;
    bool editorAnswers = true;
    OBJHANDLE editedVessel = nullptr;
};

// Built on first use, so it does not depend on the initialization order of other globals.
State& S() {
    static State s;
    return s;
}

// Since it keeps counting across worlds, a handle kept from an earlier world stays below
// firstHandle and can never match a new window.
uintptr_t g_nextHandle = kFirstHandle;  // per process, never reused

// Sets or clears the slot of a handle. With firstHandle 0x10000, handle 0x10003 has n = 3, so the
// vector grows to 4 slots; clearing a slot that was never made needs no growth.
void SetNumbered(HWND h, Window* w) {
    const uintptr_t n = reinterpret_cast<uintptr_t>(h) - S().firstHandle;
    std::vector<Window*>& v = S().byNumber;
    if (n >= v.size()) {
        if (!w) return;
        v.resize(n + 1, nullptr);
    }
    v[n] = w;
}

HWND NewWindow(Kind kind) {
    auto w = std::make_unique<Window>();
    // Room for a few status lines from the start, so that a text set at every step does not grow it then.
    w->text.reserve(256);
    w->handle = reinterpret_cast<HWND>(g_nextHandle++);
    w->kind = kind;
    HWND h = w->handle;
    // The raw pointer is taken before the move. It stays valid afterwards, because moving a
    // unique_ptr does not move the Window itself.
    SetNumbered(h, w.get());
    S().alive[reinterpret_cast<uintptr_t>(h)] = std::move(w);
    return h;
}

// Picks the kind from the class name, compared with case. Any other class is treated as a button,
// and the low four bits of its style tell push buttons, checks, radios and group boxes apart.
Kind KindOf(const HlResControl& c) {
    const std::string cls = c.cls;
    if (cls == "Edit") return Kind::Edit;
    if (cls == "Static") return Kind::Static;
    if (cls == "ComboBox") return Kind::Combo;
    if (cls == "ListBox") return Kind::List;
    if (cls == "msctls_updown32") return Kind::UpDown;
    switch (c.style & 0xF) {
    case 2:
    case 3:
    case 5:
    case 6:
        return Kind::Check;
    case 4:
    case 9:
        return Kind::Radio;
    case 7:
        return Kind::Group;
    default:
        return Kind::Button;
    }
}

// Walks up until a parent is null or no longer alive. Disabling a dialog thus blocks input to its
// controls although their own flags stay true.
bool ChainEnabled(const Window* w) {
    while (w) {
        if (!w->enabled) return false;
        w = Find(w->parent);
    }
    return true;
}

// The first match in child order wins, so of several controls sharing an id only the first can be
// reached.
Window* Control(HWND dlg, int id) {
    Window* d = Find(dlg);
    if (!d) return nullptr;
    for (HWND c : d->children)
        if (Window* w = Find(c); w && w->id == id) return w;
    return nullptr;
}

// Only records the refusal. The dialog itself may be the thing that is missing, so its tag falls
// back to "?".
void Refuse(HWND dlg, int id, const char* why) {
    Window* d = Find(dlg);
    hl::Event("input-refused", (d ? DialogTag(*d) : std::string("?")) + " " + std::to_string(id) + " " + why);
}

// A control usable by a person: present, enabled and shown, in an open dialog.
Window* Usable(HWND dlg, int id) {
    Window* c = Control(dlg, id);
    if (!c) {
        Refuse(dlg, id, "no such control");
        return nullptr;
    }
    // The order of the checks decides the recorded reason: a control both disabled and hidden is
    // reported as "disabled".
    if (!ChainEnabled(c)) {
        Refuse(dlg, id, "disabled");
        return nullptr;
    }
    if (!IsShown(*c)) {
        Refuse(dlg, id, "hidden");
        return nullptr;
    }
    // Set before the caller notifies the dialog, so a beep from inside its handler is attributed
    // to this dialog.
    if (Window* d = Find(dlg)) S().lastInput = DialogTag(*d);
    return c;
}

// WM_COMMAND from a control to its dialog, nesting cut off at 16 per control.
void Notify(Window& ctl, WORD code) {
    Window* parent = Find(ctl.parent);
    // Only dialogs have a procedure to tell; a control under any other parent stays silent.
    if (!parent || parent->kind != Kind::Dialog) return;
    // A handler that sets the text of the same edit on EN_CHANGE gets back here before the first
    // call has returned. The limit turns such endless recursion into a recorded fault.
    if (ctl.notifyDepth >= 16) {
        hl::Fault("notify-nesting", DialogTag(*parent) + " " + std::to_string(ctl.id));
        return;
    }
    ++ctl.notifyDepth;
    CallProc(*parent, WM_COMMAND, MAKEWPARAM(ctl.id, code), reinterpret_cast<LPARAM>(ctl.handle));
    // The handler may have destroyed the dialog. Writing to the control still works, because
    // destroyed windows stay in the graveyard.
    --ctl.notifyDepth;
}

LRESULT CopyText(const std::string& text, WPARAM size, LPARAM buf) {
    return LRESULT(CopyTextTo(text, reinterpret_cast<char*>(buf), size_t(size)));
}

bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The cast matters: tolower is undefined for negative values, which a signed char gives
        // for non-ASCII characters.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// Equal means that neither string sorts before the other, so search and sorted insertion follow
// the same case rule.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && !LessNoCase(a, b) && !LessNoCase(b, a);
}

// Shared handling of combo and list boxes; the message numbers differ.
LRESULT ListMessage(Window& w, bool combo, UINT msg, WPARAM wp, LPARAM lp) {
    // Each operation is mapped to the message number of the box at hand, so that the code below
    // exists once for both kinds.
    const UINT addString = combo ? CB_ADDSTRING : LB_ADDSTRING;
    const UINT insertString = combo ? CB_INSERTSTRING : LB_INSERTSTRING;
    const UINT deleteString = combo ? CB_DELETESTRING : LB_DELETESTRING;
    const UINT reset = combo ? CB_RESETCONTENT : LB_RESETCONTENT;
    const UINT getCount = combo ? CB_GETCOUNT : LB_GETCOUNT;
    const UINT setSel = combo ? CB_SETCURSEL : LB_SETCURSEL;
    const UINT getSel = combo ? CB_GETCURSEL : LB_GETCURSEL;
    const UINT getText = combo ? CB_GETLBTEXT : LB_GETTEXT;
    const UINT getTextLen = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
    const bool sorted = (w.style & (combo ? CBS_SORT : LBS_SORT)) != 0;
    // Equals both CB_ERR and LB_ERR, so one value serves both kinds.
    const LRESULT err = -1;
    const int count = int(w.items.size());
    if (msg == addString) {
        const std::string s = lp ? reinterpret_cast<const char*>(lp) : "";
        size_t at = w.items.size();
        // upper_bound puts a new string after those equal to it, so duplicates keep their order of
        // arrival. Adding "B" to "a", "c" gives index 1.
        if (sorted)
            at = size_t(std::upper_bound(w.items.begin(), w.items.end(), s, LessNoCase) - w.items.begin());
        w.items.insert(w.items.begin() + long(at), s);
        // The selection is an index, so it moves along with its item: with item 1 selected,
        // inserting at 1 makes it 2. No selection (-1) is below every index and stays.
        if (w.selection >= int(at)) ++w.selection;
        return LRESULT(at);
    }
    if (msg == insertString) {
        const int idx = int(intptr_t(wp));
        // An index equal to the count is valid and appends, as does any negative one. The sort
        // style is not applied here.
        if (idx > count) return err;
        const size_t at = idx < 0 ? w.items.size() : size_t(idx);
        w.items.insert(w.items.begin() + long(at), lp ? reinterpret_cast<const char*>(lp) : "");
        if (w.selection >= int(at)) ++w.selection;
        return LRESULT(at);
    }
    if (msg == deleteString) {
        const int idx = int(intptr_t(wp));
        if (idx < 0 || idx >= count) return err;
        w.items.erase(w.items.begin() + idx);
        // Deleting the selected item leaves nothing selected. Deleting an earlier one shifts the
        // index down: selection 3 becomes 2 when item 1 goes.
        if (w.selection == idx)
            w.selection = -1;
        else if (w.selection > idx)
            --w.selection;
        // The result is the number of items left, not the index deleted.
        return LRESULT(w.items.size());
    }
    if (msg == reset) {
        w.items.clear();
        w.selection = -1;
        return 0;
    }
    if (msg == getCount) return count;
    if (msg == setSel) {
        // Set by the program: no notification.
        const int idx = int(intptr_t(wp));
        // An index outside the list, such as -1, is the way to clear the selection, and it still
        // returns the error value.
        if (idx < 0 || idx >= count) {
            w.selection = -1;
            return err;
        }
        w.selection = idx;
        return idx;
    }
    if (msg == getSel) return w.selection < 0 ? err : w.selection;
    if (msg == getTextLen) {
        const int idx = int(intptr_t(wp));
        return idx < 0 || idx >= count ? err : LRESULT(w.items[size_t(idx)].size());
    }
    if (msg == getText) {
        // Copies the whole item and its terminator, as the platform does.
        const int idx = int(intptr_t(wp));
        // The message carries no buffer size, so the caller must provide the length from the
        // get-length message plus one.
        if (idx < 0 || idx >= count || !lp) return err;
        const std::string& s = w.items[size_t(idx)];
        std::memcpy(reinterpret_cast<char*>(lp), s.c_str(), s.size() + 1);
        return LRESULT(s.size());
    }
    if (combo && msg == CB_FINDSTRINGEXACT) {
        const std::string s = lp ? reinterpret_cast<const char*>(lp) : "";
        const int start = int(intptr_t(wp));
        // Starts after the given index and wraps round to end on it: with 3 items and start 1 the
        // order is 2, 0, 1; with start -1 it is 0, 1, 2. An empty list skips the loop, so the
        // remainder is never taken by zero.
        for (int k = 1; k <= count; ++k) {
            const int i = (start < 0 ? k - 1 : start + k) % count;
            if (EqualNoCase(w.items[size_t(i)], s)) return i;
        }
        return err;
    }
    return 0;
}

// Text messages work alike for every control and are answered first; the rest depends on the kind.
// A message that a control does not know returns 0.
LRESULT ControlMessage(Window& w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_SETTEXT:
        w.text = lp ? reinterpret_cast<const char*>(lp) : "";
        if (w.kind == Kind::Edit) {
            // A program set is not cut at the limit and notifies even when unchanged.
            Notify(w, EN_UPDATE);
            Notify(w, EN_CHANGE);
        }
        return TRUE;
    case WM_GETTEXT:
        return CopyText(w.text, wp, lp);
    case WM_GETTEXTLENGTH:
        return LRESULT(w.text.size());
    default:
        break;
    }
    if (w.kind == Kind::Edit) {
        if (msg == EM_LIMITTEXT) {
            // Zero asks for the largest limit. The limit is applied only in TypeText; shortening
            // it does not cut text already present.
            w.limit = wp == 0 ? 0x7FFFFFFE : size_t(wp);
            return 0;
        }
        if (msg == EM_GETLIMITTEXT) return LRESULT(w.limit);
    }
    if (w.kind == Kind::Button || w.kind == Kind::Check || w.kind == Kind::Radio) {
        switch (msg) {
        case BM_GETCHECK:
            return w.check;
        // Stores the state without a notification, unlike a Click.
        case BM_SETCHECK:
            w.check = int(wp);
            return 0;
        case BM_GETIMAGE:
            return reinterpret_cast<LRESULT>(w.image);
        case BM_SETIMAGE: {
            // Only bitmaps are kept; other image types are ignored and return 0.
            if (wp != IMAGE_BITMAP) return 0;
            HBITMAP old = w.image;
            w.image = reinterpret_cast<HBITMAP>(lp);
            // The previous bitmap goes back to the caller, and nothing is deleted here.
            return reinterpret_cast<LRESULT>(old);
        }
        default:
            break;
        }
    }
    if (w.kind == Kind::Combo) return ListMessage(w, true, msg, wp, lp);
    if (w.kind == Kind::List) return ListMessage(w, false, msg, wp, lp);
    return 0;
}

// Collects the radios that exclude each other. A group runs from the nearest control with WS_GROUP
// at or before this one up to the next that has it: with the style on controls 1 and 4, control 2
// gives 1 to 3, of which only the radios are returned.
std::vector<Window*> RadioGroup(Window& ctl) {
    std::vector<Window*> out;
    Window* d = Find(ctl.parent);
    if (!d) return out;
    std::vector<Window*> all;
    for (HWND h : d->children)
        if (Window* c = Find(h)) all.push_back(c);
    auto it = std::find(all.begin(), all.end(), &ctl);
    if (it == all.end()) return out;
    size_t begin = size_t(it - all.begin());
    while (begin > 0 && !(all[begin]->style & WS_GROUP)) --begin;
    size_t end = begin + 1;
    while (end < all.size() && !(all[end]->style & WS_GROUP)) ++end;
    for (size_t i = begin; i < end; ++i)
        if (all[i]->kind == Kind::Radio) out.push_back(all[i]);
    return out;
}

}  // namespace

bool IsShown(const Window& w) {
    const Window* p = &w;
    while (p) {
        if (!p->visible) return false;
        p = Find(p->parent);
    }
    return true;
}

size_t CopyTextTo(const std::string& text, char* out, size_t size) {
    // With no room at all not even a terminator is written. Otherwise the result is terminated:
    // "abcdef" into 4 bytes gives "abc" and returns 3.
    if (!out || size == 0) return 0;
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n;
}

const char* KindName(Kind k) {
    switch (k) {
    case Kind::Dialog:
        return "dialog";
    case Kind::Editor:
        return "editor";
    case Kind::Launchpad:
        return "launchpad";
    case Kind::Static:
        return "static";
    case Kind::Edit:
        return "edit";
    case Kind::Button:
        return "button";
    case Kind::Check:
        return "check";
    case Kind::Radio:
        return "radio";
    case Kind::Group:
        return "group";
    case Kind::Combo:
        return "combo";
    case Kind::List:
        return "list";
    case Kind::UpDown:
        return "updown";
    }
    return "?";
}

Window* Find(HWND h) {
    const uintptr_t n =
        reinterpret_cast<uintptr_t>(h) - S().firstHandle;  // wraps for handles below the first
    const std::vector<Window*>& v = S().byNumber;
    // This one bound check rejects handles below the range as well as those not given out yet. A
    // destroyed window's slot holds null.
    return n < v.size() ? v[n] : nullptr;
}

// The result is a snapshot, so a caller can destroy dialogs while going through it.
std::vector<Window*> OpenDialogs() {
    std::vector<Window*> out;
    for (HWND h : S().dialogOrder)
        if (Window* w = Find(h)) out.push_back(w);
    return out;
}

std::string DialogTag(const Window& dlg) {
    // A page is named by its label; a page without one falls back to module and template id like
    // other dialogs.
    if (dlg.editorPage && !dlg.pageLabel.empty()) return dlg.pageLabel;
    return ModuleName(dlg.instance) + ":" + std::to_string(dlg.id);
}

std::string LastInputDialog() { return S().lastInput; }

void QueueModalActions(std::vector<std::function<void(HWND)>> actions) {
    // Replaces a queue that was not taken yet instead of adding to it.
    S().modalActions = std::move(actions);
}

void SetEditorAnswersGetVessel(bool on) { S().editorAnswers = on; }
OBJHANDLE EditedVessel() { return S().editedVessel; }
void SetEditedVessel(OBJHANDLE v) { S().editedVessel = v; }

// A dialog without a procedure, or one whose procedure throws, answers 0, as for an unhandled
// message. The procedure may destroy its own window, so callers look the handle up again before
// going on.
INT_PTR CallProc(Window& dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (!dlg.proc) return 0;
    try {
        return dlg.proc(dlg.handle, msg, wp, lp);
    } catch (const std::exception& e) {
        hl::ReportException(nullptr, "dialog procedure", e.what());
    } catch (...) {
        hl::ReportException(nullptr, "dialog procedure", "unknown exception");
    }
    return 0;
}

HWND CreateFromTemplate(HINSTANCE inst, int templateId, HWND parent, DLGPROC proc, LPARAM param, bool modal,
                        const std::function<void(Window&)>& beforeInit) {
    // Looked up before any window is made, so that a missing template leaves nothing behind.
    const HlResDialog* t = FindDialogTemplate(inst, templateId);
    if (!t) {
        hl::Fault("unknown-id", "dialog template " + ModuleName(inst) + ":" + std::to_string(templateId));
        return nullptr;
    }
    HWND h = NewWindow(Kind::Dialog);
    // The reference holds while controls are added, since each window has its own allocation and
    // growth of the map or index does not move it.
    Window& d = *Find(h);
    d.id = templateId;
    d.text = t->caption ? t->caption : "";
    d.style = t->style;
    d.exStyle = t->exStyle;
    d.x = t->x;
    d.y = t->y;
    d.cx = t->cx;
    d.cy = t->cy;
    d.visible = (t->style & WS_VISIBLE) != 0;
    d.enabled = (t->style & WS_DISABLED) == 0;
    d.proc = proc;
    d.instance = inst;
    d.parent = parent;
    d.modal = modal;
    d.fontFace = t->fontFace ? t->fontFace : "";
    d.fontSize = t->fontSize;
    for (int i = 0; i < t->controlCount; ++i) {
        const HlResControl& c = t->controls[i];
        HWND ch = NewWindow(KindOf(c));
        Window& w = *Find(ch);
        w.id = c.id;
        w.text = c.text ? c.text : "";
        w.style = c.style;
        w.exStyle = c.exStyle;
        w.x = c.x;
        w.y = c.y;
        w.cx = c.cx;
        w.cy = c.cy;
        w.visible = (c.style & WS_VISIBLE) != 0;
        w.enabled = (c.style & WS_DISABLED) == 0;
        w.parent = h;
        // All controls are linked before WM_INITDIALOG, so the procedure can already find and fill
        // them.
        Find(h)->children.push_back(ch);
    }
    // As a child of its parent, the dialog is destroyed along with it.
    if (Window* p = Find(parent)) p->children.push_back(h);
    S().dialogOrder.push_back(h);
    // Runs before the procedure sees its first message, so what it sets, such as the context of an
    // oapi dialog, is there during WM_INITDIALOG.
    if (beforeInit) beforeInit(*Find(h));
    Window& dd = *Find(h);
    // wParam carries the first control, which on the platform is the one to get the focus. The
    // procedure's answer is not used.
    CallProc(dd, WM_INITDIALOG, dd.children.empty() ? 0 : reinterpret_cast<WPARAM>(dd.children.front()),
             param);
    // The procedure may have closed the dialog during WM_INITDIALOG; the caller then gets null,
    // not a dead handle.
    return Find(h) ? h : nullptr;
}

void Destroy(HWND h) {
    Window* w = Find(h);
    if (!w) return;
    if (w->kind == Kind::Dialog) {
        // A procedure that destroys its window again while handling WM_DESTROY ends here, so the
        // message is sent once.
        if (w->destroying) return;
        w->destroying = true;
        CallProc(*w, WM_DESTROY, 0, 0);
        // Looked up again because the procedure has run in between.
        w = Find(h);
        if (!w) return;
        // Matches the dialogs that log "dialog-open"; others, such as those from
        // CreateDialogParamA, close without an event.
        if (w->viaOapi || w->modal) hl::Event("dialog-close", DialogTag(*w));
    }
    // A copy is needed, since each child removes itself from the children list of this window
    // while the loop runs.
    const std::vector<HWND> kids = w->children;
    for (HWND c : kids) Destroy(c);
    if (Window* p = Find(w->parent)) {
        auto& v = p->children;
        v.erase(std::remove(v.begin(), v.end(), h), v.end());
    }
    auto it = S().alive.find(reinterpret_cast<uintptr_t>(h));
    if (it != S().alive.end()) {
        // From here on Find no longer sees the window, while the object lives on in the graveyard
        // for code that still holds a pointer.
        SetNumbered(h, nullptr);
        S().graveyard.push_back(std::move(it->second));
        S().alive.erase(it);
    }
}

LRESULT Dispatch(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = Find(h);
    if (!w) return 0;  // a window that no longer exists: ignored
    switch (w->kind) {
    case Kind::Dialog:
        // Only editor pages get this answer; for other dialogs the same message goes on to their
        // procedure.
        if (msg == WM_USER && wp == 4 && w->editorPage) {
            // GetVessel: the editor answers for its pages; the page never sees it.
            if (!S().editorAnswers || !lp) return 0;
            *reinterpret_cast<OBJHANDLE*>(lp) = S().editedVessel;
            return 1;
        }
        // Text messages to a dialog are answered here and do not reach its procedure.
        if (msg == WM_SETTEXT) {
            w->text = lp ? reinterpret_cast<const char*>(lp) : "";
            return TRUE;
        }
        if (msg == WM_GETTEXT) return CopyText(w->text, wp, lp);
        if (msg == WM_GETTEXTLENGTH) return LRESULT(w->text.size());
        if (msg == WM_CLOSE) {
            // Unhandled, a dialog's close turns into IDCANCEL, as the platform does.
            if (CallProc(*w, msg, wp, lp)) return 0;
            // The procedure may have destroyed the dialog and still returned 0, so the handle is
            // checked before the cancel is sent.
            if (Window* d = Find(h)) CallProc(*d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return 0;
        }
        return CallProc(*w, msg, wp, lp);
    case Kind::Editor:
        if (msg == WM_USER && wp == 2) {
            LRESULT r = 0;
            // The result comes back through r, which stays 0 if the editor does not set it.
            EditorAddPage(reinterpret_cast<const ScenarioEditorPage*>(lp), &r);
            return r;
        }
        return 0;
    case Kind::Launchpad:
        return 0;
    default:
        return ControlMessage(*w, msg, wp, lp);
    }
}

// Such a window has no parent and is not entered in dialogOrder, so CloseAllDialogs does not reach
// it through OpenDialogs.
HWND NewHostWindow(Kind kind, const std::string& text) {
    HWND h = NewWindow(kind);
    Find(h)->text = text;
    return h;
}

// ---- person-like input ------------------------------------------------------

bool TypeText(HWND dlg, int id, const std::string& text) {
    Window* c = Usable(dlg, id);
    if (!c) return false;
    if (c->kind != Kind::Edit) {
        Refuse(dlg, id, "not an edit");
        return false;
    }
    if (c->style & ES_READONLY) {
        Refuse(dlg, id, "read-only");
        return false;
    }
    // Replaces the whole text and cuts it at the limit, as typing would: "abcde" with a limit of 3
    // leaves "abc".
    c->text = text.substr(0, std::min(text.size(), c->limit));
    Notify(*c, EN_UPDATE);
    // If the EN_UPDATE handler closed the dialog, Notify no longer finds the parent and this does
    // nothing.
    Notify(*c, EN_CHANGE);
    return true;
}

// Skips the checks made for a person: disabled, hidden and read-only controls accept it, a missing
// one gives false without a refusal, and the last input stays as it was.
bool SetTextAsProgram(HWND dlg, int id, const std::string& text) {
    return SetDlgItemTextA(dlg, id, text.c_str()) != 0;
}

bool Click(HWND dlg, int id) {
    Window* c = Usable(dlg, id);
    if (!c) return false;
    switch (c->kind) {
    case Kind::Button:
        break;
    case Kind::Check:
        // Styles 3 and 6 toggle by themselves, any nonzero state going to 0. For 2 and 5 the
        // dialog procedure has to set the check.
        if ((c->style & 0xF) == 3 || (c->style & 0xF) == 6) c->check = c->check ? 0 : 1;
        break;
    case Kind::Radio:
        // Style 9 clears its whole group before setting itself. A radio of style 4 leaves that to
        // the dialog procedure.
        if ((c->style & 0xF) == 9) {
            for (Window* r : RadioGroup(*c)) r->check = 0;
            c->check = 1;
        }
        break;
    default:
        Refuse(dlg, id, "not a button");
        return false;
    }
    // Sent after the state has changed, so the handler reads the new check state.
    Notify(*c, BN_CLICKED);
    return true;
}

bool CheckBox(HWND dlg, int id) {
    Window* c = Control(dlg, id);
    // A box already checked succeeds without a click: no notification, no change of the last
    // input, and no refusal even if it is disabled.
    if (c && (c->kind == Kind::Check || c->kind == Kind::Radio) && c->check) return true;
    return Click(dlg, id);
}

bool SelectItem(HWND dlg, int id, int index) {
    Window* c = Usable(dlg, id);
    if (!c) return false;
    if (c->kind != Kind::Combo && c->kind != Kind::List) {
        Refuse(dlg, id, "not a list");
        return false;
    }
    if (index < 0 || index >= int(c->items.size())) {
        Refuse(dlg, id, "no such item");
        return false;
    }
    c->selection = index;
    // Sent even when the item was already selected, whereas selecting through a message such as
    // CB_SETCURSEL notifies nobody.
    Notify(*c, c->kind == Kind::Combo ? CBN_SELCHANGE : LBN_SELCHANGE);
    return true;
}

bool Spin(HWND dlg, int id, bool up) {
    Window* c = Usable(dlg, id);
    if (!c) return false;
    if (c->kind != Kind::UpDown) {
        Refuse(dlg, id, "not an up-down control");
        return false;
    }
    Window* d = Find(c->parent);
    if (!d) return false;
    // Shares its counter with Notify, so both kinds of notification count towards the same nesting
    // limit.
    if (c->notifyDepth >= 16) {
        hl::Fault("notify-nesting", DialogTag(*d) + " " + std::to_string(id));
        return false;
    }
    NMUPDOWN nm{};
    nm.hdr.hwndFrom = c->handle;
    nm.hdr.idFrom = UINT_PTR(c->id);
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = 0;
    // Up is -1 and down is +1. The control keeps no position of its own, so changing the value is
    // up to the handler.
    nm.iDelta = up ? -1 : 1;
    ++c->notifyDepth;
    // The structure lives on the stack, so the handler must not keep the pointer.
    CallProc(*d, WM_NOTIFY, WPARAM(c->id), reinterpret_cast<LPARAM>(&nm));  // result ignored
    --c->notifyDepth;
    return true;
}

bool PressClose(HWND dlg) {
    Window* d = Find(dlg);
    if (!d || d->kind != Kind::Dialog) return false;
    // Dialogs opened through the oapi call take the button from their flags, the others from the
    // window style.
    const bool has = d->viaOapi ? (d->flags & 2) != 0 : (d->style & WS_SYSMENU) != 0;
    if (!has) {
        Refuse(dlg, IDCANCEL, "no close button");
        return false;
    }
    S().lastInput = DialogTag(*d);
    // Only the command is sent. A procedure that ignores it leaves the dialog open, and the result
    // is still true.
    CallProc(*d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return true;
}

bool PressHelp(HWND dlg) {
    Window* d = Find(dlg);
    if (!d || d->kind != Kind::Dialog) return false;
    // Same split as for the close button, with its own flag bit and the extended style.
    const bool has = d->viaOapi ? (d->flags & 4) != 0 : (d->exStyle & WS_EX_CONTEXTHELP) != 0;
    if (!has) {
        Refuse(dlg, IDHELP, "no help button");
        return false;
    }
    S().lastInput = DialogTag(*d);
    CallProc(*d, WM_COMMAND, MAKEWPARAM(IDHELP, BN_CLICKED), 0);
    return true;
}

void CloseAllDialogs() {
    CloseEditor();
    // Destroying one dialog may take later ones in the list along. Their pointers remain readable
    // in the graveyard, and Destroy ignores handles that are no longer alive.
    for (Window* d : OpenDialogs()) Destroy(d->handle);
}

// Drops the windows without sending WM_DESTROY and frees the graveyard too, so no window code may
// still be running and no Window pointer may be used afterwards.
void ResetWindowManager() {
    State& s = S();
    s.alive.clear();
    s.byNumber.clear();
    s.firstHandle = g_nextHandle;  // windows of the world before are gone: their numbers need no room
    s.graveyard.clear();
    s.dialogOrder.clear();
    s.lastInput.clear();
    s.modalActions.clear();
    s.editorAnswers = true;
    s.editedVessel = nullptr;
}

void ResetWindows() {
    ResetEditor();
    ResetLaunchpad();
    ResetWindowManager();
    ResetGdi();
    ResetRecords();
}

std::vector<std::function<void(HWND)>> TakeModalActions() {
    std::vector<std::function<void(HWND)>> a;
    // The swap leaves the queue empty, so a dialog opened by one of these actions does not run
    // them again.
    a.swap(S().modalActions);
    return a;
}

}  // namespace hlwin

using hlwin::Find;
using hlwin::Kind;
using hlwin::Window;

// ---- USER32 -----------------------------------------------------------------

namespace {
// Only numeric ids are supported; a template given by a string name becomes -1.
int TemplateId(LPCSTR name) { return IS_INTRESOURCE(name) ? int(reinterpret_cast<uintptr_t>(name)) : -1; }
}  // namespace

HWND CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
    return hlwin::CreateFromTemplate(hInstance, TemplateId(lpTemplateName), hWndParent, lpDialogFunc,
                                     dwInitParam, false);
}

INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
    // Taken before the dialog exists, so that another modal dialog opened during WM_INITDIALOG
    // cannot use up these actions.
    std::vector<std::function<void(HWND)>> actions = hlwin::TakeModalActions();
    // Stays usable after the dialog is destroyed, thanks to the graveyard; this is how the result
    // is read at the end.
    Window* made = nullptr;
    HWND h = hlwin::CreateFromTemplate(hInstance, TemplateId(lpTemplateName), hWndParent, lpDialogFunc,
                                       dwInitParam, true, [&](Window& w) {
                                           w.visible = true;
                                           made = &w;
                                           hl::Event("dialog-open", hlwin::DialogTag(w));
                                       });
    // The callback did not run, so no dialog was made. One that ended during WM_INITDIALOG does
    // have it set and returns its result below, although h is null.
    if (!made) return -1;
    // Headless: the queued actions play the user; what they leave open is cancelled.
    for (auto& act : actions) {
        // An earlier action may have ended the dialog; the remaining ones are then dropped.
        if (!Find(h)) break;
        act(h);
    }
    if (Window* w = Find(h)) hlwin::CallProc(*w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // The procedure did not end the dialog on IDCANCEL, so it is removed here with result 0 and
    // the call can return.
    if (Find(h)) {
        made->result = 0;
        hlwin::Destroy(h);
    }
    return made->result;
}

BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    Window* w = Find(hDlg);
    if (!w || w->kind != Kind::Dialog) return FALSE;
    // Stored before Destroy, because DialogBoxParamA reads it from the destroyed window.
    w->result = nResult;
    w->ended = true;
    // The window goes at once, not after the procedure returns, so the handle is already dead for
    // the code after EndDialog.
    hlwin::Destroy(hDlg);
    return TRUE;
}

BOOL DestroyWindow(HWND hWnd) {
    if (!Find(hWnd)) return FALSE;
    hlwin::Destroy(hWnd);
    return TRUE;
}

BOOL IsWindow(HWND hWnd) { return Find(hWnd) ? TRUE : FALSE; }

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return hlwin::Dispatch(hWnd, Msg, wParam, lParam);
}

LRESULT SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    return c ? hlwin::Dispatch(c, Msg, wParam, lParam) : 0;
}

// No message queue: a posted message is delivered at once.
BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!Find(hWnd)) return FALSE;
    hlwin::Dispatch(hWnd, Msg, wParam, lParam);
    return TRUE;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    Window* d = Find(hDlg);
    if (!d) return nullptr;
    // Child dialogs are skipped: their id is a template id and could equal that of a control.
    for (HWND c : d->children)
        if (Window* w = Find(c); w && w->kind != Kind::Dialog && w->id == nIDDlgItem) return c;
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
    Window* w = Find(hWnd);
    return w ? w->id : 0;
}

HWND GetParent(HWND hWnd) {
    Window* w = Find(hWnd);
    return w ? w->parent : nullptr;
}

UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    if (!c) {
        // The buffer is emptied so that a caller ignoring the result does not read old contents.
        if (lpString && cchMax > 0) lpString[0] = '\0';
        return 0;
    }
    return cchMax <= 0 ? 0 : UINT(GetWindowTextA(c, lpString, cchMax));
}

BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    if (!c) return FALSE;
    // Goes through WM_SETTEXT, so setting an edit also notifies its dialog. A null pointer clears
    // the text.
    hlwin::Dispatch(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : ""));
    return TRUE;
}

UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
    char buf[64];
    GetDlgItemTextA(hDlg, nIDDlgItem, buf, sizeof buf);
    char* end = nullptr;
    const char* p = buf;
    while (*p == ' ') ++p;
    long v = std::strtol(p, &end, 10);
    // Without any digits, end stays at p and the translation fails. "-5" is accepted when bSigned
    // is set and otherwise gives 0 with FALSE.
    const bool ok = end != p && (bSigned || v >= 0);
    if (lpTranslated) *lpTranslated = ok ? TRUE : FALSE;
    return ok ? UINT(v) : 0;
}

BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
    // The same bits read two ways: 0xFFFFFFFF is written as "-1" when signed and "4294967295" when
    // not.
    const std::string s = bSigned ? std::to_string(int(uValue)) : std::to_string(uValue);
    return SetDlgItemTextA(hDlg, nIDDlgItem, s.c_str());
}

int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    Window* w = Find(hWnd);
    if (!w || nMaxCount <= 0 || !lpString) {
        if (lpString && nMaxCount > 0) lpString[0] = '\0';
        return 0;
    }
    return int(hlwin::CopyTextTo(w->text, lpString, size_t(nMaxCount)));
}

int GetWindowTextLengthA(HWND hWnd) {
    Window* w = Find(hWnd);
    return w ? int(w->text.size()) : 0;
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    if (!Find(hWnd)) return FALSE;
    hlwin::Dispatch(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : ""));
    return TRUE;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    const bool wasDisabled = !w->enabled;
    w->enabled = bEnable != 0;
    // The result tells the state before the call, not success: TRUE means that the window was
    // disabled.
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) {
    Window* w = Find(hWnd);
    return w && w->enabled ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    const bool was = w->visible;
    // Every command other than SW_HIDE shows the window; sizes and activation are not modelled.
    w->visible = nCmdShow != SW_HIDE;
    return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
    Window* w = Find(hWnd);
    // Takes the parents into account, unlike the result of ShowWindow, which is the window's own
    // earlier flag.
    return w && hlwin::IsShown(*w) ? TRUE : FALSE;
}

// No focus, stacking order or painting is kept; this call and the next three only tell whether the
// window is alive.
HWND SetFocus(HWND hWnd) { return Find(hWnd) ? hWnd : nullptr; }
BOOL SetForegroundWindow(HWND hWnd) { return Find(hWnd) ? TRUE : FALSE; }
BOOL BringWindowToTop(HWND hWnd) { return Find(hWnd) ? TRUE : FALSE; }
BOOL InvalidateRect(HWND hWnd, const RECT*, BOOL) { return Find(hWnd) ? TRUE : FALSE; }

LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    Window* w = Find(hWnd);
    if (!w) return 0;
    // Three indices have storage. For any other, nothing changes and the result is 0, the same as
    // for a slot that held 0.
    LONG_PTR* slot = nIndex == GWLP_USERDATA    ? &w->userData
                     : nIndex == DWLP_USER      ? &w->dlgUser
                     : nIndex == DWLP_MSGRESULT ? &w->msgResult
                                                : nullptr;
    if (!slot) return 0;
    const LONG_PTR old = *slot;
    *slot = dwNewLong;
    return old;
}

LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex) {
    Window* w = Find(hWnd);
    if (!w) return 0;
    if (nIndex == GWLP_USERDATA) return w->userData;
    if (nIndex == DWLP_USER) return w->dlgUser;
    if (nIndex == DWLP_MSGRESULT) return w->msgResult;
    return 0;
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    HWND c = GetDlgItem(hDlg, nIDButton);
    if (!c) return FALSE;
    // Only buttons, checks and radios keep the state, but the result is TRUE for any control
    // found.
    hlwin::Dispatch(c, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    HWND c = GetDlgItem(hDlg, nIDButton);
    return c ? UINT(hlwin::Dispatch(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    Window* d = Find(hDlg);
    if (!d) return FALSE;
    for (HWND h : d->children) {
        Window* c = Find(h);
        // Both ends belong to the range, and controls outside keep their state: 10 to 12 with 11
        // chosen gives 0, 1, 0. Set directly, so the dialog is not notified.
        if (c && c->id >= nIDFirstButton && c->id <= nIDLastButton)
            c->check = c->id == nIDCheckButton ? 1 : 0;
    }
    return TRUE;
}

BOOL MessageBeep(UINT uType) {
    // The beep is attributed to the dialog with the last person-like input, since the call itself
    // names no window.
    hlwin::RecordBeep(uType, hlwin::LastInputDialog());
    return TRUE;
}

int MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    hl::Event("messagebox", std::string(lpCaption ? lpCaption : "") + ": " + (lpText ? lpText : ""));
    // Returns at once and answers OK whichever buttons uType asks for.
    return IDOK;
}

// ---- the host's dialog functions ---------------------------------------------

HWND oapiOpenDialogEx(HINSTANCE hDLLInst, int resourceId, DLGPROC msgProc, DWORD flag, void* context) {
    // A dialog with the same module, template and procedure is reused. Its handle is returned, and
    // the flag and context of the new call are dropped.
    if (!(flag & DLG_ALLOWMULTI)) {
        for (Window* d : hlwin::OpenDialogs())
            if (d->viaOapi && d->instance == hDLLInst && d->id == resourceId && d->proc == msgProc)
                return d->handle;
    }
    return hlwin::CreateFromTemplate(hDLLInst, resourceId, nullptr, msgProc,
                                     reinterpret_cast<LPARAM>(context), false, [&](Window& w) {
                                         w.viaOapi = true;
                                         // PressClose and PressHelp read these flags to see which
                                         // title buttons exist.
                                         w.flags = flag;
                                         w.context = context;
                                         w.visible = true;
                                         hl::Event("dialog-open", hlwin::DialogTag(w));
                                     });
}

bool oapiCloseDialog(HWND hDlg) {
    Window* w = Find(hDlg);
    if (!w || w->kind != Kind::Dialog) return false;
    hlwin::Destroy(hDlg);
    return true;
}

void* oapiGetDialogContext(HWND hDlg) {
    Window* w = Find(hDlg);
    return w ? w->context : nullptr;
}

// Leaves every message unhandled, so a procedure that ends with this call gets the default
// treatment in Dispatch.
INT_PTR oapiDefDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

bool oapiOpenHelp(HELPCONTEXT* hcontext) {
    if (!hcontext) return false;
    hlwin::RecordHelp(hcontext);
    return true;
}

// The Windows stand-in's part of the runner: snapshots and the dlg, editor
// and launchpad script actions.

#include "win/runner_hooks.h"

#include <cstdlib>
#include <fstream>
#include <cctype>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "runtime/paths.h"
#include "runtime/registry.h"
#include "runtime/winhooks.h"
#include "win/editor.h"
#include "win/gdi.h"
#include "win/resources.h"
#include "win/snapshot.h"
#include "win/wm.h"

namespace hlwin {

namespace {

// Joins the words from `from` up to, not including, `to` with single blanks; a `from` past the end
// gives an empty string. It undoes the word splitting for names with blanks: the words "Big and
// Ship" become Big Ship.
std::string Join(const std::vector<std::string>& w, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to && i < w.size(); ++i) {
        if (i > from) s += ' ';
        s += w[i];
    }
    // The length check keeps front() and back() off an empty string and leaves a lone quote mark,
    // which is both first and last character, as it is.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

bool ParseInt(const std::string& s, int& out) {
    // strtol on an empty string stops at the terminator, so without this test "" would pass as 0.
    if (s.empty()) return false;
    char* end = nullptr;
    // Base 0 takes the notation from the prefix: "0x10" is 16 and "010" is 8. Trailing characters,
    // as in "12a", make the parse fail and leave out untouched.
    const long v = std::strtol(s.c_str(), &end, 0);
    if (*end != '\0') return false;
    out = int(v);
    return true;
}

// These words end the target in a dlg line. ApplyDlgAction needs a branch for each: a word known
// only here would ask for a control identifier, do nothing and report success.
bool IsDlgAction(const std::string& w) {
    return w == "type" || w == "click" || w == "check" || w == "select" || w == "spin" || w == "close" ||
           w == "help";
}

// "MODULE:TEMPLATE" or a page label, open now.
HWND FindTarget(const std::string& name) {
    // The last colon counts, so the module part may hold colons itself. When the tail is no
    // number, or no open dialog matches, the whole name is still tried as a page label.
    const size_t colon = name.rfind(':');
    int id = 0;
    if (colon != std::string::npos && ParseInt(name.substr(colon + 1), id)) {
        const std::string module = name.substr(0, colon);
        for (Window* d : OpenDialogs())
            if (d->id == id && ModuleName(d->instance) == module) return d->handle;
    }
    for (Window* d : OpenDialogs())
        if (d->editorPage && d->pageLabel == name) return d->handle;
    return nullptr;
}

// Applies one dlg action to a dialog. Input the dialog refuses is recorded,
// not a script error.
std::string ApplyDlgAction(HWND dlg, const std::vector<std::string>& a, size_t k) {
    // k is the position of the action word; its operands are read relative to it, so the same code
    // serves targets of any length.
    const std::string& act = a[k];
    int id = 0;
    auto needId = [&]() -> bool { return k + 1 < a.size() && ParseInt(a[k + 1], id); };
    if (act == "close") {
        PressClose(dlg);
        return {};
    }
    if (act == "help") {
        PressHelp(dlg);
        return {};
    }
    // close and help are handled above because they take no identifier.
    if (!needId()) return "dlg " + act + ": a control identifier is needed";
    if (act == "type") {
        // Without words after the identifier the text is empty, which is passed on as such and not
        // reported as an error.
        TypeText(dlg, id, Join(a, k + 2, a.size()));
    } else if (act == "click") {
        Click(dlg, id);
    } else if (act == "check") {
        CheckBox(dlg, id);
    } else if (act == "select") {
        int index = 0;
        if (k + 2 >= a.size() || !ParseInt(a[k + 2], index)) return "dlg select: an item index is needed";
        SelectItem(dlg, id, index);
    } else if (act == "spin") {
        if (k + 2 >= a.size() || (a[k + 2] != "up" && a[k + 2] != "down"))
            return "dlg spin: up or down is needed";
        Spin(dlg, id, a[k + 2] == "up");
    }
    return {};
}

// Splits "dlg TARGET ACTION ..." arguments; the target may hold blanks.
bool SplitDlg(const std::vector<std::string>& args, std::string& target, size_t& actionAt) {
    // Starts at 1 so that the target has at least one word. An action word inside a label is
    // passed over while the words before it name no open dialog: in "Flight help page click 5" the
    // split at help fails if no "Flight" is open, and the one at click then finds "Flight help
    // page".
    for (size_t k = 1; k < args.size(); ++k) {
        if (!IsDlgAction(args[k])) continue;
        target = Join(args, 0, k);
        actionAt = k;
        if (FindTarget(target)) return true;
    }
    // No open dialog matched: take the first action word.
    for (size_t k = 1; k < args.size(); ++k)
        if (IsDlgAction(args[k])) {
            // The first loop may have left a later split in both outputs, so they are set again.
            target = Join(args, 0, k);
            actionAt = k;
            return true;
        }
    return false;
}

}  // namespace

std::string ScriptDlg(const std::vector<std::string>& args) {
    std::string target;
    size_t at = 0;
    if (!SplitDlg(args, target, at)) return "dlg: expected a dialog and an action";
    // Looked up again because SplitDlg also succeeds when no split names an open dialog.
    HWND dlg = FindTarget(target);
    if (!dlg) {
        hl::Event("input-refused", target + " not open");
        return {};
    }
    return ApplyDlgAction(dlg, args, at);
}

std::string ScriptEditor(const std::vector<std::string>& args) {
    if (args.empty()) return "editor: expected open, page, done, help or close";
    const std::string& act = args[0];
    if (act == "open") {
        const std::string name = Join(args, 1, args.size());
        hl::VesselRec* v = hl::FindVesselByName(name);
        if (!v) return "editor open: no vessel \"" + name + "\"";
        OpenEditor(v->handle);
        return {};
    }
    if (act == "page") {
        const std::string label = Join(args, 1, args.size());
        // A closed editor is a script error, while a page that cannot be opened is only recorded
        // as refused input.
        if (!EditorOpen()) return "editor page: the editor is not open";
        if (!OpenEditorPage(label)) hl::Event("input-refused", "editor page " + label);
        return {};
    }
    if (act == "done") {
        if (!EditorDone()) hl::Event("input-refused", "editor done: no page open");
        return {};
    }
    if (act == "help") {
        if (!EditorHelp()) hl::Event("input-refused", "editor help: no page open");
        return {};
    }
    if (act == "close") {
        CloseEditor();
        return {};
    }
    return "editor: unknown action \"" + act + "\"";
}

std::string ScriptLaunchpad(const std::string& item, const std::vector<std::vector<std::string>>& dlgLines) {
    std::vector<std::function<void(HWND)>> actions;
    for (const auto& line : dlgLines) {
        // Each closure holds its own copy of the words, so it does not depend on dlgLines. The
        // search begins at word 0, so a bare "close" without a target works here, unlike in
        // ScriptDlg.
        actions.push_back([line](HWND dlg) {
            // The modal dialog is the target whatever the line names.
            for (size_t k = 0; k < line.size(); ++k)
                if (IsDlgAction(line[k])) {
                    ApplyDlgAction(dlg, line, k);
                    return;
                }
        });
    }
    if (!OpenLaunchpadItem(item, std::move(actions))) return "launchpad: no item \"" + item + "\"";
    return {};
}

bool SnapshotHud(int w, int h, const std::string& pngPath, const std::string& callsPath) {
    OBJHANDLE focus = oapiGetFocusObject();
    if (!focus) return false;
    hl::HostWorld::Image img = DrawVesselHud(focus, w, h);
    Surface s;
    s.width = img.width;
    s.height = img.height;
    s.px = std::move(img.rgb);
    // Only the pixels were moved out of img, so its call list and counts can still be read below.
    // The result of this function covers the call list alone, not the PNG.
    WritePngQueued(std::move(s), pngPath);
    std::string text = "objects-before " + std::to_string(img.objectsBefore) + "\n";
    for (const auto& c : img.calls) text += c.line + "\n";
    text += "objects-after " + std::to_string(img.objectsAfter) + "\n";
    return hl::WriteWholeFile(callsPath, text);
}

std::vector<std::string> SnapshotDialogs(const std::string& dir, const std::string& tag) {
    std::vector<std::string> files;
    std::map<std::string, int> seen;
    for (Window* d : OpenDialogs()) {
        std::string base = "dlg_" + ModuleName(d->instance) + "_" + std::to_string(d->id) + "_" + tag;
        // Two open dialogs of one template would otherwise share a path: the first keeps the plain
        // name, the second gets "_2", the third "_3".
        if (int n = ++seen[base]; n > 1) base += "_" + std::to_string(n);
        const std::string path = dir + "/" + base + ".png";
        // Drawn with the file on the PNG worker, from a copy of what it shows now.
        auto picture = std::make_shared<DialogPicture>(CaptureDialog(*d));
        // The shared pointer keeps the picture alive until the last copy of the lambda is gone and
        // makes copying the lambda cheap. path is captured by value, so it can still be listed
        // after draw is moved away.
        auto draw = [picture, path](int threads) { return WritePng(RenderDialog(*picture), path, threads); };
        if (QueueWork(std::move(draw), path)) files.push_back(path);
    }
    return files;
}

namespace {

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// consumed tells the caller how many of the following lines were used up here; it stays 0 except
// for launchpad. Refused input leaves err empty and so counts as success.
bool RunnerAction(const std::string& action, const std::vector<std::string>& args,
                  const std::vector<std::string>& following, size_t& consumed, std::string& err) {
    consumed = 0;
    if (action == "dlg") {
        err = ScriptDlg(args);
    } else if (action == "editor") {
        err = ScriptEditor(args);
    } else if (action == "launchpad") {
        // The modal dialog takes the dlg lines that follow with the same time.
        std::vector<std::vector<std::string>> lines;
        for (const std::string& raw : following) {
            std::vector<std::string> w = Words(raw);
            // Drops a leading time: "12.5 dlg X click 1" ends up as X click 1. The time is not
            // compared, so following must hold only lines of the same time. The cast is needed
            // because isdigit is undefined for negative char values.
            if (!w.empty() && (std::isdigit(static_cast<unsigned char>(w[0][0])) || w[0][0] == '.'))
                w.erase(w.begin());
            // The first blank or other line ends the run, so consumed counts an unbroken block
            // from the start of following. Emptiness is tested again since a line may hold nothing
            // but a time.
            if (w.empty() || w[0] != "dlg") break;
            w.erase(w.begin());
            lines.push_back(std::move(w));
            ++consumed;
        }
        err = ScriptLaunchpad(Join(args, 0, args.size()), lines);
    } else {
        err = "unknown action \"" + action + "\"";
    }
    return err.empty();
}

std::string HudSnapshot(const std::string& outDir, const std::string& tag, int width, int height) {
    // Tested here first because SnapshotHud returns false both for a missing focus vessel and for
    // a failed write, and only the latter is to be reported.
    if (!oapiGetFocusObject()) return {};  // nothing to draw
    const std::string calls = outDir + "/hud_" + tag + ".calls.txt";
    // Returns the path that could not be written, or an empty string on success.
    return SnapshotHud(width, height, outDir + "/hud_" + tag + ".png", calls) ? std::string() : calls;
}

void DialogSnapshots(const std::string& outDir, const std::string& tag) { SnapshotDialogs(outDir, tag); }

// The runtime calls the stand-in through these.
struct Install {
    Install() {
        hl::WinHooks& h = hl::winHooks();
        h.closeAllDialogs = &CloseAllDialogs;
        h.writeLaunchpadConfig = &WriteLaunchpadConfigs;
        h.worldEnded = &ResetWindows;
        h.runnerAction = &RunnerAction;
        h.hudSnapshot = &HudSnapshot;
        h.dialogSnapshots = &DialogSnapshots;
    }
};
// Constructing this object during static initialization fills the hooks; nothing else here refers
// to it, so removing it would leave them unset.
const Install g_install;

}  // namespace

}  // namespace hlwin

// What the runtime and the runner call in the Windows stand-in: world start
// and end, snapshots and the dlg / editor / launchpad script actions. They are
// also installed into the runtime's call-outs (runtime/winhooks.h).
// Events go to the runtime's event log with the kinds "beep", "help",
// "dialog-open", "dialog-close", "messagebox", "input-refused", "copy",
// "launchpad-open", "editor-open"; faults "stale-window", "notify-nesting",
// "gdi-delete-selected", "unknown-id".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hl/hostapi.h"

namespace hlwin {

// At world start (StartWorld): forgets every window, dialog, editor, Launchpad item, drawing object and
// record: a new world starts clean.
void ResetWindows();

// End of run, before the vessels go: WM_DESTROY to every open dialog, then
// the dialogs are destroyed.
void CloseAllDialogs();

// End of run, after the vessels: clbkWriteConfig of every registered item.
void WriteLaunchpadConfigs();

// Draws the focus vessel's head-up display at w x h and writes the PNG and
// its call list (one call per line, between the counts of live drawing
// objects before and after the draw). False when there is no focus vessel or
// the call list cannot be written.
bool SnapshotHud(int w, int h, const std::string& pngPath, const std::string& callsPath);

// Writes a PNG of every open dialog into dir as dlg_<module>_<template>_<tag>.png
// (pages: dlg_<module>_<template>_<tag>.png as well). Returns the files written.
std::vector<std::string> SnapshotDialogs(const std::string& dir, const std::string& tag);

// Script actions. args are the words after the action name. An empty result
// means success; otherwise it is the script error.
//   dlg MODULE:TEMPLATE|LABEL type ID TEXT... | click ID | check ID | select ID INDEX |
//       spin ID up|down | close | help
//   editor open VESSEL | page LABEL | done | help | close
std::string ScriptDlg(const std::vector<std::string>& args);
std::string ScriptEditor(const std::vector<std::string>& args);
// launchpad ITEM: opens the item; its modal dialog takes the dlg actions in
// dlgLines (the words after "dlg" of the lines that follow with the same
// time; their target is the modal dialog whatever they name), then gets
// IDCANCEL if still open. A dialog or page that is not open is recorded as
// "input-refused", not a script error.
std::string ScriptLaunchpad(const std::string& item, const std::vector<std::vector<std::string>>& dlgLines);

}  // namespace hlwin

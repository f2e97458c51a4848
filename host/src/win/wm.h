// Window and dialog manager of the Windows stand-in (internal).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hl/hostapi.h"

namespace hlwin {

enum class Kind { Dialog, Editor, Launchpad, Static, Edit, Button, Check, Radio, Group, Combo, List, UpDown };

const char* KindName(Kind k);

struct Window {
    HWND handle = nullptr;
    Kind kind = Kind::Static;
    int id = 0;  // control identifier; template id for dialogs
    std::string text;
    uint32_t style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units, relative to the parent
    bool enabled = true, visible = true;
    int check = 0;
    size_t limit = 30000;
    HBITMAP image = nullptr;
    std::vector<std::string> items;
    int selection = -1;
    LONG_PTR userData = 0, dlgUser = 0, msgResult = 0;
    HWND parent = nullptr;
    std::vector<HWND> children;  // template order
    int notifyDepth = 0;

    // Dialogs.
    DLGPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    void* context = nullptr;
    DWORD flags = 0;  // oapiOpenDialogEx flags
    bool modal = false, ended = false, viaOapi = false, destroying = false;
    INT_PTR result = 0;
    std::string fontFace;
    int fontSize = 8;
    // Scenario-editor page: the vessel it edits and its label.
    bool editorPage = false;
    std::string pageLabel;
};

// Alive windows only; null for destroyed or unknown handles.
Window* Find(HWND h);
// The window and every parent shown.
bool IsShown(const Window& w);
// Copies at most size - 1 characters and the terminator; returns the count.
size_t CopyTextTo(const std::string& text, char* out, size_t size);
// SendMessageA: the dialog procedure or the control's own handling.
LRESULT Dispatch(HWND h, UINT msg, WPARAM wp, LPARAM lp);
// A host window (editor, Launchpad) without template.
HWND NewHostWindow(Kind kind, const std::string& text);
std::vector<std::function<void(HWND)>> TakeModalActions();

// Every open dialog (modeless, modal and pages), in creation order.
std::vector<Window*> OpenDialogs();

// Creates a dialog from a module template; sends WM_INITDIALOG with param.
// Null when the template is missing (recorded as a fault).
HWND CreateFromTemplate(HINSTANCE inst, int templateId, HWND parent, DLGPROC proc, LPARAM param, bool modal,
                        const std::function<void(Window&)>& beforeInit = {});
// WM_DESTROY, then the window and its children go.
void Destroy(HWND h);

// Calls the dialog procedure (exceptions are caught at this boundary).
INT_PTR CallProc(Window& dlg, UINT msg, WPARAM wp, LPARAM lp);

// Person-like input. Each returns false (and records "input-refused") when the
// control is missing, disabled or hidden, or does not take that input.
bool TypeText(HWND dlg, int id, const std::string& text);
bool SetTextAsProgram(HWND dlg, int id, const std::string& text);
bool Click(HWND dlg, int id);
bool CheckBox(HWND dlg, int id);  // clicks a box only if it is not checked
bool SelectItem(HWND dlg, int id, int index);
bool Spin(HWND dlg, int id, bool up);
bool PressClose(HWND dlg);
bool PressHelp(HWND dlg);

// The dialog that had the last input (for beeps): "module:template" or the page label.
std::string DialogTag(const Window& dlg);
std::string LastInputDialog();

// Modal dialogs opened from here on take these actions, then are cancelled.
void QueueModalActions(std::vector<std::function<void(HWND)>> actions);

// Editor hooks answered by the window manager.
void SetEditorAnswersGetVessel(bool on);
OBJHANDLE EditedVessel();
void SetEditedVessel(OBJHANDLE v);
void EditorAddPage(const ScenarioEditorPage* page, LRESULT* result);

void ResetWindowManager();
void ResetEditor();
void ResetLaunchpad();
void ResetGdi();

}  // namespace hlwin

// HostWorld's dialog, editor, Launchpad and drawing hooks.

#include <algorithm>

#include "hl/hostworld.h"
#include "win/editor.h"
#include "win/gdi.h"
#include "win/records.h"
#include "win/resources.h"
#include "win/snapshot.h"
#include "win/wm.h"

namespace hl {

namespace {

// Copies a window's state into a plain record, so the caller keeps no reference to the live
// Window. control() and controls() both fill their results here, so a field added to ControlInfo
// needs a line here to reach either.
HostWorld::ControlInfo Info(const hlwin::Window& c) {
    HostWorld::ControlInfo i;
    i.id = c.id;
    i.kind = hlwin::KindName(c.kind);
    i.text = c.text;
    i.enabled = c.enabled;
    i.visible = hlwin::IsShown(c);
    i.check = c.check;
    // Called only for the two out-parameters; the returned surface is ignored. A control without
    // an image keeps the default module and id.
    if (c.image) hlwin::BitmapSurface(c.image, &i.imageModule, &i.imageId);
    i.items = c.items;
    i.selection = c.selection;
    i.limit = c.limit;
    i.style = c.style;
    return i;
}

// Brings both surface kinds to three bytes per pixel, the layout that Image::pixel and writePng
// expect. The list of drawing calls is not filled, as a surface does not carry one.
HostWorld::Image ToImage(const hlwin::Surface& s) {
    HostWorld::Image img;
    img.width = s.width;
    img.height = s.height;
    if (!s.mono) {
        img.rgb = s.px;
    } else {
        // One mono byte becomes three equal ones: pixel 5 fills rgb[15] to rgb[17], with 255 if
        // its byte is non-zero and 0 otherwise.
        img.rgb.resize(s.px.size() * 3);
        for (size_t i = 0; i < s.px.size(); ++i)
            img.rgb[i * 3] = img.rgb[i * 3 + 1] = img.rgb[i * 3 + 2] = s.px[i] ? 255 : 0;
    }
    return img;
}

}  // namespace

// Outside the image the answer is 0, the same value as a black pixel, so a caller that must tell
// them apart has to check the bounds itself.
COLORREF HostWorld::Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    // Rows are stored top-down without padding: in an image 10 wide, pixel (3, 2) starts at (2 *
    // 10 + 3) * 3 = 69. The casts keep the product out of int range limits.
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return RGB(rgb[i], rgb[i + 1], rgb[i + 2]);
}

std::vector<std::string> HostWorld::Image::texts() const {
    std::vector<std::string> out;
    for (const DrawCall& c : calls)
        if (c.op == "text") out.push_back(c.text);
    return out;
}

// Both the template id and the module name must match, since different modules may use the same
// id. With several copies open, the first in OpenDialogs order is returned.
HWND HostWorld::findDialog(const std::string& module, int templateId) const {
    for (hlwin::Window* d : hlwin::OpenDialogs())
        if (d->id == templateId && hlwin::ModuleName(d->instance) == module) return d->handle;
    return nullptr;
}

// Labels are compared only on windows flagged as editor pages, so an ordinary dialog is not
// returned even if its label matches.
HWND HostWorld::findPage(const std::string& label) const {
    for (hlwin::Window* d : hlwin::OpenDialogs())
        if (d->editorPage && d->pageLabel == label) return d->handle;
    return nullptr;
}

std::vector<HWND> HostWorld::openDialogs() const {
    std::vector<HWND> out;
    for (hlwin::Window* d : hlwin::OpenDialogs()) out.push_back(d->handle);
    return out;
}

// An unknown handle and a dialog without a caption both give an empty string.
std::string HostWorld::dialogCaption(HWND dlg) const {
    hlwin::Window* d = hlwin::Find(dlg);
    return d ? d->text : std::string();
}

bool HostWorld::typeText(HWND dlg, int id, const std::string& text) { return hlwin::TypeText(dlg, id, text); }
bool HostWorld::setText(HWND dlg, int id, const std::string& text) {
    return hlwin::SetTextAsProgram(dlg, id, text);
}
bool HostWorld::click(HWND dlg, int id) { return hlwin::Click(dlg, id); }
bool HostWorld::check(HWND dlg, int id) { return hlwin::CheckBox(dlg, id); }
bool HostWorld::selectItem(HWND dlg, int id, int index) { return hlwin::SelectItem(dlg, id, index); }
bool HostWorld::spin(HWND dlg, int id, bool up) { return hlwin::Spin(dlg, id, up); }
bool HostWorld::pressClose(HWND dlg) { return hlwin::PressClose(dlg); }
bool HostWorld::pressHelp(HWND dlg) { return hlwin::PressHelp(dlg); }

// If no such control is found, the result is a default ControlInfo and not an error.
HostWorld::ControlInfo HostWorld::control(HWND dlg, int id) const {
    HWND c = GetDlgItem(dlg, id);
    hlwin::Window* w = hlwin::Find(c);
    return w ? Info(*w) : ControlInfo{};
}

std::vector<HostWorld::ControlInfo> HostWorld::controls(HWND dlg) const {
    std::vector<ControlInfo> out;
    hlwin::Window* d = hlwin::Find(dlg);
    if (!d) return out;
    // The children are handles, not pointers, so each is looked up again and skipped if its window
    // is gone. Nested dialogs are left out, and their own controls are not descended into.
    for (HWND h : d->children)
        if (hlwin::Window* c = hlwin::Find(h); c && c->kind != hlwin::Kind::Dialog) out.push_back(Info(*c));
    return out;
}

std::vector<HostWorld::BeepRecord> HostWorld::beeps() const { return hlwin::Beeps(); }
std::vector<HostWorld::HelpRecord> HostWorld::helpRequests() const { return hlwin::HelpRequests(); }

bool HostWorld::openEditor(const std::string& name) {
    OBJHANDLE v = vessel(name);
    // The null test comes first, so OpenEditor is not called for a name that matches no vessel.
    return v && hlwin::OpenEditor(v);
}
std::vector<std::string> HostWorld::editorPages() const { return hlwin::EditorPageLabels(); }
HWND HostWorld::openEditorPage(const std::string& label) { return hlwin::OpenEditorPage(label); }
bool HostWorld::editorDone() { return hlwin::EditorDone(); }
bool HostWorld::editorHelp() { return hlwin::EditorHelp(); }
void HostWorld::closeEditor() { hlwin::CloseEditor(); }
void HostWorld::setEditorAnswersGetVessel(bool on) { hlwin::SetEditorAnswersGetVessel(on); }

std::vector<std::string> HostWorld::launchpadItems() const { return hlwin::LaunchpadItemPaths(); }
bool HostWorld::openLaunchpadItem(const std::string& name, std::vector<std::function<void(HWND)>> actions) {
    return hlwin::OpenLaunchpadItem(name, std::move(actions));
}

HostWorld::Image HostWorld::drawHud(int width, int height) {
    return hlwin::DrawVesselHud(oapiGetFocusObject(), width, height);
}

HostWorld::Image HostWorld::drawHud(const std::string& name, int width, int height) {
    return hlwin::DrawVesselHud(vessel(name), width, height);
}

// Renders the dialog as it stands at the time of the call. An unknown handle gives an empty 0 x 0
// image, for which pixel() returns 0 everywhere.
HostWorld::Image HostWorld::dialogSnapshot(HWND dlg) const {
    hlwin::Window* d = hlwin::Find(dlg);
    if (!d) return Image{};
    return ToImage(hlwin::RenderDialog(*d));
}

bool HostWorld::writePng(const Image& image, const std::string& path) {
    hlwin::Surface s;
    s.width = image.width;
    s.height = image.height;
    s.px = image.rgb;
    // Refuses pixel data that does not fit the stated size before the encoder sees it: a 4 x 2
    // image must hold exactly 24 bytes.
    if (s.px.size() != size_t(s.width) * size_t(s.height) * 3) return false;
    return hlwin::WritePng(s, path);
}

}  // namespace hl

// Pictures of open dialogs (internal).
#pragma once

#include "win/gdi.h"
#include "win/wm.h"

#include <utility>
#include <vector>

namespace hlwin {

// What the picture of a dialog is drawn from, copied from the windows so that it can be drawn anywhere
// later: the dialog, its shown controls in template order and the bitmaps of their images.
struct DialogPicture {
    Window dlg;
    std::vector<Window> controls;
    std::vector<std::pair<HBITMAP, Surface>> bitmaps;
};
DialogPicture CaptureDialog(const Window& dlg);
Surface RenderDialog(const DialogPicture& p);  // touches no window, bitmap or other shared state but text
Surface RenderDialog(const Window& dlg);       // both at once

}  // namespace hlwin

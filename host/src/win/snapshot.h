// Pictures of open dialogs (internal).
#pragma once

#include "win/gdi.h"
#include "win/wm.h"

namespace hlwin {

Surface RenderDialog(const Window& dlg);

}  // namespace hlwin

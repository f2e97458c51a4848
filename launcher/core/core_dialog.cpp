// Controls dialog.
#include "core_stage.h"

void CoreStage::OnBeforeDelete() {
    if (controlsDialog) {
        HWND dlg = controlsDialog;
        controlsDialog = nullptr;
        oapiCloseDialog(dlg);
    }
}

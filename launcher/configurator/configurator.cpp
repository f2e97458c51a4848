/*
 * Adds an entry to the host's launchpad whose dialog chooses the mesh quality of the launcher.
 * InitModule registers the one item, clbkOpen opens the dialog, and ConfigDlgProc hands its
 * messages to that item: LoadSettings fills the buttons and OK runs ApplySettings. The choice is
 * first written to the configuration file and read back, and only then are the start-complex
 * meshes copied to match.
 */
#include "launcher/configurator/configurator.h"

#include <cstdio>

namespace {

// Set in InitModule before the item is registered, because clbkOpen needs it to find the dialog
// resource.
HINSTANCE moduleInstance = nullptr;
LauncherConfigItem* item = nullptr;

// Writable arrays, since Name and Description return a plain char pointer that a string literal
// would not convert to.
char ItemName[] = "Talvek Configuration";
char ItemDescription[] = "Global configuration for the HLLV Talvek \r\n(TALVEK project by Verdane).";

void Report(HWND dialog, const char* text) {
    MessageBoxA(dialog, text, configurator::MessageCaption, MB_OK | MB_ICONERROR);
}

}  // namespace

// 1 is high and 0 is medium; any other number falls through to low.
const char* configurator::MeshSource(const StartMesh& mesh, int meshQuality) {
    if (meshQuality == 1) return mesh.high;
    if (meshQuality == 0) return mesh.medium;
    return mesh.low;
}

char* LauncherConfigItem::Name() { return ItemName; }

char* LauncherConfigItem::Description() { return ItemDescription; }

bool LauncherConfigItem::clbkOpen(HWND hLaunchpad) {
    return OpenDialog(moduleInstance, hLaunchpad, configurator::DialogId, ConfigDlgProc) != 0;
}

void LauncherConfigItem::LoadSettings(HWND dialog) {
    FILEHANDLE f = oapiOpenFile(configurator::ConfigFile, FILE_IN, CONFIG);
    oapiReadItem_int(f, "MESHQUALITY", meshQuality);
    oapiCloseFile(f, FILE_IN);
    // The three checks are independent, so a stored number outside 0 to 2 leaves every button
    // clear.
    CheckDlgButton(dialog, configurator::HighButton, meshQuality == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, configurator::MediumButton, meshQuality == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, configurator::LowButton, meshQuality == 2 ? BST_CHECKED : BST_UNCHECKED);
}

bool LauncherConfigItem::ApplySettings(HWND dialog) {
    // Medium has no test of its own: it is the result when neither High nor Low is checked.
    int chosen = 0;
    if (IsDlgButtonChecked(dialog, configurator::HighButton) == BST_CHECKED)
        chosen = 1;
    else if (IsDlgButtonChecked(dialog, configurator::LowButton) == BST_CHECKED)
        chosen = 2;
    // Copying the meshes without the file would leave them out of step with the file the launcher reads.
    auto refused = [&] {
        char text[256];
        std::snprintf(
            text, sizeof text,
            "The configuration file Config\\%s cannot be written.\r\nThe mesh resolution was not changed.",
            configurator::ConfigFile);
        Report(dialog, text);
        return false;
    };
    FILEHANDLE f = oapiOpenFile(configurator::ConfigFile, FILE_OUT, CONFIG);
    if (!f) return refused();
    oapiWriteItem_int(f, "MESHQUALITY", chosen);
    oapiWriteItem_bool(f, "EditorCreate", false);
    oapiCloseFile(f, FILE_OUT);
    // A write can still fail at the close (a full disk): only what the file holds now counts.
    FILEHANDLE back = oapiOpenFile(configurator::ConfigFile, FILE_IN, CONFIG);
    // Both start at values that cannot pass the check, so a key missing from the file counts as a
    // failed write.
    int storedQuality = -1;
    bool editorCreate = true;
    const bool written = oapiReadItem_int(back, "MESHQUALITY", storedQuality) && storedQuality == chosen &&
                         oapiReadItem_bool(back, "EditorCreate", editorCreate) && !editorCreate;
    oapiCloseFile(back, FILE_IN);
    if (!written) return refused();
    // Set only after the file is confirmed, and before CopyMeshes, which picks its sources by this
    // member.
    meshQuality = chosen;
    return CopyMeshes(dialog);
}

bool LauncherConfigItem::CopyMeshes(HWND dialog) {
    bool ok = true;
    for (const configurator::StartMesh& mesh : configurator::StartMeshes) {
        const char* source = configurator::MeshSource(mesh, meshQuality);
        // A mesh without a source file for this quality is passed over and does not count as a
        // failure.
        if (GetFileAttributesA(source) == INVALID_FILE_ATTRIBUTES) continue;
        if (CopyFileA(source, mesh.target, FALSE)) continue;
        char text[256];
        std::snprintf(
            text, sizeof text,
            "The start-complex mesh %s could not be replaced by %s.\r\nIt no longer matches the mesh "
            "resolution chosen.",
            mesh.target, source);
        Report(dialog, text);
        // The loop carries on after a failed copy, so the remaining meshes are still replaced and
        // each failure gets its own message.
        ok = false;
    }
    return ok;
}

INT_PTR ConfigDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* own = reinterpret_cast<LauncherConfigItem*>(lParam);
        // Only WM_INITDIALOG brings the item in lParam; it is kept with the dialog so that the OK
        // command can find it later.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        if (own) own->LoadSettings(dialog);
        return 0;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // The dialog closes whatever the result, as ApplySettings has already reported any
            // failure to the user.
            if (auto* own = reinterpret_cast<LauncherConfigItem*>(GetWindowLongPtrA(dialog, DWLP_USER)))
                own->ApplySettings(dialog);
            EndDialog(dialog, 0);
            return 0;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return 0;
        }
        break;
    }
    return 0;
}

DLLCLBK void InitModule(HINSTANCE hModule) {
    moduleInstance = hModule;
    item = new LauncherConfigItem;
    // Without the host's entry the item goes where the lookup points: the top level for none.
    oapiRegisterLaunchpadItem(item, oapiFindLaunchpadItem(configurator::ParentEntry));
}

DLLCLBK void ExitModule(HINSTANCE) {
    if (!item) return;
    // Unregistered before it is deleted, so the host never holds a pointer to a destroyed item.
    oapiUnregisterLaunchpadItem(item);
    delete item;
    item = nullptr;
}

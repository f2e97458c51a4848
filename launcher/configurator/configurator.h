// The launcher configurator: a Launchpad item whose dialog chooses the heavy launcher's mesh resolution,
// rewrites the family configuration file and copies the matching start-complex meshes into place.
#pragma once

#include "hl/hostapi.h"

namespace configurator {

inline constexpr int DialogId = 101;
inline constexpr int MediumButton = 1001;
inline constexpr int HighButton = 1002;
inline constexpr int LowButton = 1003;

// Below the host's configuration folder.
inline constexpr char ConfigFile[] = "Vessels\\Talvek\\TALVEK project.cfg";
inline constexpr char ParentEntry[] = "Vessel configuration";
inline constexpr char MessageCaption[] = "Talvek configuration";

// One start-complex mesh: the file the host loads and its source per quality (below the working folder,
// which in the stand-in holds the mesh folder "Meshes").
struct StartMesh {
    const char* target;
    const char* high;
    const char* medium;
    const char* low;  // also for any value other than 0 and 1
};
inline constexpr StartMesh StartMeshes[2] = {
    {"Meshes\\TalvekStart1.msh", "Meshes\\TalvekStart1.msh.H", "Meshes\\TalvekStart1.msh.M",
     "Meshes\\TalvekStart1.msh.L"},
    // Medium keeps the high variant of the second mesh.
    {"Meshes\\TalvekStart2.msh", "Meshes\\TalvekStart2.msh.H", "Meshes\\TalvekStart2.msh.H",
     "Meshes\\TalvekStart2.msh.L"},
};

// The source of a start-complex mesh for a mesh quality (Medium 0, High 1, anything else Low).
const char* MeshSource(const StartMesh& mesh, int meshQuality);

}  // namespace configurator

class LauncherConfigItem : public LaunchpadItem {
public:
    LauncherConfigItem() = default;
    ~LauncherConfigItem() override = default;

    char* Name() override;
    char* Description() override;
    bool clbkOpen(HWND hLaunchpad) override;

    // The dialog's radio buttons from the configuration file's MESHQUALITY (the field keeps its value when
    // the file lacks the item).
    void LoadSettings(HWND dialog);
    // The checked button into meshQuality, the file rewritten with exactly MESHQUALITY and EditorCreate,
    // then the meshes. A file that cannot be opened for writing, or that does not hold the two items when
    // read back, changes nothing (no mesh copied, meshQuality kept) and is reported; so is a mesh that
    // cannot be copied from an existing source. False after a reported failure.
    bool ApplySettings(HWND dialog);
    // Each target from its source for meshQuality when the source exists; a missing source is skipped.
    // False (and reported) when a copy from an existing source fails.
    bool CopyMeshes(HWND dialog);

    int meshQuality = 1;  // MeshQuality: Medium 0, High 1, Low 2
};

INT_PTR ConfigDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

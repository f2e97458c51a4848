// Resources of the loaded modules as the Windows stand-in sees them.
#pragma once

#include <string>

#include "hl/types.h"
#include "win/restable.h"

namespace hlwin {

// The module records (path, resource table) are the loader's (runtime
// ModuleRec); these helpers read them for the Windows functions.

// The compiled resources of a module, or null (none, or not a valid table).
const HlResourceTable* ModuleTable(HINSTANCE instance);

// The module's name: its file name without folder and extension ("TalvekC").
std::string ModuleName(HINSTANCE instance);
HINSTANCE ModuleByName(const std::string& name);

const HlResDialog* FindDialogTemplate(HINSTANCE instance, int id);

}  // namespace hlwin

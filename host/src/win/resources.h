// Module registry of the Windows stand-in: which library file each module
// instance came from and the resources rescomp compiled into it.
#pragma once

#include <string>

#include "hl/types.h"
#include "win/restable.h"

namespace hlwin {

// The loader calls this right after opening a library, before InitLib and
// InitModule, with the absolute path of the file and the result of its
// hlGetResourceTable export (null when it has none). Every module is
// registered, so that GetModuleFileNameA knows its file.
void RegisterModule(HINSTANCE instance, const std::string& path, const HlResourceTable* table);

// After ExitModule, before the library is closed: its tables go away with it.
void UnregisterModule(HINSTANCE instance);

// The module's name: its file name without folder and extension ("TalvekC").
std::string ModuleName(HINSTANCE instance);
HINSTANCE ModuleByName(const std::string& name);

const HlResDialog* FindDialogTemplate(HINSTANCE instance, int id);

}  // namespace hlwin

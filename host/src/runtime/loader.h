#pragma once
// Module libraries below Modules/: opened on first use, kept until the end of the run.
#include <string>

#include "runtime/registry.h"

namespace hl {

// The module of that name, loaded now if needed (InitModule has run); null with err.
ModuleRec* LoadModule(const std::string& name, std::string& err);
// Reverse load order; each library's ExitModule exactly once.
void UnloadModules();

// Entry points of the module glue (host/glue), looked up by the loader.
constexpr const char* kGlueAttach = "hlGlueAttach";
constexpr const char* kGlueDetach = "hlGlueDetach";

}  // namespace hl

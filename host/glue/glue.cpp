// Module glue: linked into the libraries that carry it. The loader calls the attach entry right after
// opening the library and the detach entry right before closing it.
#include <dlfcn.h>

#include "hl/oapi.h"

namespace {
HINSTANCE g_instance = nullptr;
void (*g_exit)(HINSTANCE) = nullptr;

// Address inside this library, to find the library's own exports.
void Anchor() {}
}  // namespace

extern "C" __attribute__((visibility("default"))) void hlGlueAttach(HINSTANCE hModule) {
    g_instance = hModule;
    InitLib(hModule);
    g_exit = nullptr;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Anchor), &info) && info.dli_fname) {
        if (void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD)) {
            void* f = dlsym(self, "ExitModule");
            if (!f) f = dlsym(self, "opcDLLExit");
            g_exit = reinterpret_cast<void (*)(HINSTANCE)>(f);
            dlclose(self);
        }
    }
}

extern "C" __attribute__((visibility("default"))) void hlGlueDetach(HINSTANCE hModule) {
    if (g_exit) g_exit(hModule ? hModule : g_instance);
    g_exit = nullptr;
    g_instance = nullptr;
}

DLLCLBK int GetModuleVersion(void) {
    static const int version = Date2Int("Apr 25 2006");
    return version;
}

// Module loading with the glue's attach and detach, and the host side of the glue.
#include "runtime/loader.h"

#include <dlfcn.h>

#include <cstring>

#include "hl/oapi.h"
#include "runtime/paths.h"
#include "win/restable.h"

namespace hl {

namespace {
// Opens shared libraries by name, looks up their entry points and keeps one record per name in the
// world's module list. LoadModule lists the record before it runs the attach, version and init
// entries, so an InitLib call made from inside them finds its instance. UnloadModules empties the
// list from the back. Those entries and the exit ones run through Guard, so an exception is logged
// and the run goes on; entries a library lacks come back null and are skipped.
template <class F>
F Sym(void* dl, const char* name) {
    return reinterpret_cast<F>(dlsym(dl, name));
}

// Takes relative names of 1 to 255 characters with either slash as separator. A leading separator
// or a component that is exactly ".." is refused: "a\..\b" fails, while "a..b" passes.
bool SafeModuleName(const std::string& name) {
    if (name.empty() || name.size() > 255) return false;
    std::string n = name;
    for (char& c : n)
        if (c == '\\') c = '/';
    if (n.front() == '/') return false;
    size_t start = 0;
    while (start <= n.size()) {
        size_t end = n.find('/', start);
        if (end == std::string::npos) end = n.size();
        if (n.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}
}  // namespace

ModuleRec* LoadModule(const std::string& name, std::string& err) {
    World& w = W();
    for (auto& m : w.modules)
        if (m->name == name) return m.get();
    if (!SafeModuleName(name)) {
        err = "module name not allowed: " + name;
        return nullptr;
    }
    std::string path = ResolvePath(MODULES, name + ".so");
    if (!IsRegularFile(path)) {
        err = "missing module " + name + " (" + path + ")";
        return nullptr;
    }
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of in the middle of a
    // later call. RTLD_LOCAL keeps the modules' symbols apart, since they export the same names,
    // such as ovcInit.
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        const char* e = dlerror();
        err = "cannot load module " + name + ": " + (e ? e : "unknown error");
        return nullptr;
    }
    auto m = std::make_unique<ModuleRec>();
    m->inst = ToHandle<HINSTANCE>(NewHandleId());
    m->name = name;
    m->path = path;
    m->dl = dl;
    m->ovcInit = Sym<VESSEL* (*)(OBJHANDLE, int)>(dl, "ovcInit");
    m->ovcExit = Sym<void (*)(VESSEL*)>(dl, "ovcExit");
    m->initModule = Sym<void (*)(HINSTANCE)>(dl, "InitModule");
    m->exitModule = Sym<void (*)(HINSTANCE)>(dl, "ExitModule");
    m->secInit = Sym<void (*)(HWND)>(dl, "secInit");
    auto attach = Sym<void (*)(HINSTANCE)>(dl, kGlueAttach);
    m->glue = attach != nullptr;
    // Called through its own type: a pointer of another type is undefined behaviour.
    if (auto table = Sym<HlGetResourceTableFn>(dl, "hlGetResourceTable")) m->resources = table();
    // The move below empties m. The record itself stays where it is when the list grows, because
    // the list holds pointers.
    ModuleRec* rec = m.get();
    w.modules.push_back(std::move(m));

    if (attach) Guard(nullptr, "library attach", [&] { attach(rec->inst); });
    if (auto ver = Sym<int (*)()>(dl, "GetModuleVersion"))
        Guard(nullptr, "GetModuleVersion", [&] { rec->version = ver(); });
    Event("module-load", name + " version " + std::to_string(rec->version));
    if (rec->initModule) Guard(nullptr, "InitModule", [&] { rec->initModule(rec->inst); });
    return rec;
}

void UnloadModules() {
    World& w = W();
    while (!w.modules.empty()) {
        ModuleRec* m = w.modules.back().get();
        if (m->glue) {
            if (auto detach = Sym<void (*)(HINSTANCE)>(m->dl, kGlueDetach))
                Guard(nullptr, "library detach", [&] { detach(m->inst); });
        } else if (m->exitModule) {
            Guard(nullptr, "ExitModule", [&] { m->exitModule(m->inst); });
        }
        Event("module-unload", m->name);
        // The exit entries are code inside the library, so it can only be closed after they have
        // returned.
        dlclose(m->dl);
        w.modules.pop_back();
    }
}

}  // namespace hl

using namespace hl;

// Turns a date in the layout of __DATE__ into a sortable number: "Mar  5 2021" gives 2021 * 10000
// + 3 * 100 + 5 = 20210305. Null, unreadable text or an unknown month gives 0.
int Date2Int(const char* date) {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!date) return 0;
    char mon[4] = {};
    int day = 0, year = 0;
    if (std::sscanf(date, "%3s %d %d", mon, &day, &year) != 3) return 0;
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(mon, months[i]) == 0) return year * 10000 + (i + 1) * 100 + day;
    return 0;
}

void InitLib(HINSTANCE hModule) {
    World* w = CurrentWorld();
    if (!w) return;
    for (auto& m : w->modules)
        if (m->inst == hModule) {
            m->initLibCalled = true;
            return;
        }
    Fault("unknown-id", "InitLib with an unknown module instance");
}

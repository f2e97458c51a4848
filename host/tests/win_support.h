#pragma once
// Helpers for the Windows stand-in tests: a world holding one vessel of the
// dialog test module, and that module's state and instance.
#include <dlfcn.h>
#include <png.h>

#include <memory>
#include <string>
#include <vector>

#include "hl/hostworld.h"
#include "runtime/registry.h"
#include "modules/winres/winpage_ids.h"

namespace wt {

// The RGB rows of a PNG file, or an empty vector when it does not decode.
inline std::vector<uint8_t> ReadRgb(const std::string& path, int& w, int& h) {
    std::vector<uint8_t> out;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return out;
    img.format = PNG_FORMAT_RGB;
    out.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) return {};
    w = int(img.width);
    h = int(img.height);
    return out;
}

struct PageState {
    int value = -1, enabled = -1, mode = -1;
};

inline std::string OrbitingBlock(const std::string& name, const std::string& cls) {
    return name + ":" + cls + "\n  STATUS Orbiting Earth\n  RPOS 6671010 0 0\n  RVEL 0 0 7729.8\nEND\n";
}

inline std::string Scenario(const std::string& ships, const std::string& focus) {
    return "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship " + focus +
           "\nEND_FOCUS\nBEGIN_SHIPS\n" + ships + "END_SHIPS\n";
}

// A world with vessel "T1" of the dialog test module (focus) and "P1" of a
// module without resources.
inline std::unique_ptr<hl::HostWorld> MakeWorld() {
    auto w = std::make_unique<hl::HostWorld>();
    w->writeFile("Config/Vessels/WinTest.cfg", "Module = HostTestWinPage\n");
    w->writeFile("Config/Vessels/WinPlain.cfg", "Module = HostTestPlain\n");
    if (!w->loadScenario(Scenario(OrbitingBlock("T1", "WinTest") + OrbitingBlock("P1", "WinPlain"), "T1")))
        return nullptr;
    return w;
}

inline HINSTANCE ModuleInstance(const std::string& name) {
    for (auto& m : hl::W().modules)
        if (m->name == name) return m->inst;
    return nullptr;
}

inline PageState StateOf(hl::HostWorld& w, const std::string& vessel) {
    PageState s;
    for (auto& m : hl::W().modules)
        if (m->name == "HostTestWinPage") {
            using Fn = bool (*)(OBJHANDLE, int*, int*, int*);
            if (auto f = reinterpret_cast<Fn>(dlsym(m->dl, "hlWinTestState")))
                f(w.vessel(vessel), &s.value, &s.enabled, &s.mode);
        }
    return s;
}

}  // namespace wt

// One block per vessel:
//   vessel NAME
//   mesh INDEX NAME MODE          (visibility mode: 0 never, 1 external, 2 cockpit, 3 always, 4 virtual
//   cockpit) anim INDEX STATE COMPONENTS
// Deleted meshes are left out; the numbers are fixed-precision so that equal runs give equal files.
#include "visual_states.h"

#include <cstdio>

#include "runtime/paths.h"
#include "runtime/registry.h"
#include "runtime/visuals.h"

namespace hl {

std::string VisualStatesText() {
    std::string s;
    char buf[512];
    for (VesselRec* r : W().live) {
        if (!r->alive) continue;
        s += "vessel " + r->name + "\n";
        const VisualState* v = r->visuals.get();
        if (!v) continue;
        for (size_t i = 0; i < v->meshes.size(); ++i) {
            const MeshSlot& m = v->meshes[i];
            if (m.deleted) continue;
            std::snprintf(buf, sizeof buf, "mesh %zu %s %u\n", i, m.name.empty() ? "-" : m.name.c_str(),
                          static_cast<unsigned>(m.visibility));
            s += buf;
        }
        for (size_t i = 0; i < v->animations.size(); ++i) {
            const Animation& a = v->animations[i];
            std::snprintf(buf, sizeof buf, "anim %zu %.4f %zu\n", i, a.state, a.components.size());
            s += buf;
        }
    }
    return s;
}

bool WriteVisualStates(const std::string& dir, const std::string& tag) {
    const std::string path =
        dir + "/" + (tag.empty() ? std::string("visuals.txt") : "visuals_" + tag + ".txt");
    return WriteWholeFile(path, VisualStatesText());
}

}  // namespace hl

// Class files of every vessel class, the family configuration file and the host's start-up file: the first
// byte of the input picks the file the rest replaces; a shipped scenario of that class is then loaded,
// stepped, set going by its key, stepped, saved and loaded again.
#include <string>
#include <vector>

#include "fuzz_world.h"

namespace {
// Each file with a shipped scenario that flies its class and the key that sets it going: the launcher's files
// on the launch, the tug's and the container's on the cargo launch (the tugs in the container on the core),
// the station modules' on their docked pair (D: the extension module's boom), the probe's and its carrier's
// on the probe riding its carrier (J releases it).
struct File {
    const char* path;
    const char* scenario;
    DWORD key;
};
const File kFiles[] = {
    {"Config/Vessels/Talvek/TalvekC.cfg", "Launch.scn", OAPI_KEY_S},
    {"Config/Vessels/Talvek/TalvekA.cfg", "Launch.scn", OAPI_KEY_S},
    {"Config/Vessels/Talvek/TalvekZ.cfg", "Launch.scn", OAPI_KEY_S},
    {"Config/Vessels/Talvek/TALVEK project.cfg", "Launch.scn", OAPI_KEY_S},
    {"Config/Vessels/Payload.cfg", "Launch.scn", OAPI_KEY_S},
    {"Config/Vessels/Talvek Tower (TALVEK project).cfg", "Launch.scn", OAPI_KEY_S},
    {"Config/hostlayer.cfg", "Launch.scn", OAPI_KEY_S},
    {"Config/Vessels/Haulcraft/QV.cfg", "LaunchCargo.scn", OAPI_KEY_S},
    {"Config/Vessels/Haulcraft/KoraT.cfg", "LaunchCargo.scn", OAPI_KEY_S},
    {"Config/Vessels/Zor2.cfg", "DockingDocked.scn", OAPI_KEY_D},
    {"Config/Vessels/Zor2Varga.cfg", "DockingDocked.scn", OAPI_KEY_D},
    {"Config/Vessels/Lumora.cfg", "ProbeTurnCarrier.scn", OAPI_KEY_J},
    {"Config/Vessels/LumoraCarrier.cfg", "ProbeTurnCarrier.scn", OAPI_KEY_J},
};
constexpr size_t kCount = sizeof kFiles / sizeof kFiles[0];

struct Originals {
    std::vector<std::string> text, scenario;
    Originals() {
        for (const File& f : kFiles) {
            text.push_back(fuzz::ReadText(fuzz::Root() + "/" + f.path));
            scenario.push_back(fuzz::ReadText(fuzz::Root() + "/Scenarios/" + f.scenario));
            if (text.back().empty() || scenario.back().empty())
                fuzz::Fail(std::string("no file to start from: ") + f.path + ", " + f.scenario);
        }
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Originals originals;
    if (size < 1) return 0;
    const size_t which = data[0] % kCount;
    const std::string path = fuzz::Root() + "/" + kFiles[which].path;
    fuzz::WriteText(path, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (fuzz::Load(originals.scenario[which])) {
        fuzz::Reached(std::string("file ") + kFiles[which].path);
        fuzz::ReachedClasses();
        fuzz::Host().step(5);
        fuzz::Host().pressKey(kFiles[which].key);
        fuzz::Host().step(5);
        // The save must load again. Not a fixed point here: a class file may name another class's module (a
        // pad block flown by the core module makes a pad block of its own before the host refuses the next),
        // and such worlds differ.
        const std::string save = fuzz::Host().saveScenario();
        if (!fuzz::Load(save))
            fuzz::Fail("a save does not load again: " + fuzz::Host().lastError() + "\n" + save);
    }
    fuzz::FreshWorld();  // writes the Launchpad configuration of the ending world before the restore
    fuzz::WriteText(path, originals.text[which]);
    return 0;
}

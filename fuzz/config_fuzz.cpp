// Class files, the family configuration file and the host's start-up file: the first byte of the input picks
// the file the rest replaces; the whole launch scenario is then loaded, stepped, started, saved and loaded
// again.
#include <string>
#include <vector>

#include "fuzz_world.h"

namespace {
const char* const kFiles[] = {
    "Config/Vessels/Talvek/TalvekC.cfg",
    "Config/Vessels/Talvek/TalvekA.cfg",
    "Config/Vessels/Talvek/TalvekZ.cfg",
    "Config/Vessels/Talvek/TALVEK project.cfg",
    "Config/Vessels/Payload.cfg",
    "Config/Vessels/Talvek Tower (TALVEK project).cfg",
    "Config/hostlayer.cfg",
};
constexpr size_t kCount = sizeof kFiles / sizeof kFiles[0];

struct Originals {
    std::vector<std::string> text;
    std::string scenario;
    Originals() {
        for (const char* f : kFiles) text.push_back(fuzz::ReadText(fuzz::Root() + "/" + f));
        scenario = fuzz::ReadText(fuzz::Root() + "/Scenarios/Launch.scn");
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Originals originals;
    if (size < 1) return 0;
    const size_t which = data[0] % kCount;
    const std::string path = fuzz::Root() + "/" + kFiles[which];
    fuzz::WriteText(path, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (fuzz::Load(originals.scenario)) {
        fuzz::Host().step(5);
        fuzz::Host().pressKey(OAPI_KEY_S);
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

// Scenario text through the host in process: loaded, stepped, saved, and the save loaded again, which must
// give the same save.
#include <string>

#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!fuzz::Load(text)) return 0;
    fuzz::ReachedClasses();
    fuzz::Host().step(5);
    const std::string save = fuzz::Host().saveScenario();
    fuzz::CheckSaveIsFixedPoint(save);
    return 0;
}

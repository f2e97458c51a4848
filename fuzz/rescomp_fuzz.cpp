// Resource scripts through the resource compiler, in a copy of resources/ so that the bitmaps and included
// scripts the shipped scripts name are found.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_world.h"

int RescompMain(int argc, char** argv);

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        std::string d = (fs::temp_directory_path() / ("hlrescomp." + std::to_string(getpid()))).string();
        std::error_code ec;
        fs::remove_all(d, ec);
        fs::copy(HL_SOURCE_DIR "/resources", d, fs::copy_options::recursive, ec);
        return d;
    }();
    const std::string script = dir + "/fuzz.rc";
    fuzz::WriteText(script, std::string(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> args = {"rescomp",         script,      "-o",
                                     dir + "/fuzz.cpp", "--depfile", dir + "/fuzz.d"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    RescompMain(static_cast<int>(args.size()), argv.data());
    return 0;
}

// Runner scripts: the whole runner on the launch scenario for a few simulated seconds with the input as its
// script. Any exit status is an answer; a crash or a sanitiser report is a finding.
#include <string>
#include <vector>

#include "fuzz_world.h"
#include "runner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string script = fuzz::Root() + "/fuzz.script";
    static const std::string out = fuzz::Root() + "/fuzz-out";
    fuzz::WriteText(script, std::string(reinterpret_cast<const char*>(data), size));
    fuzz::WriteText(out + "/.keep", "");
    std::vector<std::string> args = {"hostrun", "Launch",   "--root",      fuzz::Root(), "--out",
                                     out,       "--script", script,        "--time",     "4",
                                     "--step",  "0.1",      "--telemetry", "10"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    hl::RunnerMain(static_cast<int>(args.size()), argv.data());
    return 0;
}

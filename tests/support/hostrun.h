// Running the build's hostrun from a test, and reading the files it wrote.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace runtest {

inline std::string HostrunPath() {
    return (std::filesystem::path(HL_BUILD_ROOT).parent_path() / "bin" / "hostrun").string();
}

// hostrun with the arguments (redirections included) through the shell: its exit status, or -1 when it
// did not exit.
inline int RunHostrun(const std::string& arguments) {
    const std::string cmd = HostrunPath() + " " + arguments;
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The file's whole text; "" when it cannot be read.
inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace runtest

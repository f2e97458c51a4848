#pragma once
// Helpers for the runtime tests: the recorder modules' logs and scenario text.
#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hl/hostworld.h"

namespace rt {

// Keeps a recorder module loaded (its log outlives the worlds) and reads its log.
class RecorderLog {
public:
    explicit RecorderLog(const char* module = "HostTestRecorder") {
        std::string path = std::string(HL_BUILD_ROOT) + "/Modules/" + module + ".so";
        dl_ = dlopen(path.c_str(), RTLD_NOW);
        if (dl_)
            log_ = reinterpret_cast<const std::vector<std::string>* (*)()>(dlsym(dl_, "hlRecorderLog"))();
        start_ = log_ ? log_->size() : 0;
    }
    ~RecorderLog() {
        if (dl_) dlclose(dl_);
    }
    bool ok() const { return log_ != nullptr; }
    // Entries since construction or the last mark.
    std::vector<std::string> entries() const {
        if (!log_) return {};
        return std::vector<std::string>(log_->begin() + static_cast<long>(start_), log_->end());
    }
    void mark() { start_ = log_ ? log_->size() : 0; }
    // Entries of one vessel (prefix "NAME ").
    std::vector<std::string> of(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& e : entries())
            if (e.rfind(name + " ", 0) == 0) out.push_back(e);
        return out;
    }
    long indexOf(const std::string& entry) const {
        auto all = entries();
        auto it = std::find(all.begin(), all.end(), entry);
        return it == all.end() ? -1 : static_cast<long>(it - all.begin());
    }
    int count(const std::string& entry) const {
        auto all = entries();
        return static_cast<int>(std::count(all.begin(), all.end(), entry));
    }

private:
    void* dl_ = nullptr;
    const std::vector<std::string>* log_ = nullptr;
    size_t start_ = 0;
};

inline std::string Scenario(const std::string& ships, const std::string& focus = "",
                            const std::string& env = "") {
    std::string s = "BEGIN_ENVIRONMENT\n  Date MJD 51544.5\n" + env + "END_ENVIRONMENT\n";
    if (!focus.empty()) s += "BEGIN_FOCUS\n  Ship " + focus + "\nEND_FOCUS\n";
    return s + "BEGIN_SHIPS\n" + ships + "END_SHIPS\n";
}

// A free vessel in a 300 km orbit, as a scenario block body.
inline std::string Orbiting(double x = 6671010) {
    return "  STATUS Orbiting Earth\n  RPOS " + std::to_string(x) + " 0 0\n  RVEL 0 0 7729.8\n";
}

inline void WriteRecorderClasses(hl::HostWorld& w) {
    w.writeFile("Config/Vessels/Rec.cfg", "Module = HostTestRecorder\nSize = 7\n");
    w.writeFile("Config/Vessels/Test/RecPlain.cfg", "Module = HostTestPlain\n");
    w.writeFile("Config/Vessels/RecOpc.cfg", "Module = HostTestOpc\n");
}

}  // namespace rt

// Host-root paths with the case-tolerant matching of a Windows file system.
#include "runtime/paths.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <unistd.h>

#include "runtime/registry.h"

namespace fs = std::filesystem;

namespace hl {

namespace {
// Only ASCII letters are folded, byte by byte and without the locale, so "Config" matches "CONFIG"
// while accented letters in UTF-8 names must match exactly.
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}
}  // namespace

// Without a current world the base is the working directory. The folder name itself goes through
// ResolveBelow, so a "config" folder on disk is found for CONFIG.
std::string RootFolder(PathRoot root) {
    std::string base = CurrentWorld() ? W().root : std::string(".");
    const char* sub = nullptr;
    switch (root) {
    case ROOT:
        break;
    case CONFIG:
        sub = "Config";
        break;
    case SCENARIOS:
        sub = "Scenarios";
        break;
    case TEXTURES:
    case TEXTURES2:
        sub = "Textures";
        break;
    case MESHES:
        sub = "Meshes";
        break;
    case MODULES:
        sub = "Modules";
        break;
    }
    return sub ? ResolveBelow(base, sub) : base;
}

// Walks the path one component at a time, taking each spelling from the disk where an entry
// matches. The result need not exist: with only "Config" present, "\config\New.cfg" gives
// base/Config/New.cfg.
std::string ResolveBelow(const std::string& base, std::string_view rel, bool makeDirs) {
    std::string r(rel);
    for (char& c : r)
        if (c == '\\') c = '/';
    while (!r.empty() && r.front() == '/') r.erase(0, 1);
    fs::path cur(base);
    size_t start = 0;
    std::error_code ec;
    // The <= lets an empty path or one ending in "/" take a last turn with an empty component,
    // which ends the loop. For "a/" this means "a" is not the last component and is created with
    // makeDirs.
    while (start <= r.size()) {
        size_t end = r.find('/', start);
        if (end == std::string::npos) end = r.size();
        std::string comp = r.substr(start, end - start);
        bool last = end == r.size();
        start = end + 1;
        if (comp.empty() || comp == ".") {
            if (last) break;
            continue;
        }
        fs::path exact = cur / comp;
        // The folder is scanned only when the exact spelling is missing, so an exact match wins
        // over one that differs in case.
        if (comp != ".." && !fs::exists(exact, ec) && fs::is_directory(cur, ec)) {
            for (const auto& e : fs::directory_iterator(cur, ec)) {
                if (SameNoCase(e.path().filename().string(), comp)) {
                    exact = e.path();
                    break;
                }
            }
        }
        cur = exact;
        // The last component is taken as the file and is not created. A failure here is not
        // reported; the caller sees it when opening the file.
        if (!last && makeDirs && !fs::exists(cur, ec)) fs::create_directory(cur, ec);
        if (last) break;
    }
    return cur.string();
}

std::string ResolvePath(PathRoot root, std::string_view rel, bool makeDirs) {
    return ResolveBelow(RootFolder(root), rel, makeDirs);
}

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    // Opening a folder as a stream can succeed on Linux, so the kind is checked first. On false
    // the caller's text is unchanged; an empty file gives an empty text and true.
    if (!IsRegularFile(path)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    return true;
}

bool WriteRefused(const std::string& path) {
    const World* w = CurrentWorld();
    if (!w || w->refusedWrites.empty()) return false;
    // Only the asked path is normalised, so the entries of refusedWrites must already be in normal
    // form to match.
    const std::string p = fs::path(path).lexically_normal().string();
    for (const std::string& r : w->refusedWrites)
        if (r == p) return true;
    return false;
}

bool NewFile::open(const std::string& path) {
    // A file still open from an earlier use is dropped first, so one object can write several
    // files in turn.
    discard();
    // Beside the file, so that the rename stays on its file system; unique per process and file.
    static std::atomic<unsigned> serial{0};  // the picture writer works on a thread of its own
    temp_ = path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    out_.open(temp_, std::ios::binary | std::ios::trunc);
    if (!out_.is_open()) {
        temp_.clear();
        return false;
    }
    path_ = path;
    return true;
}

bool NewFile::commit() {
    if (!out_.is_open()) return false;
    // Buffered bytes may fail only when they reach the disk, so the state is read after the flush
    // and again after the close, before the old file is touched.
    out_.flush();
    bool ok = static_cast<bool>(out_);
    out_.close();
    ok = ok && !out_.fail();
    std::error_code ec;
    // A folder of the same name is not replaced by a file.
    if (ok && fs::is_directory(path_, ec)) ok = false;
    if (ok) {
        // On POSIX the rename replaces an existing file in one step, so a reader finds either the
        // old content or the whole new one.
        fs::rename(temp_, path_, ec);
        ok = !ec;
    }
    if (!ok) fs::remove(temp_, ec);
    temp_.clear();
    path_.clear();
    return ok;
}

void NewFile::discard() {
    if (out_.is_open()) out_.close();
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(temp_, ec);
    }
    out_.clear();
    temp_.clear();
    path_.clear();
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
    std::error_code ec;
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    NewFile f;
    if (!f.open(path)) return false;
    f.write(text);
    return f.commit();
}

}  // namespace hl

#pragma once
// Paths below the host root: "\" is a separator, a leading separator is dropped, and each component
// matches an existing entry exactly, else without regard to case (new components keep their spelling).
#include <fstream>
#include <string>
#include <string_view>

#include "hl/types.h"

namespace hl {

// Absolute folder of a root: the host root, Config/, Scenarios/, Textures/, Meshes/, Modules/.
std::string RootFolder(PathRoot root);
// The file a path names below a base folder. With makeDirs the missing folders are created.
std::string ResolveBelow(const std::string& base, std::string_view rel, bool makeDirs = false);
// ResolveBelow(RootFolder(root), rel).
std::string ResolvePath(PathRoot root, std::string_view rel, bool makeDirs = false);
bool IsRegularFile(const std::string& path);
bool ReadWholeFile(const std::string& path, std::string& text);
// True when the refused-writes test hook names this file (a resolved path).
bool WriteRefused(const std::string& path);
// Writes the text to a new file beside `path` (missing folders created) and puts it in place only when
// every byte is written; otherwise the old file stays and the new one is removed.
bool WriteWholeFile(const std::string& path, const std::string& text);

// A file written in pieces the same way: the pieces go to a new file beside `path`, and commit() puts it in
// place when every write succeeded. Without a commit (or after a failed one) the new file is removed and
// the old one stays as it was.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() { discard(); }

    bool open(const std::string& path);  // false when the new file cannot be made (no folder is made)
    bool isOpen() const { return out_.is_open(); }
    void write(const char* data, size_t n) {
        if (out_.is_open()) out_.write(data, static_cast<std::streamsize>(n));
    }
    void write(std::string_view s) { write(s.data(), s.size()); }
    bool commit();   // flush, close and rename; false when any write, the close or the rename failed
    void discard();  // the new file removed, the old one left

private:
    std::string path_, temp_;
    std::ofstream out_;
};

}  // namespace hl

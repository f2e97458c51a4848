#pragma once
// Paths below the host root: "\" is a separator, a leading separator is dropped, and each component
// matches an existing entry exactly, else without regard to case (new components keep their spelling).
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
bool WriteWholeFile(const std::string& path, const std::string& text);  // creates folders

}  // namespace hl

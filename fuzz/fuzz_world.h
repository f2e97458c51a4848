// Shared set-up of the in-process fuzz targets: one host root copied once, the modules kept loaded between
// inputs, and a fresh world for every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hl/hostworld.h"

namespace fuzz {

// The HostWorld over the fuzzing root (made on first use, with every module of the root loaded once).
hl::HostWorld& Host();
const std::string& Root();
// Ends the current world and starts a fresh one on the same root.
void FreshWorld();
// Loads a scenario into a fresh world; false when it is refused.
bool Load(const std::string& text);
// The save must be a fixed point: loaded into a fresh world it loads and gives the same save again.
// Stops the process with both texts when it does not.
void CheckSaveIsFixedPoint(const std::string& save);
// Whole file, or "" when there is none.
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
// With FUZZ_REACH=FILE in the environment, counts what the inputs reached (a vessel class, a page, a field)
// and writes the counts to FILE at exit, to show what a run's inputs get to.
void Reached(const std::string& what);
// Every vessel class of the current world, reached.
void ReachedClasses();
// Stops the process with a message (the fuzzer keeps the input).
[[noreturn]] void Fail(const std::string& what);

}  // namespace fuzz

#pragma once
// The runner's record of what the meshes and animations show: each vessel's mesh visibility modes and
// animation states, as a small text file in the output folder.
#include <string>

namespace hl {

// The text for the vessels alive now.
std::string VisualStatesText();
// Writes it to DIR/visuals.txt, or DIR/visuals_TAG.txt for a tag; false when the file cannot be written.
bool WriteVisualStates(const std::string& dir, const std::string& tag);

}  // namespace hl

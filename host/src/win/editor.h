// Scenario-editor and Launchpad stand-ins (internal).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hl/hostapi.h"

namespace hlwin {

bool OpenEditor(OBJHANDLE vessel);
std::vector<std::string> EditorPageLabels();
HWND OpenEditorPage(const std::string& label);
HWND OpenPage();  // the page shown now, or none
bool EditorDone();
bool EditorHelp();
void CloseEditor();
bool EditorOpen();

std::vector<std::string> LaunchpadItemPaths();
bool OpenLaunchpadItem(const std::string& name, std::vector<std::function<void(HWND)>> actions);

}  // namespace hlwin

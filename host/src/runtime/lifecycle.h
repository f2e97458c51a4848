#pragma once
// Vessel lifecycle: scenario load, run-time creation, deletion, the step, the end of a run.
#include <string>
#include <vector>

#include "runtime/registry.h"
#include "runtime/scenario.h"

namespace hl {

// Loads Config/hostlayer.cfg's Plugins (and any extra names) once per world.
bool LoadPlugins(const std::vector<std::string>& extra, std::string& err);
bool LoadScenarioText(const std::string& text, const std::string& file, std::string& err);
bool LoadScenarioPath(const std::string& path, std::string& err);  // as given, else below Scenarios/
std::string SaveScenarioText();

// Creation up to clbkSetClassCaps (C20 step 2, C23); null with err.
VesselRec* CreateVesselRecord(const std::string& name, const std::string& cls, std::string& err);

// One step (C21); nothing while paused.
void StepOnce();
// Destroys the vessels that left the world (C24).
void FlushDeletions();

// Focus (C31, oapiSetFocusObject): false when the vessel does not accept it.
bool MoveFocus(VesselRec* to);
VesselRec* FirstFocusable(const VesselRec* except = nullptr);

// A key press on the focus vessel: the consumed flag.
int PressKeyOnFocus(DWORD key, bool shift, bool ctrl);

// Step order helpers for the hooks.
void ReverseStepOrder();
bool SetStepOrder(const std::vector<std::string>& names, std::string& err);

// Key names of the runner ("S", "SPACE", "F1" ...): false for an unknown name.
bool KeyByName(const std::string& name, DWORD& key);
std::string KeyName(DWORD key);

}  // namespace hl

// Scenario-editor page of the core stage's launch autopilot (dialog 201).
#pragma once

#include "hl/hostapi.h"

class CoreStage;

inline constexpr char LaunchAutopilotPageLabel[] = "Launch autopilot";
inline constexpr WORD LaunchAutopilotPageDialog = 201;

INT_PTR LaunchAutopilotPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The four Show functions copy the core's state into the page. Those for altitude and inclination
// also enable their controls only while the core is idle.
void LaunchAutopilotPageShowAltitude(HWND page, CoreStage* core);
void LaunchAutopilotPageShowInclination(HWND page, CoreStage* core);
void LaunchAutopilotPageShowAzimuth(HWND page, CoreStage* core);
void LaunchAutopilotPageShowLaunchPoint(HWND page, CoreStage* core);

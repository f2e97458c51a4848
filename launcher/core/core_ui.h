// The core stage's controls dialog, settings page and head-up display drawing helpers.
#pragma once

#include "hl/hostapi.h"

class CoreStage;
class PageHelp;

inline constexpr int ControlsDialogId = 166;
inline constexpr WORD CoreSettingsPageDialog = 200;
inline constexpr char CoreSettingsPageLabel[] = "Talvek settings";

INT_PTR ControlsDialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam);

INT_PTR CoreSettingsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
void CoreSettingsShowAdapter(HWND page, CoreStage* core, int number);  // number 1 to 5
void CoreSettingsFillTowers(HWND page, CoreStage* core);

// The core's help file, shared by its dialog and settings page.
PageHelp& CoreHelp();

// Gauge: frame, fill from the left by fraction, label at the left and the percentage at the right.
void DrawHudGauge(HDC dc, HFONT font, COLORREF colour, int x, int y, int width, int height, const char* label,
                  double fraction);
// One 340 x 255 frame of the stage picture at column x, through its mask, 4:3 at the box's top left.
void DrawStagePicture(HDC dc, int column, int left, int top, int right, int bottom);

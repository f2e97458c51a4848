// The head-up display status box of the carried vessels, and its text helpers.
#pragma once

#include "hl/hostapi.h"

inline constexpr double StatusBoxWidthFactor = 0.30303030303030304;
inline constexpr double StatusBoxHeightFactor = 0.30303030303030304;

struct StatusBox {
    int left = 0, top = 0, width = 0, height = 0;
    int step = 0;   // line step: top / 15
    int textX = 0;  // left + 10
};

// The box at the display's left edge: left = W / 120, top = H / 5, width W x 0.303..., height H times the
// given factor, each truncated.
StatusBox LeftStatusBox(int hudWidth, int hudHeight, double heightFactor = StatusBoxHeightFactor);
// The same box mirrored to the display's right edge: left = W - width - box.left.
StatusBox RightStatusBox(const StatusBox& box, int hudWidth);

// The box's rectangle with the current pen and brush.
void DrawStatusBox(HDC hdc, const StatusBox& box);

// One line of text at (x, y) in the current font and colour; cut at 255 characters.
void DrawHudText(HDC hdc, int x, int y, const char* text);
void DrawHudTextF(HDC hdc, int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));

// "Countdown to deploy %d s" with the counter converted by BoundedInt (NaN shows 0, huge values clamp).
inline constexpr char DeployCountdownText[] = "Countdown to deploy %d s";
void DrawDeployCountdown(HDC hdc, int x, int y, double deployCounter);

// The fuel status of a vessel with two tanks in a box: "Fuel tanks status" on the box's first line, the
// gauges of the first and second tank (mass and share of the tank's capacity) on lines 5 and 15.
void DrawFuelTanksStatus(HDC hdc, const VESSEL& vessel, const StatusBox& box, const char* firstLabel,
                         PROPELLANT_HANDLE first, const char* secondLabel, PROPELLANT_HANDLE second);

// Each of red, green and blue times 150/255, truncated.
COLORREF DimmedColour(COLORREF colour);

// Sets the dimmed text colour for its lifetime and restores the previous one after.
class DimmedText {
public:
    explicit DimmedText(HDC hdc);
    ~DimmedText();
    DimmedText(const DimmedText&) = delete;
    DimmedText& operator=(const DimmedText&) = delete;

private:
    HDC hdc;
    COLORREF previous;
};

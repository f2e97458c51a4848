/*
 * Lays out and draws a status box on the head-up display with GDI calls. LeftStatusBox derives the
 * geometry from the display size and RightStatusBox mirrors it; the drawing functions then place
 * the frame, text and gauges from the finished box. Formatted text ends up in DrawHudText, which
 * does the output. DimmedText darkens the text colour of the device context for a scope.
 */
#include "toolkit/hud_status.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "toolkit/bounded_int.h"
#include "toolkit/vessel_helpers.h"

namespace {

constexpr double DimFactor = 0.5882352941176471;  // 150 / 255

}  // namespace

StatusBox LeftStatusBox(int hudWidth, int hudHeight, double heightFactor) {
    StatusBox box;
    box.left = BoundedInt(hudWidth * 0.008333333333333333);
    box.top = BoundedInt(hudHeight * 0.2);
    box.width = BoundedInt(hudWidth * StatusBoxWidthFactor);
    box.height = BoundedInt(hudHeight * heightFactor);
    // The step comes from the already truncated top: a 1280 by 1024 display gives left 10, top
    // 204, width 387 and step 13.
    box.step = box.top / 15;
    box.textX = box.left + 10;
    return box;
}

StatusBox RightStatusBox(const StatusBox& box, int hudWidth) {
    StatusBox right = box;
    right.left = hudWidth - box.width - box.left;
    right.textX = right.left + 10;
    return right;
}

void DrawStatusBox(HDC hdc, const StatusBox& box) {
    Rectangle(hdc, box.left, box.top, box.left + box.width, box.top + box.height);
}

void DrawHudText(HDC hdc, int x, int y, const char* text) {
    if (text == nullptr) return;
    TextOutA(hdc, x, y, text, static_cast<int>(strnlen(text, 255)));
}

void DrawHudTextF(HDC hdc, int x, int y, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    DrawHudText(hdc, x, y, text);
}

void DrawDeployCountdown(HDC hdc, int x, int y, double deployCounter) {
    DrawHudTextF(hdc, x, y, DeployCountdownText, BoundedInt(deployCounter));
}

COLORREF DimmedColour(COLORREF colour) {
    // The product is truncated, so a channel of 200 becomes 117 (from 117.6).
    const auto dim = [](BYTE c) { return static_cast<BYTE>(BoundedInt(c * DimFactor)); };
    return RGB(dim(GetRValue(colour)), dim(GetGValue(colour)), dim(GetBValue(colour)));
}

DimmedText::DimmedText(HDC hdc) : hdc(hdc), previous(GetTextColor(hdc)) {
    SetTextColor(hdc, DimmedColour(previous));
}

// Objects nested on one device context must end in reverse order, or a dimmed colour is left
// behind.
DimmedText::~DimmedText() { SetTextColor(hdc, previous); }

void DrawFuelTanksStatus(HDC hdc, const VESSEL& vessel, const StatusBox& box, const char* firstLabel,
                         PROPELLANT_HANDLE first, const char* secondLabel, PROPELLANT_HANDLE second) {
    const int x = box.left + 10;
    const int g = box.top / 15;
    DrawHudText(hdc, x, box.top + g, "Fuel tanks status");
    const auto gauge = [&](int y, const char* label, PROPELLANT_HANDLE tank) {
        const double mass = vessel.GetPropellantMass(tank);
        const double max = vessel.GetPropellantMaxMass(tank);
        // A tank without capacity shows a share of 0 instead of dividing by zero.
        DrawFuelGauge(hdc, x, y, box.width, box.height, label, mass, max > 0.0 ? mass / max : 0.0);
    };
    gauge(box.top + 5 * g, firstLabel, first);
    gauge(box.top + 15 * g, secondLabel, second);
}

/*
 * Clears a vessel's attitude thruster levels, supplies all-zero airfoil results and paints fuel
 * gauges on a device context. Both public gauge functions hand their arguments to one shared
 * drawing routine and differ only in the height factor they add. Nothing is kept between calls, so
 * they need no particular order.
 */
#include "toolkit/vessel_helpers.h"

#include <cstdio>
#include <cstring>

#include "toolkit/bounded_int.h"

void ZeroAttitudeGroups(VESSEL* vessel) {
    if (vessel == nullptr) return;
    static constexpr THGROUP_TYPE Groups[] = {THGROUP_ATT_PITCHUP,  THGROUP_ATT_PITCHDOWN,
                                              THGROUP_ATT_YAWLEFT,  THGROUP_ATT_YAWRIGHT,
                                              THGROUP_ATT_BANKLEFT, THGROUP_ATT_BANKRIGHT};
    for (THGROUP_TYPE group : Groups) vessel->SetThrusterGroupLevel(group, 0.0);
}

void ZeroAirfoilCoeffs(VESSEL*, double, double, double, void*, double* cl, double* cm, double* cd) {
    *cl = 0.0;
    *cm = 0.0;
    *cd = 0.0;
}

namespace {

constexpr double GaugeBarHeight = 2.5;
constexpr double TallGaugeBarHeight = 3.5;

void DrawGauge(HDC hdc, int x, int y, int boxWidth, int boxHeight, const char* label, double massKg,
               double fraction, double barHeight) {
    // Integer division drops the remainder: a box 128 wide gives u = 12, so the frame starts 84
    // right of x and is 18 wide.
    const int u = boxWidth / 10;
    const int v = boxHeight / 10;

    // Room for a 255-character name and the mass; anything longer is cut.
    char text[288];
    // snprintf cuts and terminates the text at the buffer size, so strlen below measures what is
    // really drawn.
    std::snprintf(text, sizeof text, "%s: %5.1f kg", label != nullptr ? label : "", massKg);
    TextOutA(hdc, x, y, text, static_cast<int>(std::strlen(text)));

    const int width = static_cast<int>(1.5 * u);
    const int height = BoundedInt(barHeight * v);
    const int left = x + 7 * u;
    Rectangle(hdc, left, y, left + width, y + height);

    const COLORREF c = GetTextColor(hdc);
    // Half the text colour keeps the percentage readable over the bar.
    HBRUSH brush = CreateSolidBrush(RGB(GetRValue(c) / 2, GetGValue(c) / 2, GetBValue(c) / 2));
    // The bar sits two pixels inside the frame. Only its top moves: fraction 1 puts it at y + 2,
    // fraction 0 at the bottom edge, leaving nothing to fill.
    const RECT bar{left + 2, y + 2 + BoundedInt((1.0 - fraction) * (height - 4)), left + width - 2,
                   y + height - 2};
    FillRect(hdc, &bar, brush);
    // The brush is created on every call, so without this each drawn gauge would leak a GDI
    // handle.
    DeleteObject(brush);

    char percent[16];
    std::snprintf(percent, sizeof percent, "%d%%", BoundedInt(fraction * 100.0));
    TextOutA(hdc, left + static_cast<int>(0.2 * width), y, percent, static_cast<int>(std::strlen(percent)));
}

}  // namespace

void DrawFuelGauge(HDC hdc, int x, int y, int boxWidth, int boxHeight, const char* label, double massKg,
                   double fraction) {
    DrawGauge(hdc, x, y, boxWidth, boxHeight, label, massKg, fraction, GaugeBarHeight);
}

void DrawTallFuelGauge(HDC hdc, int x, int y, int boxWidth, int boxHeight, const char* label, double massKg,
                       double fraction) {
    DrawGauge(hdc, x, y, boxWidth, boxHeight, label, massKg, fraction, TallGaugeBarHeight);
}

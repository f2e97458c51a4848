// Small helpers several vessels share.
#pragma once

#include "hl/hostapi.h"

// Sets the six attitude groups (pitch up ... bank right) to level 0, in that order.
void ZeroAttitudeGroups(VESSEL* vessel);

// Airfoil coefficients of an airfoil with no lift, moment or drag.
void ZeroAirfoilCoeffs(VESSEL* vessel, double aoa, double mach, double reynolds, void* context, double* cl,
                       double* cm, double* cd);

// One head-up display gauge line: "<label>: <mass> kg", a frame with a bar rising
// from the bottom by the fraction (0..1), and the whole percentage over it.
// The bar is (box height / 10) x 2.5 high.
void DrawFuelGauge(HDC hdc, int x, int y, int boxWidth, int boxHeight, const char* label, double massKg,
                   double fraction);
// The same gauge with a taller bar: (box height / 10) x 3.5.
void DrawTallFuelGauge(HDC hdc, int x, int y, int boxWidth, int boxHeight, const char* label, double massKg,
                       double fraction);

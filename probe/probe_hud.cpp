// The probe's head-up display: its status box on the left, the fuel tanks on the right.
#include "probe/probe.h"
#include "toolkit/hud_status.h"
#include "toolkit/vessel_helpers.h"

bool DeepSpaceProbe::clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC) {
    VESSEL2::clbkDrawHUD(mode, hps, hDC);
    if (!hps || !hDC) return true;
    const StatusBox box = LeftStatusBox(hps->W, hps->H);
    DrawStatusBox(hDC, box);
    const int g = box.step;
    const int x = box.textX;
    const int y = box.top + g;
    if (release.Is(ReleaseState::OnVehicle)) {
        DrawHudText(hDC, x, y, "Satellite status: on vehicle");
    } else if (release.Is(ReleaseState::Countdown)) {
        DrawHudText(hDC, x, y, "Satellite status: free flight");
        DrawDeployCountdown(hDC, x, y + 2 * g, release.deployCounter);
    } else if (release.Is(ReleaseState::Deployed)) {
        DrawHudText(hDC, x, y, "Satellite status: free flight");
        if (autopilotOn == 1) {
            DrawHudText(hDC, x, y + 4 * g, "Locating Earth...");
            DrawHudTextF(hDC, x, y + 6 * g, "Distance to Earth: %4.2f AU", earthDistance);
        }
        if (IonLevel() == 0.0) {
            DimmedText dimmed(hDC);
            DrawHudText(hDC, x, y + 19 * g, "To locate Earth press E-key");
        }
    }
    const StatusBox right = RightStatusBox(box, hps->W);
    DrawStatusBox(hDC, right);
    DrawFuelStatus(hDC, right.left, right.top, right.width, right.height);
    return true;
}

void DeepSpaceProbe::DrawFuelStatus(HDC hDC, int x, int top, int width, int height) {
    const int g = top / 15;
    DrawHudText(hDC, x + 10, top + g, "Fuel tanks status");
    const auto gauge = [&](int y, const char* label, PROPELLANT_HANDLE tank) {
        const double mass = GetPropellantMass(tank);
        const double max = GetPropellantMaxMass(tank);
        DrawFuelGauge(hDC, x + 10, y, width, height, label, mass, max > 0.0 ? mass / max : 0.0);
    };
    gauge(top + 5 * g, "RCS", rcsTank);
    gauge(top + 15 * g, "Ion engine", ionTank);
}

// The probe's head-up display: its status box on the left, the fuel tanks on the right.
#include "probe/probe.h"
#include "toolkit/hud_status.h"

// The base class draws first, and a call without a paint spec or device context ends there. The
// release state then picks the lines of the left box; a state that matches none of the three
// leaves it empty, while the fuel box is drawn in every case.
bool DeepSpaceProbe::clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC) {
    VESSEL2::clbkDrawHUD(mode, hps, hDC);
    if (!hps || !hDC) return true;
    const StatusBox box = LeftStatusBox(hps->W, hps->H);
    DrawStatusBox(hDC, box);
    // Text rows are multiples of this step. With a top of 153 and a step of 10, the first row is
    // at 163 and the hint at 163 + 190 = 353.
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
            // The object lives only in this block, so the normal colour is back before the fuel
            // box is drawn.
            DimmedText dimmed(hDC);
            DrawHudText(hDC, x, y + 19 * g, "To locate Earth press E-key");
        }
    }
    const StatusBox right = RightStatusBox(box, hps->W);
    DrawStatusBox(hDC, right);
    DrawFuelTanksStatus(hDC, *this, right, "RCS", rcsTank, "Ion engine", ionTank);
    return true;
}

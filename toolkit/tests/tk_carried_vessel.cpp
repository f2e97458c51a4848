/*
 * Runs the shared release, removal and display helpers inside a real vessel class so that their
 * effects can be observed from outside. One vessel carries another through a pair of attachment
 * points; after each time step the release machine is advanced first, and once it reports
 * deployment the automatic removal runs too. The drawing code reads the same release state to
 * choose its text. Transitions and removal reports are kept in public members.
 */
#include "tk_carried_vessel.h"

#include "toolkit/hud_status.h"
#include "toolkit/vessel_helpers.h"

void TkCarriedVessel::clbkSetClassCaps(FILEHANDLE) {
    SetEmptyMass(1000.0);
    SetSize(4.0);
    SetTouchdownPoints({0, -1, 1}, {-1, -1, -1}, {1, -1, -1});
    parentAttachment = CreateAttachment(true, {0, 0, -2}, {0, 0, -1}, {0, 1, 0}, "TKC");
    childAttachment = CreateAttachment(false, {0, 0, 2}, {0, 0, 1}, {0, 1, 0}, "TKC");
}

// Joins this vessel's own child point to the other vessel's parent point, so clbkSetClassCaps must
// have run on both for the handles to be set. A null child gives false.
bool TkCarriedVessel::Carry(TkCarriedVessel* child) {
    return child != nullptr && AttachChild(child->GetHandle(), childAttachment, child->parentAttachment);
}

bool TkCarriedVessel::Release() { return DetachChild(childAttachment, 0.0); }

void TkCarriedVessel::clbkPostStep(double, double simdt, double) {
    // The release step comes first, so removal already gets its first step in the very post-step
    // that deploys the vessel.
    const ReleaseTransition t = release.Step(this, simdt);
    if (t != ReleaseTransition::None) transitions.push_back(t);
    if (release.Is(ReleaseState::Deployed) && removal.Step(this, allowAutoDelete, simdt)) ++removalSteps;
}

bool TkCarriedVessel::clbkDrawHUD(int, const HUDPAINTSPEC* hps, HDC hDC) {
    const StatusBox box = LeftStatusBox(hps->W, hps->H);
    DrawStatusBox(hDC, box);
    const int y = box.top + box.step;
    if (release.Is(ReleaseState::OnVehicle)) {
        DrawHudText(hDC, box.textX, y, "Test status: on vehicle");
    } else if (release.Is(ReleaseState::Countdown)) {
        DrawHudText(hDC, box.textX, y, "Test status: free flight");
        DrawDeployCountdown(hDC, box.textX, y + 2 * box.step, release.deployCounter);
    } else if (release.Is(ReleaseState::Deployed)) {
        DrawHudText(hDC, box.textX, y, "Test status: free flight");
        // This object lives to the end of the branch and is destroyed before "after" is drawn, so
        // the hint is the only text drawn during its lifetime.
        DimmedText dimmed(hDC);
        DrawHudText(hDC, box.textX, y + 19 * box.step, "dimmed hint");
    }
    DrawHudText(hDC, box.textX, y + 20 * box.step, "after");

    const StatusBox right = RightStatusBox(box, hps->W);
    DrawStatusBox(hDC, right);
    if (tallGauge)
        DrawTallFuelGauge(hDC, right.textX, right.top + 5 * right.step, right.width, right.height, "Total",
                          500, 0.5);
    else
        DrawFuelGauge(hDC, right.textX, right.top + 5 * right.step, right.width, right.height, "Total", 500,
                      0.5);
    return true;
}

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
    return new TkCarriedVessel(hvessel, flightmodel);
}

// The cast restores the type that ovcInit created, so delete runs the destructor of the whole
// object.
DLLCLBK void ovcExit(VESSEL* vessel) { delete static_cast<TkCarriedVessel*>(vessel); }

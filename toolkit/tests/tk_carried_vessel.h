// Test vessel carried by another: the release state machine with a 40 s countdown, automatic removal,
// and a display of the status box, the countdown line, one dimmed line and the fuel gauges.
#pragma once

#include <vector>

#include "hl/hostapi.h"
#include "toolkit/auto_removal.h"
#include "toolkit/release_state.h"

class TkCarriedVessel : public VESSEL2 {
public:
    static constexpr double CountdownLength = 40.0;

    TkCarriedVessel(OBJHANDLE hVessel, int flightmodel) : VESSEL2(hVessel, flightmodel) {}
    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkPostStep(double simt, double simdt, double mjd) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC) override;

    // Carries `child` on this vessel's to-child attachment.
    bool Carry(TkCarriedVessel* child);
    bool Release();

    ReleaseStateMachine release{CountdownLength};
    AutoRemoval removal;
    bool allowAutoDelete = false;
    std::vector<ReleaseTransition> transitions;  // every transition other than None, in order
    int removalSteps = 0;                        // post-steps that reported the vessel deleted

    // Display: the tall gauge instead of the normal one.
    bool tallGauge = false;

    ATTACHMENTHANDLE parentAttachment = nullptr;
    ATTACHMENTHANDLE childAttachment = nullptr;
};

// A reference for resumed flights: the state of a launcher that its scenario lines do not carry, started
// afresh in a flight under way exactly as loading the flight's save starts it. A flight restarted so at the
// moment of a save and the flight loaded from that save differ only by what the save itself loses.
#pragma once

#include "hl/hostworld.h"
#include "launcher/boosters/booster.h"
#include "launcher/core/core_stage.h"

namespace launchtest {

inline void RestartUnsavedState(hl::HostWorld& w, const char* coreName) {
    CoreStage* c = w.vesselAs<CoreStage>(coreName);
    if (!c) return;
    // The autopilot's flight data, step inputs and attitude controller.
    c->autopilot.RestartAsLoaded();
    // The boosters' gimbals: a loaded booster starts them centred, its chambers pointing straight back.
    for (int i = 0; i < core::BoosterCount; ++i) {
        LauncherElement* e = c->BoosterElement(i);  // of the booster class, or null
        if (!e) continue;
        auto* b = static_cast<StrapOnBooster*>(e);
        b->gimbalState[0] = b->gimbalState[1] = 0.5;
        b->gimbalCommand = _V(0, 0, 1);
        b->thrustDir = _V(0, 0, 1);
        b->ApplyThrustDirection();
    }
    // The forces the last post-step added for the next integration: a load has none but the boosters' thrust,
    // which the core adds when it is created.
    w.dropPendingForces(coreName);
    if (Code(c->stageStatus) < Code(StageStatus::CoreOnly) && c->boostersStatus != BoostersStatus::Off)
        c->ApplyBoosterForces();
}

}  // namespace launchtest

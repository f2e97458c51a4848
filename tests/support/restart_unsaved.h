// A reference for resumed flights: the state of a launcher that its scenario lines do not carry, started
// afresh in a flight under way exactly as loading the flight's save starts it. A flight restarted so at the
// moment of a save and the flight loaded from that save differ only by what the save itself loses.
#pragma once

#include "hl/hostworld.h"
#include "launcher/core/core_stage.h"

namespace launchtest {

inline void RestartUnsavedState(hl::HostWorld& w, const char* coreName) {
    CoreStage* c = w.vesselAs<CoreStage>(coreName);
    if (!c) return;
    // The autopilot as its two scenario lines load it.
    c->autopilot.RestartAsLoaded();
    // The forces the last post-step added for the next integration: a load adds the boosters' forces its
    // save carries and no others.
    w.dropPendingForces(coreName);
    c->loadedBoosterForces = c->pendingBoosterForces;
    c->boosterForcesLoaded = true;
    c->AddLoadedBoosterForces();
}

}  // namespace launchtest

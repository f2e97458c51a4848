// Launch start, checks and aborts.
#include <cmath>

#include "core_stage.h"

void CoreStage::UpdateTargetDisplay() {
    const double a = autopilot.GetTargetAltitude() * 0.001;
    const double whole = std::floor(a);
    targetAltitudeKm = static_cast<int>(whole) + (a - whole >= 0.5 ? 1 : 0);
    targetInclinationDeg = autopilot.GetTargetInclination() / 0.017453292519943278;
}

// Placeholder until the launch sequence lands: the early cut-off preparation.
void CoreStage::PrepareEarlyCutoff() {}

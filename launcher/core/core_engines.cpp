// Core engines and thrust vector control.
#include <cmath>

#include "core_stage.h"

void CoreStage::ParkNozzles() {
    // Off centre on the pad until the engines start and the rate limiter brings them to their targets.
    static const double parked[8] = {0.3, 0.35, 0.32, 0.4, 0.65, 0.35, 0.65, 0.35};
    for (int i = 0; i < 8; ++i) nozzleStates[i] = parked[i];
}

void CoreStage::ApplyNozzles() {
    const double k = core::MaxGimbalAngle;
    for (int i = 0; i < core::EngineCount; ++i) {
        const double a = (nozzleStates[i] - 0.5) * 2.0 * k;
        const double b = (nozzleStates[4 + i] - 0.5) * 2.0 * k;
        engineDirections[i] = _V(std::sin(b), -std::sin(a), std::fabs(std::cos(a) * std::cos(b)));
        if (engines[i]) SetThrusterDir(engines[i], engineDirections[i]);
        const double g = nozzleTargets[i] + boosterTrim;
        const double y = nozzleTargets[4 + i];
        boosterDirections[i] = _V(std::sin(y), -std::sin(g), std::fabs(std::cos(g) * std::cos(y)));
    }
    for (int i = 0; i < 8; ++i) SetAnimationState(nozzleAnimations[i], nozzleStates[i]);
}

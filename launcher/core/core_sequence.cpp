// Per-step callbacks of the core stage.
#include "core_stage.h"

void CoreStage::clbkPreStep(double, double simdt, double) {
    UpdateEmptyMass();
    stowmaster.PreStep(simdt);
    if (payloadStatus != PayloadStatus::None) autopilot.SetTorqueOffset(stowmaster.GetThrustTorque());
}

// Only the bookkeeping that the set-up relies on, until the launch sequence lands.
void CoreStage::clbkPostStep(double, double simdt, double) {
    if (mainStatus != CoreMainStatus::GroundImpact) stepLength = simdt;
    stowmaster.JettisonStep(simdt);
    if (mainStatus == CoreMainStatus::GroundImpact && CheckAutoDelete(simdt)) return;
}

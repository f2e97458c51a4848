// Truss animations, parachutes, landing gear, landing probe and soft-landing motors: the parts the set-up
// and the flight rely on. The mechanisms themselves come with their own set-up.
#include "booster.h"

using namespace BoosterConstants;

void StrapOnBooster::CreateSoftLandingMotors() {}

void StrapOnBooster::LoadChuteMesh() {
    chuteMesh = AddMesh(oapiLoadMeshGlobal("Talvek\\TalvekA_chutes"));
    SetMeshVisibilityMode(chuteMesh, MESHVIS_COCKPIT);
}

void StrapOnBooster::LoadGearMesh() {
    gearMesh = AddMesh(oapiLoadMeshGlobal("Talvek\\TalvekA_gear"));
    SetMeshVisibilityMode(gearMesh, MESHVIS_COCKPIT);
}

void StrapOnBooster::UpdateTouchdownPoints() {
    const bool down = gearState == BoosterMechanismState::Deployed || gearState == BoosterMechanismState::Deploying;
    const VECTOR3* p = down ? TouchdownGearDown : TouchdownStowed;
    SetTouchdownPoints(p[0], p[1], p[2]);
}

void StrapOnBooster::DefineTrussAnimations() {}
void StrapOnBooster::DefineChuteAnimations() {}
void StrapOnBooster::DefineGearAnimations() {}
void StrapOnBooster::DefineRdttAnimation() {}
void StrapOnBooster::RestoreChuteAnimations() {}
void StrapOnBooster::ApplyGearAnimation() {}
void StrapOnBooster::RestoreProbeAnimation() {}
void StrapOnBooster::StepChutes() {}

void StrapOnBooster::NextChuteStage() {
    if (chuteStage < ChuteStage::Released) ++chuteStage;
}

void StrapOnBooster::StartProbe() {}
void StrapOnBooster::StartGear() {}
void StrapOnBooster::StepGear() {}
void StrapOnBooster::StepProbe() {}
void StrapOnBooster::StepSoftLanding() {}
void StrapOnBooster::CutSoftLanding() {}

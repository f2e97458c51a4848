// Booster control while the boosters are attached.
#include "core_stage.h"

void CoreStage::SendBoosterCommands() {
    for (int i = 0; i < core::BoosterCount; ++i) {
        LauncherElement* b = BoosterElement(i);
        if (!b) continue;
        const double level = (i == 0 || i == 3) ? serviceData.boosterLevelA : serviceData.boosterLevelB;
        b->SetValue(ElementCode(ElementParam::Throttle), level);
        b->SetVector(ElementCode(ElementParam::ThrustDirection), mul(boosterRotations[i], boosterDirections[i]));
    }
}

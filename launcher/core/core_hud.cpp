// Head-up display and stage picture.
#include "core_stage.h"

// Placeholders until the head-up display lands.
void CoreStage::ShowStagePicture() {}
void CoreStage::BlinkStagePicture() {}

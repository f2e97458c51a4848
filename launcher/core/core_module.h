// Module-wide data of TalvekC.
#pragma once

#include "core_stage.h"
#include "toolkit/page_protocol.h"

// The core stages this module's ovcInit created; pages and dialogs reach a CoreStage only through it.
ModuleVesselSet<CoreStage>& CoreVessels();

// Module-wide data of Lumora.
#pragma once

#include "probe/probe.h"
#include "toolkit/page_protocol.h"

// The probes this module's ovcInit created; the page reaches a DeepSpaceProbe only through it.
ModuleVesselSet<DeepSpaceProbe>& ProbeVessels();

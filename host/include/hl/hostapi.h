// The host interface the modules compile against.
#pragma once

#include "hl/types.h"
#include "hl/win.h"
#include "hl/vessel.h"
#include "hl/oapi.h"

#include "stowmaster/stowmaster.h"

#pragma once
// The game's diagnostic trace: recoverable data problems (a pack skipped, a text or a name
// missing, a save kept aside) are written to the engine log as warnings, and the game goes on.

#include "engine/core/text/TScPrintf.h"

void gameTrace(const char* format, ...) TSC_PRINTF_LIKE(1, 2);

/*
 * Formats each message into heap memory, logs it as a warning and frees it; a null result is
 * dropped.
 */
#include "game/app/GameTrace.h"

#include <cstdarg>

#include "engine/core/threads/TScLogger.h"

void gameTrace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* line = tscVformatAlloc(format, args);
    va_end(args);
    if (line)
        TScLogger::log(line, TScLogger::kWarning);
    delete[] line;
}

#pragma once

// Process-wide fatal stop and quit flag. The platform shell installs its own handler (message box,
// orderly context teardown on the main thread); until then the default prints to stderr and exits.

// Must not return; if it does, the process ends anyway.
using TScFatalHandler = void (*)(const char* text);

// Null restores the default handler.
void tscSetFatalHandler(TScFatalHandler handler);

// Sets the quit flag first so that other threads (audio, loaders) stop touching engine state, then
// runs the handler. Safe from any thread.
[[noreturn]] void tscFatal(const char* text);

void tscRequestQuit();
// A new run in the same process (in-process tests) starts without the last run's quit.
void tscClearQuitRequest();
bool tscIsQuitRequested();

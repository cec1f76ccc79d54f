#include "engine/core/shell/TScFatal.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<TScFatalHandler> g_handler{nullptr};
std::atomic<bool> g_quit{false};
std::atomic<bool> g_stopping{false};

void writeAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// No stdio and no heap: the heap may be the thing that failed, and its lock may be held.
[[noreturn]] void defaultHandler(const char* text) {
    if (text)
        writeAll(2, text, std::strlen(text));
    writeAll(2, "\n", 1);
    _exit(1);
}

}  // namespace

void tscSetFatalHandler(TScFatalHandler handler) {
    g_handler.store(handler);
}

void tscFatal(const char* text) {
    g_quit.store(true);
    // A second fatal stop (the handler ran out of heap, or another thread failed meanwhile) must not
    // run the handler again.
    if (g_stopping.exchange(true))
        defaultHandler(text);
    TScFatalHandler handler = g_handler.load();
    if (handler)
        handler(text);
    defaultHandler(text);
}

void tscRequestQuit() {
    g_quit.store(true);
}

void tscClearQuitRequest() {
    g_quit.store(false);
}

bool tscIsQuitRequested() {
    return g_quit.load();
}

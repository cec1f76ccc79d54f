/*
 * Picks the sockets layer for each call: an installed double wins, otherwise the current platform
 * is asked anew, and a layer without its own setService fails with TSC_WSAEOPNOTSUPP.
 */
#include "engine/core/shell/TScSocketApi.h"

#include <atomic>

#include "engine/core/shell/TScPlatform.h"

namespace {
// Host-lookup workers read it too, hence atomic.
std::atomic<TScSocketApi*> g_double{nullptr};
}  // namespace

TScSocketApi* tscSocketApi() {
    if (TScSocketApi* api = g_double.load(std::memory_order_acquire))
        return api;
    return tscPlatform()->sockets();
}

int32_t TScSocketApi::setService(const TScServiceQuerySet*, int32_t, uint32_t) {
    setLastError(TSC_WSAEOPNOTSUPP);
    return -1;
}

void tscSetSocketApiDouble(TScSocketApi* api) {
    g_double.store(api, std::memory_order_release);
}

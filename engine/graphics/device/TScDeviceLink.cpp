/*
 * Holds a device pointer it does not own; whoever registers a device must clear it before deleting
 * that device.
 */
#include "engine/graphics/device/TScDeviceLink.h"

#include "engine/core/shell/TScCore.h"

namespace {
TScGraphicsDevice* g_device = nullptr;
}  // namespace

TScGraphicsDevice* tscGetGraphicsDevice() {
    return TScCore::getContext() != nullptr ? TScCore::getGraphicsDevice() : g_device;
}

void tscSetGraphicsDevice(TScGraphicsDevice* device) {
    g_device = device;
}

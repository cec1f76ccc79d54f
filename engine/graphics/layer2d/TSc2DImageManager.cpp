/*
 * Finds the current 2D image manager: a live engine context's answer wins even when null, and the
 * registered pointer, never deleted here, serves otherwise.
 */
#include "engine/core/shell/TScCore.h"
#include "engine/graphics/layer2d/TSc2DImage.h"

namespace {
TSc2DImageManager* g_manager = nullptr;
}  // namespace

TSc2DImageManager* tscGetImageManager() {
    return TScCore::getContext() != nullptr ? TScCore::getImageManager() : g_manager;
}

void tscSetImageManager(TSc2DImageManager* manager) {
    g_manager = manager;
}

void tscReuploadImages() {
    if (TSc2DImageManager* manager = tscGetImageManager())
        manager->reuploadAll();
}

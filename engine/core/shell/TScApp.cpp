#include "engine/core/shell/TScApp.h"

#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"

TScApp::TScApp() {
    TScContext* ctx = TScCore::getContext();
    if (!ctx)
        return;
    if (ctx->app) {
        // Only returns while a stop is already under way; the first application stays registered.
        TScCore::exit();
        return;
    }
    ctx->app = this;
}

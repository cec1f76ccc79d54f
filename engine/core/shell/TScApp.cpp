#include "engine/core/shell/TScApp.h"

#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"

TScApp::TScApp() {
    TScContext* ctx = TScCore::getContext();
    if (!ctx)
        return;
    if (ctx->app)
        TScCore::exit();
    ctx->app = this;
}

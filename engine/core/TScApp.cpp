/*
 * Enters a new app in the context, calling TScCore::exit when one is already set.
 */
#include "engine/core/TScApp.h"
#include "engine/core/TScContext.h"
#include "engine/core/TScCore.h"

TScApp::TScApp()
{
    TScContext* ctx = TScCore::getContext();
    if (!ctx)
        return;
    if (ctx->app)
        TScCore::exit();
    ctx->app = this;
}

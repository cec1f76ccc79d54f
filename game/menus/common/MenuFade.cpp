/*
 * Draws widgets as faded by painting the matching piece of the background picture over them.
 * prepareFadeBackground must run first, so that the image is built with the abilities fadeWidget
 * needs.
 */
#include "game/menus/common/MenuFade.h"

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScRectangle.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/gui/widgets/TSeGuiPicture.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/screens/MenuScreen.h"

namespace {

constexpr int32_t kFadeOpacity = 127;

}  // namespace

void prepareFadeBackground(const MenuScreen& screen) {
    GameResourceDatabase* layout = screen.getLayout();
    GameData* data = screen.getGameData();
    const char* name = layout ? layout->getString("background.image") : nullptr;
    if (!name || !data)
        return;
    // Resources are kept under their first flags: whichever database defines the image builds it
    // now with the fading abilities.
    if (!layout->getImage(name, ContentPack::kImageFlags))
        data->getResourceStack()->getImage(name, ContentPack::kImageFlags);
}

void fadeWidget(const TSeGuiPicture* background, const TSeGuiComponent* widget) {
    TSc2DImage* image = background ? background->getImage() : nullptr;
    if (!image || !widget)
        return;
    TScRectangle region;
    // The region is relative to the background: a widget at (120, 80) over a background at (20,
    // 30) starts at (100, 50) in the image.
    region.set(widget->getAbsoluteX() - background->getAbsoluteX(),
               widget->getAbsoluteY() - background->getAbsoluteY(), widget->getWidth(), widget->getHeight());
    const TScRectangle whole = image->getSourceRect();
    // A refused region ends the call before blend mode or opacity is touched, so there is nothing
    // to restore.
    if (!image->setSourceRect(region))
        return;
    const TScBlendMode mode = image->getBlendMode();
    const int32_t opacity = image->getOpacity();
    image->setBlendMode(BLEND_ALPHA);
    image->setOpacity(kFadeOpacity);
    image->drawAt(TScFixed::fromInt(widget->getAbsoluteX()), TScFixed::fromInt(widget->getAbsoluteY()));
    // The background picture draws with this same image; left unrestored, it would next appear
    // cropped and half transparent.
    image->setSourceRect(whole);
    image->setBlendMode(mode);
    image->setOpacity(opacity);
}

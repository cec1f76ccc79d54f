/*
 * Shows one borrowed image with its children painted over it. create and setImage both store the
 * image and let it fill in a size of -1, so a size that is already settled stays when the image is
 * exchanged.
 */
#include "engine/gui/widgets/TSeGuiPicture.h"

#include <new>

#include "engine/gui/widgets/TSeGuiDraw.h"

TSeGuiPicture* TSeGuiPicture::create(TSeGuiComponent* parent, TSc2DImage* image, int32_t x, int32_t y,
                                     int32_t width, int32_t height, int32_t layer) {
    TSeGuiPicture* picture = new (std::nothrow) TSeGuiPicture();
    if (!picture)
        return nullptr;
    picture->m_image = image;
    tseSizeFromImage(image, width, height);
    if (!picture->init(parent, x, y, width, height, layer, true, nullptr, 0)) {
        delete picture;
        return nullptr;
    }
    // Without this, key events would not reach the children while the picture itself lacks the
    // focus.
    picture->setKeysWithoutFocus(true);
    return picture;
}

void TSeGuiPicture::setImage(TSc2DImage* image) {
    m_image = image;
    tseSizeFromImage(image, *this);
}

void TSeGuiPicture::paint() {
    tseDrawImage(m_image, getAbsoluteX(), getAbsoluteY());
    paintChildren();
}
